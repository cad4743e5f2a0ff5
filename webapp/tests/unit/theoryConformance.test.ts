import { existsSync } from 'node:fs';
import { expect, it } from 'vitest';
import { parseChordName } from '../../src/music/chords';
import { CHORD_TYPES } from '../../src/music/chordTypes';
import { EXTENDED_CHORD_TYPES } from '../../src/music/extendedChordTypes';
import { theoryFixture } from './theoryConformance';

const FIXTURE = '../../../tests/fixtures/theory-conformance.json';

// The plug-in's unit tests read the same file. After a deliberate change to the music, rewrite
// it with `npm run fixture:theory` and let the C++ core follow.
it('gives the answers the plug-in is checked against, on all 57 scales', async () => {
  const text = theoryFixture();
  expect(JSON.parse(text).scales).toHaveLength(57);
  // A missing file would be written afresh and pass: the C++ side would then check nothing old.
  expect(existsSync(new URL(FIXTURE, import.meta.url))).toBe(true);
  await expect(text).toMatchFileSnapshot(FIXTURE);
});

// A smaller sample must not quietly stop checking a quality or a mode.
it('covers every chord type and every voicing mode', () => {
  const scales = JSON.parse(theoryFixture()).scales as { chords: string[][]; extended: string[][]; inversions: string[] }[];
  const suffixes = new Set(scales.flatMap((s) => [...s.chords, ...s.extended].map((row) => parseChordName(row[0])?.type.suffix)));
  expect([...CHORD_TYPES, ...EXTENDED_CHORD_TYPES].filter((t) => !suffixes.has(t.suffix))).toEqual([]);
  const modes = new Set(scales.flatMap((s) => s.inversions.map((line) => line.split(' ')[1])));
  expect([...modes].sort()).toEqual(['close', 'open', 'smooth', 'spread']);
});
