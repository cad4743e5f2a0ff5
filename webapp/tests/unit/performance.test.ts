import { describe, expect, it } from 'vitest';
import * as P from '../../src/app/performance';
import * as T from '../../src/app/pageState';
import { normaliseSettings } from '../../src/app/settings';
import { parseChordName } from '../../src/music/chords';
import { scaleByName } from '../../src/music/scales';

describe('performance settings', () => {
  it('default to both off and the zone C2..B3, also for settings saved before them', () => {
    const old = normaliseSettings({ loop: false, voicing: 'close', beatsPerChord: 2, collect: true });
    expect(old).toEqual({
      loop: false,
      voicing: 'close',
      beatsPerChord: 2,
      collect: true,
      keyboardTriggers: false,
      triggerLowest: 36,
      triggerHighest: 59,
      triggerNotes: 3,
      hostSync: false,
    });
  });

  it.each([
    [{ triggerLowest: 80, triggerHighest: 60 }, 60, 80],
    [{ triggerLowest: -1, triggerHighest: 128 }, 36, 59],
    [{ triggerLowest: '40', triggerHighest: 59.5 }, 36, 59],
    [{ triggerLowest: 48, triggerHighest: 71 }, 48, 71], // a saved zone stays as saved
    [{ triggerLowest: 0, triggerHighest: 127 }, 0, 127],
  ])('read a zone of %j as %i..%i', (value, lowest, highest) => {
    const s = P.normalisePerformance(value);
    expect([s.triggerLowest, s.triggerHighest]).toEqual([lowest, highest]);
  });

  it('take only 4 as sevenths and only booleans as switches', () => {
    expect(P.normalisePerformance({ triggerNotes: 4, keyboardTriggers: true, hostSync: true })).toMatchObject({
      triggerNotes: 4,
      keyboardTriggers: true,
      hostSync: true,
    });
    expect(P.normalisePerformance({ triggerNotes: '4', keyboardTriggers: 1, hostSync: 'yes' })).toMatchObject({
      triggerNotes: 3,
      keyboardTriggers: false,
      hostSync: false,
    });
  });
});

describe('the trigger zone', () => {
  it.each([
    ['c_diatonic', 0, 'C-1'],
    ['c_diatonic', 36, 'C2'],
    ['c_diatonic', 59, 'B3'],
    ['c_diatonic', 60, 'C4'], // middle C, as everywhere on the page
    ['c_diatonic', 127, 'G9'],
    ['f_diatonic', 46, 'Bb2'], // spelled as the scale spells it
    ['c_diatonic', 46, 'A#2'], // outside the scale: the page's own choice
    ['fs_diatonic', 53, 'E#3'], // F3's key, written E# in F# major
  ] as const)('in %s names note %i %s', (scale, note, name) => {
    expect(P.keyName(scaleByName(scale), note)).toBe(name);
  });

  it.each([
    [48, 71, 12, 60, 83],
    [48, 71, -12, 36, 59],
    [5, 28, -12, 0, 23], // stops at the bottom, keeping its width
    [100, 123, 12, 104, 127],
  ])('from %i..%i moved by %i is %i..%i', (lowest, highest, by, newLowest, newHighest) => {
    const s = { ...P.DEFAULT_PERFORMANCE, triggerLowest: lowest, triggerHighest: highest };
    expect(P.movedZone(s, by)).toEqual({ triggerLowest: newLowest, triggerHighest: newHighest });
  });

  it('shows the chord of every degree key of C diatonic from C2 to B3, and no chord on the others', () => {
    const keys = P.zoneKeys(scaleByName('c_diatonic'), P.DEFAULT_PERFORMANCE);
    expect(keys.length).toBe(24);
    expect(keys.slice(0, 12).map((k) => k.chord ?? '-')).toEqual(['C', '-', 'Dm', '-', 'Em', 'F', '-', 'G', '-', 'Am', '-', 'Bdim']);
    expect(keys[0]).toEqual({ note: 36, name: 'C2', chord: 'C' });
    expect(keys[23]).toEqual({ note: 59, name: 'B3', chord: 'Bdim' });
  });
});

describe('degree chords, as the plug-in builds them', () => {
  it.each([
    ['c_diatonic', 7, 4, 'G7'],
    ['a_harmonic_minor', 8, 4, 'G#dim7'],
    ['c_acoustic', 10, 3, 'A#aug'],
    ['c_harmonic_major', 5, 4, 'FmMaj7'],
    ['octatonic_2', 2, 4, 'Ddim7'],
    ['whole_tone_1', 6, 4, 'F#aug'], // the fourth note is the root again
    ['hexatonic_1', 1, 3, 'C#aug'],
  ] as const)('%s on pitch class %i with %i notes: %s', (scale, pc, notes, name) => {
    expect(P.degreeChord(scaleByName(scale), pc, notes)?.name).toBe(name);
  });

  it('gives nothing off the scale', () => {
    expect(P.degreeChord(scaleByName('c_diatonic'), 1, 3)).toBeUndefined();
  });
});

describe('the progression as the host gets it', () => {
  it('gives every step its length in beats; the scale chords carry none', () => {
    const s = T.initialState();
    const steps = { ...s, settings: { ...s.settings, beatsPerChord: 2 }, progression: [{ chord: parseChordName('C')!, scale: 'c_diatonic' }] };
    expect(T.availableChords(steps)[0]).toMatchObject({ name: 'C', beats: 2 });
    expect(T.availableChords(s).every((c) => !('beats' in c))).toBe(true);
  });
});
