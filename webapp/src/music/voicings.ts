// Turns a chord into MIDI notes. "smooth" picks, among the chord's voicings near the
// previous one, the voicing that moves the fewest semitones in total.
import type { Chord } from './chords';

export type VoicingMode = 'close' | 'open' | 'spread' | 'smooth';
export const VOICING_MODES: readonly VoicingMode[] = ['close', 'open', 'spread', 'smooth'];

/** Root of every fixed voicing sits in the octave from C3 (MIDI 48). */
const BASE = 48;

export function closeVoicing(chord: Chord): number[] {
  const root = BASE + chord.root;
  return chord.type.intervals.map((i) => root + i);
}

/** Drop 2: the second voice from the top of the close voicing goes down an octave. */
export function openVoicing(chord: Chord): number[] {
  const close = closeVoicing(chord);
  if (close.length < 4) {
    // A triad's drop 2 would put the third in the bass; keep the root there and open
    // the third up an octave instead (root, fifth, tenth).
    return [close[0], close[2], close[1] + 12];
  }
  const dropped = close[close.length - 2] - 12;
  return [dropped, ...close.filter((_, i) => i !== close.length - 2)].sort((a, b) => a - b);
}

/** Root an octave down, fifth in the middle, third and seventh on top. */
export function spreadVoicing(chord: Chord): number[] {
  const [r, third, fifth, seventh] = closeVoicing(chord);
  const notes = [r - 12, fifth, third + 12];
  if (seventh !== undefined) notes.push(seventh + 12);
  return notes.sort((a, b) => a - b);
}

/**
 * Semitones moved going from one voicing to the next. Each voice of the larger chord
 * moves to one voice of the smaller, and every voice of the smaller is reached, so
 * a triad going to a seventh chord doubles one of its notes.
 */
export function voiceLeadingCost(from: readonly number[], to: readonly number[]): number {
  if (!from.length || !to.length) return 0;
  const [big, small] = from.length >= to.length ? [from, to] : [to, from];
  let best = Infinity;
  const pick = new Array<number>(big.length);
  const walk = (i: number) => {
    if (i === big.length) {
      const used = new Set(pick);
      if (used.size !== small.length) return;
      let cost = 0;
      for (let k = 0; k < big.length; k++) cost += Math.abs(big[k] - small[pick[k]]);
      if (cost < best) best = cost;
      return;
    }
    for (let j = 0; j < small.length; j++) {
      pick[i] = j;
      walk(i + 1);
    }
  };
  walk(0);
  return best;
}

const LOW = 28;
const HIGH = 96;

export function smoothVoicing(chord: Chord, previous: readonly number[] | undefined): number[] {
  if (!previous || !previous.length) return closeVoicing(chord);
  // The best voicing never puts a note more than a tritone from the note it moves
  // to (an octave shift would be cheaper), so this window holds it.
  const lo = Math.max(LOW, Math.min(...previous) - 6);
  const hi = Math.min(HIGH, Math.max(...previous) + 6);
  const options = chord.tones.map((pc) => {
    const notes: number[] = [];
    for (let n = lo; n <= hi; n++) if (n % 12 === pc) notes.push(n);
    if (!notes.length) notes.push(lo + ((pc - lo) % 12 + 12) % 12);
    return notes;
  });
  let best: number[] = [];
  let bestKey: number[] = [];
  const meanPrev = previous.reduce((a, b) => a + b, 0) / previous.length;
  const walk = (i: number, acc: number[]) => {
    if (i === options.length) {
      const cand = [...acc].sort((a, b) => a - b);
      const k = [
        voiceLeadingCost(previous, cand),
        cand[cand.length - 1] - cand[0],
        Math.abs(cand.reduce((a, b) => a + b, 0) / cand.length - meanPrev),
      ];
      if (!best.length || lessThan(k, bestKey)) {
        best = cand;
        bestKey = k;
      }
      return;
    }
    for (const n of options[i]) walk(i + 1, [...acc, n]);
  };
  walk(0, []);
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
