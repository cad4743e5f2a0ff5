// A key: a seven-note scale with a tonic on any of its degrees (D minor is F Diatonic from D, E
// Phrygian C Diatonic from E), the tonic named with either spelling of an enharmonic key (F# or
// Gb major, D# or Eb minor). The key reads as a scale of its own: its degrees and notes start at
// the tonic, spelled one letter a degree from the tonic's name, so everything that reads a scale
// from its first degree (the palette, numerals, borrowed and secondary chords, what comes next)
// reads the key from its tonic. A symmetric scale has no tonic of this kind: its one key is the
// scale itself. The plug-in's core (music/Keys) gives the same answers, checked through the
// theory fixture.
import { familyInfo, isSymmetric, parseScaleName, type Scale, type ScaleFamily } from './scales';
import { pcOf, rootCandidates, spelledName, type Spelled } from './spelling';

export interface Key extends Scale {
  /** The scale the key reads: its name and index are the key's too. */
  scale: Scale;
  /** The tonic's degree in the scale: 0 is the scale's own root. */
  tonicDegree: number;
  /** How the key is saved and exchanged: "f_diatonic:D", "fs_diatonic:Gb". */
  token: string;
}

// By the degree of the family's own scale, as musicians name the modes.
const MODE_NAMES: Partial<Record<ScaleFamily, readonly string[]>> = {
  acoustic: ['acoustic', 'Mixolydian b6', 'Locrian #2', 'altered', 'melodic minor', 'Dorian b2', 'Lydian augmented'],
  diatonic: ['major', 'Dorian', 'Phrygian', 'Lydian', 'Mixolydian', 'minor', 'Locrian'],
  harmonic_major: ['harmonic major', 'Dorian b5', 'Phrygian b4', 'Lydian b3', 'Mixolydian b2', 'Lydian augmented #2', 'Locrian bb7'],
  harmonic_minor: ['harmonic minor', 'Locrian #6', 'Ionian #5', 'Dorian #4', 'Phrygian dominant', 'Lydian #2', 'Ultralocrian'],
};

const LETTERS = 'CDEFGAB';
const mod12 = (n: number) => ((n % 12) + 12) % 12;

/** The name of a seven-note family's mode on a degree: "minor", "Dorian", "Phrygian dominant"; "" for the symmetric families. */
export function modeName(family: ScaleFamily, degree: number): string {
  return MODE_NAMES[family]?.[((degree % 7) + 7) % 7] ?? '';
}

function spelling(name: string): Spelled {
  const alter = name.slice(1);
  return { letter: LETTERS.indexOf(name[0]), alter: alter.startsWith('#') ? alter.length : -alter.length };
}

const sevenNotes = (scale: Scale) => !isSymmetric(scale.family) && scale.degrees.length === 7;

function makeKey(scale: Scale, degree: number, tonic: string): Key {
  const t = spelling(tonic);
  const n = scale.degrees.length;
  const degrees = Array.from({ length: n }, (_, i) => scale.degrees[(degree + i) % n]);
  const notes = degrees.map((pc, i) => {
    const letter = (t.letter + i) % 7;
    let alter = mod12(pc - pcOf({ letter, alter: 0 }));
    if (alter > 6) alter -= 12;
    return spelledName({ letter, alter });
  });
  const count = (c: string) => notes.filter((x) => x.includes(c)).length;
  // The scale itself keeps its label ("C Diatonic", "Gb Diatonic" spelled with flats); any other
  // degree is named by its mode ("D minor").
  const label = `${tonic} ${degree === 0 ? familyInfo(scale.family).label : modeName(scale.family, degree)}`;
  return { ...scale, degrees, notes, label, prefersFlats: count('b') > count('#'), mode: degree, scale, tonicDegree: degree, token: `${scale.name}:${tonic}` };
}

/** The scale itself, from its root, as the scale spells it. */
export function rootKey(scale: Scale): Key {
  return { ...scale, scale, tonicDegree: 0, token: `${scale.name}:${scale.notes[0]}` };
}

/**
 * Every key of the scale: degree by degree from the root, each first as the scale spells the
 * tonic, then under the tonic's other name when it has one without a double accidental and the
 * key then needs none (F# Diatonic: F# major, Gb major, G# Dorian, Ab Dorian...). A tonic the
 * scale spells with a double accidental is named otherwise where it can be.
 */
export function keysOf(scale: Scale): Key[] {
  if (!sevenNotes(scale)) return [rootKey(scale)];
  const out: Key[] = [];
  const plain = (k: Key) => !k.notes.some((x) => /##|bb/.test(x));
  scale.degrees.forEach((pc, d) => {
    const own = scale.notes[d];
    const others = rootCandidates(pc)
      .map(spelledName)
      .filter((name) => name !== own)
      .map((name) => makeKey(scale, d, name))
      .filter(plain);
    // A tonic the scale names with a double accidental (Bbb in Db harmonic major) is no key's
    // name while another name of it spells the key without one (A).
    if (!/##|bb/.test(own) || !others.length) out.push(d === 0 ? rootKey(scale) : makeKey(scale, d, own));
    out.push(...others);
  });
  return out;
}

/** The key on the tonic of this name, or undefined when the scale offers none (see keysOf). */
export function keyOf(scale: Scale, tonic: string): Key | undefined {
  return keysOf(scale).find((k) => k.notes[0] === tonic);
}

/** The scale itself keeps its root in its own spelling: the key every scale starts in, never saved. */
export function isScaleRoot(key: Key): boolean {
  return key.tonicDegree === 0 && key.notes[0] === key.scale.notes[0];
}

/** The scale's name as the key spells its root: "Gb Diatonic" for Eb minor, "F Diatonic" for D minor. */
export function scaleLabelIn(key: Key): string {
  if (isSymmetric(key.family)) return key.scale.label;
  const n = key.degrees.length;
  return `${key.notes[(n - (key.tonicDegree % n)) % n]} ${familyInfo(key.family).label}`;
}

/** Reads a token ("f_diatonic:D") back; undefined for text that names no key the scale offers. */
export function parseKeyToken(token: unknown): Key | undefined {
  if (typeof token !== 'string') return undefined;
  const cut = token.lastIndexOf(':');
  if (cut < 0) return undefined;
  const scale = parseScaleName(token.slice(0, cut));
  // The scale as the plug-in names it, so one key has one token.
  if (!scale || scale.name !== token.slice(0, cut) || !/^[A-G](#{1,2}|b{1,2})?$/.test(token.slice(cut + 1))) return undefined;
  return keyOf(scale, token.slice(cut + 1));
}

/** The key a saved or exchanged setting names for this scale: the setting's when it is for this scale, else the scale itself. */
export function keyFor(scale: Scale, token: string | undefined): Key {
  const key = parseKeyToken(token);
  return key && key.name === scale.name ? key : rootKey(scale);
}
