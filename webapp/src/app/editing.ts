// Editing the progression and the sketchpad, with undo and redo. Pure: an edit takes
// what the musician has written and returns the next version; the history keeps the
// versions, so every change of either can be taken back.
import type { SketchpadNode } from '../bridge/hostBridge';
import type { OutputConfig } from '../midi/outputConfig';
import { chordNamed, makeChord, slashChord } from '../music/chords';
import { noteNameIn, parseScaleName, scaleName } from '../music/scales';
import { stepRhythmOf, type ProgressionEntry } from './pageState';
import { compactRhythm, isPlainRhythm, type StepRhythm } from '../music/stepRhythm';
import { carryStepVoicing, patchStepVoicing, sameStepVoicing, stepVoicingOf, type StepVoicing } from './stepSettings';

/** What undo and redo restore: the progression with its selected step, and the sketchpad. */
export interface Written {
  readonly progression: readonly ProgressionEntry[];
  /** The selected step, -1 for none. */
  readonly selected: number;
  readonly nodes: readonly SketchpadNode[];
  /**
   * Set on the version an output's removal made: the output and its place, so undo puts it
   * back and redo takes it away again. The outputs themselves are not kept in the history
   * (their other changes are no steps of it).
   */
  readonly removedOutput?: { readonly index: number; readonly output: OutputConfig };
}

export type Edit =
  | { kind: 'select'; index: number }
  | { kind: 'append'; entry: ProgressionEntry }
  | { kind: 'insertBefore'; index: number; entry: ProgressionEntry }
  | { kind: 'replace'; index: number; entry: ProgressionEntry }
  | { kind: 'delete'; index: number }
  | { kind: 'move'; from: number; to: number }
  | { kind: 'duplicate'; index: number }
  | { kind: 'clear' }
  | { kind: 'transpose'; semitones: number }
  /** A step's own length in beats (1 to 16), or undefined to follow the progression's. */
  | { kind: 'setBeats'; index: number; beats: number | undefined }
  /** Some of a step's inversion, octave and voicing mode; a key given as undefined follows the progression again. */
  | { kind: 'setStepVoicing'; index: number; patch: StepVoicing }
  /** A step's rhythm; undefined or a plain block: held as a block again. */
  | { kind: 'setRhythm'; index: number; rhythm: StepRhythm | undefined }
  | { kind: 'setNodes'; nodes: readonly SketchpadNode[] }
  /** An output taken away: one step of the history, though nothing written changes. */
  | { kind: 'removeOutput'; index: number; output: OutputConfig };

const inRange = (w: Written, i: number) => Number.isInteger(i) && i >= 0 && i < w.progression.length;

/** The next version; an edit that cannot apply (a step that is not there) changes nothing. */
export function applyEdit(w: Written, e: Edit): Written {
  const p = w.progression;
  switch (e.kind) {
    case 'select':
      return { ...w, selected: inRange(w, e.index) ? e.index : -1 };
    case 'removeOutput':
      return { ...w, removedOutput: { index: e.index, output: e.output } };
    case 'append':
      return { ...w, progression: [...p, e.entry], selected: p.length };
    case 'insertBefore':
      if (!inRange(w, e.index)) return w;
      return { ...w, progression: [...p.slice(0, e.index), e.entry, ...p.slice(e.index)], selected: e.index };
    case 'replace': {
      if (!inRange(w, e.index)) return w;
      // The new chord takes the step's place as it was: its length, and its own voicing
      // as far as the new chord can take it. What the entry brings of its own wins.
      const old = p[e.index];
      const beats = e.entry.beats ?? old.beats;
      const entry: ProgressionEntry = {
        chord: e.entry.chord,
        scale: e.entry.scale,
        ...(beats !== undefined ? { beats } : {}),
        ...carryStepVoicing(e.entry.chord, { ...stepVoicingOf(old), ...stepVoicingOf(e.entry) }),
        ...stepRhythmOf(e.entry.rhythm ? e.entry : old),
      };
      // The same step again is no change to undo.
      if (sameStep(entry, old)) return w;
      return { ...w, progression: p.map((x, i) => (i === e.index ? entry : x)), selected: e.index };
    }
    case 'delete': {
      if (!inRange(w, e.index)) return w;
      const progression = p.filter((_, i) => i !== e.index);
      // The selection stays on the step that took the deleted one's place.
      return { ...w, progression, selected: progression.length ? Math.min(e.index, progression.length - 1) : -1 };
    }
    case 'move': {
      if (!inRange(w, e.from)) return w;
      const to = Math.max(0, Math.min(p.length - 1, Math.trunc(e.to)));
      if (to === e.from || !Number.isFinite(to)) return w;
      const rest = p.filter((_, i) => i !== e.from);
      return { ...w, progression: [...rest.slice(0, to), p[e.from], ...rest.slice(to)], selected: to };
    }
    case 'duplicate':
      if (!inRange(w, e.index)) return w;
      return { ...w, progression: [...p.slice(0, e.index + 1), p[e.index], ...p.slice(e.index + 1)], selected: e.index + 1 };
    case 'clear':
      return p.length ? { ...w, progression: [], selected: -1 } : w;
    case 'transpose': {
      const k = ((Math.trunc(e.semitones) % 12) + 12) % 12;
      if (!k || !p.length) return w;
      return { ...w, progression: p.map((x) => transposeEntry(x, k)) };
    }
    case 'setNodes':
      return { ...w, nodes: [...e.nodes] };
    case 'setBeats': {
      if (!inRange(w, e.index)) return w;
      const beats = e.beats !== undefined && Number.isInteger(e.beats) && e.beats >= 1 && e.beats <= 16 ? e.beats : undefined;
      if (p[e.index].beats === beats) return w;
      const { chord, scale } = p[e.index];
      const entry: ProgressionEntry = { chord, scale, ...(beats !== undefined ? { beats } : {}), ...stepVoicingOf(p[e.index]), ...stepRhythmOf(p[e.index]) };
      return { ...w, progression: p.map((x, i) => (i === e.index ? entry : x)) };
    }
    case 'setStepVoicing': {
      if (!inRange(w, e.index)) return w;
      const old = p[e.index];
      const settings = patchStepVoicing(old.chord, stepVoicingOf(old), e.patch ?? {});
      if (sameStepVoicing(settings, old)) return w;
      const entry: ProgressionEntry = { chord: old.chord, scale: old.scale, ...(old.beats !== undefined ? { beats: old.beats } : {}), ...settings, ...stepRhythmOf(old) };
      return { ...w, progression: p.map((x, i) => (i === e.index ? entry : x)) };
    }
    case 'setRhythm': {
      if (!inRange(w, e.index)) return w;
      const old = p[e.index];
      const rhythm = e.rhythm && !isPlainRhythm(e.rhythm) ? compactRhythm(e.rhythm) : undefined;
      if (sameRhythm(old.rhythm, rhythm)) return w;
      const entry: ProgressionEntry = { ...old };
      delete entry.rhythm;
      if (rhythm) entry.rhythm = rhythm;
      return { ...w, progression: p.map((x, i) => (i === e.index ? entry : x)) };
    }
  }
}

function sameRhythm(a: StepRhythm | undefined, b: StepRhythm | undefined): boolean {
  return JSON.stringify(stepRhythmOf({ rhythm: a }).rhythm ?? null) === JSON.stringify(stepRhythmOf({ rhythm: b }).rhythm ?? null);
}

function sameStep(a: ProgressionEntry, b: ProgressionEntry): boolean {
  return a.chord.name === b.chord.name && a.scale === b.scale && a.beats === b.beats && sameStepVoicing(a, b) && sameRhythm(a.rhythm, b.rhythm);
}

/**
 * The step the chord on screen stands for once another version is in place: the first
 * of the candidate steps (the one it showed, then others) that still holds the chord on
 * screen (a chord name in a scale); -1 when none does, and the chord on screen is then
 * the musician's own pick.
 */
export function stepOnScreen(w: Written, onScreen: { chord: string; scale: string } | undefined, ...candidates: number[]): number {
  if (!onScreen) return -1;
  for (const i of candidates) {
    const e = inRange(w, i) ? w.progression[i] : undefined;
    if (e && e.chord.name === onScreen.chord && e.scale === onScreen.scale) return i;
  }
  return -1;
}

/**
 * A step moved by some semitones: its chord, a slash chord's bass and its scale alike, spelled
 * in the new scale (C/E from C into D major is D/F#).
 */
export function transposeEntry(entry: ProgressionEntry, semitones: number): ProgressionEntry {
  const from = parseScaleName(entry.scale);
  const root = (((entry.chord.root + semitones) % 12) + 12) % 12;
  const upper = makeChord(root, entry.chord.type);
  const moved = entry.chord.bass === undefined ? upper : slashChord(upper, entry.chord.bass + semitones);
  const scale = from ? parseScaleName(scaleName(from.family, from.root + semitones)) : undefined;
  if (!scale) return { ...entry, chord: moved };
  const chord = chordNamed(moved.name, scale) ?? makeChord(root, entry.chord.type, undefined, noteNameIn(scale, root));
  return { ...entry, chord, scale: scale.name };
}

// ---- history ------------------------------------------------------------------------

export interface History {
  readonly past: readonly Written[];
  readonly present: Written;
  readonly future: readonly Written[];
}

/** Versions kept for undo; the oldest go first. */
export const UNDO_DEPTH = 100;

export function startHistory(present: Written): History {
  return { past: [], present, future: [] };
}

/**
 * An edit that changes what is written becomes a step of the history (and drops what
 * could be redone); a selection alone does not, and is not undone.
 */
export function record(h: History, e: Edit): History {
  const next = applyEdit(h.present, e);
  if (next === h.present) return h;
  if (e.kind === 'select') return { ...h, present: next };
  // Only the version a removal made carries it.
  const { removedOutput, ...rest } = next;
  const present = e.kind === 'removeOutput' || !removedOutput ? next : rest;
  return { past: [...h.past, h.present].slice(-UNDO_DEPTH), present, future: [] };
}

/** The outputs once undo has taken back the version `undone`: a removed output back in its place. */
export function outputsAfterUndo(outputs: readonly OutputConfig[], undone: Written): readonly OutputConfig[] {
  const r = undone.removedOutput;
  if (!r) return outputs;
  const at = Math.min(Math.max(0, r.index), outputs.length);
  return [...outputs.slice(0, at), r.output, ...outputs.slice(at)];
}

/** The outputs once redo has brought back the version `redone`: its removal made again. */
export function outputsAfterRedo(outputs: readonly OutputConfig[], redone: Written): readonly OutputConfig[] {
  const r = redone.removedOutput;
  if (!r) return outputs;
  const same = (o: OutputConfig) => JSON.stringify(o) === JSON.stringify(r.output);
  const at = outputs[r.index] && same(outputs[r.index]) ? r.index : outputs.findIndex(same);
  return at < 0 ? outputs : outputs.filter((_, i) => i !== at);
}

export function undo(h: History): History {
  if (!h.past.length) return h;
  return { past: h.past.slice(0, -1), present: h.past[h.past.length - 1], future: [h.present, ...h.future] };
}

export function redo(h: History): History {
  if (!h.future.length) return h;
  return { past: [...h.past, h.present], present: h.future[0], future: h.future.slice(1) };
}

/** Something outside the history changed what is written (the host): no undo across it. */
export function replacePresent(_h: History, present: Written): History {
  return { past: [], present, future: [] };
}
