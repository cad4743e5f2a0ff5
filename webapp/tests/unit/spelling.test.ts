import { Note, Scale as TonalScale } from 'tonal';
import { describe, expect, it } from 'vitest';
import { chordNamed, chordsOfScale, extendedChordsOf, parseChordName, readInScale, voicingNames } from '../../src/music/chords';
import { pivotRole, pivotsFor, routeLabel, signatureDistance } from '../../src/music/pivots';
import { ALL_SCALES, isSymmetric, modeNames, noteNameIn, scaleByName, type ScaleFamily } from '../../src/music/scales';
import { midiNoteName } from '../../src/music/spelling';

// The keys as musicians name them, root pitch class 0 to 11.
const KEY_NAMES: Record<string, string[]> = {
  diatonic: ['C', 'Db', 'D', 'Eb', 'E', 'F', 'F#', 'G', 'Ab', 'A', 'Bb', 'B'],
  harmonic_major: ['C', 'Db', 'D', 'Eb', 'E', 'F', 'F#', 'G', 'Ab', 'A', 'Bb', 'B'],
  harmonic_minor: ['C', 'C#', 'D', 'Eb', 'E', 'F', 'F#', 'G', 'G#', 'A', 'Bb', 'B'],
  acoustic: ['C', 'Db', 'D', 'Eb', 'E', 'F', 'F#', 'G', 'Ab', 'A', 'Bb', 'B'],
};
// The same scales as tonal names them, for an independent spelling of every degree.
const TONAL_NAME: Record<string, string> = {
  diatonic: 'major',
  harmonic_major: 'harmonic major',
  harmonic_minor: 'harmonic minor',
  acoustic: 'lydian dominant',
};
const LETTERS = 'CDEFGAB';
const heptatonic = ALL_SCALES.filter((s) => !isSymmetric(s.family));

describe('scale spelling', () => {
  it.each(Object.keys(KEY_NAMES))('%s: the twelve keys are named as musicians name them', (family) => {
    const roots = heptatonic.filter((s) => s.family === family).map((s) => s.notes[0]);
    expect(roots).toEqual(KEY_NAMES[family]);
    for (const s of heptatonic.filter((x) => x.family === family)) expect(s.label).toBe(`${s.notes[0]} ${s.label.split(' ').slice(1).join(' ')}`);
  });

  it('every seven-note scale takes one letter per degree, spelled as tonal spells it', () => {
    for (const s of heptatonic) {
      const letters = s.notes.map((n) => n[0]);
      const start = LETTERS.indexOf(letters[0]);
      expect(letters).toEqual(Array.from({ length: 7 }, (_, i) => LETTERS[(start + i) % 7]));
      expect(s.notes.map((n) => Note.chroma(n))).toEqual([...s.degrees]);
      expect(s.notes).toEqual(TonalScale.get(`${s.notes[0]} ${TONAL_NAME[s.family as ScaleFamily]}`).notes);
    }
  });

  it.each([
    ['f_diatonic', 'F G A Bb C D E', 'F Diatonic'],
    ['as_diatonic', 'Bb C D Eb F G A', 'Bb Diatonic'],
    ['c_harmonic_minor', 'C D Eb F G Ab B', 'C Harmonic Minor'],
    ['gs_harmonic_minor', 'G# A# B C# D# E F##', 'G# Harmonic Minor'],
    ['cs_harmonic_major', 'Db Eb F Gb Ab Bbb C', 'Db Harmonic Major'],
    ['fs_diatonic', 'F# G# A# B C# D# E#', 'F# Diatonic'],
  ])('%s is %s', (name, notes, label) => {
    const s = scaleByName(name);
    expect(s.notes.join(' ')).toBe(notes);
    expect(s.label).toBe(label);
  });

  it('the symmetric scales name every note once, repeating at most one letter', () => {
    for (const s of ALL_SCALES.filter((x) => isSymmetric(x.family))) {
      expect(s.notes.map((n) => Note.chroma(n))).toEqual([...s.degrees]);
      const letters = s.notes.map((n) => n[0]);
      expect(letters.length - new Set(letters).size).toBeLessThanOrEqual(s.notes.length > 7 ? 1 : 0);
      expect(s.notes.some((n) => ['E#', 'B#', 'Fb', 'Cb'].includes(n) || n.length > 2)).toBe(false);
    }
  });

  it('names notes outside the scale with the scale’s leaning', () => {
    expect(noteNameIn(scaleByName('f_diatonic'), 6)).toBe('Gb');
    expect(noteNameIn(scaleByName('d_diatonic'), 3)).toBe('D#');
    expect(noteNameIn(scaleByName('f_diatonic'), 10)).toBe('Bb');
  });

  it('the diatonic modes are named from the scale’s own spelling', () => {
    expect(modeNames(scaleByName('c_diatonic'))).toEqual(['C major', 'A minor', 'D Dorian', 'E Phrygian', 'F Lydian', 'G Mixolydian', 'B Locrian']);
    expect(modeNames(scaleByName('fs_diatonic')).slice(0, 2)).toEqual(['F# major', 'D# minor']);
    expect(modeNames(scaleByName('as_diatonic')).slice(0, 2)).toEqual(['Bb major', 'G minor']);
    expect(modeNames(scaleByName('c_acoustic'))).toEqual([]);
  });
});

describe('chord spelling and numerals', () => {
  it('every chord of every seven-note scale is spelled from the scale', () => {
    for (const s of heptatonic)
      for (const c of chordsOfScale(s)) {
        expect(c.noteNames.every((n) => s.notes.includes(n))).toBe(true);
        expect(c.noteNames.map((n) => Note.chroma(n))).toEqual([...c.tones]);
        expect(c.label.startsWith(c.noteNames[0])).toBe(true);
        // The exchanged name keeps its sharps and still reads back as the same chord.
        expect(parseChordName(c.name)?.pitchClasses).toEqual(c.pitchClasses);
        expect(c.name).toMatch(/^[A-G]#?/);
      }
  });

  it.each([
    ['f_diatonic', 'Bb', 'Bb D F'],
    ['f_diatonic', 'Gm', 'G Bb D'],
    ['c_harmonic_minor', 'Ebaug', 'Eb G B'],
    ['c_harmonic_minor', 'Abmaj7', 'Ab C Eb G'],
    ['c_harmonic_minor', 'Bdim7', 'B D F Ab'],
    ['gs_harmonic_minor', 'F##dim', 'F## A# C#'],
    ['octatonic_1', 'F#7', 'F# A# C# E'],
    ['whole_tone_2', 'Dbaug', 'Db F A'],
  ])('in %s, %s is %s', (scale, label, notes) => {
    const c = chordsOfScale(scaleByName(scale)).find((x) => x.label === label);
    expect(c?.noteNames.join(' ')).toBe(notes);
  });

  it.each([
    ['c_diatonic', ['I', 'ii', 'iii', 'IV', 'V', 'vi', 'vii°'], ['Imaj7', 'ii7', 'iii7', 'IVmaj7', 'V7', 'vi7', 'viiø7']],
    ['c_harmonic_major', ['I', 'ii°', 'iii', 'iv', 'V', 'bVI+', 'vii°'], ['Imaj7', 'iiø7', 'iii7', 'ivmaj7', 'V7', 'bVI+maj7', 'vii°7']],
    ['c_harmonic_minor', ['i', 'ii°', 'bIII+', 'iv', 'V', 'bVI', 'vii°'], ['imaj7', 'iiø7', 'bIII+maj7', 'iv7', 'V7', 'bVImaj7', 'vii°7']],
    ['c_acoustic', ['I', 'II', 'iii°', '#iv°', 'v', 'vi', 'bVII+'], ['I7', 'II7', 'iiiø7', '#ivø7', 'vmaj7', 'vi7', 'bVII+maj7']],
    ['eb_acoustic', ['I', 'II', 'iii°', '#iv°', 'v', 'vi', 'bVII+'], ['I7', 'II7', 'iiiø7', '#ivø7', 'vmaj7', 'vi7', 'bVII+maj7']],
  ])('%s numerals carry their accidentals', (scale, triads, sevenths) => {
    const list = chordsOfScale(scaleByName(scale));
    expect(list.filter((c) => c.tones.length === 3).map((c) => c.numeral)).toEqual(triads);
    expect(list.filter((c) => c.tones.length === 4).map((c) => c.numeral)).toEqual(sevenths);
  });

  it('every key of a family has the same numerals', () => {
    for (const family of Object.keys(KEY_NAMES)) {
      const lists = heptatonic.filter((s) => s.family === family).map((s) => chordsOfScale(s).map((c) => c.numeral).join(' '));
      expect(new Set(lists).size).toBe(1);
    }
  });

  it.each([
    [59, 'Cb', 'Cb4'],
    [60, 'B#', 'B#3'],
    [70, 'Bb', 'Bb4'],
    [61, 'C#', 'C#4'],
    [43, 'F##', 'F##2'],
    [48, 'nonsense', 'C3'],
  ])('MIDI %i spelled %s is %s', (midi, spelling, name) => {
    expect(midiNoteName(midi, spelling)).toBe(name);
  });

  it('a voicing is named with the chord’s spelling', () => {
    const bb = chordsOfScale(scaleByName('f_diatonic')).find((c) => c.label === 'Bb')!;
    expect(voicingNames(bb, [46, 50, 53])).toEqual(['Bb2', 'D3', 'F3']);
  });

  it('a chord named by the host keeps its root and takes the scale’s spelling', () => {
    expect(chordNamed('A#m7', scaleByName('f_diatonic'))?.label).toBe('Bbm7');
    expect(chordNamed('A#m7', scaleByName('b_diatonic'))?.label).toBe('A#m7');
    expect(chordNamed('A#dim7', scaleByName('d_harmonic_minor'))?.root).toBe(10);
  });
});

describe('pivots re-read in the new key', () => {
  it('A#dim7 from the octatonic into D harmonic minor is C#dim7, vii°7', () => {
    const oct = scaleByName('octatonic_2');
    const dim7 = chordsOfScale(oct).find((c) => c.name === 'A#dim7')!;
    const d = scaleByName('d_harmonic_minor');
    const read = readInScale(d, dim7);
    expect([read.label, read.numeral, read.noteNames.join(' ')]).toEqual(['C#dim7', 'vii°7', 'C# E G Bb']);
    expect(pivotRole(oct, dim7, d)).toMatchObject({ from: 'A#dim7', to: 'vii°7' });
  });

  it.each([
    ['c_diatonic', 'G', 'g_diatonic', 'V', 'I'],
    ['c_diatonic', 'Am', 'g_diatonic', 'vi', 'ii'],
    ['c_diatonic', 'Em7', 'g_diatonic', 'iii7', 'vi7'],
    ['d_diatonic', 'Em', 'b_harmonic_minor', 'ii', 'iv'],
    ['c_diatonic', 'Bdim', 'c_harmonic_major', 'vii°', 'vii°'],
  ])('from %s, %s into %s is %s -> %s', (from, name, to, a, b) => {
    const s = scaleByName(from);
    const chord = chordNamed(name, s)!;
    const role = pivotRole(s, chord, scaleByName(to));
    expect([role.from, role.to]).toEqual([a, b]);
  });

  // Am7 holds C6's notes, Dm7 F6's and Bm7b5 Dm6's: the wider chord keeps its name and its root.
  it.each([
    ['c_diatonic', 'C6', 'f_diatonic', 'I6', 'V6', 'C6'],
    ['c_diatonic', 'F6', 'f_diatonic', 'IV6', 'I6', 'F6'],
    ['c_diatonic', 'Dm6', 'a_harmonic_minor', 'ii6', 'iv6', 'Dm6'],
  ])('from %s, the sixth chord %s into %s is %s -> %s, still %s', (from, name, to, a, b, label) => {
    const s = scaleByName(from);
    const role = pivotRole(s, chordNamed(name, s)!, scaleByName(to));
    expect([role.from, role.to, role.chord.label, role.chord.root]).toEqual([a, b, label, chordNamed(name, s)!.root]);
  });

  it.each([
    // The target holds the notes only under other letters: respelled in its own names.
    ['c_harmonic_minor', 'Bdim', 'eb_harmonic_major', 'Cbdim', 'Cb D F', true],
    ['whole_tone_1', 'C7#5', 'fs_acoustic', 'B#7#5', 'B# E G# A#', true],
    ['octatonic_2', 'A#dim7', 'd_harmonic_minor', 'C#dim7', 'C# E G Bb', true],
    // The same letters on both sides: an ordinary pivot.
    ['c_diatonic', 'G', 'g_diatonic', 'G', 'G B D', false],
    ['c_diatonic', 'Bdim', 'c_harmonic_major', 'Bdim', 'B D F', false],
  ])('from %s, %s into %s reads %s (%s), enharmonic: %s', (from, name, to, label, names, enharmonic) => {
    const s = scaleByName(from);
    const role = pivotRole(s, chordNamed(name, s)!, scaleByName(to));
    expect([role.chord.label, role.chord.noteNames.join(' '), role.enharmonic]).toEqual([label, names, enharmonic]);
  });

  it('every pivot of every chord is written in the target’s own note names, and is enharmonic exactly where the letters change', () => {
    let enharmonic = 0;
    for (const s of ALL_SCALES) {
      for (const c of [...chordsOfScale(s), ...extendedChordsOf(s).filter((e) => e.type.suffix.includes('6'))]) {
        for (const p of pivotsFor(s, c.pitchClasses)) {
          const role = pivotRole(s, c, p.scale);
          expect(role.chord.noteNames).toEqual(role.chord.tones.map((pc) => noteNameIn(p.scale, pc)));
          expect(role.enharmonic).toBe(c.tones.some((pc, i) => c.noteNames[i] !== noteNameIn(p.scale, pc)));
          if (role.enharmonic) enharmonic++;
        }
      }
    }
    // Both kinds occur, so neither check above is idle.
    expect(enharmonic).toBeGreaterThan(0);
  }, 60_000);

  it('ties are ordered by key signature, then family, and hexatonic links are bridges', () => {
    for (const start of ['c_diatonic', 'e_harmonic_minor', 'f_acoustic', 'octatonic_1']) {
      const s = scaleByName(start);
      for (const c of chordsOfScale(s)) {
        const list = pivotsFor(s, c.pitchClasses);
        for (let i = 1; i < list.length; i++) {
          const [a, b] = [list[i - 1], list[i]];
          if (a.distance !== b.distance) expect(a.distance).toBeLessThan(b.distance);
          else expect(signatureDistance(s, a.scale)).toBeLessThanOrEqual(signatureDistance(s, b.scale));
        }
        for (const p of list) if (p.scale.family === 'hexatonic' || s.family === 'hexatonic') expect(routeLabel(p)).toContain('bridge');
      }
    }
    const em = scaleByName('e_harmonic_minor');
    const hex = pivotsFor(em, [4, 7, 11]).find((p) => p.scale.name === 'hexatonic_4')!;
    expect(routeLabel(hex)).toBe('bridge');
    // C major's neighbours holding C: the diatonic keys one flat and one sharp away first.
    expect(pivotsFor(scaleByName('c_diatonic'), [0, 4, 7]).slice(0, 2).map((p) => p.scale.name).sort()).toEqual(['f_diatonic', 'g_diatonic']);
  });
});
