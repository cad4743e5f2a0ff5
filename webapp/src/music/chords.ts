// The chords a scale holds: for seven-note scales the triad and seventh chord stacked
// in thirds on every degree; for the symmetric scales every chord type of the
// catalogue that fits on one of its notes.
import { CHORD_TYPES, chordTypeBySuffix, chordTypeOf, type ChordType } from './chordTypes';
import { ROOT_NAMES, isSymmetric, type Scale } from './scales';

export interface Chord {
  /** Root-qualified name, unique within one scale's list, e.g. "Dm7". */
  name: string;
  root: number;
  type: ChordType;
  /** Absolute pitch classes in chord-tone order, root first. */
  tones: readonly number[];
  /** Same pitch classes, ascending. */
  pitchClasses: readonly number[];
  /** Roman numeral relative to the scale root (seven-note scales only). */
  numeral?: string;
}

const NUMERALS = ['I', 'II', 'III', 'IV', 'V', 'VI', 'VII'];

export function chordName(root: number, type: ChordType): string {
  return `${ROOT_NAMES[((root % 12) + 12) % 12]}${type.suffix}`;
}

export function makeChord(root: number, type: ChordType, numeral?: string): Chord {
  const tones = type.intervals.map((i) => (root + i) % 12);
  return {
    name: chordName(root, type),
    root,
    type,
    tones,
    pitchClasses: [...tones].sort((a, b) => a - b),
    numeral,
  };
}

function numeralFor(degree: number, type: ChordType): string {
  const n = NUMERALS[degree];
  return (type.minorNumeral ? n.toLowerCase() : n) + type.numeralSuffix;
}

export function chordsOfScale(scale: Scale): Chord[] {
  const out: Chord[] = [];
  const deg = scale.degrees;
  if (!isSymmetric(scale.family)) {
    for (let i = 0; i < deg.length; i++) {
      const root = deg[i];
      for (const size of [3, 4]) {
        const intervals = Array.from({ length: size }, (_, k) => (deg[(i + 2 * k) % deg.length] - root + 12) % 12);
        const type = chordTypeOf(intervals);
        if (type) out.push(makeChord(root, type, numeralFor(i, type)));
      }
    }
    return out;
  }
  for (const root of [...deg].sort((a, b) => a - b)) {
    for (const type of CHORD_TYPES) {
      if (type.intervals.every((i) => scale.mask & (1 << ((root + i) % 12)))) out.push(makeChord(root, type));
    }
  }
  return out;
}

/** Reads back a root-qualified name such as "F#m7b5". */
export function parseChordName(name: string): Chord | undefined {
  const m = /^([A-G])(#|b)?(.*)$/.exec(name.trim());
  if (!m) return undefined;
  const base = ROOT_NAMES.indexOf(m[1] as (typeof ROOT_NAMES)[number]);
  const root = (base + (m[2] === '#' ? 1 : m[2] === 'b' ? 11 : 0)) % 12;
  const type = chordTypeBySuffix(m[3]);
  return type ? makeChord(root, type) : undefined;
}

export function scaleHoldsChord(scale: Scale, pitchClasses: readonly number[]): boolean {
  return pitchClasses.every((p) => scale.mask & (1 << p));
}
