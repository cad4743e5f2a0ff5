import { Chord as TonalChord, Note } from 'tonal';
import { describe, expect, it } from 'vitest';
import { chordNamed, chordsOfScale, chordTitle, extendedChordsOf, parseChordName } from '../../src/music/chords';
import { ALL_SCALES, isSymmetric, scaleByName } from '../../src/music/scales';
import { fretVoicing, frettedNotes, requiredPitchClasses } from '../../src/music/tablature';
import { closeVoicing, inBand, openVoicing, spreadVoicing, smoothVoicing } from '../../src/music/voicings';

const SYMBOLS = ['sus2', 'sus4', '6', 'm6', 'add9', '9', 'maj9', 'm9', '11', '13', '7b9', '7#9'];
const sortedPcs = (notes: number[]) => [...new Set(notes.map((n) => ((n % 12) + 12) % 12))].sort((a, b) => a - b);

describe('the wider chord vocabulary', () => {
  it('holds exactly the chords whose notes lie in the scale, by tonal’s spelling, for every scale', () => {
    for (const s of ALL_SCALES) {
      const expected: string[] = [];
      const roots = isSymmetric(s.family) ? [...s.degrees].sort((a, b) => a - b) : [...s.degrees];
      for (const root of roots)
        for (const sym of SYMBOLS) {
          const pcs = TonalChord.getChord(sym, s.notes[s.degrees.indexOf(root)]).notes.map((n) => Note.chroma(n));
          if (pcs.every((p) => s.degrees.includes(p))) expected.push(`${s.notes[s.degrees.indexOf(root)]}${sym}`);
        }
      const got = extendedChordsOf(s);
      expect(got.map((c) => c.label)).toEqual(expected);
      for (const c of got) {
        expect(c.noteNames.map((n) => Note.chroma(n))).toEqual([...c.tones]);
        expect(parseChordName(c.name)?.pitchClasses).toEqual(c.pitchClasses);
      }
    }
  });

  it.each([
    ['c_diatonic', ['Csus2', 'Csus4', 'C6', 'Cadd9', 'Cmaj9', 'Dm9', 'G9', 'G11', 'G13', 'Am9'], ['G7b9', 'C7#9', 'Em9', 'Bm9']],
    ['a_harmonic_minor', ['E7b9', 'Dm6', 'Esus4'], ['E9', 'Am9']],
    ['octatonic_1', ['C7b9', 'C7#9', 'C6', 'Cm6', 'Eb7b9'], ['Cmaj9', 'C9', 'C13']],
    // Every chord of the wider vocabulary has a perfect fifth, which the whole-tone scale lacks.
    ['whole_tone_1', [], ['C9', 'C6', 'Csus4']],
    ['f_diatonic', ['Bbmaj9', 'C13', 'Gm6'], ['Fm9']],
  ])('%s holds %j and not %j', (name, present, absent) => {
    const labels = extendedChordsOf(scaleByName(name)).map((c) => c.label);
    for (const l of present) expect(labels).toContain(l);
    for (const l of absent) expect(labels).not.toContain(l);
  });

  it.each([
    ['c_diatonic', 'G9', 'V9'],
    ['c_diatonic', 'Dm9', 'ii9'],
    ['c_diatonic', 'Fmaj9', 'IVmaj9'],
    ['c_diatonic', 'Gsus4', 'Vsus4'],
    ['c_diatonic', 'Am6', undefined],
    ['a_harmonic_minor', 'E7b9', 'V7♭9'],
    ['c_harmonic_minor', 'Ab6', 'bVI6'],
  ])('in %s, %s is %s', (name, label, numeral) => {
    const c = extendedChordsOf(scaleByName(name)).find((x) => x.label === label);
    if (numeral === undefined) expect(c).toBeUndefined();
    else expect(c?.numeral).toBe(numeral);
  });

  it('voices every wider chord of every scale in the band, sounding exactly its notes', () => {
    for (const s of ALL_SCALES)
      for (const c of extendedChordsOf(s)) {
        const vs = [closeVoicing(c), openVoicing(c), spreadVoicing(c), smoothVoicing(c, [55, 59, 62, 65])];
        for (const v of vs) {
          expect(sortedPcs(v)).toEqual([...c.pitchClasses]);
          expect(inBand(v), `${c.name} ${v}`).toBe(true);
        }
        expect(openVoicing(c)[0] % 12).toBe(c.root);
      }
  });

  it('finds a guitar shape for every wider chord: root in the bass, the required notes, nothing outside the chord', () => {
    for (const s of ALL_SCALES)
      for (const c of extendedChordsOf(s)) {
        const r = fretVoicing(closeVoicing(c), c.pitchClasses, c.root);
        const notes = frettedNotes(r.frets);
        const played = r.frets.flatMap((f, i) => (f === null ? [] : [i]));
        expect(played.length).toBeGreaterThanOrEqual(4);
        expect(Math.min(...notes) % 12).toBe(c.root);
        const pcs = sortedPcs(notes);
        for (const p of requiredPitchClasses(c.pitchClasses, c.root)) expect(pcs).toContain(p);
        for (const p of pcs) expect(c.pitchClasses).toContain(p);
        // Only the fifth and, in the 11 and 13, the ninth may be left out.
        expect(c.pitchClasses.length - requiredPitchClasses(c.pitchClasses, c.root).length).toBeLessThanOrEqual(2);
      }
  });
});

describe('chord tooltips', () => {
  it.each([
    ['c_diatonic', 'Cadd9', 'C added ninth: C E G D'],
    ['f_diatonic', 'A#add9', 'Bb added ninth: Bb D F C'],
    ['c_acoustic', 'C7b5', 'C dominant seventh flat fifth: C E Gb Bb'],
    ['c_diatonic', 'Bm7b5', 'B half-diminished: B D F A'],
    ['c_diatonic', 'G7', 'G dominant seventh: G B D F'],
  ])('in %s, %s reads "%s"', (scale, name, title) => {
    expect(chordTitle(chordNamed(name, scaleByName(scale))!)).toBe(title);
  });

  it('every chord of every scale names its quality', () => {
    for (const s of ALL_SCALES)
      for (const c of [...chordsOfScale(s), ...extendedChordsOf(s)]) expect(chordTitle(c), `${s.name} ${c.name}`).toMatch(/^[A-G][#b]* [a-z][^:]*: /);
  });
});

describe('slash chords', () => {
  const triads = (name: string) => chordsOfScale(scaleByName(name)).filter((c) => c.tones.length === 3);

  it('every triad of every seven-note scale over every other scale note: named, read back, voiced and fretted with that bass', () => {
    for (const s of ALL_SCALES.filter((x) => !isSymmetric(x.family)))
      for (const c of chordsOfScale(s).filter((x) => x.tones.length === 3))
        s.degrees.forEach((bass, degree) => {
          if (bass === c.root) return;
          const slash = chordNamed(`${c.name}/${['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'][bass]}`, s)!;
          expect(slash.label).toBe(`${c.label}/${s.notes[degree]}`);
          expect(slash.pitchClasses).toEqual(sortedPcs([...c.tones, bass]));
          expect(parseChordName(slash.name)?.pitchClasses).toEqual(slash.pitchClasses);
          for (const v of [closeVoicing(slash), openVoicing(slash), spreadVoicing(slash), smoothVoicing(slash, [55, 59, 62])]) {
            const sorted = [...v].sort((a, b) => a - b);
            expect(sorted[0] % 12).toBe(bass);
            expect(sortedPcs(v)).toEqual(slash.pitchClasses);
            expect(inBand(v), `${slash.name} ${v}`).toBe(true);
          }
          const r = fretVoicing(closeVoicing(slash), slash.pitchClasses, bass);
          const notes = frettedNotes(r.frets);
          expect(Math.min(...notes) % 12).toBe(bass);
          expect(sortedPcs(notes)).toEqual(slash.pitchClasses);
        });
  });

  it.each([
    ['c_diatonic', 'C', 4, 'C/E', 'I6', [0, 4, 7]],
    ['c_diatonic', 'F', 7, 'F/G', 'IV over V', [0, 5, 7, 9]],
    ['f_diatonic', 'A#', 2, 'Bb/D', 'IV6', [2, 5, 10]],
    ['c_harmonic_minor', 'G#', 7, 'Ab/G', 'bVI over V', [0, 3, 7, 8]],
  ] as const)('%s: %s over %i is %s (%s)', (scale, root, bass, label, numeral, pcs) => {
    const c = triads(scale).find((x) => x.name === root)!;
    const s = chordNamed(`${c.name}/${['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'][bass]}`, scaleByName(scale))!;
    expect([s.label, s.numeral, s.pitchClasses]).toEqual([label, numeral, pcs]);
    expect(s.root).toBe(c.root);
  });

  it('a chord over its own root is the chord; an unreadable bass is no chord', () => {
    expect(parseChordName('C/C')?.name).toBe('C');
    expect(parseChordName('C/H')).toBeUndefined();
    expect(parseChordName('X/E')).toBeUndefined();
  });
});
