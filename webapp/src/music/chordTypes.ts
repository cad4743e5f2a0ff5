// The chord qualities the palette knows, with the suffix that forms a chord's name
// ("D" + "m7") and the symbol tonal uses for the same quality.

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
  // The wider vocabulary, as tonal spells it (its 11 leaves out the third).
  { suffix: 'sus2', intervals: [0, 2, 7], tonalSymbol: 'sus2', numeralSuffix: 'sus2', minorNumeral: false, extended: true },
  { suffix: 'sus4', intervals: [0, 5, 7], tonalSymbol: 'sus4', numeralSuffix: 'sus4', minorNumeral: false, extended: true },
  { suffix: '6', intervals: [0, 4, 7, 9], tonalSymbol: '6', numeralSuffix: '6', minorNumeral: false, extended: true },
  { suffix: 'm6', intervals: [0, 3, 7, 9], tonalSymbol: 'm6', numeralSuffix: '6', minorNumeral: true, extended: true },
  { suffix: 'add9', intervals: [0, 4, 7, 14], tonalSymbol: 'add9', numeralSuffix: 'add9', minorNumeral: false, extended: true, optional: [7] },
  { suffix: '9', intervals: [0, 4, 7, 10, 14], tonalSymbol: '9', numeralSuffix: '9', minorNumeral: false, extended: true, optional: [7] },
  { suffix: 'maj9', intervals: [0, 4, 7, 11, 14], tonalSymbol: 'maj9', numeralSuffix: 'maj9', minorNumeral: false, extended: true, optional: [7] },
  { suffix: 'm9', intervals: [0, 3, 7, 10, 14], tonalSymbol: 'm9', numeralSuffix: '9', minorNumeral: true, extended: true, optional: [7] },
  { suffix: '11', intervals: [0, 7, 10, 14, 17], tonalSymbol: '11', numeralSuffix: '11', minorNumeral: false, extended: true, optional: [7, 14] },
  { suffix: '13', intervals: [0, 4, 7, 10, 14, 21], tonalSymbol: '13', numeralSuffix: '13', minorNumeral: false, extended: true, optional: [7, 14] },
  { suffix: '7b9', intervals: [0, 4, 7, 10, 13], tonalSymbol: '7b9', numeralSuffix: '7♭9', minorNumeral: false, extended: true, optional: [7] },
  { suffix: '7#9', intervals: [0, 4, 7, 10, 15], tonalSymbol: '7#9', numeralSuffix: '7♯9', minorNumeral: false, extended: true, optional: [7] },
];

// Looked up by pitch classes above the root, so a ninth is found as its second.
const key = (intervals: readonly number[]) => [...new Set(intervals.map((i) => ((i % 12) + 12) % 12))].sort((a, b) => a - b).join(',');
const BY_INTERVALS = new Map(CHORD_TYPES.map((t) => [key(t.intervals), t]));

/** The chord type whose intervals above the root are exactly these, if any. */
export function chordTypeOf(intervals: readonly number[]): ChordType | undefined {
  return BY_INTERVALS.get(key(intervals));
}

export function chordTypeBySuffix(suffix: string): ChordType | undefined {
  return CHORD_TYPES.find((t) => t.suffix === suffix);
}
