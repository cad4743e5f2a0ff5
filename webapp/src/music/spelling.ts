// Note names as musicians write them: a seven-note scale takes one letter per degree,
// from a root named the way its key is named (Bb major, not A# major; G# minor, not Ab
// minor); the symmetric scales take the spelling with the fewest repeated letters and
// accidentals. Display only: the names exchanged with the plug-in stay as they are.

const LETTERS = ['C', 'D', 'E', 'F', 'G', 'A', 'B'] as const;
const LETTER_PC = [0, 2, 4, 5, 7, 9, 11];
const MAJOR = [0, 2, 4, 5, 7, 9, 11];
const NATURAL_MINOR = [0, 2, 3, 5, 7, 8, 10];

/** A spelled note: a letter index (0 = C) and an alteration in semitones. */
export interface Spelled {
  letter: number;
  alter: number;
}

const mod12 = (n: number) => ((n % 12) + 12) % 12;

export function spelledName(s: Spelled): string {
  const acc = s.alter > 0 ? '#'.repeat(s.alter) : 'b'.repeat(-s.alter);
  return LETTERS[s.letter] + acc;
}

/** The alteration that makes this letter sound this pitch class, in -6..5. */
function alterFor(letter: number, pc: number): number {
  const d = mod12(pc - LETTER_PC[letter]);
  return d > 6 ? d - 12 : d;
}

/** One letter per degree from a spelled root. */
function spellFrom(root: Spelled, pattern: readonly number[]): Spelled[] {
  const rootPc = mod12(LETTER_PC[root.letter] + root.alter);
  return pattern.map((p, i) => {
    const letter = (root.letter + i) % 7;
    return { letter, alter: alterFor(letter, rootPc + p) };
  });
}

/** The root names a pitch class can take without a double accidental, sharp first. */
export function rootCandidates(pc: number): Spelled[] {
  // A white key is named by its letter (no key is named E#, Fb, B# or Cb).
  const natural = LETTER_PC.indexOf(mod12(pc));
  if (natural >= 0) return [{ letter: natural, alter: 0 }];
  const out: Spelled[] = [];
  for (let letter = 0; letter < 7; letter++) {
    const alter = alterFor(letter, pc);
    if (Math.abs(alter) === 1) out.push({ letter, alter });
  }
  return out.sort((a, b) => b.alter - a.alter);
}

/** Accidentals counted, doubles counted twice over. */
function cost(notes: readonly Spelled[]): number {
  return notes.reduce((sum, s) => sum + Math.abs(s.alter) + (Math.abs(s.alter) > 1 ? 4 : 0), 0);
}

/**
 * The key signature a family is read against: harmonic minor against its natural
 * minor, harmonic major against the major key, the others against themselves.
 */
function signaturePattern(family: string, pattern: readonly number[]): readonly number[] {
  if (family === 'harmonic_minor') return NATURAL_MINOR;
  if (family === 'harmonic_major' || family === 'diatonic') return MAJOR;
  return pattern;
}

/** The spelling of a seven-note scale: one letter per degree, the root named as its key is. */
export function spellHeptatonic(family: string, pattern: readonly number[], rootPc: number): Spelled[] {
  let best: Spelled[] | undefined;
  let bestKey: number[] = [];
  for (const root of rootCandidates(rootPc)) {
    const key = [cost(spellFrom(root, signaturePattern(family, pattern))), cost(spellFrom(root, pattern)), root.alter < 0 ? 1 : 0];
    if (!best || lexLess(key, bestKey)) {
      best = spellFrom(root, pattern);
      bestKey = key;
    }
  }
  return best!;
}

/**
 * The symmetric scales cannot take one letter per degree everywhere (eight notes, or
 * six that skip a letter): their usual spellings, from the lowest root, with at most
 * one letter repeated and no E#, B#, Fb or Cb.
 */
export const SYMMETRIC_SPELLINGS: Record<string, readonly string[]> = {
  octatonic_1: ['C', 'Db', 'Eb', 'E', 'F#', 'G', 'A', 'Bb'],
  octatonic_2: ['C#', 'D', 'E', 'F', 'G', 'G#', 'A#', 'B'],
  octatonic_3: ['D', 'Eb', 'F', 'Gb', 'Ab', 'A', 'B', 'C'],
  hexatonic_1: ['C', 'Db', 'E', 'F', 'G#', 'A'],
  hexatonic_2: ['C#', 'D', 'F', 'Gb', 'A', 'Bb'],
  hexatonic_3: ['D', 'Eb', 'F#', 'G', 'A#', 'B'],
  hexatonic_4: ['D#', 'E', 'G', 'Ab', 'B', 'C'],
  whole_tone_1: ['C', 'D', 'E', 'F#', 'G#', 'A#'],
  whole_tone_2: ['Db', 'Eb', 'F', 'G', 'A', 'B'],
};

function lexLess(a: number[], b: number[]): boolean {
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return a[i] < b[i];
  return false;
}

/** A pitch class outside a scale, named with the scale's leaning to sharps or flats. */
export function nameOutside(pc: number, preferFlats: boolean): string {
  const c = rootCandidates(mod12(pc));
  const pick = c.length === 1 ? c[0] : preferFlats ? c.find((s) => s.alter < 0)! : c.find((s) => s.alter > 0)!;
  return spelledName(pick);
}

export function pcOf(s: Spelled): number {
  return mod12(LETTER_PC[s.letter] + s.alter);
}

/** "F#", "Bb" -> pitch class; undefined for text that is not a note name. */
export function pcOfName(name: string): number | undefined {
  const m = /^([A-G])(#{1,2}|b{1,2})?$/.exec(name);
  if (!m) return undefined;
  const alter = !m[2] ? 0 : m[2][0] === '#' ? m[2].length : -m[2].length;
  return mod12(LETTER_PC[LETTERS.indexOf(m[1] as (typeof LETTERS)[number])] + alter);
}

/** Semitones from the major scale on the root at this degree: -1 gives "b", 1 gives "#". */
export function degreeAlteration(degree: number, semitonesAboveRoot: number): number {
  const d = mod12(semitonesAboveRoot) - MAJOR[degree];
  return d > 6 ? d - 12 : d < -6 ? d + 12 : d;
}

/**
 * A MIDI note written with a given spelling of its pitch class, octave numbers as
 * in scientific pitch (60 = C4): 59 spelled Cb is Cb4, 60 spelled B# is B#3.
 */
export function midiNoteName(midi: number, spelling: string): string {
  const m = /^([A-G])(#{1,2}|b{1,2})?$/.exec(spelling);
  if (!m || pcOfName(spelling) !== mod12(midi)) return `${nameOutside(midi, false)}${Math.floor(midi / 12) - 1}`;
  const alter = !m[2] ? 0 : m[2][0] === '#' ? m[2].length : -m[2].length;
  return `${spelling}${Math.floor((midi - alter) / 12) - 1}`;
}
