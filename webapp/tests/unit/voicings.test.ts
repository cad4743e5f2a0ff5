import { describe, expect, it } from 'vitest';
import { chordsOfScale, parseChordName, type Chord } from '../../src/music/chords';
import { ALL_SCALES } from '../../src/music/scales';
import { closeVoicing, openVoicing, smoothVoicing, spreadVoicing, voice, voiceLeadingCost } from '../../src/music/voicings';

const chord = (name: string) => parseChordName(name)!;
const pcsOf = (notes: number[]) => [...new Set(notes.map((n) => n % 12))].sort((a, b) => a - b);

/**
 * Independent cost: the smaller chord is padded by doubling its notes in every
 * possible way, then both are matched in sorted order (optimal for distances on a line).
 */
function referenceCost(a: number[], b: number[]): number {
  const [big, small] = a.length >= b.length ? [a, b] : [b, a];
  const sb = [...big].sort((x, y) => x - y);
  let best = Infinity;
  const extra = big.length - small.length;
  const pad = (start: number, acc: number[]) => {
    if (acc.length === extra) {
      const padded = [...small, ...acc].sort((x, y) => x - y);
      best = Math.min(best, sb.reduce((sum, n, i) => sum + Math.abs(n - padded[i]), 0));
      return;
    }
    for (let i = start; i < small.length; i++) pad(i, [...acc, small[i]]);
  };
  pad(0, []);
  return best;
}

/** Every voicing with one note per pitch class inside a range. */
function allVoicings(c: Chord, lo: number, hi: number): number[][] {
  const out: number[][] = [];
  const walk = (i: number, acc: number[]) => {
    if (i === c.tones.length) return void out.push(acc);
    for (let n = lo; n <= hi; n++) if (n % 12 === c.tones[i]) walk(i + 1, [...acc, n]);
  };
  walk(0, []);
  return out;
}

function rng(seed: number) {
  let s = seed;
  return () => ((s = (s * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff);
}

describe('fixed voicings', () => {
  it.each([
    ['Cmaj7', 'close', [48, 52, 55, 59]],
    ['Cmaj7', 'open', [43, 48, 52, 59]],
    ['Cmaj7', 'spread', [36, 55, 64, 71]],
    ['Dm', 'close', [50, 53, 57]],
    ['Dm', 'open', [50, 57, 65]],
    ['Dm', 'spread', [38, 57, 65]],
    ['Bm7b5', 'close', [59, 62, 65, 69]],
  ] as const)('%s %s is %j', (name, mode, notes) => {
    expect(voice(chord(name), mode)).toEqual(notes);
  });

  it('always sounds exactly the chord, in MIDI range, for every chord of every scale', () => {
    for (const s of ALL_SCALES)
      for (const c of chordsOfScale(s))
        for (const v of [closeVoicing(c), openVoicing(c), spreadVoicing(c)]) {
          expect(pcsOf(v)).toEqual([...c.pitchClasses]);
          expect(v.length).toBe(c.tones.length);
          expect(v.every((n) => n >= 0 && n <= 127)).toBe(true);
        }
  });
});

describe('smooth voice leading', () => {
  it('starts from the close voicing and moves C to F by three semitones', () => {
    expect(smoothVoicing(chord('C'), undefined)).toEqual([48, 52, 55]);
    const f = smoothVoicing(chord('F'), [48, 52, 55]);
    expect(f).toEqual([48, 53, 57]);
    expect(voiceLeadingCost([48, 52, 55], f)).toBe(3);
  });

  it('counts doubled voices when the number of notes changes', () => {
    expect(voiceLeadingCost([48, 52, 55], [48, 52, 55, 58])).toBe(3);
    expect(voiceLeadingCost([48, 52, 55, 59], [48, 52, 55])).toBe(4);
    expect(referenceCost([48, 52, 55, 59], [48, 52, 55])).toBe(4);
  });

  it('finds the cheapest voicing a brute-force search finds, over many chord pairs', () => {
    const chords = ALL_SCALES.flatMap((s) => chordsOfScale(s));
    const rand = rng(7);
    for (let k = 0; k < 150; k++) {
      const from = chords[Math.floor(rand() * chords.length)];
      const to = chords[Math.floor(rand() * chords.length)];
      const prev = voice(from, (['close', 'open', 'spread'] as const)[k % 3]);
      const got = smoothVoicing(to, prev);
      expect(pcsOf(got)).toEqual([...to.pitchClasses]);
      const best = Math.min(...allVoicings(to, 24, 108).map((v) => referenceCost(prev, v)));
      expect(referenceCost(prev, got)).toBe(best);
      expect(voiceLeadingCost(prev, got)).toBe(best);
      for (const other of [closeVoicing(to), openVoicing(to), spreadVoicing(to)]) expect(best).toBeLessThanOrEqual(referenceCost(prev, other));
    }
  });

  it('stays in range over a long chain', () => {
    const chords = chordsOfScale(ALL_SCALES[0]);
    let v: number[] | undefined;
    for (let i = 0; i < 200; i++) {
      v = smoothVoicing(chords[(i * 5) % chords.length], v);
      expect(Math.min(...v)).toBeGreaterThanOrEqual(28);
      expect(Math.max(...v)).toBeLessThanOrEqual(96);
    }
  });
});
