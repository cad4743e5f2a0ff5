// The chord over another note of the scale in the bass ("C/E", "F/G"): what the palette
// offers for the chord on screen, spelled and numbered in the scale.
import { chordNamed, degreeName, slashChord, type Chord } from './chords';
import { noteNameIn, type Scale } from './scales';

/**
 * The chord over one scale note; on the seven-note scales its numeral names the inversion or the
 * bass's degree ("V43", "IV over V"). A slash chord is taken from its upper chord as the scale reads it.
 */
export function overScaleNote(scale: Scale, chord: Chord, bass: number): Chord {
  return slashChord(upperOf(scale, chord), bass, noteNameIn(scale, bass), degreeName(scale, bass));
}

function upperOf(scale: Scale, chord: Chord): Chord {
  return chord.bass === undefined ? chord : (chordNamed(chord.name.slice(0, chord.name.lastIndexOf('/')), scale) ?? slashChord(chord, chord.root));
}

/**
 * The chord over each scale note but its root, in scale order from the note above the
 * root; a slash chord offers those of the chord above its bass.
 */
export function slashChordsOf(scale: Scale, chord: Chord): Chord[] {
  const upper = upperOf(scale, chord);
  const start = scale.degrees.indexOf(upper.root);
  const order = start < 0 ? [...scale.degrees] : [...scale.degrees.slice(start + 1), ...scale.degrees.slice(0, start)];
  return order.filter((pc) => pc !== upper.root).map((pc) => overScaleNote(scale, upper, pc));
}
