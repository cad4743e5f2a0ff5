// The page's state and every action on it. Views call the actions and re-render on
// change; the actions decide what the host is told. Host-driven changes (origin
// "host") update the page without posting the same change back.
import { hostBridge, listenToHost, SKETCHPAD_STORAGE_KEY, type AvailableChord, type SketchpadNode } from '../bridge/hostBridge';
import { BrowserPlayer, panicMessages } from '../midi/browserPlayer';
import { MidiPorts } from '../midi/midiPorts';
import { normaliseOutputs, outputsForHost, type OutputConfig } from '../midi/outputConfig';
import { chordsOfScale, parseChordName, scaleHoldsChord, makeChord, type Chord } from '../music/chords';
import { chordTypeOf } from '../music/chordTypes';
import { linksOf } from '../music/lattice';
import { pivotsFor, type Pivot } from '../music/pivots';
import { parseScaleName, scaleByName, type Scale } from '../music/scales';
import { voice } from '../music/voicings';
import { DEFAULT_SETTINGS, normaliseSettings, type NextChordSettings } from './settings';
import { parseTabColumns, tabColumn, type TabColumn } from './tabColumns';

export type Origin = 'user' | 'host';

export interface ProgressionEntry {
  chord: Chord;
  scale: string;
}

export const MAX_SKETCHPAD_NODES = 10;
const SESSION_KEY = 'helmdeck.browserSession';

export class Controller {
  scale: Scale = scaleByName('c_diatonic');
  chords: Chord[] = chordsOfScale(this.scale);
  chord: Chord | undefined;
  voicing: number[] = [];
  pivots: Pivot[] = [];
  settings: NextChordSettings = { ...DEFAULT_SETTINGS };
  progression: ProgressionEntry[] = [];
  progressionIndex = -1;
  playing = false;
  nodes: SketchpadNode[] = [];
  selectedNodeId = '';
  outputs: OutputConfig[] = [];
  bpm: number | undefined;
  knownIssuesOpen = false;
  /** A short line about the last thing that happened, for the status bar. */
  status = '';

  readonly ports: MidiPorts;
  private readonly player: BrowserPlayer;
  private listeners: (() => void)[] = [];
  private playTimer: number | undefined;

  constructor() {
    this.ports = new MidiPorts(() => this.changed());
    this.player = new BrowserPlayer((port, bytes) => this.ports.send(port, bytes));
  }

  get isPlugin(): boolean {
    return window.__isPlugin === true;
  }

  subscribe(fn: () => void): void {
    this.listeners.push(fn);
  }

  private changed(): void {
    for (const fn of this.listeners) fn();
  }

  // ---- start-up -------------------------------------------------------------------

  start(): void {
    listenToHost({
      setScale: (s) => this.hostSetScale(s),
      setChord: (n) => this.hostSetChord(n),
      setBpm: (b) => {
        this.bpm = b;
        this.changed();
      },
      setMidiOutputs: (o) => this.hostSetOutputs(o),
      setNextChordSettings: (s) => {
        this.settings = normaliseSettings(s);
        hostBridge.remember('nextChordSettingsChanged', this.settings);
        this.changed();
      },
      setTablature: (t) => this.restoreTablature(t),
      selectSketchpadNode: (id, index) => this.hostSelectNode(id, index),
      showKnownIssues: () => this.setKnownIssues(true),
    });

    this.nodes = loadNodes();
    if (!this.isPlugin) this.loadBrowserSession();
    if (typeof window.__pendingScale === 'string') this.hostSetScale(window.__pendingScale);
    if (window.__pendingTablature !== undefined) this.restoreTablature(window.__pendingTablature);
    this.postLists();
    this.watchForWatchers();
    void this.ports.init();
    this.changed();
  }

  /**
   * The plug-in installs its event watchers some seconds after the page loads, and
   * events dispatched before then are lost. When a watcher appears, the lists it
   * carries are posted again. Scale, chord and the saved texts are not: the host
   * pushes its own right after installing those watchers.
   */
  private watchForWatchers(): void {
    if (!this.isPlugin) return;
    // The version arrives with the same once-only push; show it when it does.
    let versionSeen = false;
    const flags: [string, () => void][] = [
      ['__availableChordsWatcherInstalled', () => this.postAvailableChords(true)],
      ['__availableScalesWatcherInstalled', () => this.postNeighbours(true)],
      ['__availablePivotModulationsWatcherInstalled', () => this.postPivots(true)],
      ['__sketchpadNodesWatcherInstalled', () => this.nodes.length && hostBridge.sketchpadNodes(this.nodes)],
    ];
    const seen = new Set<string>();
    const w = window as unknown as Record<string, unknown>;
    const timer = window.setInterval(() => {
      for (const [flag, repost] of flags)
        if (!seen.has(flag) && w[flag] === true) {
          seen.add(flag);
          repost();
        }
      if (!versionSeen && window.__pluginVersion) {
        versionSeen = true;
        this.changed();
      }
      if (seen.size === flags.length && versionSeen) window.clearInterval(timer);
    }, 250);
  }

  // ---- scale ----------------------------------------------------------------------

  selectScale(target: Scale | string, origin: Origin = 'user'): void {
    const scale = typeof target === 'string' ? parseScaleName(target) : target;
    if (!scale) return;
    const changed = scale.name !== this.scale.name;
    this.scale = scale;
    this.chords = chordsOfScale(scale);
    if (this.chord) {
      const same = this.chords.find((c) => c.name === this.chord!.name);
      if (same) this.chord = same;
      else if (!scaleHoldsChord(scale, this.chord.pitchClasses)) this.clearChord();
    }
    if (origin === 'user') hostBridge.scaleChanged(scale.name);
    this.postLists();
    if (changed || origin === 'user') this.playBrowser(true);
    this.status = `${origin === 'host' ? 'Host' : 'Now in'}: ${scale.label}`;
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

  get neighbours(): string[] {
    return linksOf(this.scale).map((l) => l.scale.name);
  }

  // ---- chord ----------------------------------------------------------------------

  selectChord(chord: Chord, origin: Origin = 'user', voicing?: number[]): void {
    this.chord = chord;
    this.voicing = voicing ?? voice(chord, this.settings.voicing, this.voicing.length ? this.voicing : undefined);
    if (origin === 'user') {
      hostBridge.chordChanged({
        root: chord.root,
        prime_form_kinda: [...chord.pitchClasses],
        chord_type: chord.name,
        original_voicing: [...this.voicing],
      });
    }
    this.pivots = pivotsFor(this.scale, chord.pitchClasses);
    this.postPivots();
    this.postTablature();
    this.playBrowser(false);
    this.status = `Chord ${chord.name}${chord.numeral ? ` (${chord.numeral})` : ''}: ${this.voicing.join(' ')}`;
    this.changed();
  }

  /** A click in the palette: play it, and collect it when collecting is on. */
  clickChord(chord: Chord): void {
    this.progressionIndex = -1;
    this.selectChord(chord, 'user');
    if (this.settings.collect) this.addToProgression();
  }

  private clearChord(): void {
    this.chord = undefined;
    this.pivots = [];
  }

  private hostSetChord(name: string): void {
    // The host's Next Chord steps through the progression; find the next entry of
    // that name after the current one so repeated chords advance properly.
    const n = this.progression.length;
    for (let k = 1; k <= n; k++) {
      const i = (Math.max(this.progressionIndex, -1) + k + n) % n;
      if (this.progression[i].chord.name === name) {
        this.goToEntry(i, 'host');
        return;
      }
    }
    const chord = this.chords.find((c) => c.name === name) ?? parseChordName(name);
    if (!chord) {
      this.status = `Host chose a chord this page does not know: ${name}`;
      this.changed();
      return;
    }
    this.progressionIndex = -1;
    this.selectChord(chord, 'host');
  }

  // ---- pivots ---------------------------------------------------------------------

  modulate(pivot: Scale): void {
    this.selectScale(pivot, 'user');
  }

  // ---- progression ----------------------------------------------------------------

  addToProgression(): void {
    if (!this.chord) return;
    this.progression = [...this.progression, { chord: this.chord, scale: this.scale.name }];
    this.progressionChanged();
  }

  removeFromProgression(index: number): void {
    this.progression = this.progression.filter((_, i) => i !== index);
    if (this.progressionIndex >= this.progression.length) this.progressionIndex = -1;
    if (!this.progression.length) this.stop();
    this.progressionChanged();
  }

  clearProgression(): void {
    this.progression = [];
    this.progressionIndex = -1;
    this.stop();
    this.progressionChanged();
  }

  private progressionChanged(): void {
    this.postAvailableChords();
    this.postTablature();
    this.saveBrowserSession();
    this.changed();
  }

  /** Voicings of the progression in order: "smooth" chains each from the one before. */
  progressionVoicings(): number[][] {
    const out: number[][] = [];
    for (const e of this.progression) out.push(voice(e.chord, this.settings.voicing, out[out.length - 1]));
    return out;
  }

  goToEntry(index: number, origin: Origin = 'user'): void {
    const entry = this.progression[index];
    if (!entry) return;
    if (entry.scale !== this.scale.name) {
      // The entry was collected in another scale: replaying follows the modulation.
      // The host is told, since a host step names only the chord.
      this.selectScale(entry.scale, 'user');
    }
    this.progressionIndex = index;
    this.selectChord(entry.chord, origin, this.progressionVoicings()[index]);
  }

  step(direction: 1 | -1): boolean {
    const n = this.progression.length;
    if (!n) return false;
    let i = this.progressionIndex + direction;
    if (this.progressionIndex < 0) i = direction > 0 ? 0 : n - 1;
    if (i >= n || i < 0) {
      if (!this.settings.loop) return false;
      i = (i + n) % n;
    }
    this.goToEntry(i);
    return true;
  }

  togglePlay(): void {
    if (this.playing) this.stop();
    else if (this.progression.length) {
      this.playing = true;
      this.progressionIndex = -1;
      this.tick();
    }
    this.changed();
  }

  private tick(): void {
    if (!this.playing) return;
    if (!this.step(1)) {
      this.stop();
      this.changed();
      return;
    }
    const ms = (60000 / (this.bpm ?? 120)) * this.settings.beatsPerChord;
    this.playTimer = window.setTimeout(() => this.tick(), ms);
  }

  stop(): void {
    this.playing = false;
    if (this.playTimer !== undefined) window.clearTimeout(this.playTimer);
    this.playTimer = undefined;
  }

  updateSettings(patch: Partial<NextChordSettings>): void {
    this.settings = normaliseSettings({ ...this.settings, ...patch });
    hostBridge.nextChordSettings(this.settings);
    this.postTablature();
    this.saveBrowserSession();
    this.changed();
  }

  // ---- sketchpad ------------------------------------------------------------------

  addNode(): boolean {
    if (this.nodes.length >= MAX_SKETCHPAD_NODES) return false;
    const c = this.chord;
    const node: SketchpadNode = {
      id: `n${Date.now().toString(36)}${Math.floor(Math.random() * 1e6).toString(36)}`,
      scaleId: this.scale.name,
      scaleLabel: this.scale.label,
      chordName: c?.name ?? '',
      chordLabel: c ? (c.numeral ? `${c.name} · ${c.numeral}` : c.name) : '',
      root: c ? c.root : this.scale.root,
    };
    this.nodes = [...this.nodes, node];
    this.selectedNodeId = node.id;
    hostBridge.sketchpadNodes(this.nodes);
    this.changed();
    return true;
  }

  removeNode(id: string): void {
    this.nodes = this.nodes.filter((n) => n.id !== id);
    if (this.selectedNodeId === id) this.selectedNodeId = '';
    hostBridge.sketchpadNodes(this.nodes);
    this.changed();
  }

  clickNode(id: string): void {
    if (!this.recallNode(id)) return;
    hostBridge.sketchpadNodeClicked(id);
  }

  private hostSelectNode(id: string, index: number | undefined): void {
    let node = this.nodes.find((n) => n.id === id);
    // The host numbers nodes from 1, as its Sketchpad Node choices do.
    if (!node && index !== undefined) node = this.nodes[index - 1];
    if (node) this.recallNode(node.id);
  }

  /** Selects and plays a node: its scale, then its chord, both posted. */
  private recallNode(id: string): boolean {
    const node = this.nodes.find((n) => n.id === id);
    if (!node) return false;
    this.selectedNodeId = id;
    const scale = parseScaleName(node.scaleId);
    if (scale) this.selectScale(scale, 'user');
    const chord = this.chords.find((c) => c.name === node.chordName) ?? parseChordName(node.chordName);
    this.progressionIndex = -1;
    if (chord) this.selectChord(chord, 'user');
    else this.changed();
    return true;
  }

  // ---- MIDI outputs ---------------------------------------------------------------

  addOutput(): void {
    const port = this.ports.ports[0]?.id ?? '';
    this.outputs = [...this.outputs, { type: 4, outputPortId: port, channel: 0, octave: 0 }];
    this.outputsChanged();
  }

  updateOutput(index: number, patch: Partial<OutputConfig>): void {
    const before = this.outputs[index];
    if (!before) return;
    this.player.release([before]);
    this.outputs = this.outputs.map((o, i) => (i === index ? normaliseOutputs([{ ...o, ...patch }])[0] ?? o : o));
    this.outputsChanged();
  }

  removeOutput(index: number): void {
    const gone = this.outputs[index];
    if (gone) this.player.release([gone]);
    this.outputs = this.outputs.filter((_, i) => i !== index);
    this.outputsChanged();
  }

  private outputsChanged(): void {
    hostBridge.midiOutputs(outputsForHost(this.outputs));
    this.playBrowser(true);
    this.saveBrowserSession();
    this.changed();
  }

  private hostSetOutputs(value: unknown): void {
    this.outputs = normaliseOutputs(value);
    hostBridge.remember('midiOutputsChanged', { midiOutputs: outputsForHost(this.outputs) });
    this.changed();
  }

  /**
   * Silences everything. In a browser the page owns the notes. In the plug-in the
   * plug-in owns them and passes page MIDI through only while no output is
   * configured, so the outputs are unconfigured for the moment of the panic and then
   * configured again; the host handles the messages in posting order.
   */
  panic(): void {
    this.stop();
    const ports = this.ports.ports.map((p) => p.id);
    if (this.isPlugin) {
      const configured = outputsForHost(this.outputs);
      const shadow = new BrowserPlayer(() => {});
      shadow.update(configured, this.scale, this.soundingChord(), true);
      hostBridge.midiOutputs([], true);
      for (const port of ports) for (const m of panicMessages(shadow.sounding, port)) this.ports.send(port, m);
      hostBridge.midiOutputs(configured, true);
    } else {
      for (const port of ports) for (const m of panicMessages(this.player.sounding, port)) this.ports.send(port, m);
      this.player.forget();
    }
    this.status = 'Panic: all notes off';
    this.changed();
  }

  private soundingChord() {
    return this.chord ? { root: this.chord.root, pitchClasses: this.chord.pitchClasses, voicing: this.voicing } : undefined;
  }

  /** In a browser the page plays its outputs; in the plug-in the plug-in does. */
  private playBrowser(includeScale: boolean): void {
    if (this.isPlugin) return;
    this.player.update(this.outputs, this.scale, this.soundingChord(), includeScale);
  }

  // ---- tablature ------------------------------------------------------------------

  tablature(): TabColumn[] {
    const cols: TabColumn[] = [];
    if (this.chord) cols.push(tabColumn('current', this.chord.name, this.chord.root, this.chord.pitchClasses, this.scale.name, this.voicing));
    const voicings = this.progressionVoicings();
    this.progression.forEach((e, i) =>
      cols.push(tabColumn('progression', e.chord.name, e.chord.root, e.chord.pitchClasses, e.scale, voicings[i])),
    );
    return cols;
  }

  private restoreTablature(value: unknown): void {
    // Something that is not a list of columns is not ours: keep what the page has.
    if (!Array.isArray(value)) return;
    const cols = parseTabColumns(value);
    const entries: ProgressionEntry[] = [];
    for (const c of cols) {
      if (c.source !== 'progression') continue;
      const chord = chordFromColumn(c);
      if (chord) entries.push({ chord, scale: parseScaleName(c.scale)?.name ?? this.scale.name });
    }
    this.progression = entries;
    this.progressionIndex = -1;
    const current = cols.find((c) => c.source === 'current');
    const currentChord = current && chordFromColumn(current);
    if (currentChord && !this.chord) {
      this.chord = currentChord;
      this.voicing = current.voicing;
      this.pivots = pivotsFor(this.scale, currentChord.pitchClasses);
    }
    hostBridge.remember('tablatureChanged', { tablature: this.tablature() });
    this.postAvailableChords();
    this.changed();
  }

  private postTablature(): void {
    hostBridge.tablature(this.tablature());
  }

  // ---- lists for the host ---------------------------------------------------------

  private postLists(): void {
    this.postNeighbours();
    this.pivots = this.chord ? pivotsFor(this.scale, this.chord.pitchClasses) : [];
    this.postPivots();
    this.postAvailableChords();
  }

  private postNeighbours(force = false): void {
    if (force) hostBridge.remember('availableScalesChanged', null);
    hostBridge.availableScales(this.neighbours);
  }

  private postPivots(force = false): void {
    if (force) hostBridge.remember('availablePivotModulationsChanged', null);
    hostBridge.pivotModulations(this.pivots.map((p) => p.scale.name));
  }

  /**
   * The host's Next Chord steps through this list. With no progression it steps
   * through the chords of the current scale, so the list is never empty.
   */
  availableChords(): AvailableChord[] {
    if (this.progression.length) {
      const voicings = this.progressionVoicings();
      return this.progression.map((e, i) => ({
        name: e.chord.name,
        root: e.chord.root,
        pitchClasses: [...e.chord.pitchClasses],
        scale: e.scale,
        voicing: voicings[i],
      }));
    }
    return this.chords.map((c) => ({ name: c.name, root: c.root, pitchClasses: [...c.pitchClasses], scale: this.scale.name }));
  }

  private postAvailableChords(force = false): void {
    if (force) hostBridge.remember('availableChordsChanged', null);
    hostBridge.availableChords(this.availableChords());
  }

  // ---- misc -----------------------------------------------------------------------

  setKnownIssues(open: boolean): void {
    this.knownIssuesOpen = open;
    this.changed();
  }

  /** In a plain browser the page keeps its own session; in the plug-in the host does. */
  private saveBrowserSession(): void {
    if (this.isPlugin) return;
    try {
      localStorage.setItem(
        SESSION_KEY,
        JSON.stringify({
          scale: this.scale.name,
          settings: this.settings,
          outputs: this.outputs,
          progression: this.progression.map((e) => ({ chord: e.chord.name, scale: e.scale })),
        }),
      );
    } catch {
      // No storage: the session simply is not kept.
    }
  }

  private loadBrowserSession(): void {
    try {
      const s = JSON.parse(localStorage.getItem(SESSION_KEY) ?? 'null');
      if (!s || typeof s !== 'object') return;
      const scale = parseScaleName(s.scale);
      if (scale) {
        this.scale = scale;
        this.chords = chordsOfScale(scale);
      }
      this.settings = normaliseSettings(s.settings);
      this.outputs = normaliseOutputs(s.outputs);
      if (Array.isArray(s.progression))
        this.progression = s.progression.flatMap((e: { chord?: string; scale?: string }) => {
          const chord = typeof e?.chord === 'string' ? parseChordName(e.chord) : undefined;
          const sc = parseScaleName(e?.scale);
          return chord && sc ? [{ chord, scale: sc.name }] : [];
        });
    } catch {
      // A damaged session is ignored.
    }
  }
}

function chordFromColumn(c: TabColumn): Chord | undefined {
  const byName = parseChordName(c.chord);
  if (byName) return byName;
  const type = chordTypeOf(c.pitchClasses.map((p) => (p - c.root + 12) % 12));
  return type ? makeChord(c.root, type) : undefined;
}

function loadNodes(): SketchpadNode[] {
  try {
    const stored = JSON.parse(localStorage.getItem(SKETCHPAD_STORAGE_KEY) ?? 'null');
    const list: unknown[] = Array.isArray(stored?.nodes) ? stored.nodes : [];
    const out: SketchpadNode[] = [];
    for (const n of list) {
      if (!n || typeof n !== 'object') continue;
      const r = n as Record<string, unknown>;
      const text = (v: unknown) => (typeof v === 'string' ? v : v == null ? '' : String(v));
      if (!text(r.id)) continue;
      out.push({
        id: text(r.id),
        scaleId: text(r.scaleId),
        scaleLabel: text(r.scaleLabel),
        chordName: text(r.chordName),
        chordLabel: text(r.chordLabel),
        root: typeof r.root === 'number' ? r.root : 0,
      });
      if (out.length === MAX_SKETCHPAD_NODES) break;
    }
    return out;
  } catch {
    return [];
  }
}
