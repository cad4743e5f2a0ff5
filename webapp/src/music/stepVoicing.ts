// A progression step's own voicing: its inversion, a shift by whole octaves and a
// voicing mode of its own in place of the progression's. An octave shift may take a
// voicing out of the band the modes keep (see voicings.ts), never out of the register.
import type { Chord } from './chords';
import { bandVoicings, loopVoicings, voice, voiceLeadingCost, type VoicingMode } from './voicings';

export interface StepVoicing {
  /**
   * The chord tone in the bass, counted in stacking order: 0 root, 1 first inversion...
   * Unset is "auto": the fixed modes play root position, smooth voice-leads freely.
   */
  readonly inversion?: number;
  /** Whole octaves up (positive) or down; undone as far as the register requires. */
  readonly octave?: number;
  /** The step's own mode, in place of the progression's. */
  readonly voicingMode?: VoicingMode;
}

export const OCTAVE_SHIFTS = [-2, -1, 0, 1, 2] as const;

/**
 * Where an octave shift may take a step: the 88 keys of a piano (A0 to C8), inside MIDI's
 * 0..127 and what a keyboard or a synth patch plays. The voicings' band only places the
 * unshifted chord.
 */
export const REGISTER = { low: 21, high: 108 } as const;

export function inRegister(notes: readonly number[]): boolean {
  return notes.every((n) => n >= REGISTER.low && n <= REGISTER.high);
}

/** Inversions a chord offers: root, 1st, 2nd, and 3rd when it has a fourth tone; a slash chord keeps its bass. */
export function inversionCount(chord: Chord): number {
  if (chord.bass !== undefined) return 1;
  return Math.min(4, chord.type.intervals.length);
}

function sum(notes: readonly number[]): number {
  return notes.reduce((a, b) => a + b, 0);
}

/**
 * The voicing with the inversion's tone in the bass: of the chord's voicings in the
 * band with that bass, the one nearest the given voicing (fewest semitones moved, a
 * span unlike it counting double, then the nearest register), so each mode keeps its shape.
 */
export function invert(chord: Chord, notes: readonly number[], inversion: number): number[] {
  // A slash chord's bass is its own; 0 asks for root position (smooth may have left it).
  if (chord.bass !== undefined || !Number.isInteger(inversion) || inversion < 0 || inversion >= inversionCount(chord) || !notes.length) return [...notes];
  const bass = chord.tones[inversion];
  const span = Math.max(...notes) - Math.min(...notes);
  const mean = sum(notes) / notes.length;
  let best: number[] | undefined;
  let bestKey: number[] = [];
  for (const cand of bandVoicings(chord)) {
    if (cand[0] % 12 !== bass) continue;
    // A span unlike the mode's costs twice what a semitone of movement does.
    const key = [voiceLeadingCost(notes, cand) + 2 * Math.abs(cand[cand.length - 1] - cand[0] - span), Math.abs(sum(cand) / cand.length - mean)];
    if (!best || lessThan(key, bestKey)) {
      best = cand;
      bestKey = key;
    }
  }
  return best ? [...best] : [...notes];
}

/** The voicing moved by whole octaves, as many of them as the register allows in that direction. */
export function shiftOctaves(notes: readonly number[], octaves: number): number[] {
  let k = Number.isFinite(octaves) ? Math.trunc(octaves) : 0;
  while (k !== 0) {
    const shifted = notes.map((n) => n + 12 * k);
    if (inRegister(shifted)) return shifted;
    k -= Math.sign(k);
  }
  return [...notes];
}

/** The octave shifts that take this voicing somewhere new and stay in the register. */
export function reachableOctaves(notes: readonly number[]): number[] {
  return OCTAVE_SHIFTS.filter((k) => k === 0 || (notes.length > 0 && inRegister(notes.map((n) => n + 12 * k))));
}

/**
 * One step's notes: its mode (or the progression's) from the step before, then its inversion,
 * then its octave. A shifted step is voiced from the step before as if that were shifted back,
 * so a smooth loop does not climb (or sink) by its shift on every round.
 */
export function stepNotes(chord: Chord, step: StepVoicing, globalMode: VoicingMode, previous?: readonly number[]): number[] {
  const k = step.octave ?? 0;
  const base = voice(chord, step.voicingMode ?? globalMode, previous && k ? previous.map((n) => n - 12 * k) : previous);
  return shiftOctaves(step.inversion === undefined ? base : invert(chord, base, step.inversion), step.octave ?? 0);
}

const hasOwn = (s: StepVoicing) => !!(s.inversion !== undefined || s.octave || s.voicingMode);

/** Rounds of re-voicing the first step from the last before the loop is taken as found. */
const LOOP_ROUNDS = 8;

let lastKey = '';
let lastVoicings: number[][] = [];

/**
 * A progression's voicings with each step's own settings. A smooth step is voiced from
 * the notes the step before it really plays, and a smooth first step from the last
 * one, since the progression loops.
 */
export function stepVoicings(steps: readonly { chord: Chord; step: StepVoicing }[], globalMode: VoicingMode): number[][] {
  // Without settings of their own, the steps play what the progression's mode gives.
  if (!steps.some((s) => hasOwn(s.step)))
    return loopVoicings(
      steps.map((s) => s.chord),
      globalMode,
    );
  const key = `${globalMode}|${steps.map((s) => `${s.chord.name}:${s.step.inversion ?? 'auto'}:${s.step.octave ?? 0}:${s.step.voicingMode ?? ''}`).join(' ')}`;
  if (key === lastKey) return lastVoicings.map((v) => [...v]);
  const chain = (first: number[] | undefined) => {
    const out: number[][] = [];
    for (const [i, s] of steps.entries()) out.push(i === 0 && first ? first : stepNotes(s.chord, s.step, globalMode, out[i - 1]));
    return out;
  };
  let out = chain(undefined);
  if (steps.length >= 2 && (steps[0].step.voicingMode ?? globalMode) === 'smooth') {
    for (let round = 0; round < LOOP_ROUNDS; round++) {
      const first = stepNotes(steps[0].chord, steps[0].step, globalMode, out[out.length - 1]);
      if (first.join() === out[0].join()) break;
      out = chain(first);
    }
  }
  lastKey = key;
  lastVoicings = out;
  return out.map((v) => [...v]);
}

function lessThan(a: number[], b: number[]): boolean {
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return a[i] < b[i];
  return false;
}
