// Turns a chord into MIDI notes. "smooth" picks, among the chord's voicings near the
// previous one, the voicing that moves the fewest semitones in total. Every voicing
// stays in a band a keyboard or a synth patch plays well: the bass from C2 to C4, the
// voices above it from C3 to C6.
import type { Chord } from './chords';

export const BAND = { bassLow: 36, bassHigh: 60, upperLow: 48, upperHigh: 84 } as const;

/** True when the voicing lies in the band: the lowest note the bass, the rest above C3. */
export function inBand(notes: readonly number[]): boolean {
  if (!notes.length) return true;
  const sorted = [...notes].sort((a, b) => a - b);
  return (
    sorted[0] >= BAND.bassLow &&
    sorted[0] <= BAND.bassHigh &&
    sorted.slice(1).every((n) => n >= BAND.upperLow && n <= BAND.upperHigh)
  );
}

export type VoicingMode = 'close' | 'open' | 'spread' | 'smooth';
export const VOICING_MODES: readonly VoicingMode[] = ['close', 'open', 'spread', 'smooth'];

/** Root of every fixed voicing sits in the octave from C3 (MIDI 48). */
const BASE = 48;

export function closeVoicing(chord: Chord): number[] {
  const root = BASE + chord.root;
  return withBass(chord, chord.type.intervals.map((i) => root + i));
}

/** A slash chord's bass under the chord: the nearest note of its pitch class below it. */
function withBass(chord: Chord, upper: number[]): number[] {
  if (chord.bass === undefined) return upper;
  const lowest = Math.min(...upper);
  let b = lowest - 1 - ((lowest - 1 - chord.bass) % 12 + 12) % 12;
  // Kept in the band: the chord goes up an octave rather than the bass below C2.
  const lift = b < BAND.bassLow ? 12 : 0;
  b += lift;
  return [b, ...upper.map((n) => n + lift)];
}

/**
 * Drop 2 with the root in the bass: root, fifth, seventh, then the third an octave up
 * (the close voicing in second inversion with its second voice from the top dropped).
 * In general: the root alone below, the close voicing's second note an octave up, so
 * a triad opens to root, fifth, tenth and a ninth chord keeps its ninth in the middle.
 */
export function openVoicing(chord: Chord): number[] {
  if (chord.bass !== undefined) return withBass(chord, openVoicing({ ...chord, bass: undefined }));
  const close = closeVoicing(chord);
  if (close.length < 3) return close;
  return [close[0], ...close.slice(2), close[1] + 12].sort((a, b) => a - b);
}

/** Root an octave down, fifth in the middle, third and seventh (or sixth) on top; a ninth or more stays where it is. */
export function spreadVoicing(chord: Chord): number[] {
  // The slash chord's bass takes the low place the root has here.
  if (chord.bass !== undefined) return openVoicing(chord);
  const close = closeVoicing(chord);
  if (close.length < 3) return close;
  const [r, third, fifth] = close;
  // A seventh or sixth goes up with the third; a ninth is high enough already.
  const rest = close.slice(3).map((n) => (n - r < 12 ? n + 12 : n));
  return [r - 12, fifth, third + 12, ...rest].sort((a, b) => a - b);
}

/**
 * Semitones moved going from one voicing to the next. Each voice of the larger chord
 * moves to one voice of the smaller, and every voice of the smaller is reached, so
 * a triad going to a seventh chord doubles one of its notes.
 */
export function voiceLeadingCost(from: readonly number[], to: readonly number[]): number {
  if (!from.length || !to.length) return 0;
  const [big, small] = (from.length >= to.length ? [from, to] : [to, from]).map((v) => [...v].sort((x, y) => x - y));
  // On a line the best matching never crosses: walk both in order, each voice of the
  // larger chord going to the same note of the smaller as the voice before it or to
  // the next one, and every note of the smaller reached.
  const m = small.length;
  let row = new Array<number>(m).fill(Infinity);
  row[0] = Math.abs(big[0] - small[0]);
  for (let i = 1; i < big.length; i++) {
    const next = new Array<number>(m).fill(Infinity);
    for (let j = 0; j < m; j++) {
      const prev = Math.min(row[j], j > 0 ? row[j - 1] : Infinity);
      if (prev < Infinity) next[j] = prev + Math.abs(big[i] - small[j]);
    }
    row = next;
  }
  return row[m - 1];
}

/**
 * The middle of the band, where a voicing's average note may wander freely; beyond it
 * each semitone counts like a semitone of movement, so a long chain drifts back
 * instead of sinking.
 */
export const COMFORT = { low: 50, high: 67 } as const;

/** Beyond this span (an octave) a voicing stops sounding like one chord in one hand. */
const COMFORT_SPAN = 12;

/** What drifting out of the comfortable middle costs, in semitones of movement. */
function registerPull(sorted: readonly number[]): number {
  const mean = sorted.reduce((a, b) => a + b, 0) / sorted.length;
  const span = sorted[sorted.length - 1] - sorted[0];
  return 2 * Math.max(0, COMFORT.low - mean, mean - COMFORT.high) + Math.max(0, span - COMFORT_SPAN);
}

const bandCache = new Map<string, number[][]>();

/** Every voicing of the chord in the band, one note per chord tone. */
export function bandVoicings(chord: Chord): number[][] {
  const cached = bandCache.get(chord.name);
  if (cached) return cached;
  const out: number[][] = [];
  const walk = (i: number, acc: number[]) => {
    if (i === chord.tones.length) {
      const cand = [...acc].sort((a, b) => a - b);
      if (inBand(cand) && (chord.bass === undefined || cand[0] % 12 === chord.bass)) out.push(cand);
      return;
    }
    for (let n = BAND.bassLow; n <= BAND.upperHigh; n++) if (n % 12 === chord.tones[i]) walk(i + 1, [...acc, n]);
  };
  walk(0, []);
  bandCache.set(chord.name, out);
  return out;
}

export function smoothVoicing(chord: Chord, previous: readonly number[] | undefined): number[] {
  if (!previous || !previous.length) return closeVoicing(chord);
  const meanPrev = previous.reduce((a, b) => a + b, 0) / previous.length;
  let best: number[] = [];
  let bestKey: number[] = [];
  for (const cand of bandVoicings(chord)) {
    const k = [
      voiceLeadingCost(previous, cand) + registerPull(cand),
      cand[cand.length - 1] - cand[0],
      Math.abs(cand.reduce((a, b) => a + b, 0) / cand.length - meanPrev),
    ];
    if (!best.length || lessThan(k, bestKey)) {
      best = cand;
      bestKey = k;
    }
  }
  return best;
}

function lessThan(a: number[], b: number[]): boolean {
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return a[i] < b[i];
  return false;
}

export function voice(chord: Chord, mode: VoicingMode, previous?: readonly number[]): number[] {
  switch (mode) {
    case 'close':
      return closeVoicing(chord);
    case 'open':
      return openVoicing(chord);
    case 'spread':
      return spreadVoicing(chord);
    case 'smooth':
      return smoothVoicing(chord, previous);
  }
}

/** Rounds of re-voicing the first chord from the last before the loop is taken as found. */
const LOOP_ROUNDS = 8;

/**
 * A progression's voicings. "smooth" chains each chord from the one before, and the
 * progression loops (the host's Next Chord always wraps), so the first chord is
 * voiced from the last as well: it is re-voiced from the last and the chain redone
 * until the first chord stays where it is.
 */
let lastLoop: { key: string; voicings: number[][] } | undefined;

export function loopVoicings(chords: readonly Chord[], mode: VoicingMode): number[][] {
  // Every view and every message asks for the same progression in turn.
  const key = `${mode}|${chords.map((c) => c.name).join(' ')}`;
  if (lastLoop?.key === key) return lastLoop.voicings.map((v) => [...v]);
  const voicings = computeLoop(chords, mode);
  lastLoop = { key, voicings };
  return voicings.map((v) => [...v]);
}

function computeLoop(chords: readonly Chord[], mode: VoicingMode): number[][] {
  const chain = (first: number[] | undefined) => {
    const out: number[][] = [];
    for (const [i, c] of chords.entries()) out.push(i === 0 && first ? first : voice(c, mode, out[i - 1]));
    return out;
  };
  let out = chain(undefined);
  if (mode !== 'smooth' || chords.length < 2) return out;
  for (let round = 0; round < LOOP_ROUNDS; round++) {
    const first = smoothVoicing(chords[0], out[out.length - 1]);
    if (first.join() === out[0].join()) break;
    out = chain(first);
  }
  return out;
}
