// What could come next: a small table of common-practice and pop tendencies between the degrees
// of a key, ranked by the rule's weight and by how far the voices move from the current voicing.
// Seven-note scales only, read from their root as the palette numbers them. The plug-in's core
// (music/NextChord) holds the same table and gives the same ranks, checked through the fixture.
import { secondaryDominants, spellLettersAbove } from './borrowing';
import { chordsOfScale, keyNumeral, makeChord, scaleHoldsChord, type Chord } from './chords';
import { chordTypeBySuffix } from './chordTypes';
import { isSymmetric, type Scale } from './scales';
import { closeVoicing, smoothVoicing, voiceLeadingCost } from './voicings';

/**
 * One tendency. "from" and "to" name a chord of the key: "1".."7" the scale's own triad on that
 * degree; "iv", "bIII", "bVI", "bVII" the chord borrowed from the parallel minor; "V/x" (from
 * only) a secondary dominant or leading-tone chord, whose "x" is the chord it leads to; "*" (from
 * only) any chord no other row names. Weight 1 (a possibility) to 5 (the strongest pull).
 */
export interface NextRule {
  from: string;
  to: string;
  weight: number;
  why: string;
}

const rule = (from: string, to: string, weight: number, why: string): NextRule => ({ from, to, weight, why });

export const NEXT_RULES: readonly NextRule[] = [
  rule('1', '4', 4, 'to the predominant'),
  rule('1', '5', 3, 'to the dominant'),
  rule('1', '2', 3, 'to the predominant'),
  rule('1', '6', 3, 'to the relative'),
  rule('1', 'bVII', 2, 'borrowed colour'),
  rule('1', 'bVI', 2, 'borrowed colour'),
  rule('2', '5', 5, 'predominant to dominant'),
  rule('2', '7', 3, 'predominant to dominant'),
  rule('2', '4', 2, 'within the predominant'),
  rule('3', '6', 4, 'down a fifth'),
  rule('3', '4', 3, 'to the predominant'),
  rule('4', '5', 5, 'predominant to dominant'),
  rule('4', '1', 3, 'plagal'),
  rule('4', 'iv', 3, 'borrowed colour'),
  rule('4', '2', 2, 'within the predominant'),
  rule('5', '1', 5, 'authentic cadence'),
  rule('5', '6', 4, 'deceptive'),
  rule('5', '4', 2, 'pop retrogression'),
  rule('6', '2', 4, 'down a fifth'),
  rule('6', '4', 4, 'to the predominant'),
  rule('6', '5', 2, 'to the dominant'),
  rule('7', '1', 5, 'leading tone resolves'),
  rule('7', '6', 2, 'deceptive'),
  rule('iv', '1', 4, 'minor plagal'),
  rule('iv', '5', 3, 'predominant to dominant'),
  rule('bVI', 'bVII', 4, 'Aeolian cadence'),
  rule('bVI', '5', 3, 'predominant to dominant'),
  rule('bVII', '1', 4, 'backdoor cadence'),
  rule('bVII', '4', 2, 'borrowed colour'),
  rule('bIII', 'bVI', 3, 'borrowed colour'),
  rule('bIII', '4', 3, 'to the predominant'),
  rule('V/x', 'x', 5, 'resolves'),
  rule('*', '1', 2, 'home'),
  rule('*', '5', 1, 'to the dominant'),
];

/** One weight point counts as many semitones of movement as this. */
export const SEMITONES_PER_WEIGHT = 4;
export const MAX_SUGGESTIONS = 8;

export interface Suggestion {
  chord: Chord;
  /** Smooth from the current voicing. */
  voicing: number[];
  weight: number;
  /** Semitones moved. */
  cost: number;
  /** The current chord's numeral (its label without one): "V7". */
  from: string;
  /** The rule's reason: "deceptive". */
  why: string;
}

/** What a suggestion says for itself: "V → vi: deceptive". */
export function suggestionReason(s: Suggestion): string {
  return `${s.from} → ${s.chord.numeral ?? s.chord.label}: ${s.why}`;
}

const mod12 = (n: number) => ((n % 12) + 12) % 12;
// The borrowed chords the table names: semitones above the tonic, letters above it, major.
const BORROWED_SLOTS = [
  { token: 'iv', above: 5, letters: 3, major: false },
  { token: 'bIII', above: 3, letters: 2, major: true },
  { token: 'bVI', above: 8, letters: 5, major: true },
  { token: 'bVII', above: 10, letters: 6, major: true },
];

const triadOn = (palette: readonly Chord[], root: number) => palette.find((c) => c.root === root && c.tones.length === 3);

/** The chord a token names in the key; undefined when it names none. */
function chordOf(scale: Scale, palette: readonly Chord[], token: string, target: Chord | undefined): Chord | undefined {
  if (token === 'x') return target;
  if (/^[1-7]$/.test(token)) return triadOn(palette, scale.degrees[Number(token) - 1]);
  const slot = BORROWED_SLOTS.find((s) => s.token === token);
  if (!slot) return undefined;
  const root = mod12(scale.degrees[0] + slot.above);
  const type = chordTypeBySuffix(slot.major ? '' : 'm')!;
  if (scaleHoldsChord(scale, makeChord(root, type).pitchClasses)) {
    const own = triadOn(palette, root);
    if (own && own.type === type) return own;
  }
  return makeChord(root, type, keyNumeral(slot.letters, slot.above, type, scale), spellLettersAbove(scale, scale.notes[0], slot.letters, root));
}

const triadIs = (c: Chord, third: number, fifth = 7) =>
  c.tones.length >= 3 && mod12(c.tones[1] - c.root) === third && mod12(c.tones[2] - c.root) === fifth;

/**
 * Which rows the current chord starts: a degree of the key, a secondary dominant (with its
 * target), a borrowed chord the table names, or none of those ("*").
 */
function slotOf(scale: Scale, chord: Chord): { slot: string; target?: Chord } {
  const degree = scale.degrees.indexOf(chord.root);
  if (degree >= 0 && scaleHoldsChord(scale, chord.pitchClasses)) return { slot: String(degree + 1) };
  for (const s of secondaryDominants(scale)) {
    const dominant = s.kind !== 'vii°' && chord.root === s.chord.root && triadIs(chord, 4);
    const leading = s.kind === 'vii°' && chord.root === s.chord.root && triadIs(chord, 3, 6);
    if (chord.bass === undefined && (dominant || leading)) return { slot: 'V/x', target: s.target };
  }
  const slot = BORROWED_SLOTS.find((s) => chord.root === mod12(scale.degrees[0] + s.above) && triadIs(chord, s.major ? 4 : 3));
  return { slot: slot ? slot.token : '*' };
}

/**
 * The chords the rules offer after the current one, each once (its best row), best first:
 * weight times SEMITONES_PER_WEIGHT less the semitones moved, ties in table order. An empty
 * voicing is taken as the chord's close voicing.
 */
export function suggestNext(scale: Scale, current: Chord, voicing: readonly number[]): Suggestion[] {
  if (isSymmetric(scale.family) || scale.degrees.length !== 7) return [];
  const palette = chordsOfScale(scale);
  const { slot, target } = slotOf(scale, current);
  const from = voicing.length ? [...voicing] : closeVoicing(current);
  const fromName = current.numeral || current.label;
  const same = (a: Chord, b: Chord) => a.pitchClasses.join() === b.pitchClasses.join();
  const found: { s: Suggestion; score: number }[] = [];
  for (const r of NEXT_RULES) {
    if (r.from !== slot) continue;
    const chord = chordOf(scale, palette, r.to, target);
    if (!chord || same(chord, current)) continue;
    const v = smoothVoicing(chord, from);
    const cost = voiceLeadingCost(from, v);
    found.push({ s: { chord, voicing: v, weight: r.weight, cost, from: fromName, why: r.why }, score: r.weight * SEMITONES_PER_WEIGHT - cost });
  }
  // A stable sort: equal scores keep table order.
  found.sort((a, b) => b.score - a.score);
  const out: Suggestion[] = [];
  for (const { s } of found) if (out.length < MAX_SUGGESTIONS && !out.some((o) => same(o.chord, s.chord))) out.push(s);
  return out;
}
