import { describe, expect, it } from 'vitest';
import { normaliseSettings } from '../../src/app/settings';
import { DEFAULT_PERFORMANCE } from '../../src/app/performance';
import { parseTabColumns, tabColumn } from '../../src/app/tabColumns';
import { chordsOfScale } from '../../src/music/chords';
import { ALL_SCALES } from '../../src/music/scales';
import { fretVoicing, frettedNotes } from '../../src/music/tablature';
import { VOICING_MODES, voice } from '../../src/music/voicings';

const span = (frets: (number | null)[]) => {
  const f = frets.filter((x): x is number => x !== null && x > 0);
  return f.length ? Math.max(...f) - Math.min(...f) : 0;
};

describe('guitar tablature', () => {
  it.each([
    [[48, 52, 55], [0, 4, 7], 0, [null, 3, 2, 0, null, null]], // C: A3 D2 G0
    [[52, 55, 59], [4, 7, 11], 4, [null, null, 2, 0, 0, null]],
    [[50, 57, 62, 66], [2, 6, 9], 2, [null, null, 0, 2, 3, 2]],
  ])('places %j exactly', (voicing, pcs, root, frets) => {
    const r = fretVoicing(voicing, pcs, root);
    expect(r.adapted).toBe(false);
    expect(frettedNotes(r.frets).sort((a, b) => a - b)).toEqual([...voicing].sort((a, b) => a - b));
    expect(r.frets).toEqual(frets);
  });

  it('fits every chord of every scale in every voicing onto the neck', () => {
    for (const s of ALL_SCALES)
      for (const c of chordsOfScale(s))
        for (const mode of VOICING_MODES) {
          const v = voice(c, mode, mode === 'smooth' ? [55, 59, 62] : undefined);
          const r = fretVoicing(v, c.pitchClasses, c.root);
          const notes = frettedNotes(r.frets);
          expect(r.frets).toHaveLength(6);
          if (!r.adapted) expect(notes.sort((a, b) => a - b)).toEqual([...v].sort((a, b) => a - b));
          else {
            expect(span(r.frets)).toBeLessThanOrEqual(3);
            expect([...new Set(notes.map((n) => n % 12))].sort((a, b) => a - b)).toEqual([...c.pitchClasses]);
            expect(Math.min(...notes) % 12).toBe(c.root);
          }
        }
  });

  it('reads columns back and skips what it cannot use', () => {
    const good = tabColumn('progression', 'Em', 4, [4, 7, 11], 'g_diatonic', [52, 55, 59]);
    const cols = parseTabColumns([good, null, { chord: 'X', root: 14, pitchClasses: [] }, { ...good, source: 'current', frets: 'bad' }]);
    expect(cols).toHaveLength(2);
    expect(cols[0]).toEqual(good);
    expect(cols[1].source).toBe('current');
    expect(cols[1].frets).toEqual(good.frets);
    expect(parseTabColumns('not a list')).toEqual([]);
  });
});

describe('progression settings', () => {
  it('fills in defaults and ignores odd values', () => {
    const live = DEFAULT_PERFORMANCE;
    expect(normaliseSettings(undefined)).toEqual({ loop: true, voicing: 'smooth', beatsPerChord: 4, collect: false, ...live });
    expect(normaliseSettings({ loop: false, voicing: 'open', beatsPerChord: 2, collect: true })).toEqual({ loop: false, voicing: 'open', beatsPerChord: 2, collect: true, ...live });
    expect(normaliseSettings({ loop: 'yes', voicing: 'wide', beatsPerChord: 99 })).toEqual({ loop: true, voicing: 'smooth', beatsPerChord: 4, collect: false, ...live });
  });
});
