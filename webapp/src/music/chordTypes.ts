// The chord qualities the palette knows, with the suffix that forms a chord's name
// ("D" + "m7") and the symbol tonal uses for the same quality.
import { EXTENDED_CHORD_TYPES } from './extendedChordTypes';

export interface ChordType {
  suffix: string;
  /** Semitones above the root, in chord-tone order (root, third, fifth, seventh). */
  intervals: readonly number[];
  tonalSymbol: string;
  /** Roman-numeral decoration after the numeral. */
  numeralSuffix: string;
  /** True when the numeral is written in lower case. */
  minorNumeral: boolean;
  /** Beyond the triads and sevenths: shown in the palette's second row. */
  extended?: boolean;
  /** Intervals a guitar shape may leave out (the fifth of a ninth chord, say). */
  optional?: readonly number[];
}

export const CHORD_TYPES: readonly ChordType[] = [
  { suffix: '', intervals: [0, 4, 7], tonalSymbol: 'M', numeralSuffix: '', minorNumeral: false },
  { suffix: 'm', intervals: [0, 3, 7], tonalSymbol: 'm', numeralSuffix: '', minorNumeral: true },
  { suffix: 'dim', intervals: [0, 3, 6], tonalSymbol: 'dim', numeralSuffix: '°', minorNumeral: true },
  { suffix: 'aug', intervals: [0, 4, 8], tonalSymbol: 'aug', numeralSuffix: '+', minorNumeral: false },
  { suffix: 'maj7', intervals: [0, 4, 7, 11], tonalSymbol: 'maj7', numeralSuffix: 'maj7', minorNumeral: false },
  { suffix: '7', intervals: [0, 4, 7, 10], tonalSymbol: '7', numeralSuffix: '7', minorNumeral: false },
  { suffix: 'm7', intervals: [0, 3, 7, 10], tonalSymbol: 'm7', numeralSuffix: '7', minorNumeral: true },
  { suffix: 'mMaj7', intervals: [0, 3, 7, 11], tonalSymbol: 'mMaj7', numeralSuffix: 'maj7', minorNumeral: true },
  { suffix: 'm7b5', intervals: [0, 3, 6, 10], tonalSymbol: 'm7b5', numeralSuffix: 'ø7', minorNumeral: true },
  { suffix: 'dim7', intervals: [0, 3, 6, 9], tonalSymbol: 'dim7', numeralSuffix: '°7', minorNumeral: true },
  { suffix: 'maj7#5', intervals: [0, 4, 8, 11], tonalSymbol: 'maj7#5', numeralSuffix: '+maj7', minorNumeral: false },
  { suffix: '7b5', intervals: [0, 4, 6, 10], tonalSymbol: '7b5', numeralSuffix: '7♭5', minorNumeral: false },
  { suffix: '7#5', intervals: [0, 4, 8, 10], tonalSymbol: '7#5', numeralSuffix: '+7', minorNumeral: false },
];

const ALL_TYPES = [...CHORD_TYPES, ...EXTENDED_CHORD_TYPES];

// Looked up by pitch classes above the root, so a ninth is found as its second.
const key = (intervals: readonly number[]) => [...new Set(intervals.map((i) => ((i % 12) + 12) % 12))].sort((a, b) => a - b).join(',');
const BY_INTERVALS = new Map(ALL_TYPES.map((t) => [key(t.intervals), t]));

/** The chord type whose intervals above the root are exactly these, if any. */
export function chordTypeOf(intervals: readonly number[]): ChordType | undefined {
  return BY_INTERVALS.get(key(intervals));
}

export function chordTypeBySuffix(suffix: string): ChordType | undefined {
  return ALL_TYPES.find((t) => t.suffix === suffix);
}
