// Places a chord on a six-string guitar in standard tuning as a shape a hand plays:
// four to six strings with the root in the bass, no string muted between played ones
// when any such shape exists, and the fretted notes within four frets. Among those,
// the easiest shape near the voicing wins (one sounding the voicing's very notes
// counts for a little); when its notes differ from the voicing the column says so.

import { chordTypeOf } from './chordTypes';

/** Open strings from low E to high E. */
export const TUNING = [40, 45, 50, 55, 59, 64] as const;
export const STRING_NAMES = ['E', 'A', 'D', 'G', 'B', 'e'] as const;
const MAX_FRET = 12;
/** Frets under the hand: the fretted notes lie within this many frets of each other. */
export const HAND_FRETS = 4;
export const MIN_STRINGS = 4;

export interface Fretting {
  /** One entry per string, low E first: the fret, or null when the string is not played. */
  frets: (number | null)[];
  /** True when the notes differ from the voicing (the tab is a shape of the same chord). */
  adapted: boolean;
}

export function frettedNotes(frets: readonly (number | null)[]): number[] {
  return frets.flatMap((f, s) => (f === null ? [] : [TUNING[s] + f]));
}

/** Fret distance between the highest and lowest fretted (not open) string. */
export function fretSpan(frets: readonly (number | null)[]): number {
  const f = frets.filter((x): x is number => x !== null && x > 0);
  return f.length ? Math.max(...f) - Math.min(...f) : 0;
}

/** Strings muted between the lowest and the highest played string. */
export function mutedInside(frets: readonly (number | null)[]): number {
  const played = frets.flatMap((f, s) => (f === null ? [] : [s]));
  if (!played.length) return 0;
  return played[played.length - 1] - played[0] + 1 - played.length;
}

/**
 * The chord's notes a shape must sound: all of them, but a chord of five notes or more
 * may leave out what its type allows (the fifth, say), as guitarists do.
 */
export function requiredPitchClasses(pitchClasses: readonly number[], root: number): number[] {
  const type = chordTypeOf(pitchClasses.map((p) => p - root));
  const optional = new Set((type?.optional ?? []).map((i) => (root + i) % 12));
  return pitchClasses.filter((p) => !optional.has(p));
}

/** The rules a shape keeps, whatever the chord. */
export function isPlayable(frets: readonly (number | null)[], pitchClasses: readonly number[], root: number): boolean {
  const notes = frettedNotes(frets);
  if (notes.length < Math.min(MIN_STRINGS, TUNING.length) || fretSpan(frets) > HAND_FRETS - 1) return false;
  const pcs = new Set(notes.map((n) => n % 12));
  if (!requiredPitchClasses(pitchClasses, root).every((p) => pcs.has(p)) || [...pcs].some((p) => !pitchClasses.includes(p))) return false;
  return Math.min(...notes) % 12 === root;
}

const shapeCache = new Map<string, (number | null)[][]>();

/**
 * Every playable shape of the chord up to the twelfth fret; when some have no muted
 * inner string, only those.
 */
export function chordShapes(pitchClasses: readonly number[], root: number): (number | null)[][] {
  const key = `${root}:${[...pitchClasses].sort((a, b) => a - b).join(',')}`;
  const cached = shapeCache.get(key);
  if (cached) return cached;
  const found = new Map<string, (number | null)[]>();
  for (let pos = 1; pos <= MAX_FRET - HAND_FRETS + 1; pos++) {
    const choices = TUNING.map((open) =>
      [0, ...Array.from({ length: HAND_FRETS }, (_, k) => pos + k)].filter((f) => pitchClasses.includes((open + f) % 12)),
    );
    const frets: (number | null)[] = TUNING.map(() => null);
    const walk = (s: number) => {
      if (s === TUNING.length) {
        if (isPlayable(frets, pitchClasses, root)) found.set(frets.join(), [...frets]);
        return;
      }
      frets[s] = null;
      walk(s + 1);
      for (const f of choices[s]) {
        frets[s] = f;
        walk(s + 1);
      }
      frets[s] = null;
    };
    walk(0);
  }
  const all = [...found.values()];
  const clean = all.filter((f) => mutedInside(f) === 0);
  const shapes = clean.length ? clean : all;
  shapeCache.set(key, shapes);
  return shapes;
}

const sameNotes = (a: readonly number[], b: readonly number[]) =>
  [...new Set(a)].sort((x, y) => x - y).join() === [...new Set(b)].sort((x, y) => x - y).join();

/** Lower is easier and nearer the voicing: few muted strings, low on the neck, open strings, the same bass. */
function score(frets: readonly (number | null)[], voicing: readonly number[]): number {
  const notes = frettedNotes(frets);
  const used = frets.filter((x): x is number => x !== null);
  const fretted = used.filter((x) => x > 0);
  const top = fretted.length ? Math.max(...fretted) : 0;
  const bass = Math.min(...notes);
  const vBass = voicing.length ? Math.min(...voicing) : bass;
  const shared = voicing.filter((n) => notes.includes(n)).length;
  return (
    (sameNotes(notes, voicing) ? -6 : 0) +
    mutedInside(frets) * 40 +
    (TUNING.length - used.length) * 3 +
    fretSpan(frets) * 3 +
    top * 2 -
    (used.length - fretted.length) +
    Math.abs(bass - vBass) / 2 -
    shared * 2
  );
}

export function fretVoicing(voicing: readonly number[], pitchClasses: readonly number[], root: number): Fretting {
  const shapes = chordShapes(pitchClasses, root);
  if (!shapes.length) return { frets: TUNING.map(() => null), adapted: true };
  let best = shapes[0];
  let bestScore = score(best, voicing);
  for (const f of shapes.slice(1)) {
    const sc = score(f, voicing);
    if (sc < bestScore) {
      best = f;
      bestScore = sc;
    }
  }
  return { frets: [...best], adapted: !sameNotes(frettedNotes(best), voicing) };
}
