import { describe, expect, it } from 'vitest';
import { normaliseSettings } from '../../src/app/settings';
import { DEFAULT_PERFORMANCE } from '../../src/app/performance';
import { parseTabColumns, tabColumn } from '../../src/app/tabColumns';
import { chordsOfScale, parseChordName } from '../../src/music/chords';
import { ALL_SCALES } from '../../src/music/scales';
import { fretVoicing, frettedNotes } from '../../src/music/tablature';
import { VOICING_MODES, voice } from '../../src/music/voicings';

const span = (frets: (number | null)[]) => {
  const f = frets.filter((x): x is number => x !== null && x > 0);
  return f.length ? Math.max(...f) - Math.min(...f) : 0;
};

describe('guitar tablature', () => {
  const tab = (frets: (number | null)[]) => frets.map((f) => (f === null ? 'x' : String(f))).join('');
  const pcsOf = (notes: number[]) => [...new Set(notes.map((n) => n % 12))].sort((a, b) => a - b);

  it.each([
    ['C', 'close', 'x32010', true],
    ['G', 'close', '320003', true],
    ['Am', 'close', 'x02210', true],
    ['E', 'close', '022100', true],
    ['D', 'close', 'xx0232', true],
    ['G7', 'close', '320001', true],
    ['Cmaj7', 'close', 'x3200x', false],
  ] as const)('%s (%s) is the shape %s; differs from the MIDI: %s', (name, mode, shape, adapted) => {
    const c = parseChordName(name)!;
    const r = fretVoicing(voice(c, mode), c.pitchClasses, c.root);
    expect(tab(r.frets)).toBe(shape);
    expect(r.adapted).toBe(adapted);
  });

  it('plays every chord of every scale in every voicing: 4 to 6 strings, root in the bass, within four frets, no muted inner string', () => {
    for (const s of ALL_SCALES)
      for (const c of chordsOfScale(s))
        for (const mode of VOICING_MODES) {
          const v = voice(c, mode, mode === 'smooth' ? [55, 59, 62] : undefined);
          const r = fretVoicing(v, c.pitchClasses, c.root);
          const played = r.frets.flatMap((f, i) => (f === null ? [] : [i]));
          const notes = frettedNotes(r.frets);
          expect(r.frets).toHaveLength(6);
          expect(played.length).toBeGreaterThanOrEqual(4);
          expect(played[played.length - 1] - played[0] + 1).toBe(played.length);
          expect(span(r.frets)).toBeLessThanOrEqual(3);
          expect(r.frets.every((f) => f === null || (f >= 0 && f <= 12))).toBe(true);
          expect(pcsOf(notes)).toEqual([...c.pitchClasses]);
          expect(Math.min(...notes) % 12).toBe(c.root);
          // The column says so exactly when the tab sounds other notes than the MIDI.
          expect(r.adapted).toBe([...new Set(notes)].sort((a, b) => a - b).join() !== [...new Set(v)].sort((a, b) => a - b).join());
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
