import { describe, expect, it } from 'vitest';
import { chordsOfScale, parseChordName, type Chord } from '../../src/music/chords';
import { ALL_SCALES } from '../../src/music/scales';
import { BAND, closeVoicing, COMFORT, inBand, loopVoicings, openVoicing, smoothVoicing, spreadVoicing, voice, voiceLeadingCost } from '../../src/music/voicings';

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
    ['Cmaj7', 'open', [48, 55, 59, 64]],
    ['G7', 'open', [55, 62, 65, 71]],
    ['Bm7b5', 'open', [59, 65, 69, 74]],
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

  it('never moves further than the cheapest comfortable voicing in the band, over many chord pairs', () => {
    const chords = ALL_SCALES.flatMap((s) => chordsOfScale(s));
    const rand = rng(7);
    const mean = (v: number[]) => v.reduce((a, b) => a + b, 0) / v.length;
    const comfortable = (v: number[]) => mean(v) >= COMFORT.low && mean(v) <= COMFORT.high && v[v.length - 1] - v[0] <= 12;
    for (let k = 0; k < 150; k++) {
      const from = chords[Math.floor(rand() * chords.length)];
      const to = chords[Math.floor(rand() * chords.length)];
      const prev = voice(from, (['close', 'open', 'spread'] as const)[k % 3]);
      const got = smoothVoicing(to, prev);
      expect(pcsOf(got)).toEqual([...to.pitchClasses]);
      expect(inBand(got)).toBe(true);
      const band = allVoicings(to, BAND.bassLow, BAND.upperHigh).map((v) => [...v].sort((a, b) => a - b)).filter(inBand);
      const bestComfortable = Math.min(...band.filter(comfortable).map((v) => referenceCost(prev, v)));
      expect(referenceCost(prev, got)).toBe(voiceLeadingCost(prev, got));
      expect(referenceCost(prev, got)).toBeLessThanOrEqual(bestComfortable);
    }
  });

  it('stays in range over a long chain', () => {
    const chords = chordsOfScale(ALL_SCALES[0]);
    let v: number[] | undefined;
    for (let i = 0; i < 200; i++) {
      v = smoothVoicing(chords[(i * 5) % chords.length], v);
      expect(inBand(v)).toBe(true);
    }
  });
});

describe('the playable band', () => {
  it('holds every fixed voicing of every chord of every scale: bass C2 to C4, the rest C3 to C6', () => {
    for (const s of ALL_SCALES)
      for (const c of chordsOfScale(s))
        for (const v of [closeVoicing(c), openVoicing(c), spreadVoicing(c)]) {
          const sorted = [...v].sort((a, b) => a - b);
          expect(sorted[0]).toBeGreaterThanOrEqual(36);
          expect(sorted[0]).toBeLessThanOrEqual(60);
          for (const n of sorted.slice(1)) expect(n >= 48 && n <= 84).toBe(true);
        }
  });

  it('open is a drop 2 with the root in the bass, for every chord', () => {
    for (const c of ALL_SCALES.flatMap((s) => chordsOfScale(s))) {
      const v = openVoicing(c);
      expect(v[0] % 12).toBe(c.root);
      expect(pcsOf(v)).toEqual([...c.pitchClasses]);
      if (c.tones.length === 4) {
        // Second inversion of the close chord, its second voice from the top dropped an octave.
        const [r, third, fifth, seventh] = closeVoicing(c);
        const inversion = [fifth, seventh, r + 12, third + 12];
        const dropped = [inversion[2] - 12, inversion[0], inversion[1], inversion[3]];
        expect(v).toEqual(dropped);
      }
    }
  });

  const ROOTS = ['C', 'F', 'A#', 'D#', 'G#', 'C#', 'F#', 'B', 'E', 'A', 'D', 'G'];
  const long = (names: string[]) => Array.from({ length: 200 }, (_, i) => chord(names[i % names.length]));
  it.each([
    ['fifths down, triads', ROOTS],
    ['fifths up, triads', [...ROOTS].reverse()],
    ['fifths down, sevenths', ROOTS.map((r) => `${r}7`)],
    ['fifths up, minor sevenths', [...ROOTS].reverse().map((r) => `${r}m7`)],
    ['ii-V-I round the keys', ['Dm7', 'G7', 'Cmaj7', 'Cm7', 'F7', 'A#maj7', 'A#m7', 'D#7', 'G#maj7', 'G#m7', 'C#7', 'F#maj7']],
    ['chromatic descent', ['C', 'B', 'A#', 'A', 'G#', 'G', 'F#', 'F', 'E', 'D#', 'D', 'C#']],
    ['whole-tone augmented', ['Caug', 'Daug', 'Eaug', 'F#aug']],
  ])('200 steps of %s clicked one after another stay in the band and near the middle', (_, names) => {
    let v: number[] | undefined;
    for (const c of long(names as string[])) {
      v = smoothVoicing(c, v);
      expect(inBand(v)).toBe(true);
      const mean = v.reduce((a, b) => a + b, 0) / v.length;
      expect(mean).toBeGreaterThanOrEqual(COMFORT.low - 6);
      expect(mean).toBeLessThanOrEqual(COMFORT.high + 6);
    }
    for (const w of loopVoicings(long(names as string[]), 'smooth')) expect(inBand(w)).toBe(true);
  });

  it.each([
    ['I vi IV V', ['C', 'Am', 'F', 'G']],
    ['ii V I', ['Dm7', 'G7', 'Cmaj7']],
    ['fifths down', ROOTS],
    ['one chord twice', ['F', 'F']],
    ['minor with the V', ['Am', 'E7', 'Am', 'Dm', 'E7']],
  ])('%s loops back as smoothly as it moves on', (_, names) => {
    const chords = (names as string[]).map(chord);
    const v = loopVoicings(chords, 'smooth');
    for (let i = 1; i < v.length; i++) expect(v[i]).toEqual(smoothVoicing(chords[i], v[i - 1]));
    expect(v[0]).toEqual(smoothVoicing(chords[0], v[v.length - 1]));
  });

  it('loops back smoothly in random progressions of every scale', () => {
    const rand = rng(11);
    for (let k = 0; k < 100; k++) {
      const s = ALL_SCALES[Math.floor(rand() * ALL_SCALES.length)];
      const list = chordsOfScale(s);
      const chords = Array.from({ length: 2 + Math.floor(rand() * 10) }, () => list[Math.floor(rand() * list.length)]);
      const v = loopVoicings(chords, 'smooth');
      expect(v[0]).toEqual(smoothVoicing(chords[0], v[v.length - 1]));
    }
  });

  it('fixed modes voice every step alike; one chord is voiced once', () => {
    expect(loopVoicings([chord('C'), chord('G')], 'close')).toEqual([[48, 52, 55], [55, 59, 62]]);
    expect(loopVoicings([chord('C')], 'smooth')).toEqual([[48, 52, 55]]);
    expect(loopVoicings([], 'smooth')).toEqual([]);
  });
});
