// The chords a scale holds: for seven-note scales the triad and seventh chord stacked
// in thirds on every degree; for the symmetric scales every chord type of the
// catalogue that fits on one of its notes.
import { Chord as TonalChord } from 'tonal';
import { CHORD_TYPES, chordTypeBySuffix, chordTypeOf, type ChordType } from './chordTypes';
import { EXTENDED_CHORD_TYPES } from './extendedChordTypes';
import { ROOT_NAMES, isSymmetric, noteNameIn, type Scale } from './scales';
import { degreeAlteration, midiNoteName } from './spelling';

export interface Chord {
  /**
   * Root-qualified name with sharps, unique within one scale's list, e.g. "A#m7": the
   * name exchanged with the plug-in, never shown.
   */
  name: string;
  /** The name shown, spelled from the scale it was read in: "Bbm7". */
  label: string;
  /** The chord tones spelled, in chord-tone order: "Bb Db F Ab". */
  noteNames: readonly string[];
  root: number;
  type: ChordType;
  /** Absolute pitch classes in chord-tone order, root first. */
  tones: readonly number[];
  /** Same pitch classes, ascending. */
  pitchClasses: readonly number[];
  /** Roman numeral relative to the scale root (seven-note scales only), with its accidental. */
  numeral?: string;
  /** A slash chord's bass pitch class (the chord over another note): "C/E", "F/G". */
  bass?: number;
}

const NUMERALS = ['I', 'II', 'III', 'IV', 'V', 'VI', 'VII'];

export function chordName(root: number, type: ChordType): string {
  return `${ROOT_NAMES[((root % 12) + 12) % 12]}${type.suffix}`;
}

/** A chord named from a spelled root (sharps when none is given). */
export function makeChord(root: number, type: ChordType, numeral?: string, rootName?: string): Chord {
  const tones = type.intervals.map((i) => (root + i) % 12);
  const spelledRoot = rootName ?? ROOT_NAMES[((root % 12) + 12) % 12];
  const noteNames = TonalChord.getChord(type.tonalSymbol, spelledRoot).notes;
  return {
    name: chordName(root, type),
    label: spelledRoot + type.suffix,
    noteNames: noteNames.length === tones.length ? noteNames : tones.map((t) => ROOT_NAMES[t]),
    root,
    type,
    tones,
    pitchClasses: [...tones].sort((a, b) => a - b),
    numeral,
  };
}

/** The numeral of a degree, flattened or sharpened against the major scale on the root. */
// A minor key is numbered against its own natural minor, as minor keys are taught (D minor:
// i ii° III iv v VI VII); every other key against the major scale on its tonic.
const NATURAL_MINOR = [0, 2, 3, 5, 7, 8, 10];
const AEOLIAN_DEGREE = 5;

function numeralFor(degree: number, semitonesAboveRoot: number, type: ChordType, minorKey = false): string {
  const n = NUMERALS[degree];
  const d = (((semitonesAboveRoot - NATURAL_MINOR[degree]) % 12) + 12) % 12;
  const alter = minorKey ? (d > 6 ? d - 12 : d) : degreeAlteration(degree, semitonesAboveRoot);
  const acc = alter > 0 ? '#'.repeat(alter) : 'b'.repeat(-alter);
  return acc + (type.minorNumeral ? n.toLowerCase() : n) + type.numeralSuffix;
}

/** A diatonic scale read from its sixth degree is a minor key, numbered against its natural minor. */
function minorKeyAt(scale: Scale, tonicDegree: number): boolean {
  return scale.family === 'diatonic' && (scale.mode + tonicDegree) % 7 === AEOLIAN_DEGREE;
}

/**
 * A chord's numeral on a degree (0-based) of a key, altered against the major scale on the tonic
 * ("bVI", "ii°"); given the key, a minor key against its own natural minor.
 */
export function keyNumeral(degree: number, semitonesAboveTonic: number, type: ChordType, key?: Scale): string {
  return numeralFor(((degree % 7) + 7) % 7, semitonesAboveTonic, type, key ? minorKeyAt(key, 0) : false);
}

export function chordsOfScale(scale: Scale): Chord[] {
  if (!isSymmetric(scale.family)) return chordsInKey(scale, 0);
  const out: Chord[] = [];
  const deg = scale.degrees;
  for (const root of [...deg].sort((a, b) => a - b)) {
    for (const type of CHORD_TYPES) {
      if (type.intervals.every((i) => scale.mask & (1 << ((root + i) % 12)))) out.push(makeChord(root, type, undefined, noteNameIn(scale, root)));
    }
  }
  return out;
}

/**
 * A seven-note scale's palette read from one of its degrees as the tonic (D minor is F
 * Diatonic from its sixth degree, E Phrygian C Diatonic from its third): the same chords
 * from the tonic on, numbered against the tonic (D minor: i ii° III iv v VI VII). A
 * symmetric scale has no tonic of this kind: its palette as it is.
 */
export function chordsInKey(scale: Scale, tonicDegree: number): Chord[] {
  if (isSymmetric(scale.family)) return chordsOfScale(scale);
  const out: Chord[] = [];
  const deg = scale.degrees;
  const n = deg.length;
  const t = Number.isInteger(tonicDegree) ? ((tonicDegree % n) + n) % n : 0;
  const minorKey = minorKeyAt(scale, t);
  for (let i = 0; i < n; i++) {
    const d = (t + i) % n;
    const root = deg[d];
    for (const size of [3, 4]) {
      const intervals = Array.from({ length: size }, (_, k) => (deg[(d + 2 * k) % n] - root + 12) % 12);
      const type = chordTypeOf(intervals);
      if (type) out.push(makeChord(root, type, numeralFor(i, root - deg[t], type, minorKey), scale.notes[d]));
    }
  }
  return out;
}

/**
 * The wider vocabulary the scale holds (sus2, sus4, 6, m6, add9, 9, maj9, m9, 11, 13,
 * 7b9, 7#9): every such chord whose notes all lie in the scale, degree by degree, with
 * numerals on the seven-note scales.
 */
export function extendedChordsOf(scale: Scale): Chord[] {
  const out: Chord[] = [];
  const symmetric = isSymmetric(scale.family);
  const roots = symmetric ? [...scale.degrees].sort((a, b) => a - b) : [...scale.degrees];
  for (const root of roots) {
    const degree = scale.degrees.indexOf(root);
    for (const type of EXTENDED_CHORD_TYPES) {
      if (!type.intervals.every((i) => scale.mask & (1 << ((root + i) % 12)))) continue;
      const numeral = symmetric ? undefined : numeralFor(degree, root - scale.degrees[0], type, minorKeyAt(scale, 0));
      out.push(makeChord(root, type, numeral, noteNameIn(scale, root)));
    }
  }
  return out;
}

/** A scale note's degree as the page names degrees: "bIII" for Eb in C harmonic minor; none off the seven-note scales. */
export function degreeName(scale: Scale, pc: number): string | undefined {
  const degree = scale.degrees.indexOf(((pc % 12) + 12) % 12);
  if (degree < 0 || isSymmetric(scale.family)) return undefined;
  return numeralFor(degree, scale.degrees[degree] - scale.degrees[0], CHORD_TYPES[0], minorKeyAt(scale, 0));
}

// Figured bass for an inversion: a triad's first and second ("I6", "I64"), a seventh's first
// to third ("V65", "V43", "V42").
const FIGURES: Record<number, readonly string[]> = { 3: ['', '6', '64'], 4: ['', '65', '43', '42'] };

/**
 * A slash chord's numeral. An inversion of a triad or a seventh takes figured bass, as harmony is
 * taught (G7/D in C is V43); any other bass is named by its degree after "over" ("IV over V" for
 * F/G, "V7 over bIII"), so it never reads as an applied chord, which a slash means ("V7/II" is A7).
 */
function slashNumeral(numeral: string, base: Chord, bass: number, bassDegree: string): string {
  const inversion = base.tones.indexOf(bass);
  const figures = base.type.extended ? undefined : FIGURES[base.tones.length];
  if (inversion > 0 && figures) {
    if (base.tones.length === 3) return numeral + figures[inversion];
    if (numeral.endsWith('7')) return numeral.slice(0, -1) + figures[inversion];
  }
  return `${numeral} over ${bassDegree}`;
}

/**
 * The chord over another bass note: its name and label take "/" and the bass, its notes the
 * bass (once), and its numeral the inversion or the bass's degree (bassDegree, as degreeName
 * gives it). A slash chord given here is taken from its upper chord, without a numeral.
 */
export function slashChord(chord: Chord, bass: number, bassName?: string, bassDegree?: string): Chord {
  const b = ((bass % 12) + 12) % 12;
  const base = chord.bass === undefined ? chord : makeChord(chord.root, chord.type, undefined, chord.noteNames[0]);
  if (b === base.root) return base;
  const name = bassName ?? ROOT_NAMES[b];
  const inChord = base.tones.includes(b);
  const tones = inChord ? [...base.tones] : [...base.tones, b];
  return {
    ...base,
    name: `${base.name}/${ROOT_NAMES[b]}`,
    label: `${base.label}/${name}`,
    bass: b,
    tones,
    pitchClasses: [...tones].sort((x, y) => x - y),
    noteNames: inChord ? base.noteNames : [...base.noteNames, name],
    numeral: base.numeral && bassDegree !== undefined ? slashNumeral(base.numeral, base, b, bassDegree) : undefined,
  };
}

/** Reads back a root-qualified name such as "F#m7b5", or a slash chord "C/E". */
export function parseChordName(name: string): Chord | undefined {
  const cut = name.lastIndexOf('/');
  if (cut > 0) {
    const chord = parseChordName(name.slice(0, cut));
    const bass = /^([A-G])(#|b)?$/.exec(name.slice(cut + 1).trim());
    if (!chord || !bass) return undefined;
    const pc = (ROOT_NAMES.indexOf(bass[1] as (typeof ROOT_NAMES)[number]) + (bass[2] === '#' ? 1 : bass[2] === 'b' ? 11 : 0)) % 12;
    return slashChord(chord, pc);
  }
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

/**
 * The chord as the scale reads it: the palette chord with the same root and notes, else
 * the wider chord of that identity (C6 stays C6, though Am7 holds its notes), else a
 * palette chord with the same notes on another root (a dim7 or an augmented triad is
 * renamed after the degree it stands on), else the same chord spelled from the scale.
 */
export function readInScale(scale: Scale, chord: Chord, palette: readonly Chord[] = chordsOfScale(scale)): Chord {
  if (chord.bass !== undefined) return chordNamed(chord.name, scale, palette) ?? chord;
  const same = (c: Chord) => c.pitchClasses.join() === chord.pitchClasses.join();
  const identity = (c: Chord) => c.root === chord.root && same(c);
  const found =
    palette.find(identity) ??
    (chord.type.extended ? extendedChordsOf(scale).find(identity) : undefined) ??
    (chord.type.extended ? undefined : palette.find(same));
  return found ?? makeChord(chord.root, chord.type, undefined, noteNameIn(scale, chord.root));
}

/** The chord with every note, its root and its bass named as the scale names them. */
export function respelledIn(scale: Scale, chord: Chord): Chord {
  const root = noteNameIn(scale, chord.root);
  const bass = chord.bass === undefined ? '' : `/${noteNameIn(scale, chord.bass)}`;
  return { ...chord, label: root + chord.type.suffix + bass, noteNames: chord.tones.map((pc) => noteNameIn(scale, pc)) };
}

/** A chord by its exchanged name, spelled as the scale reads it; the root is kept. */
export function chordNamed(name: string, scale: Scale | undefined, palette?: readonly Chord[]): Chord | undefined {
  if (scale) {
    const found = (palette ?? chordsOfScale(scale)).find((c) => c.name === name) ?? extendedChordsOf(scale).find((c) => c.name === name);
    if (found) return found;
  }
  const parsed = parseChordName(name);
  if (!parsed || !scale) return parsed;
  if (parsed.bass !== undefined) {
    const upper = chordNamed(name.slice(0, name.lastIndexOf('/')), scale, palette)!;
    return slashChord(upper, parsed.bass, noteNameIn(scale, parsed.bass), degreeName(scale, parsed.bass));
  }
  return makeChord(parsed.root, parsed.type, undefined, noteNameIn(scale, parsed.root));
}

// Qualities tonal leaves unnamed.
const QUALITY_NAMES: Record<string, string> = { add9: 'added ninth', '7b5': 'dominant seventh flat fifth' };

/** The quality in words, as a tooltip names it: "major", "half-diminished", "added ninth". */
export function qualityName(type: ChordType): string {
  return QUALITY_NAMES[type.suffix] ?? (TonalChord.getChord(type.tonalSymbol, 'C').name.replace(/^C\s*/, '') || type.suffix || 'major');
}

/** A chord button's tooltip: its root and quality, then its notes ("Bb added ninth: Bb D F C"). */
export function chordTitle(chord: Chord): string {
  return `${chord.noteNames[0]} ${qualityName(chord.type)}: ${chord.noteNames.join(' ')}`;
}

/** The spelling of one of the chord's pitch classes, as the chord spells it. */
export function toneName(chord: Chord, pc: number): string | undefined {
  const i = chord.tones.indexOf(((pc % 12) + 12) % 12);
  return i >= 0 ? chord.noteNames[i] : undefined;
}

/** The chord's MIDI notes written with the chord's spelling: "Bb2 D3 F3". */
export function voicingNames(chord: Chord, voicing: readonly number[]): string[] {
  return voicing.map((n) => midiNoteName(n, toneName(chord, n) ?? ''));
}
