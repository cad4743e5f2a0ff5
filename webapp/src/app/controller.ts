// Every action on the page. Each action moves the state through a pure transition
// (pageState), then decides what the host is told (hostSync), what the page plays
// itself in a browser, and what a plain browser keeps (browserSession). Host-driven
// changes (origin "host") update the page without posting the same change back.
import { listenToHost, type AvailableChord } from '../bridge/hostBridge';
import { BrowserPlayer, panicMessages } from '../midi/browserPlayer';
import { PreviewSynth } from '../midi/previewSynth';
import { chordListeners, heard, listenersText, type Listeners } from './chordHearing';
import { MidiPorts } from '../midi/midiPorts';
import { normaliseOutputs, outputsForHost, type OutputConfig } from '../midi/outputConfig';
import { voice } from '../music/voicings';
import { compactRhythm, expandRhythm, isPlainRhythm, PATTERN_VELOCITY, secondsAt, type StepRhythm } from '../music/stepRhythm';
import { chordNamed, extendedChordsOf, voicingNames, type Chord } from '../music/chords';
import { borrowedChords, secondaryDominants, type BorrowedChord, type SecondaryChord } from '../music/borrowing';
import { suggestNext, type Suggestion } from '../music/nextChord';
import type { Pivot } from '../music/pivots';
import { overScaleNote } from '../music/slashChords';
import { keyFor, parseKeyToken, type Key } from '../music/keys';
import { parseScaleName, type Scale } from '../music/scales';
import { loadNodes, loadSession, normaliseNodes, saveNodes, saveSession } from './browserSession';
import { outputsAfterRedo, outputsAfterUndo, record, redo, replacePresent, startHistory, stepOnScreen, undo, type Edit, type History, type Written } from './editing';
import { HostSync } from './hostSync';
import * as T from './pageState';
import type { PageState, ProgressionEntry } from './pageState';
import { normaliseSettings, type NextChordSettings } from './settings';
import type { StepVoicing } from './stepSettings';
import type { TabColumn } from './tabColumns';

export type Origin = 'user' | 'host';
export type { ProgressionEntry } from './pageState';
export { MAX_SKETCHPAD_NODES } from './pageState';

export class Controller {
  state: PageState = T.initialState();
  playing = false;
  /** The chord on screen is sounding on the outputs (not after Stop or Panic). */
  chordSounding = false;
  bpm: number | undefined;
  knownIssuesOpen = false;
  /** A short line about the last thing that happened, for the status bar. */
  status = '';
  /** A plain browser's own sound for the chord (off: only the MIDI outputs play it). */
  builtInSound = loadBuiltInSound();
  /** The prompt that no output plays the chord: given once, at the first chord nothing heard. */
  noOutputNotice = false;
  private noOutputNoticeGiven = false;
  private readonly preview = new PreviewSynth();

  readonly ports: MidiPorts;
  private readonly player: BrowserPlayer;
  private readonly host = new HostSync();
  private listeners: (() => void)[] = [];
  private history: History = startHistory({ progression: [], selected: -1, nodes: [] });
  private playTimer: number | undefined;

  constructor() {
    this.ports = new MidiPorts(() => this.changed());
    this.player = new BrowserPlayer((port, bytes) => this.ports.send(port, bytes));
  }

  // The views read the state through these.
  get scale(): Scale {
    return this.state.scale;
  }
  /** The scale from its tonic: what the chords, numerals and note names are read in. */
  get key(): Key {
    return this.state.key;
  }
  /** A scale as the key setting reads it: from the chosen tonic when the key is this scale's. */
  keyIn(scale: Scale): Key {
    return keyFor(scale, this.state.keySetting);
  }
  get chords(): readonly Chord[] {
    return this.state.chords;
  }
  get chord(): Chord | undefined {
    return this.state.chord;
  }
  get voicing(): readonly number[] {
    return this.state.voicing;
  }
  get pivots(): readonly Pivot[] {
    return this.state.pivots;
  }
  get settings(): NextChordSettings {
    return this.state.settings;
  }
  get progression(): readonly ProgressionEntry[] {
    return this.state.progression;
  }
  get progressionIndex(): number {
    return this.state.progressionIndex;
  }
  get selectedStep(): number {
    return this.state.selectedStep;
  }
  get canUndo(): boolean {
    return this.history.past.length > 0;
  }
  get canRedo(): boolean {
    return this.history.future.length > 0;
  }
  get nodes() {
    return this.state.nodes;
  }
  get selectedNodeId(): string {
    return this.state.selectedNodeId;
  }
  get outputs(): readonly OutputConfig[] {
    return this.state.outputs;
  }
  /** The chord over a note of the scale on screen in the bass. */
  over(chord: Chord, bass: number): Chord {
    return overScaleNote(this.state.key, chord, bass);
  }

  /** The wider vocabulary the scale on screen holds. */
  get extendedChords(): readonly Chord[] {
    if (this.extendedFor !== this.state.key.token) {
      this.extendedFor = this.state.key.token;
      this.extendedList = extendedChordsOf(this.state.key);
    }
    return this.extendedList;
  }
  private extendedFor = '';
  private extendedList: Chord[] = [];

  /** Chords borrowed from the parallel modes of the key on screen. */
  get borrowed(): readonly BorrowedChord[] {
    this.refreshKeyRows();
    return this.borrowedList;
  }
  /** V/x, V7/x and vii°/x of the key's degrees. */
  get secondaries(): readonly SecondaryChord[] {
    this.refreshKeyRows();
    return this.secondaryList;
  }
  private refreshKeyRows(): void {
    if (this.keyRowsFor === this.state.key.token) return;
    this.keyRowsFor = this.state.key.token;
    this.borrowedList = borrowedChords(this.state.key);
    this.secondaryList = secondaryDominants(this.state.key);
  }
  private keyRowsFor = '';
  private borrowedList: BorrowedChord[] = [];
  private secondaryList: SecondaryChord[] = [];

  /** What could follow the chord on screen from its voicing, best first. */
  get suggestions(): readonly Suggestion[] {
    const c = this.state.chord;
    const key = c ? `${this.state.key.token} ${c.name} ${c.numeral ?? ''} ${this.state.voicing.join(' ')}` : '';
    if (key !== this.suggestionsFor) {
      this.suggestionsFor = key;
      this.suggestionList = c ? suggestNext(this.state.key, c, this.state.voicing) : [];
    }
    return this.suggestionList;
  }
  private suggestionsFor = '';
  private suggestionList: Suggestion[] = [];

  get neighbours(): string[] {
    return T.neighbours(this.state);
  }

  get isPlugin(): boolean {
    return window.__isPlugin === true;
  }

  subscribe(fn: () => void): void {
    this.listeners.push(fn);
  }

  private changed(): void {
    // The no-output prompt has done its work once an output plays the chord.
    if (this.noOutputNotice && this.chordSounding && heard(this.chordHearers)) this.noOutputNotice = false;
    for (const fn of this.listeners) fn();
  }

  // ---- start-up -------------------------------------------------------------------

  start(): void {
    listenToHost({
      setScale: (s) => this.hostSetScale(s),
      setChord: (n, v) => this.hostSetChord(n, v),
      setBpm: (b) => {
        this.bpm = b;
        this.changed();
      },
      setMidiOutputs: (o) => this.hostSetOutputs(o),
      setNextChordSettings: (s) => {
        this.state = { ...this.state, settings: normaliseSettings(s) };
        this.host.remember('nextChordSettingsChanged', this.state.settings);
        this.changed();
      },
      setTablature: (t) => this.restoreTablature(t),
      selectSketchpadNode: (id, index) => this.hostSelectNode(id, index),
      setSketchpadNodes: (nodes) => this.hostSetNodes(nodes),
      showKnownIssues: () => this.setKnownIssues(true),
      setKey: (key) => this.hostSetKey(key),
    });

    // The sketchpad belongs to the project: inside the plug-in it starts empty and
    // takes the nodes the plug-in saved; local storage is the plain browser's.
    if (!this.isPlugin) {
      this.state = { ...this.state, nodes: loadNodes() };
      this.loadBrowserSession();
    } else if (window.__pendingSketchpadNodes !== undefined) this.hostSetNodes(window.__pendingSketchpadNodes);
    // The key before the scale and the progression, so that both are read in it.
    if (typeof window.__pendingKey === 'string') this.hostSetKey(window.__pendingKey);
    if (typeof window.__pendingScale === 'string') this.hostSetScale(window.__pendingScale);
    if (window.__pendingTablature !== undefined) this.restoreTablature(window.__pendingTablature);
    this.postLists();
    if (this.isPlugin)
      this.host.watchForWatchers(
        () => this.state,
        // Nodes the plug-in pushed are not posted back; none are never posted at start.
        () => this.state.nodes.length && this.host.nodes(this.state.nodes),
        () => this.changed(),
      );
    void this.ports.init();
    this.changed();
  }

  // ---- scale ----------------------------------------------------------------------

  selectScale(target: Scale | string, origin: Origin = 'user'): void {
    const scale = typeof target === 'string' ? parseScaleName(target) : target;
    if (!scale) return;
    const changed = scale.name !== this.state.scale.name;
    const before = this.state.chord;
    this.state = T.withScale(this.state, scale);
    if (origin === 'user') this.host.scale(scale.name);
    // A pivot read on another degree of the new scale (a dim7 or augmented chord) is
    // another chord to the plug-in: same notes, another root.
    const after = this.state.chord;
    if (origin === 'user' && before && after && after.name !== before.name) this.postChord(after, this.state.voicing);
    this.postLists();
    if (changed || origin === 'user') this.playBrowser(true);
    this.status = `${origin === 'host' ? 'Host' : 'Now in'}: ${this.state.key.label}`;
    this.changed();
  }

  /**
   * A key: its scale (when another is on screen), then its tonic, read in it from then on and
   * saved with the project ("D minor (F Diatonic)" from Jump to, the key picker).
   */
  selectKey(token: string): void {
    const key = parseKeyToken(token);
    if (!key) return;
    if (key.name !== this.state.scale.name) this.selectScale(key.scale, 'user');
    this.takeKey(key.token, 'user');
  }

  private hostSetKey(token: string): void {
    this.takeKey(token, 'host');
  }

  private takeKey(token: string, origin: Origin): void {
    const before = this.state.keySetting;
    const chord = this.state.chord?.name;
    this.state = T.withKeySetting(this.state, token);
    if (origin === 'user' && this.state.keySetting !== before) this.host.key(this.state.keySetting);
    // Another order of the scale's chords for the host's Next Chord, and the same chord under its numeral in the key.
    if (this.state.chord && this.state.chord.name !== chord) this.postChord(this.state.chord, this.state.voicing);
    this.postLists();
    this.postTablature();
    this.saveBrowserSession();
    if (origin === 'user') this.status = `Key: ${this.state.key.label}`;
    this.changed();
  }

  private hostSetScale(name: string): void {
    const scale = parseScaleName(name);
    if (!scale) {
      this.status = `Host sent an unknown scale: ${name}`;
      this.changed();
      return;
    }
    this.selectScale(scale, 'host');
  }

  // ---- chord ----------------------------------------------------------------------

  selectChord(chord: Chord, origin: Origin = 'user', voicing?: readonly number[]): void {
    const before = this.state.chord;
    const beforeVoicing = this.state.voicing.join();
    this.state = T.withChord(this.state, chord, voicing);
    const v = this.state.voicing;
    let strike = false;
    if (origin === 'user' && before?.name === chord.name && this.chordSounding) {
      // The same chord again is struck again (the plug-in sends nothing for a chord
      // of the name it already plays unless told to strike it, and a browser output
      // would find no change); in another voicing, a browser output moves to it note
      // by note.
      if (this.isPlugin) strike = true;
      else if (beforeVoicing === v.join()) this.releaseBrowserChord();
    }
    this.chordSounding = true;
    if (origin === 'user') this.postChord(chord, v, strike);
    this.host.pivots(this.state);
    this.postTablature();
    this.playBrowser(false, true);
    const named = `${chord.label}${chord.numeral ? ` (${chord.numeral})` : ''}: ${voicingNames(chord, v).join(' ')}`;
    const l = this.chordHearers;
    if (heard(l)) this.status = `Playing ${named} on ${listenersText(l)}`;
    else {
      this.status = `${named} (no output plays it)`;
      if (origin === 'user' && !this.noOutputNoticeGiven) this.noOutputNoticeGiven = this.noOutputNotice = true;
    }
    this.changed();
  }

  /** What plays the chord on screen. */
  get chordHearers(): Listeners {
    return chordListeners(this.state.outputs, this.ports.ports.map((p) => p.id), this.isPlugin, this.builtInSound);
  }

  setBuiltInSound(on: boolean): void {
    this.builtInSound = on;
    saveBuiltInSound(on);
    this.preview.follow(on && this.chordSounding ? this.state.voicing : undefined);
    this.changed();
  }

  /** The no-output prompt's button: an output on the first port (the DAW track in the plug-in). */
  addOutputFromNotice(): void {
    this.noOutputNotice = false;
    this.addOutput();
    const chord = this.chordSounding ? this.state.chord : undefined;
    // The plug-in plays a new output from the next chord on: the chord the prompt was about is
    // struck again, so that the output just added plays it now.
    if (chord && this.isPlugin) {
      this.host.releaseChord();
      this.postChord(chord, this.state.voicing);
    }
    this.status = chord && heard(this.chordHearers) ? `Playing ${chord.label} on ${listenersText(this.chordHearers)}` : 'Output added';
    this.changed();
  }

  dismissNoOutputNotice(): void {
    this.noOutputNotice = false;
    this.changed();
  }

  private postChord(chord: Chord, voicing: readonly number[], strike = false): void {
    // A progression step with a rhythm: the plug-in plays it over the step's length as the rhythm says.
    const rhythm = this.rhythmOnScreen();
    this.host.chord({
      root: chord.root,
      prime_form_kinda: [...chord.pitchClasses],
      chord_type: chord.name,
      original_voicing: [...voicing],
      ...(strike ? { strike: true } : {}),
      ...(rhythm ? { rhythm: compactRhythm(rhythm.rhythm), beats: rhythm.beats } : {}),
    });
  }

  /**
   * A click in the palette plays the chord. When collecting, the chord joins the
   * progression first and sounds as the progression will play it.
   */
  clickChord(chord: Chord): void {
    if (this.state.settings.collect) {
      this.edit({ kind: 'append', entry: { chord, scale: this.state.scale.name } });
      this.goToEntry(this.state.progression.length - 1);
      return;
    }
    this.state = { ...this.state, progressionIndex: -1 };
    this.selectChord(chord, 'user');
  }

  /** A voicing from the plug-in is the one it sounds: shown as it is, in place of the page's own. */
  private hostSetChord(name: string, voicing?: readonly number[]): void {
    const i = T.stepForHostChord(this.state, name);
    if (i >= 0) {
      this.goToEntry(i, 'host', voicing);
      return;
    }
    const chord = chordNamed(name, this.state.key, this.state.chords);
    if (!chord) {
      this.status = `Host chose a chord this page does not know: ${name}`;
      this.changed();
      return;
    }
    this.state = { ...this.state, progressionIndex: -1 };
    this.selectChord(chord, 'host', voicing);
  }

  // ---- pivots ---------------------------------------------------------------------

  modulate(pivot: Scale): void {
    this.selectScale(pivot, 'user');
  }

  // ---- progression ----------------------------------------------------------------

  /**
   * The chord on screen joins the progression, and from then on sounds as the
   * progression plays it: re-voiced at once when its place there voices it otherwise.
   */
  addToProgression(): void {
    const chord = this.state.chord;
    if (!chord) return;
    this.edit({ kind: 'append', entry: { chord, scale: this.state.scale.name } });
    this.revoiceAsStep(this.state.progression.length - 1);
  }

  /** The chord on screen takes the voicing of its place in the progression. */
  private revoiceAsStep(index: number): void {
    this.state = { ...this.state, progressionIndex: index };
    this.voiceAsStep(index);
    this.changed();
  }

  // ---- editing ----------------------------------------------------------------------

  private written(): Written {
    const removedOutput = this.history.present.removedOutput;
    return { progression: this.state.progression, selected: this.state.selectedStep, nodes: this.state.nodes, ...(removedOutput ? { removedOutput } : {}) };
  }

  /** Every change of the progression or the sketchpad goes through here, so it can be undone. */
  edit(e: Edit): void {
    this.history = record({ ...this.history, present: this.written() }, e);
    this.takeWritten(this.history.present);
  }

  undo(): void {
    const undone = this.written();
    this.history = undo({ ...this.history, present: undone });
    this.takeOutputs(outputsAfterUndo(this.state.outputs, undone));
    this.takeWritten(this.history.present, true);
    this.status = 'Undone';
    this.changed();
  }

  redo(): void {
    this.history = redo({ ...this.history, present: this.written() });
    this.takeOutputs(outputsAfterRedo(this.state.outputs, this.history.present));
    this.takeWritten(this.history.present, true);
    this.status = 'Redone';
    this.changed();
  }

  /** The chord on screen takes the notes of step i, heard only if it is sounding. */
  private voiceAsStep(i: number): void {
    const entry = this.state.progression[i];
    const v = this.progressionVoicings()[i];
    if (!entry || !v || v.join() === this.state.voicing.join()) return;
    if (this.chordSounding) this.selectChord(entry.chord, 'user', v);
    else {
      this.state = T.withChord(this.state, entry.chord, v);
      this.postTablature();
    }
  }

  /**
   * Another version in place. The chord on screen keeps its step while that place still
   * holds it, so playback and Next go on from there. After undo or redo (`restored`) the
   * selected step may be it too, and it shows the notes that step now plays: a sounding
   * chord moves to them (the old notes must not go on sounding), a silent one changes
   * only on screen, since undo is no reason to play.
   */
  private takeWritten(w: Written, restored = false): void {
    const before = this.written();
    const chord = this.state.chord;
    const shown = this.state.progressionIndex;
    const onScreen = chord && { chord: chord.name, scale: this.state.scale.name };
    const progressionIndex =
      w.progression === before.progression ? shown : restored ? stepOnScreen(w, onScreen, shown, w.selected) : stepOnScreen(w, onScreen, shown);
    this.state = { ...this.state, progression: w.progression, selectedStep: w.selected, nodes: w.nodes, progressionIndex };
    if (w.progression !== before.progression) {
      if (!w.progression.length) this.stop();
      this.progressionChanged();
      if (restored && progressionIndex >= 0) this.voiceAsStep(progressionIndex);
    }
    if (w.nodes !== before.nodes) this.nodesChanged();
    this.changed();
  }

  /** Clicking a step chooses it for editing and plays it. */
  selectStep(index: number): void {
    this.edit({ kind: 'select', index });
    this.goToEntry(index);
  }

  /** The chord on screen before the chosen step, or in its place. */
  insertBeforeSelected(): void {
    const chord = this.state.chord;
    const i = this.state.selectedStep;
    if (!chord || i < 0) return;
    this.edit({ kind: 'insertBefore', index: i, entry: { chord, scale: this.state.scale.name } });
    this.revoiceAsStep(i);
  }

  replaceSelected(): void {
    const chord = this.state.chord;
    const i = this.state.selectedStep;
    if (!chord || i < 0) return;
    this.edit({ kind: 'replace', index: i, entry: { chord, scale: this.state.scale.name } });
    this.revoiceAsStep(i);
  }

  duplicateSelected(): void {
    if (this.state.selectedStep >= 0) this.edit({ kind: 'duplicate', index: this.state.selectedStep });
  }

  deleteSelected(): void {
    if (this.state.selectedStep >= 0) this.removeFromProgression(this.state.selectedStep);
  }

  moveSelected(by: -1 | 1): void {
    const i = this.state.selectedStep;
    if (i >= 0) this.moveStep(i, i + by);
  }

  moveStep(from: number, to: number): void {
    this.edit({ kind: 'move', from, to });
  }

  /** The chosen step's rhythm (undefined or a plain block: held as a block); the step is played at once. */
  setSelectedRhythm(rhythm: StepRhythm | undefined): void {
    const i = this.state.selectedStep;
    if (i < 0) return;
    const before = this.state.progression;
    this.edit({ kind: 'setRhythm', index: i, rhythm });
    if (this.state.progression !== before) this.goToEntry(i);
  }

  /** The chosen step's own length, or undefined to follow the progression's. */
  setSelectedBeats(beats: number | undefined): void {
    if (this.state.selectedStep >= 0) this.edit({ kind: 'setBeats', index: this.state.selectedStep, beats });
  }

  /**
   * The chosen step's own inversion, octave or voicing mode (undefined: the
   * progression's); the step is played at once as the progression now plays it.
   */
  setSelectedStepVoicing(patch: StepVoicing): void {
    const i = this.state.selectedStep;
    if (i < 0) return;
    const before = this.state.progression;
    this.edit({ kind: 'setStepVoicing', index: i, patch });
    if (this.state.progression !== before) this.goToEntry(i);
  }

  /** Every step moved by some semitones. */
  transpose(semitones: number): void {
    this.edit({ kind: 'transpose', semitones });
  }

  /** The progression's key: the scale of its first step, from the tonic chosen for it. */
  get progressionKey(): Key | undefined {
    const first = this.state.progression[0];
    const scale = first && parseScaleName(first.scale);
    return scale ? keyFor(scale, this.state.keySetting) : undefined;
  }

  /** Every step moved so that the progression's key becomes the key on this root. */
  transposeInto(root: number): void {
    const key = this.progressionKey;
    if (key) this.transpose(root - key.root);
  }

  removeFromProgression(index: number): void {
    // The playing position moves back with the steps, so Next skips nothing.
    const playing = T.removeStep(this.state, index).progressionIndex;
    this.edit({ kind: 'delete', index });
    this.state = { ...this.state, progressionIndex: playing };
    this.changed();
  }

  /** Undoable, so it asks nothing. */
  clearProgression(): void {
    this.edit({ kind: 'clear' });
    this.stop();
    this.status = 'Progression cleared (Ctrl+Z brings it back)';
    this.changed();
  }

  private progressionChanged(): void {
    this.host.availableChords(this.state);
    this.postTablature();
    this.saveBrowserSession();
    this.changed();
  }

  progressionVoicings(): number[][] {
    return T.progressionVoicings(this.state);
  }

  goToEntry(index: number, origin: Origin = 'user', voicing?: readonly number[]): void {
    const entry = this.state.progression[index];
    if (!entry) return;
    if (entry.scale !== this.state.scale.name) {
      // The entry was collected in another scale: replaying follows the modulation.
      // The host is told, since a host step names only the chord.
      this.selectScale(entry.scale, 'user');
    }
    this.state = { ...this.state, progressionIndex: index };
    this.selectChord(entry.chord, origin, voicing ?? this.progressionVoicings()[index]);
  }

  step(direction: 1 | -1): boolean {
    const i = T.nextStepIndex(this.state, direction);
    if (i === undefined) return false;
    this.goToEntry(i);
    return true;
  }

  togglePlay(): void {
    if (this.playing) {
      this.stop();
      this.silenceChord();
    } else if (this.state.progression.length) {
      this.playing = true;
      this.state = { ...this.state, progressionIndex: -1 };
      this.tick();
    }
    this.changed();
  }

  private tick(): void {
    if (!this.playing) return;
    if (!this.step(1)) {
      this.stop();
      this.silenceChord();
      this.changed();
      return;
    }
    const entry = this.state.progression[this.state.progressionIndex];
    const beats = entry ? T.stepBeats(this.state, entry) : this.state.settings.beatsPerChord;
    const ms = (60000 / (this.bpm ?? 120)) * beats;
    this.playTimer = window.setTimeout(() => this.tick(), ms);
  }

  stop(): void {
    this.playing = false;
    if (this.playTimer !== undefined) window.clearTimeout(this.playTimer);
    this.playTimer = undefined;
  }

  /** The chord on screen stops sounding; it stays chosen. */
  private silenceChord(): void {
    if (!this.chordSounding) return;
    this.chordSounding = false;
    if (this.isPlugin) this.host.releaseChord();
    else this.releaseBrowserChord();
    this.status = 'Stopped';
  }

  private releaseBrowserChord(): void {
    this.player.update(this.state.outputs, this.state.scale, undefined, false);
    this.preview.stop();
  }

  updateSettings(patch: Partial<NextChordSettings>): void {
    const mode = this.state.settings.voicing;
    this.state = T.withSettings(this.state, patch);
    this.host.settings(this.state.settings);
    const chord = this.state.chord;
    if (chord && this.state.settings.voicing !== mode) {
      // The chord on screen takes the new voicing at once: as its progression step
      // voices it, or on its own.
      const i = this.state.progressionIndex;
      const v = i >= 0 ? this.progressionVoicings()[i] : voice(chord, this.state.settings.voicing);
      if (v.join() === this.state.voicing.join()) {
        // Nothing to re-voice.
      } else if (this.chordSounding) this.selectChord(chord, 'user', v);
      else this.state = T.withChord(this.state, chord, v);
      this.host.availableChords(this.state);
    }
    this.postTablature();
    this.saveBrowserSession();
    this.changed();
  }

  // ---- sketchpad ------------------------------------------------------------------

  addNode(): boolean {
    const id = `n${Date.now().toString(36)}${Math.floor(Math.random() * 1e6).toString(36)}`;
    const next = T.addNode(this.state, id);
    if (next.nodes === this.state.nodes) return false;
    this.edit({ kind: 'setNodes', nodes: next.nodes });
    this.state = { ...this.state, selectedNodeId: next.selectedNodeId };
    this.changed();
    return true;
  }

  removeNode(id: string): void {
    const next = T.removeNode(this.state, id);
    this.edit({ kind: 'setNodes', nodes: next.nodes });
    this.state = { ...this.state, selectedNodeId: next.selectedNodeId };
    this.changed();
  }

  private nodesChanged(): void {
    if (!this.isPlugin) saveNodes(this.state.nodes);
    this.host.nodes(this.state.nodes);
    this.changed();
  }

  /** The plug-in's saved nodes: they replace the page's, and are not posted back. */
  private hostSetNodes(value: unknown): void {
    if (!Array.isArray(value)) return;
    const nodes = normaliseNodes(value);
    const selected = nodes.some((n) => n.id === this.state.selectedNodeId) ? this.state.selectedNodeId : '';
    this.state = { ...this.state, nodes, selectedNodeId: selected };
    this.history = replacePresent(this.history, this.written());
    this.host.remember('sketchpadNodesChanged', { nodes });
    this.changed();
  }

  clickNode(id: string): void {
    if (!this.recallNode(id)) return;
    this.host.nodeClicked(id);
  }

  private hostSelectNode(id: string, index: number | undefined): void {
    const node = T.nodeForHost(this.state, id, index);
    if (node) this.recallNode(node.id);
  }

  /** Selects and plays a node: its scale, then its chord, both posted. */
  private recallNode(id: string): boolean {
    const node = this.state.nodes.find((n) => n.id === id);
    if (!node) return false;
    this.state = { ...this.state, selectedNodeId: id };
    const scale = parseScaleName(node.scaleId);
    if (scale) this.selectScale(scale, 'user');
    const chord = chordNamed(node.chordName, this.state.key, this.state.chords);
    this.state = { ...this.state, progressionIndex: -1 };
    if (chord) this.selectChord(chord, 'user');
    else this.changed();
    return true;
  }

  // ---- MIDI outputs ---------------------------------------------------------------

  addOutput(): void {
    this.state = T.addOutput(this.state, this.ports.ports[0]?.id ?? '');
    this.outputsChanged();
  }

  updateOutput(index: number, patch: Partial<OutputConfig>): void {
    const before = this.state.outputs[index];
    if (!before) return;
    this.player.release([before]);
    this.state = T.updateOutput(this.state, index, patch);
    this.outputsChanged();
  }

  /** One step of the history: undo puts the output back. */
  removeOutput(index: number): void {
    const gone = this.state.outputs[index];
    if (!gone) return;
    this.player.release([gone]);
    this.state = T.removeOutput(this.state, index);
    this.edit({ kind: 'removeOutput', index, output: gone });
    this.outputsChanged();
  }

  private takeOutputs(outputs: readonly OutputConfig[]): void {
    if (outputs === this.state.outputs) return;
    this.player.release(this.state.outputs.filter((o) => !outputs.includes(o)));
    this.state = { ...this.state, outputs };
    this.outputsChanged();
  }

  private outputsChanged(): void {
    this.host.outputs(this.state.outputs);
    this.playBrowser(true);
    this.saveBrowserSession();
    this.changed();
  }

  private hostSetOutputs(value: unknown): void {
    this.state = { ...this.state, outputs: normaliseOutputs(value) };
    this.host.remember('midiOutputsChanged', { midiOutputs: outputsForHost(this.state.outputs) });
    this.changed();
  }

  /**
   * Silences everything. In a browser the page owns the notes and switches them off
   * itself. In the plug-in the plug-in owns them: the page asks it to, with a message
   * of its own.
   */
  panic(): void {
    this.stop();
    this.chordSounding = false;
    if (this.isPlugin) this.host.panic();
    else {
      for (const port of this.ports.ports.map((p) => p.id))
        for (const m of panicMessages(this.player.sounding, port)) this.ports.send(port, m);
      this.player.forget();
      this.preview.stop();
    }
    this.status = 'Panic: all notes off';
    this.changed();
  }

  private soundingChord() {
    const c = this.chordSounding ? this.state.chord : undefined;
    return c ? { root: c.root, pitchClasses: c.pitchClasses, voicing: this.state.voicing } : undefined;
  }

  /** In a browser the page plays its outputs; in the plug-in the plug-in does. */
  private playBrowser(includeScale: boolean, struck = false): void {
    if (this.isPlugin) return;
    const chord = this.soundingChord();
    this.player.update(this.state.outputs, this.state.scale, chord, includeScale);
    const rhythm = chord ? this.rhythmOnScreen() : undefined;
    if (!rhythm || !this.builtInSound) this.preview.follow(this.builtInSound ? chord?.voicing : undefined);
    else if (struck) this.preview.playPattern(this.stepPattern(rhythm.rhythm, rhythm.beats));
  }

  /** The rhythm of the progression step on screen, when it has one. */
  private rhythmOnScreen(): { rhythm: StepRhythm; beats: number } | undefined {
    const entry = this.state.progression[this.state.progressionIndex];
    if (!entry?.rhythm || isPlainRhythm(entry.rhythm)) return undefined;
    return { rhythm: entry.rhythm, beats: T.stepBeats(this.state, entry) };
  }

  /** The step's notes as its rhythm plays them over its length at the host's tempo, as the plug-in and the MIDI file do. */
  stepPattern(rhythm: StepRhythm, beats: number): { seconds: number; note: number; on: boolean; velocity: number }[] {
    const bpm = this.bpm ?? 120;
    const notes = [...new Set(this.state.voicing)].sort((a, b) => a - b);
    return expandRhythm(rhythm, notes.length, PATTERN_VELOCITY, beats, bpm).map((e) => ({ seconds: secondsAt(e, bpm), note: notes[e.note], on: e.on, velocity: e.velocity }));
  }

  // ---- tablature ------------------------------------------------------------------

  tablature(): TabColumn[] {
    return T.tablature(this.state);
  }

  private restoreTablature(value: unknown): void {
    // Something that is not a list of columns is not ours: keep what the page has.
    if (!Array.isArray(value)) return;
    this.state = T.withTablature(this.state, value);
    // The project's own progression: nothing before it to undo.
    this.history = replacePresent(this.history, this.written());
    this.host.remember('tablatureChanged', { tablature: this.tablature() });
    this.host.availableChords(this.state);
    this.changed();
  }

  private postTablature(): void {
    this.host.tablature(this.tablature());
  }

  // ---- lists for the host ---------------------------------------------------------

  private postLists(): void {
    this.host.lists(this.state);
  }

  availableChords(): AvailableChord[] {
    return T.availableChords(this.state);
  }

  // ---- misc -----------------------------------------------------------------------

  /** A line for the status bar from a part of the page that is not an action here. */
  report(text: string): void {
    this.status = text;
    this.changed();
  }

  setKnownIssues(open: boolean): void {
    this.knownIssuesOpen = open;
    this.changed();
  }

  /** In a plain browser the page keeps its own session; in the plug-in the host does. */
  private saveBrowserSession(): void {
    if (!this.isPlugin) saveSession(this.state);
  }

  private loadBrowserSession(): void {
    const s = loadSession();
    if (!s) return;
    let next: PageState = { ...this.state, settings: s.settings, outputs: s.outputs, progression: s.progression };
    if (s.key) next = T.withKeySetting(next, s.key);
    if (s.scale) next = T.withScale(next, s.scale);
    this.state = next;
  }
}

const BUILT_IN_SOUND_KEY = 'builtInSound';

function loadBuiltInSound(): boolean {
  try {
    return localStorage.getItem(BUILT_IN_SOUND_KEY) !== '0';
  } catch {
    return true;
  }
}

function saveBuiltInSound(on: boolean): void {
  try {
    if (window.__isPlugin !== true) localStorage.setItem(BUILT_IN_SOUND_KEY, on ? '1' : '0');
  } catch {
    // Storage refused: the choice lasts for this page only.
  }
}
