import { describe, expect, it } from 'vitest';
import { distancesFrom, linksOf, neighboursOf, stepNeighboursOf } from '../../src/music/lattice';
import { ALL_SCALES, FAMILIES, parseScaleName, scaleByName, type Scale } from '../../src/music/scales';

const key = (pcs: number[]) => [...new Set(pcs.map((p) => ((p % 12) + 12) % 12))].sort((a, b) => a - b).join(',');
const scaleBySet = new Map(ALL_SCALES.map((s) => [key([...s.degrees]), s.name]));

/** Applies every move, split and merge to the note list and keeps the results that are scales. */
function bruteForceNeighbours(s: Scale): string[] {
  const notes = [...s.degrees];
  const has = (p: number) => notes.includes(((p % 12) + 12) % 12);
  const found = new Set<string>();
  const consider = (pcs: number[]) => {
    const name = scaleBySet.get(key(pcs));
    if (name && name !== s.name) found.add(name);
  };
  for (const n of notes) {
    const rest = notes.filter((x) => x !== n);
    for (const d of [-1, 1]) if (!has(n + d)) consider([...rest, n + d]);
    if (!has(n - 1) && !has(n + 1)) consider([...rest, n - 1, n + 1]);
    if (has(n + 2) && !has(n + 1)) consider([...notes.filter((x) => x !== n && x !== (n + 2) % 12), n + 1]);
  }
  return [...found].sort();
}

describe('scale vocabulary', () => {
  it('has the 57 scales of the seven families with unique names', () => {
    expect(ALL_SCALES).toHaveLength(57);
    expect(new Set(ALL_SCALES.map((s) => s.name)).size).toBe(57);
    expect(new Set(ALL_SCALES.map((s) => s.mask)).size).toBe(57);
    const counts = Object.fromEntries(FAMILIES.map((f) => [f.family, ALL_SCALES.filter((s) => s.family === f.family).length]));
    expect(counts).toEqual({ acoustic: 12, diatonic: 12, harmonic_major: 12, harmonic_minor: 12, octatonic: 3, hexatonic: 4, whole_tone: 2 });
  });

  it.each([
    ['c_diatonic', 0, [0, 2, 4, 5, 7, 9, 11]],
    ['d_diatonic', 2, [2, 4, 6, 7, 9, 11, 1]],
    ['fs_harmonic_minor', 6, [6, 8, 9, 11, 1, 2, 5]],
    ['as_acoustic', 10, [10, 0, 2, 4, 5, 7, 8]],
    ['e_harmonic_major', 4, [4, 6, 8, 9, 11, 0, 3]],
    ['octatonic_2', 1, [1, 2, 4, 5, 7, 8, 10, 11]],
    ['hexatonic_4', 3, [3, 4, 7, 8, 11, 0]],
    ['whole_tone_2', 1, [1, 3, 5, 7, 9, 11]],
  ])('%s has root %i and pitch classes %j', (name, root, pcs) => {
    const s = scaleByName(name);
    expect(s.root).toBe(root);
    expect(s.degrees).toEqual(pcs);
  });

  it.each([
    ['bb_diatonic', 'as_diatonic'],
    ['Eb_harmonic_minor', 'ds_harmonic_minor'],
    ['octatonic_7', 'octatonic_1'], // root 6 has the pitch classes of root 0
    ['hexatonic_3', 'hexatonic_3'],
    ['whole_tone_0', 'whole_tone_1'],
  ])('reads %s as %s', (text, name) => {
    expect(parseScaleName(text)?.name).toBe(name);
  });

  it.each(['major', 'h_diatonic', '_diatonic', 'c_lydian', ''])('rejects %j', (text) => {
    expect(parseScaleName(text)).toBeUndefined();
  });
});

describe('lattice', () => {
  it.each(ALL_SCALES.map((s) => [s.name, s] as const))('%s: step neighbours match a brute-force search', (_, s) => {
    expect(stepNeighboursOf(s).map((n) => n.name).sort()).toEqual(bruteForceNeighbours(s));
  });

  it('is symmetric', () => {
    for (const a of ALL_SCALES) for (const b of neighboursOf(a)) expect(neighboursOf(b).map((x) => x.name)).toContain(a.name);
  });

  it('puts each acoustic scale one step from two diatonic, one harmonic minor and one harmonic major scale', () => {
    for (const s of ALL_SCALES.filter((x) => x.family === 'acoustic')) {
      const fams = stepNeighboursOf(s).map((n) => n.family);
      expect(fams.filter((f) => f === 'diatonic')).toHaveLength(2);
      expect(fams.filter((f) => f === 'harmonic_minor')).toHaveLength(1);
      expect(fams.filter((f) => f === 'harmonic_major')).toHaveLength(1);
    }
  });

  it('joins the sizes: octatonic and whole-tone scales border acoustic ones', () => {
    expect(stepNeighboursOf(scaleByName('octatonic_1')).map((n) => n.name).sort()).toEqual(['a_acoustic', 'c_acoustic', 'ds_acoustic', 'fs_acoustic']);
    expect(stepNeighboursOf(scaleByName('whole_tone_1')).every((n) => n.family === 'acoustic')).toBe(true);
    expect(stepNeighboursOf(scaleByName('whole_tone_1'))).toHaveLength(6);
  });

  it('links the hexatonic scales, which no single step reaches, by bridges to their nearest harmonic scales', () => {
    for (const s of ALL_SCALES.filter((x) => x.family === 'hexatonic')) {
      expect(stepNeighboursOf(s)).toHaveLength(0);
      const links = linksOf(s);
      expect(links.every((l) => l.kind === 'bridge')).toBe(true);
      expect(links.filter((l) => l.scale.family === 'harmonic_major')).toHaveLength(3);
      expect(links.filter((l) => l.scale.family === 'harmonic_minor')).toHaveLength(3);
    }
    expect(linksOf(scaleByName('c_harmonic_minor')).find((l) => l.kind === 'bridge')?.scale.name).toBe('hexatonic_4');
  });

  it('has no dead end and reaches every scale from any scale', () => {
    for (const s of ALL_SCALES) {
      expect(neighboursOf(s).length).toBeGreaterThan(0);
      expect(distancesFrom(s).size).toBe(57);
    }
    expect(distancesFrom(scaleByName('c_diatonic')).get('g_diatonic')).toBe(1);
    expect(distancesFrom(scaleByName('c_diatonic')).get('d_diatonic')).toBe(2);
  });
});
