// The scale vocabulary shared with the plug-in: seven families, their pitch-class
// patterns, and the text names ("c_diatonic", "octatonic_2") exchanged with the host.
// Labels and note names are spelled for display; the exchanged names never are.
import { nameOutside, SYMMETRIC_SPELLINGS, spellHeptatonic, spelledName } from './spelling';

export type ScaleFamily =
  | 'acoustic'
  | 'diatonic'
  | 'harmonic_major'
  | 'harmonic_minor'
  | 'octatonic'
  | 'hexatonic'
  | 'whole_tone';

export interface FamilyInfo {
  family: ScaleFamily;
  label: string;
  /** Pitch classes relative to the root, ascending. */
  pattern: readonly number[];
  /** Number of distinct transpositions (12 unless the pattern is symmetric). */
  transpositions: number;
}

// Same order as the plug-in's Scale Class choices.
export const FAMILIES: readonly FamilyInfo[] = [
  { family: 'acoustic', label: 'Acoustic', pattern: [0, 2, 4, 6, 7, 9, 10], transpositions: 12 },
  { family: 'diatonic', label: 'Diatonic', pattern: [0, 2, 4, 5, 7, 9, 11], transpositions: 12 },
  { family: 'harmonic_major', label: 'Harmonic Major', pattern: [0, 2, 4, 5, 7, 8, 11], transpositions: 12 },
  { family: 'harmonic_minor', label: 'Harmonic Minor', pattern: [0, 2, 3, 5, 7, 8, 11], transpositions: 12 },
  { family: 'octatonic', label: 'Octatonic', pattern: [0, 1, 3, 4, 6, 7, 9, 10], transpositions: 3 },
  { family: 'hexatonic', label: 'Hexatonic', pattern: [0, 1, 4, 5, 8, 9], transpositions: 4 },
  { family: 'whole_tone', label: 'Whole Tone', pattern: [0, 2, 4, 6, 8, 10], transpositions: 2 },
];

export const ROOT_TOKENS = ['c', 'cs', 'd', 'ds', 'e', 'f', 'fs', 'g', 'gs', 'a', 'as', 'b'] as const;
export const ROOT_NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'] as const;
const ALT_ROOT_TOKENS: Record<string, number> = { db: 1, eb: 3, gb: 6, ab: 8, bb: 10 };

export interface Scale {
  /** The name exchanged with the host, e.g. "d_diatonic" or "octatonic_2". */
  name: string;
  family: ScaleFamily;
  /** Lowest root of the transposition for symmetric families. */
  root: number;
  /** Absolute pitch classes in scale order starting at the root. */
  degrees: readonly number[];
  /** Bit i set when pitch class i is in the scale. */
  mask: number;
  /** Display name, spelled: "Bb Diatonic", "Octatonic 2". */
  label: string;
  /** The degrees spelled, in scale order: "Bb C D Eb F G A". */
  notes: readonly string[];
  /** More flats than sharps in the spelling: notes outside the scale are named with flats. */
  prefersFlats: boolean;
  /**
   * The degree of the family's own scale the first degree stands on: 0 for the 57 scales, the
   * tonic's degree for a scale read as a key from another of its notes (keys.ts).
   */
  mode: number;
}

export function isSymmetric(family: ScaleFamily): boolean {
  return family === 'octatonic' || family === 'hexatonic' || family === 'whole_tone';
}

export function familyInfo(family: ScaleFamily): FamilyInfo {
  const info = FAMILIES.find((f) => f.family === family);
  if (!info) throw new Error(`unknown scale family ${family}`);
  return info;
}

export function pcMask(pcs: Iterable<number>): number {
  let m = 0;
  for (const p of pcs) m |= 1 << (((p % 12) + 12) % 12);
  return m;
}

export function maskToPcs(mask: number): number[] {
  const out: number[] = [];
  for (let i = 0; i < 12; i++) if (mask & (1 << i)) out.push(i);
  return out;
}

export function scaleName(family: ScaleFamily, root: number): string {
  const r = ((root % 12) + 12) % 12;
  if (isSymmetric(family)) return `${family}_${(r % familyInfo(family).transpositions) + 1}`;
  return `${ROOT_TOKENS[r]}_${family}`;
}

function makeScale(family: ScaleFamily, root: number): Scale {
  const info = familyInfo(family);
  const degrees = info.pattern.map((p) => (p + root) % 12);
  const name = scaleName(family, root);
  const notes = isSymmetric(family) ? SYMMETRIC_SPELLINGS[name] : spellHeptatonic(family, info.pattern, root).map(spelledName);
  const label = isSymmetric(family) ? `${info.label} ${(root % info.transpositions) + 1}` : `${notes[0]} ${info.label}`;
  const count = (c: string) => notes.filter((n) => n.includes(c)).length;
  return { name, family, root, degrees, mask: pcMask(degrees), label, notes, prefersFlats: count('b') > count('#'), mode: 0 };
}

/** The spelled name of a pitch class in this scale, or with the scale's leaning outside it. */
export function noteNameIn(scale: Scale, pc: number): string {
  const p = ((pc % 12) + 12) % 12;
  const i = scale.degrees.indexOf(p);
  return i >= 0 ? scale.notes[i] : nameOutside(p, scale.prefersFlats);
}

const MODES = ['major', 'Dorian', 'Phrygian', 'Lydian', 'Mixolydian', 'minor', 'Locrian'] as const;

/**
 * What musicians call a diatonic scale by its modes ("C major", "A minor", "D Dorian"),
 * major and minor first; other families have none.
 */
export function modeNames(scale: Scale): string[] {
  if (scale.family !== 'diatonic') return [];
  const order = [0, 5, 1, 2, 3, 4, 6];
  return order.map((d) => `${scale.notes[d]} ${MODES[d]}`);
}

/** All 57 scales, family by family in the Scale Class order, roots ascending. */
export const ALL_SCALES: readonly Scale[] = FAMILIES.flatMap((f) =>
  Array.from({ length: f.transpositions }, (_, root) => makeScale(f.family, root)),
);

const BY_NAME = new Map(ALL_SCALES.map((s) => [s.name, s]));

/**
 * Reads a scale name the way the host writes it. Symmetric names carry the
 * transposition number; the others a root token (flat spellings accepted).
 * Returns undefined for text that names none of the 57 scales.
 */
export function parseScaleName(text: unknown): Scale | undefined {
  if (typeof text !== 'string') return undefined;
  const direct = BY_NAME.get(text);
  if (direct) return direct;
  const name = text.trim();
  for (const f of ['octatonic', 'hexatonic', 'whole_tone'] as const) {
    if (name.startsWith(f)) {
      const n = parseInt(name.slice(name.lastIndexOf('_') + 1), 10);
      const root = Number.isFinite(n) && n > 0 ? (n - 1) % familyInfo(f).transpositions : 0;
      return BY_NAME.get(scaleName(f, root));
    }
  }
  const cut = name.indexOf('_');
  if (cut <= 0) return undefined;
  const token = name.slice(0, cut).toLowerCase();
  const root = (ROOT_TOKENS as readonly string[]).indexOf(token);
  const r = root >= 0 ? root : ALT_ROOT_TOKENS[token];
  if (r === undefined) return undefined;
  return BY_NAME.get(`${ROOT_TOKENS[r]}_${name.slice(cut + 1).toLowerCase()}`);
}

export function scaleByName(name: string): Scale {
  const s = parseScaleName(name);
  if (!s) throw new Error(`unknown scale ${name}`);
  return s;
}
