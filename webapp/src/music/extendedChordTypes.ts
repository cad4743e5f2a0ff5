// The chords beyond the triads and sevenths. Kept apart from chordTypes.ts, whose list
// the plug-in's own catalogue mirrors type for type.
import type { ChordType } from './chordTypes';

/**
 * The wider vocabulary, as tonal spells it (its 11 leaves out the third).
 */
export const EXTENDED_CHORD_TYPES: readonly ChordType[] = [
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

