// Chords from outside the scale that still belong to its key (the scale read from its root, as
// the palette numbers it): triads borrowed from the parallel modes on the same tonic, and the
// secondary dominants of its degrees. Seven-note scales only; a symmetric scale has none. The
// plug-in's core (music/Borrowing) gives the same answers, checked through the theory fixture.
import { chordsOfScale, keyNumeral, makeChord, scaleHoldsChord, type Chord } from './chords';
import { CHORD_TYPES, chordTypeBySuffix, chordTypeOf, type ChordType } from './chordTypes';
import { isSymmetric, noteNameIn, type Scale } from './scales';
import { pcOf, spelledName } from './spelling';

const mod12 = (n: number) => ((n % 12) + 12) % 12;
const MAJOR = [0, 2, 4, 5, 7, 9, 11];
const MODE_NAMES = ['Ionian', 'Dorian', 'Phrygian', 'Lydian', 'Mixolydian', 'Aeolian', 'Locrian'] as const;
/** The parallel modes in the order they lend chords, the most borrowed from first. */
const LENDING_ORDER = [5, 1, 4, 2, 3, 6, 0];

export interface BorrowedChord {
  /** Spelled letter by letter from the tonic, numbered against the key. */
  chord: Chord;
  /** The first mode in lending order that holds it: "Aeolian". */
  mode: string;
}

/**
 * A root spelled a number of letters above a spelled note; when that letter needs a double
 * accidental, the scale's own spelling of the pitch class.
 */
export function spellLettersAbove(scale: Scale, from: string, letters: number, pc: number): string {
  const letter = ('CDEFGAB'.indexOf(from[0]) + letters) % 7;
  let alter = mod12(pc - pcOf({ letter, alter: 0 }));
  if (alter > 6) alter -= 12;
  return Math.abs(alter) > 1 ? noteNameIn(scale, pc) : spelledName({ letter, alter });
}

const sevenNotes = (scale: Scale) => !isSymmetric(scale.family) && scale.degrees.length === 7;

/**
 * Every triad of the parallel modes (Aeolian, Dorian, Mixolydian, Phrygian, Lydian, Locrian,
 * Ionian) that the scale does not hold, each once, mode by mode and degree by degree.
 */
export function borrowedChords(scale: Scale): BorrowedChord[] {
  if (!sevenNotes(scale)) return [];
  const out: BorrowedChord[] = [];
  const tonic = scale.degrees[0];
  for (const mode of LENDING_ORDER) {
    const steps = MAJOR.map((_, i) => mod12(MAJOR[(mode + i) % 7] - MAJOR[mode]));
    steps.forEach((above, i) => {
      const type = chordTypeOf([0, steps[(i + 2) % 7] - above, steps[(i + 4) % 7] - above]);
      const root = mod12(tonic + above);
      if (!type || scaleHoldsChord(scale, makeChord(root, type).pitchClasses)) return;
      if (out.some((b) => b.chord.root === root && b.chord.type === type)) return;
      out.push({ chord: makeChord(root, type, keyNumeral(i, above, type, scale), spellLettersAbove(scale, scale.notes[0], i, root)), mode: MODE_NAMES[mode] });
    });
  }
  return out;
}

export interface SecondaryChord {
  /** Its numeral is its function: "V7/ii". */
  chord: Chord;
  /** The palette triad it resolves to. */
  target: Chord;
  kind: 'V' | 'V7' | 'vii°';
}

const SECONDARY_KINDS: readonly { kind: SecondaryChord['kind']; type: ChordType; above: number; letters: number }[] = [
  { kind: 'V', type: CHORD_TYPES[0], above: 7, letters: 4 },
  { kind: 'V7', type: chordTypeBySuffix('7')!, above: 7, letters: 4 },
  { kind: 'vii°', type: chordTypeBySuffix('dim')!, above: 11, letters: 6 },
];

/**
 * V/x, V7/x and vii°/x for every degree but the tonic whose triad is major or minor (a
 * diminished or augmented triad is no key to lead into), degree by degree.
 */
export function secondaryDominants(scale: Scale): SecondaryChord[] {
  if (!sevenNotes(scale)) return [];
  const palette = chordsOfScale(scale);
  const out: SecondaryChord[] = [];
  for (const pc of scale.degrees.slice(1)) {
    const target = palette.find((c) => c.root === pc && c.tones.length === 3);
    if (!target || (target.type.suffix !== '' && target.type.suffix !== 'm')) continue;
    // The dominant a fifth above the target, the leading-tone chord a semitone below it.
    for (const k of SECONDARY_KINDS) {
      const root = mod12(target.root + k.above);
      const name = spellLettersAbove(scale, target.noteNames[0], k.letters, root);
      out.push({ chord: makeChord(root, k.type, `${k.kind}/${target.numeral}`, name), target, kind: k.kind });
    }
  }
  return out;
}
