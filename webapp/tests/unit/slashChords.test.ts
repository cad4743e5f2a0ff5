import { describe, expect, it } from 'vitest';
import { chordNamed, chordsOfScale } from '../../src/music/chords';
import { ALL_SCALES, scaleByName } from '../../src/music/scales';
import { slashChordsOf } from '../../src/music/slashChords';


describe('slash chords the palette offers for the chord on screen', () => {
  it.each<[string, string, string, string]>([
    // scale, chord -> labels offered, numerals
    ['c_diatonic', 'G', 'G/A G/B G/C G/D G/E G/F', 'V/VI V/VII V/I V/II V/III V/IV'],
    ['c_diatonic', 'F', 'F/G F/A F/B F/C F/D F/E', 'IV/V IV/VI IV/VII IV/I IV/II IV/III'],
    ['f_diatonic', 'C', 'C/D C/E C/F C/G C/A C/Bb', 'V/VI V/VII V/I V/II V/III V/IV'],
    ['as_diatonic', 'Cm7', 'Cm7/D Cm7/Eb Cm7/F Cm7/G Cm7/A Cm7/Bb', 'ii7/III ii7/IV ii7/V ii7/VI ii7/VII ii7/I'],
    ['a_harmonic_minor', 'E7', 'E7/F E7/G# E7/A E7/B E7/C E7/D', 'V7/VI V7/VII V7/I V7/II V7/III V7/IV'],
    // Another slash chord of the same chord offers the same row.
    ['c_diatonic', 'F/G', 'F/G F/A F/B F/C F/D F/E', 'IV/V IV/VI IV/VII IV/I IV/II IV/III'],
  ])('%s, %s: %s', (scale, name, labels, numerals) => {
    const sc = scaleByName(scale);
    const offered = slashChordsOf(sc, chordNamed(name, sc)!);
    expect(offered.map((c) => c.label).join(' ')).toBe(labels);
    expect(offered.map((c) => c.numeral).join(' ')).toBe(numerals);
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
