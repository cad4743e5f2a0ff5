import { describe, expect, it } from 'vitest';
import * as T from '../../src/app/pageState';
import { chordsOfScale, chordNamed, degreeName } from '../../src/music/chords';
import { borrowedChords } from '../../src/music/borrowing';
import { isScaleRoot, keyFor, keyOf, keysOf, modeName, parseKeyToken, rootKey, scaleLabelIn } from '../../src/music/keys';
import { suggestNext } from '../../src/music/nextChord';
import { overScaleNote } from '../../src/music/slashChords';
import { scaleByName } from '../../src/music/scales';

const numerals = (token: string) =>
  chordsOfScale(parseKeyToken(token)!)
    .filter((c) => c.tones.length === 3)
    .map((c) => `${c.label} ${c.numeral}`)
    .join(' ');

describe('a key is a scale read from one of its degrees', () => {
  it.each([
    // token, name, the scale in its spelling, notes, triads with numerals
    ['f_diatonic:D', 'D minor', 'F Diatonic', 'D E F G A Bb C', 'Dm i Edim ii° F III Gm iv Am v Bb VI C VII'],
    ['c_diatonic:D', 'D Dorian', 'C Diatonic', 'D E F G A B C', 'Dm i Em ii F bIII G IV Am v Bdim vi° C bVII'],
    ['c_diatonic:E', 'E Phrygian', 'C Diatonic', 'E F G A B C D', 'Em i F bII G bIII Am iv Bdim v° C bVI Dm bvii'],
    ['c_diatonic:C', 'C Diatonic', 'C Diatonic', 'C D E F G A B', 'C I Dm ii Em iii F IV G V Am vi Bdim vii°'],
    ['fs_diatonic:Gb', 'Gb Diatonic', 'Gb Diatonic', 'Gb Ab Bb Cb Db Eb F', 'Gb I Abm ii Bbm iii Cb IV Db V Ebm vi Fdim vii°'],
    ['fs_diatonic:D#', 'D# minor', 'F# Diatonic', 'D# E# F# G# A# B C#', 'D#m i E#dim ii° F# III G#m iv A#m v B VI C# VII'],
    ['fs_diatonic:Eb', 'Eb minor', 'Gb Diatonic', 'Eb F Gb Ab Bb Cb Db', 'Ebm i Fdim ii° Gb III Abm iv Bbm v Cb VI Db VII'],
    ['c_harmonic_minor:G', 'G Phrygian dominant', 'C Harmonic Minor', 'G Ab B C D Eb F', 'G I Ab bII Bdim iii° Cm iv Ddim v° Ebaug bVI+ Fm bvii'],
  ])('%s is %s of %s', (token, name, scale, notes, triads) => {
    const key = parseKeyToken(token)!;
    expect(key.label).toBe(name);
    expect(scaleLabelIn(key)).toBe(scale);
    expect(key.notes.join(' ')).toBe(notes);
    expect(numerals(token)).toBe(triads);
  });

  it("offers both spellings of an enharmonic key, the scale's own first, the other only without a double accidental", () => {
    const names = (scale: string) => keysOf(scaleByName(scale)).map((k) => k.label);
    expect(names('fs_diatonic').slice(0, 4)).toEqual(['F# Diatonic', 'Gb Diatonic', 'G# Dorian', 'Ab Dorian']);
    expect(names('fs_diatonic')).toEqual(expect.arrayContaining(['D# minor', 'Eb minor', 'E# Locrian', 'F Locrian']));
    expect(names('c_diatonic')).toEqual(['C Diatonic', 'D Dorian', 'E Phrygian', 'F Lydian', 'G Mixolydian', 'A minor', 'B Locrian']);
    expect(names('octatonic_1')).toEqual(['Octatonic 1']);
    for (const scale of ['c_diatonic', 'fs_diatonic', 'cs_diatonic', 'gs_harmonic_minor', 'as_acoustic'])
      for (const key of keysOf(scaleByName(scale)).filter((k) => k.notes[0] !== scaleByName(scale).notes[k.tonicDegree]))
        expect(key.notes.some((n) => /##|bb/.test(n)), key.token).toBe(false);
    // G# harmonic minor keeps its own F## in its own keys, but no key is named after it: its
    // seventh degree's key is G Ultralocrian; Db harmonic major's sixth is A, not Bbb.
    expect(names('gs_harmonic_minor')).toEqual(expect.arrayContaining(['G# Harmonic Minor', 'Ab Harmonic Minor', 'G Ultralocrian']));
    expect(parseKeyToken('gs_harmonic_minor:G#')!.notes).toContain('F##');
    for (const [scale, gone] of [['gs_harmonic_minor', 'F## Ultralocrian'], ['cs_harmonic_major', 'Bbb Lydian augmented #2']])
      expect(names(scale)).not.toContain(gone);
    expect(names('cs_harmonic_major')).toContain('A Lydian augmented #2');
  });

  it.each([
    ['f_diatonic:D', 'f_diatonic:D'],
    ['f_diatonic:Db', undefined], // F diatonic holds no Db
    ['f_diatonic:C##', undefined], // D named with a double sharp
    ['F_Diatonic:D', undefined], // the scale's own name only
    ['f_diatonic', undefined],
    ['f_diatonic:d', undefined],
    ['octatonic_1:C', 'octatonic_1:C'],
    ['octatonic_1:Eb', undefined],
    [42, undefined],
  ])('reads the token %j as %j', (token, expected) => {
    expect(parseKeyToken(token)?.token).toBe(expected);
  });

  it('holds for its own scale only: any other scale is read from its own root', () => {
    expect(keyFor(scaleByName('f_diatonic'), 'f_diatonic:D').label).toBe('D minor');
    expect(keyFor(scaleByName('c_diatonic'), 'f_diatonic:D').label).toBe('C Diatonic');
    expect(keyFor(scaleByName('c_diatonic'), 'nonsense').label).toBe('C Diatonic');
    expect(isScaleRoot(rootKey(scaleByName('fs_diatonic')))).toBe(true);
    expect(isScaleRoot(keyOf(scaleByName('fs_diatonic'), 'Gb')!)).toBe(false);
  });

  it.each([
    ['acoustic', ['acoustic', 'Mixolydian b6', 'Locrian #2', 'altered', 'melodic minor', 'Dorian b2', 'Lydian augmented']],
    ['harmonic_major', ['harmonic major', 'Dorian b5', 'Phrygian b4', 'Lydian b3', 'Mixolydian b2', 'Lydian augmented #2', 'Locrian bb7']],
    ['harmonic_minor', ['harmonic minor', 'Locrian #6', 'Ionian #5', 'Dorian #4', 'Phrygian dominant', 'Lydian #2', 'Ultralocrian']],
  ] as const)('names the modes of %s', (family, names) => {
    expect(names.map((_, d) => modeName(family, d))).toEqual(names);
  });
});

describe('everything read from the scale reads the key from its tonic', () => {
  const dMinor = parseKeyToken('f_diatonic:D')!;
  it.each([
    ['a slash chord names its bass degree in the minor key', () => overScaleNote(dMinor, chordNamed('Am7', dMinor)!, 5).numeral, 'v7 over III'],
    ['an inversion takes figured bass from the key', () => overScaleNote(dMinor, chordNamed('C', dMinor)!, 4).numeral, 'VII6'],
    ['the bass degree of a slash chord', () => degreeName(dMinor, 10), 'VI'],
    ['the tonic chord of a suggestion', () => suggestNext(dMinor, chordNamed('A', dMinor)!, [57, 61, 64])[0]?.chord.label, 'Dm'],
    ['the borrowed chords take the minor key numerals', () => borrowedChords(dMinor).find((b) => b.chord.label === 'D')?.chord.numeral, 'I'],
  ])('%s', (_what, read, expected) => {
    expect(read()).toBe(expected);
  });
});

describe('the key setting on the page', () => {
  const inF = T.withScale(T.initialState(), scaleByName('f_diatonic'));
  it.each([
    // setting, the key on screen, the first chords Next Chord steps through, the setting kept
    ['f_diatonic:D', 'D minor', ['Dm', 'Dm7', 'Edim'], 'f_diatonic:D'],
    ['f_diatonic:F', 'F Diatonic', ['F', 'Fmaj7', 'Gm'], ''], // the scale's own root is no setting
    ['', 'F Diatonic', ['F', 'Fmaj7', 'Gm'], ''],
    ['c_diatonic:A', 'F Diatonic', ['F', 'Fmaj7', 'Gm'], 'c_diatonic:A'], // kept for its own scale
  ])('%j shows %s', (token, label, first, kept) => {
    const s = T.withKeySetting(inF, token);
    expect(s.key.label).toBe(label);
    expect(T.availableChords(s).slice(0, 3).map((c) => c.name)).toEqual(first);
    expect(s.keySetting).toBe(kept);
  });

  it('leaves the state alone for a token that names no key', () => {
    const s = T.withKeySetting(inF, 'f_diatonic:D');
    expect(T.withKeySetting(s, 'f_diatonic:Db')).toBe(s);
  });

  it('takes effect when its scale comes, and reads the chord on screen, a restored progression and a node in it', () => {
    let s = T.withKeySetting(T.initialState(), 'f_diatonic:D');
    expect(s.key.label).toBe('C Diatonic');
    s = T.withScale(s, scaleByName('f_diatonic'));
    expect(s.key.label).toBe('D minor');
    s = T.withChord(s, chordNamed('Dm', s.key)!);
    expect(s.chord?.numeral).toBe('i');
    s = T.withTablature(s, [{ source: 'progression', chord: 'A#', root: 10, pitchClasses: [2, 5, 10], scale: 'f_diatonic', voicing: [58, 62, 65], frets: [null, null, null, null, null, null] }]);
    expect(s.progression.map((e) => e.chord.numeral)).toEqual(['VI']);
    expect(T.addNode(s, 'n1').nodes[0].scaleLabel).toBe('D minor');
  });
});
