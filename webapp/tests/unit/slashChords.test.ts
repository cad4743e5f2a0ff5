import { describe, expect, it } from 'vitest';
import { chordNamed, chordsOfScale } from '../../src/music/chords';
import { ALL_SCALES, scaleByName } from '../../src/music/scales';
import { slashChordsOf } from '../../src/music/slashChords';


describe('slash chords the palette offers for the chord on screen', () => {
  it.each<[string, string, string, string]>([
    // scale, chord -> labels offered, numerals
    // An inversion takes figured bass (V6, V64; ii65, ii43, ii42); any other bass its degree after
    // "over", with the degree's own accidental (bVI, bIII in A harmonic minor): never an applied "V/II".
    ['c_diatonic', 'G', 'G/A G/B G/C G/D G/E G/F', 'V over VI,V6,V over I,V64,V over III,V over IV'],
    ['c_diatonic', 'F', 'F/G F/A F/B F/C F/D F/E', 'IV over V,IV6,IV over VII,IV64,IV over II,IV over III'],
    ['f_diatonic', 'C', 'C/D C/E C/F C/G C/A C/Bb', 'V over VI,V6,V over I,V64,V over III,V over IV'],
    ['as_diatonic', 'Cm7', 'Cm7/D Cm7/Eb Cm7/F Cm7/G Cm7/A Cm7/Bb', 'ii7 over III,ii65,ii7 over V,ii43,ii7 over VII,ii42'],
    ['a_harmonic_minor', 'E7', 'E7/F E7/G# E7/A E7/B E7/C E7/D', 'V7 over bVI,V65,V7 over I,V43,V7 over bIII,V42'],
    ['c_harmonic_minor', 'G7', 'G7/Ab G7/B G7/C G7/D G7/Eb G7/F', 'V7 over bVI,V65,V7 over I,V43,V7 over bIII,V42'],
    ['c_diatonic', 'Bm7b5', 'Bm7b5/C Bm7b5/D Bm7b5/E Bm7b5/F Bm7b5/G Bm7b5/A', 'viiø7 over I,viiø65,viiø7 over III,viiø43,viiø7 over V,viiø42'],
    // Another slash chord of the same chord offers the same row.
    ['c_diatonic', 'F/G', 'F/G F/A F/B F/C F/D F/E', 'IV over V,IV6,IV over VII,IV64,IV over II,IV over III'],
  ])('%s, %s: %s', (scale, name, labels, numerals) => {
    const sc = scaleByName(scale);
    const offered = slashChordsOf(sc, chordNamed(name, sc)!);
    expect(offered.map((c) => c.label).join(' ')).toBe(labels);
    expect(offered.map((c) => c.numeral).join(',')).toBe(numerals);
  });

  it('the exchanged names keep sharps while the labels are spelled', () => {
    const sc = scaleByName('f_diatonic');
    expect(slashChordsOf(sc, chordNamed('C', sc)!).at(-1)!.name).toBe('C/A#');
  });

  it('symmetric scales offer every other note of the scale, without numerals', () => {
    const sc = scaleByName('whole_tone_1');
    const offered = slashChordsOf(sc, chordNamed('C+', sc) ?? chordsOfScale(sc)[0]);
    expect(offered).toHaveLength(5);
    expect(offered.every((c) => c.numeral === undefined)).toBe(true);
  });

  // Every chord of every scale: one slash chord per other scale note, each with the
  // chord's own notes plus its bass, the bass a scale note.
  it.each(ALL_SCALES.map((s) => [s.name]))('%s: each chord over every other scale note', (name) => {
    const sc = scaleByName(name);
    for (const chord of chordsOfScale(sc)) {
      const offered = slashChordsOf(sc, chord);
      expect(offered).toHaveLength(sc.degrees.length - 1);
      const basses = offered.map((c) => c.bass!);
      expect(new Set(basses).size).toBe(basses.length);
      expect(basses).not.toContain(chord.root);
      for (const c of offered) {
        expect(sc.degrees).toContain(c.bass);
        expect(c.label.split('/')[0]).toBe(chord.label);
        expect([...c.pitchClasses]).toEqual([...new Set([...chord.pitchClasses, c.bass!])].sort((a, b) => a - b));
        expect(c.label.split('/')[1]).toBe(sc.notes[sc.degrees.indexOf(c.bass!)]);
      }
    }
  });
});
