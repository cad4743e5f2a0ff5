import { Chord as TonalChord, Note } from 'tonal';
import { describe, expect, it } from 'vitest';
import { CHORD_TYPES } from '../../src/music/chordTypes';
import { chordsInKey, chordsOfScale, parseChordName } from '../../src/music/chords';
import { distancesFrom } from '../../src/music/lattice';
import { pivotsFor } from '../../src/music/pivots';
import { ALL_SCALES, isSymmetric, ROOT_NAMES, scaleByName } from '../../src/music/scales';

describe('a key: a seven-note scale read from its tonic', () => {
  it.each([
    // scale, tonic degree -> the triads from the tonic with their numerals
    ['f_diatonic', 5, 'Dm i, Edim ii°, F III, Gm iv, Am v, Bb VI, C VII'], // D minor, as minor keys are taught
    ['c_diatonic', 1, 'Dm i, Em ii, F bIII, G IV, Am v, Bdim vi°, C bVII'], // D Dorian
    ['c_diatonic', 2, 'Em i, F bII, G bIII, Am iv, Bdim v°, C bVI, Dm bvii'], // E Phrygian
    ['c_diatonic', 3, 'F I, G II, Am iii, Bdim #iv°, C V, Dm vi, Em vii'], // F Lydian
    ['c_harmonic_minor', 4, 'G I, Ab bII, Bdim iii°, Cm iv, Ddim v°, Ebaug bVI+, Fm bvii'], // G Phrygian dominant
  ] as const)('%s from degree %i: %s', (name, tonic, triads) => {
    const key = chordsInKey(scaleByName(name), tonic).filter((c) => c.tones.length === 3);
    expect(key.map((c) => `${c.label} ${c.numeral}`).join(', ')).toBe(triads);
  });

  it('from its own root it is the palette; a symmetric scale has no other tonic', () => {
    for (const s of ALL_SCALES) expect(chordsInKey(s, 0)).toEqual(chordsOfScale(s));
    expect(chordsInKey(scaleByName('octatonic_1'), 3)).toEqual(chordsOfScale(scaleByName('octatonic_1')));
  });
});

describe('chords of a scale', () => {
  it('stacks a triad and a seventh on every degree of C diatonic', () => {
    const list = chordsOfScale(scaleByName('c_diatonic'));
    expect(list.map((c) => c.name)).toEqual(['C', 'Cmaj7', 'Dm', 'Dm7', 'Em', 'Em7', 'F', 'Fmaj7', 'G', 'G7', 'Am', 'Am7', 'Bdim', 'Bm7b5']);
    expect(list.map((c) => c.numeral)).toEqual(['I', 'Imaj7', 'ii', 'ii7', 'iii', 'iii7', 'IV', 'IVmaj7', 'V', 'V7', 'vi', 'vi7', 'vii°', 'viiø7']);
    expect(list.find((c) => c.name === 'Dm7')).toMatchObject({ root: 2, pitchClasses: [0, 2, 5, 9], tones: [2, 5, 9, 0] });
  });

  it.each([
    ['a_harmonic_minor', ['Am', 'AmMaj7', 'Bdim', 'Bm7b5', 'Caug', 'Cmaj7#5', 'Dm', 'Dm7', 'E', 'E7', 'F', 'Fmaj7', 'G#dim', 'G#dim7']],
    ['c_harmonic_major', ['C', 'Cmaj7', 'Ddim', 'Dm7b5', 'Em', 'Em7', 'Fm', 'FmMaj7', 'G', 'G7', 'G#aug', 'G#maj7#5', 'Bdim', 'Bdim7']],
    ['d_acoustic', ['D', 'D7', 'E', 'E7', 'F#dim', 'F#m7b5', 'G#dim', 'G#m7b5', 'Am', 'AmMaj7', 'Bm', 'Bm7', 'Caug', 'Cmaj7#5']],
  ])('%s holds %j', (name, names) => {
    expect(chordsOfScale(scaleByName(name)).map((c) => c.name)).toEqual(names);
  });

  it('gives the symmetric scales every chord type that fits on one of their notes', () => {
    for (const s of ALL_SCALES.filter((x) => isSymmetric(x.family))) {
      const expected: string[] = [];
      for (const root of [...s.degrees].sort((a, b) => a - b))
        for (const t of CHORD_TYPES) if (t.intervals.every((i) => s.degrees.includes((root + i) % 12))) expected.push(ROOT_NAMES[root] + t.suffix);
      expect(chordsOfScale(s).map((c) => c.name)).toEqual(expected);
    }
    const wt = chordsOfScale(scaleByName('whole_tone_1')).map((c) => c.type.suffix);
    expect(new Set(wt)).toEqual(new Set(['aug', '7b5', '7#5']));
    const oct = chordsOfScale(scaleByName('octatonic_1'));
    expect(oct.filter((c) => c.type.suffix === 'dim7')).toHaveLength(8);
    expect(oct.filter((c) => c.type.suffix === '7').map((c) => c.root)).toEqual([0, 3, 6, 9]);
  });

  it('names are unique, pitch classes lie in the scale and agree with tonal, for all 57 scales', () => {
    for (const s of ALL_SCALES) {
      const list = chordsOfScale(s);
      expect(list.length).toBeGreaterThan(0);
      expect(new Set(list.map((c) => c.name)).size).toBe(list.length);
      for (const c of list) {
        expect(c.pitchClasses.every((p) => s.degrees.includes(p))).toBe(true);
        const tonal = TonalChord.getChord(c.type.tonalSymbol, ROOT_NAMES[c.root]);
        expect(tonal.empty).toBe(false);
        expect(tonal.notes.map((n) => Note.chroma(n))).toEqual([...c.tones]);
        expect(parseChordName(c.name)?.pitchClasses).toEqual(c.pitchClasses);
      }
    }
  });

  it('reads flat spellings and rejects unknown names', () => {
    expect(parseChordName('Bbm7')?.name).toBe('A#m7');
    expect(parseChordName('Hm7')).toBeUndefined();
    expect(parseChordName('Csus')).toBeUndefined();
    expect(parseChordName('Csus4')?.pitchClasses).toEqual([0, 5, 7]);
  });
});

describe('pivot modulations', () => {
  const holds = (sc: { degrees: readonly number[] }, pcs: number[]) => pcs.every((p) => sc.degrees.includes(p));

  it('offers exactly the scales within two links that hold the chord, nearest first', () => {
    const c = scaleByName('c_diatonic');
    const d7 = [0, 2, 6, 9];
    const pivots = pivotsFor(c, d7);
    const dist = distancesFrom(c);
    const expected = ALL_SCALES.filter((s) => s !== c && holds(s, d7) && dist.get(s.name)! <= 2).map((s) => s.name).sort();
    expect(pivots.map((p) => p.scale.name).sort()).toEqual(expected);
    expect([pivots[0].scale.name, pivots[0].distance]).toEqual(['g_diatonic', 1]);
    expect(pivots.map((p) => p.distance)).toEqual([...pivots.map((p) => p.distance)].sort((a, b) => a - b));
  });

  it('goes further out only when no scale within two links holds the chord', () => {
    const far = pivotsFor(scaleByName('c_acoustic'), [1, 5, 8]); // C# major
    expect(far.length).toBeGreaterThan(0);
    expect(far.every((p) => p.distance === 3 && holds(p.scale, [1, 5, 8]))).toBe(true);
  });
});
