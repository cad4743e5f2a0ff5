// The chord over another note of the scale in the bass ("C/E", "F/G"): what the palette
// offers for the chord on screen, spelled and numbered in the scale.
import { slashChord, type Chord } from './chords';
import { isSymmetric, noteNameIn, type Scale } from './scales';

/** The chord over one scale note; its numeral names the bass's degree ("IV/V") on the seven-note scales. */
export function overScaleNote(scale: Scale, chord: Chord, bass: number): Chord {
  const degree = scale.degrees.indexOf(bass);
  const numbered = degree >= 0 && !isSymmetric(scale.family);
  return slashChord(chord, bass, noteNameIn(scale, bass), numbered ? degree : undefined);
}

/**
 * The chord over each scale note but its root, in scale order from the note above the
 * root; a slash chord offers those of the chord above its bass.
 */
export function slashChordsOf(scale: Scale, chord: Chord): Chord[] {
  const upper = chord.bass === undefined ? chord : slashChord(chord, chord.root);
  const start = scale.degrees.indexOf(upper.root);
  const order = start < 0 ? [...scale.degrees] : [...scale.degrees.slice(start + 1), ...scale.degrees.slice(0, start)];
  return order.filter((pc) => pc !== upper.root).map((pc) => overScaleNote(scale, upper, pc));
}
