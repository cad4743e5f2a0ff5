// The page's state and its transitions, as pure functions: each takes a state and
// returns the next one, leaving posting, playing and storing to the controller.
import type { AvailableChord, SketchpadNode } from '../bridge/hostBridge';
import { contentTypeOf } from '../midi/contentTypes';
import { normaliseOutputs, type OutputConfig } from '../midi/outputConfig';
import { chordNamed, chordsOfScale, makeChord, readInScale, scaleHoldsChord, type Chord } from '../music/chords';
import { chordTypeOf } from '../music/chordTypes';
import { linksOf } from '../music/lattice';
import { pivotReading, pivotsFor, type Pivot } from '../music/pivots';
import { isScaleRoot, keyFor, parseKeyToken, type Key } from '../music/keys';
import { noteNameIn, parseScaleName, scaleByName, type Scale } from '../music/scales';
import { stepVoicings } from '../music/stepVoicing';
import { voice } from '../music/voicings';
import { compactRhythm, isPlainRhythm, readRhythm, type StepRhythm } from '../music/stepRhythm';
import { readStepVoicing, stepVoicingOf, type StepVoicing } from './stepSettings';
import { DEFAULT_SETTINGS, normaliseSettings, type NextChordSettings } from './settings';
import { parseTabColumns, tabColumn, type TabColumn } from './tabColumns';

export interface ProgressionEntry extends StepVoicing {
  chord: Chord;
  scale: string;
  /** The step's own length in beats; without one it lasts the settings' beatsPerChord. */
  beats?: number;
  /** How the step sounds over its length; without one it is held as a block. */
  rhythm?: StepRhythm;
}

/** A step's rhythm as it is stored and posted: only one that is not a plain block. */
export function stepRhythmOf(entry: { rhythm?: StepRhythm }): { rhythm?: StepRhythm } {
  return entry.rhythm && !isPlainRhythm(entry.rhythm) ? { rhythm: compactRhythm(entry.rhythm) } : {};
}

/** A rhythm read back from storage or the host, kept only when it says something. */
export function readStepRhythm(value: unknown): { rhythm?: StepRhythm } {
  return stepRhythmOf({ rhythm: readRhythm(value) });
}

/** A step's length: its own, or the progression's. */
export function stepBeats(state: PageState, entry: ProgressionEntry): number {
  return entry.beats ?? state.settings.beatsPerChord;
}

export const MAX_SKETCHPAD_NODES = 10;

export interface PageState {
  readonly scale: Scale;
  /** The scale read from its tonic: the key the chords, numerals and names are read in. */
  readonly key: Key;
  /**
   * The key the musician chose ("f_diatonic:D"), saved with the project; '' for none. It holds
   * while its scale is on screen; any other scale is read from its own root.
   */
  readonly keySetting: string;
  readonly chords: readonly Chord[];
  readonly chord: Chord | undefined;
  readonly voicing: readonly number[];
  readonly pivots: readonly Pivot[];
  readonly settings: NextChordSettings;
  readonly progression: readonly ProgressionEntry[];
  /** The progression step on screen, -1 when the chord did not come from a step. */
  readonly progressionIndex: number;
  /** The step chosen for editing, -1 for none. */
  readonly selectedStep: number;
  readonly nodes: readonly SketchpadNode[];
  readonly selectedNodeId: string;
  readonly outputs: readonly OutputConfig[];
}

export function initialState(): PageState {
  const scale = scaleByName('c_diatonic');
  return {
    scale,
    key: keyFor(scale, undefined),
    keySetting: '',
    chords: chordsOfScale(scale),
    chord: undefined,
    voicing: [],
    pivots: [],
    settings: { ...DEFAULT_SETTINGS },
    progression: [],
    progressionIndex: -1,
    selectedStep: -1,
    nodes: [],
    selectedNodeId: '',
    outputs: [],
  };
}

// ---- scale and chord ----------------------------------------------------------------

/**
 * The chord stays when the new scale holds it, re-read in that scale (its spelling,
 * its numeral, its palette entry); otherwise it is let go.
 */
export function withScale(state: PageState, scale: Scale): PageState {
  const key = keyFor(scale, state.keySetting);
  const chords = chordsOfScale(key);
  let chord = state.chord;
  if (chord) chord = scaleHoldsChord(scale, chord.pitchClasses) ? pivotReading(state.key, chord, key).chord : undefined;
  return { ...state, scale, key, chords, chord, pivots: chord ? pivotsFor(scale, chord.pitchClasses) : [] };
}

/**
 * The key setting: a token that names a key ("f_diatonic:D"), or '' for none; the scale's own
 * root in its own spelling is none. Text that names no key leaves the state as it is. The chord
 * on screen is read again in the key on screen.
 */
export function withKeySetting(state: PageState, token: string): PageState {
  const key = token === '' ? undefined : parseKeyToken(token);
  if (token !== '' && !key) return state;
  const keySetting = key && !isScaleRoot(key) ? key.token : '';
  const next = { ...state, keySetting };
  const shown = keyFor(state.scale, keySetting);
  if (shown.token === state.key.token) return next;
  const chord = state.chord && readInScale(shown, state.chord);
  return { ...next, key: shown, chords: chordsOfScale(shown), chord };
}

/** A chord without a voicing is voiced by the current mode, from the one before it. */
export function withChord(state: PageState, chord: Chord, voicing?: readonly number[]): PageState {
  const v = voicing ?? voice(chord, state.settings.voicing, state.voicing.length ? state.voicing : undefined);
  return { ...state, chord, voicing: [...v], pivots: pivotsFor(state.scale, chord.pitchClasses) };
}

export function neighbours(state: PageState): string[] {
  return linksOf(state.scale).map((l) => l.scale.name);
}

// ---- progression --------------------------------------------------------------------

/** Appends the chord on screen, or the one given, as a step in the current scale. */
export function appendChord(state: PageState, chord: Chord | undefined = state.chord): PageState {
  if (!chord) return state;
  return { ...state, progression: [...state.progression, { chord, scale: state.scale.name }] };
}

/**
 * Removing a step at or before the current one moves the position back by one, so
 * the next step is the chord that followed the current one, not the one after it.
 */
export function removeStep(state: PageState, index: number): PageState {
  if (index < 0 || index >= state.progression.length) return state;
  const progression = state.progression.filter((_, i) => i !== index);
  let progressionIndex = state.progressionIndex;
  if (index <= progressionIndex) progressionIndex -= 1;
  if (progressionIndex >= progression.length) progressionIndex = -1;
  return { ...state, progression, progressionIndex };
}

export function clearSteps(state: PageState): PageState {
  return { ...state, progression: [], progressionIndex: -1 };
}

/**
 * Voicings of the progression in order, each step as its own settings say: "smooth"
 * chains each from the one before.
 */
export function progressionVoicings(state: PageState): number[][] {
  return stepVoicings(
    state.progression.map((e) => ({ chord: e.chord, step: e })),
    state.settings.voicing,
  );
}

/** The step one move away, wrapping only with loop on; undefined at the end or when empty. */
export function nextStepIndex(state: PageState, direction: 1 | -1): number | undefined {
  const n = state.progression.length;
  if (!n) return undefined;
  let i = state.progressionIndex + direction;
  if (state.progressionIndex < 0) i = direction > 0 ? 0 : n - 1;
  if (i >= n || i < 0) {
    if (!state.settings.loop) return undefined;
    i = (i + n) % n;
  }
  return i;
}

/**
 * The host's Next Chord names only a chord: the next step of that name after the
 * current one, so repeated chords advance; -1 when no step has that name.
 */
export function stepForHostChord(state: PageState, name: string): number {
  const n = state.progression.length;
  for (let k = 1; k <= n; k++) {
    const i = (Math.max(state.progressionIndex, -1) + k + n) % n;
    if (state.progression[i].chord.name === name) return i;
  }
  return -1;
}

export function withSettings(state: PageState, patch: Partial<NextChordSettings>): PageState {
  return { ...state, settings: normaliseSettings({ ...state.settings, ...patch }) };
}

// ---- sketchpad ----------------------------------------------------------------------

export function addNode(state: PageState, id: string): PageState {
  if (state.nodes.length >= MAX_SKETCHPAD_NODES) return state;
  const c = state.chord;
  const node: SketchpadNode = {
    id,
    scaleId: state.scale.name,
    scaleLabel: state.key.label,
    chordName: c?.name ?? '',
    chordLabel: c ? (c.numeral ? `${c.label} · ${c.numeral}` : c.label) : '',
    root: c ? c.root : state.scale.root,
  };
  return { ...state, nodes: [...state.nodes, node], selectedNodeId: id };
}

export function removeNode(state: PageState, id: string): PageState {
  return {
    ...state,
    nodes: state.nodes.filter((n) => n.id !== id),
    selectedNodeId: state.selectedNodeId === id ? '' : state.selectedNodeId,
  };
}

/** The host numbers nodes from 1, as its Sketchpad Node choices do. */
export function nodeForHost(state: PageState, id: string, index: number | undefined): SketchpadNode | undefined {
  return state.nodes.find((n) => n.id === id) ?? (index !== undefined ? state.nodes[index - 1] : undefined);
}

// ---- outputs ------------------------------------------------------------------------

export function addOutput(state: PageState, portId: string): PageState {
  const type = contentTypeOf(4)!;
  return { ...state, outputs: [...state.outputs, { type: type.code, outputPortId: portId, channel: 0, octave: type.defaultOffset }] };
}

/**
 * A row that changes what it plays keeps its offset, unless the offset was the old
 * type's default: then it takes the new type's, so a chord root row sounds at C3
 * rather than as notes 0-11.
 */
export function updateOutput(state: PageState, index: number, patch: Partial<OutputConfig>): PageState {
  return {
    ...state,
    outputs: state.outputs.map((o, i) => {
      if (i !== index) return o;
      const next = { ...o, ...patch };
      const from = contentTypeOf(o.type);
      const to = contentTypeOf(next.type);
      if (patch.type !== undefined && patch.octave === undefined && from && to && from !== to && o.octave === from.defaultOffset)
        next.octave = to.defaultOffset;
      return normaliseOutputs([next])[0] ?? o;
    }),
  };
}

export function removeOutput(state: PageState, index: number): PageState {
  return { ...state, outputs: state.outputs.filter((_, i) => i !== index) };
}

// ---- what the host keeps ------------------------------------------------------------

export function tablature(state: PageState): TabColumn[] {
  const cols: TabColumn[] = [];
  const c = state.chord;
  if (c) cols.push(tabColumn('current', c.name, c.root, c.pitchClasses, state.scale.name, state.voicing, c.bass));
  const voicings = progressionVoicings(state);
  state.progression.forEach((e, i) =>
    cols.push({
      ...tabColumn('progression', e.chord.name, e.chord.root, e.chord.pitchClasses, e.scale, voicings[i], e.chord.bass),
      ...(e.beats !== undefined ? { beats: e.beats } : {}),
      ...stepVoicingOf(e),
      ...stepRhythmOf(e),
    }),
  );
  return cols;
}

/** Rebuilds the progression from the host's tablature; the chord on screen stays if there is one. */
export function withTablature(state: PageState, value: unknown): PageState {
  const cols = parseTabColumns(value);
  const progression: ProgressionEntry[] = [];
  for (const c of cols) {
    if (c.source !== 'progression') continue;
    const scale = parseScaleName(c.scale) ?? state.scale;
    const chord = chordFromColumn(c, keyFor(scale, state.keySetting));
    if (chord)
      progression.push({
        chord,
        scale: scale.name,
        ...(c.beats !== undefined ? { beats: c.beats } : {}),
        ...readStepVoicing(chord, c as unknown as Record<string, unknown>),
        ...readStepRhythm(c.rhythm),
      });
  }
  let next: PageState = { ...state, progression, progressionIndex: -1, selectedStep: -1 };
  const current = cols.find((c) => c.source === 'current');
  const currentChord = current && chordFromColumn(current, state.key);
  if (currentChord && !state.chord) {
    next = { ...next, chord: currentChord, voicing: current.voicing, pivots: pivotsFor(state.scale, currentChord.pitchClasses) };
  }
  return next;
}

function chordFromColumn(c: TabColumn, scale: Scale): Chord | undefined {
  const byName = chordNamed(c.chord, scale);
  if (byName) return byName;
  const type = chordTypeOf(c.pitchClasses.map((p) => (p - c.root + 12) % 12));
  return type ? makeChord(c.root, type, undefined, noteNameIn(scale, c.root)) : undefined;
}

/**
 * The host's Next Chord steps through this list. With no progression it steps
 * through the chords of the current scale, so the list is never empty.
 */
export function availableChords(state: PageState): AvailableChord[] {
  if (state.progression.length) {
    const voicings = progressionVoicings(state);
    return state.progression.map((e, i) => ({
      name: e.chord.name,
      root: e.chord.root,
      pitchClasses: [...e.chord.pitchClasses],
      scale: e.scale,
      voicing: voicings[i],
      // How long the step lasts when the plug-in plays the progression in time with the host.
      beats: stepBeats(state, e),
      ...stepRhythmOf(e),
    }));
  }
  return state.chords.map((c) => ({ name: c.name, root: c.root, pitchClasses: [...c.pitchClasses], scale: state.scale.name }));
}
