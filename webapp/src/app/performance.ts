// Playing Helmdeck live: chords from the keys of a MIDI keyboard, and the progression
// stepping in time with the host. The options ride in the next-chord settings object,
// which the plug-in saves with the project and reads itself, so both work with the
// editor closed.
import { makeChord, type Chord } from '../music/chords';
import { chordTypeOf } from '../music/chordTypes';
import { noteNameIn, type Scale } from '../music/scales';
import { midiNoteName } from '../music/spelling';
import { compactRhythm, isPlainRhythm, readRhythm, type StepRhythm } from '../music/stepRhythm';

export interface PerformanceSettings {
  /** Keys in the zone play the chord of their scale degree instead of passing through. */
  keyboardTriggers: boolean;
  /** The zone's lowest and highest MIDI note, inclusive. */
  triggerLowest: number;
  triggerHighest: number;
  /** 3: triads, 4: seventh chords. */
  triggerNotes: 3 | 4;
  /** While the host plays, the plug-in steps the progression on the host's beats. */
  hostSync: boolean;
  /** How the keys' chords sound from the key on (strummed, arpeggiated...); none: held as a block. */
  keyRhythm?: StepRhythm;
}

/** C2 to B3, middle C (60) being C4: the two octaves below middle C, where the left hand plays. */
export const DEFAULT_PERFORMANCE: PerformanceSettings = {
  keyboardTriggers: false,
  triggerLowest: 36,
  triggerHighest: 59,
  triggerNotes: 3,
  hostSync: false,
};

const isNote = (v: unknown): v is number => Number.isInteger(v) && (v as number) >= 0 && (v as number) <= 127;

export function normalisePerformance(value: unknown): PerformanceSettings {
  const v = value && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  let lowest = isNote(v.triggerLowest) ? v.triggerLowest : DEFAULT_PERFORMANCE.triggerLowest;
  let highest = isNote(v.triggerHighest) ? v.triggerHighest : DEFAULT_PERFORMANCE.triggerHighest;
  if (lowest > highest) [lowest, highest] = [highest, lowest];
  return {
    keyboardTriggers: typeof v.keyboardTriggers === 'boolean' ? v.keyboardTriggers : DEFAULT_PERFORMANCE.keyboardTriggers,
    triggerLowest: lowest,
    triggerHighest: highest,
    triggerNotes: v.triggerNotes === 4 ? 4 : 3,
    hostSync: typeof v.hostSync === 'boolean' ? v.hostSync : DEFAULT_PERFORMANCE.hostSync,
    ...keyRhythmOf(v.keyRhythm),
  };
}

function keyRhythmOf(value: unknown): { keyRhythm?: StepRhythm } {
  const r = readRhythm(value);
  return r && !isPlainRhythm(r) ? { keyRhythm: compactRhythm(r) } : {};
}

/** A key's name as the rest of the page writes notes (60 is C4), spelled as the scale spells it: "Bb2" in F major. */
export function keyName(scale: Scale, note: number): string {
  return midiNoteName(note, noteNameIn(scale, note % 12));
}

/** The zone moved by some semitones, keeping its width, stopping at the keyboard's ends. */
export function movedZone(s: PerformanceSettings, semitones: number): Pick<PerformanceSettings, 'triggerLowest' | 'triggerHighest'> {
  const width = s.triggerHighest - s.triggerLowest;
  const lowest = Math.min(Math.max(s.triggerLowest + semitones, 0), 127 - width);
  return { triggerLowest: lowest, triggerHighest: lowest + width };
}

/**
 * The chord a scale builds on one of its notes, as the plug-in builds it: every other
 * note of the scale stacked from there. In the six-note scales the fourth note comes
 * back to the root, so their "sevenths" are the triad with its root doubled.
 */
export function degreeChord(scale: Scale, pitchClass: number, notes: 3 | 4): Chord | undefined {
  const sorted = [...scale.degrees].sort((a, b) => a - b);
  const at = sorted.indexOf(pitchClass);
  if (at < 0) return undefined;
  const intervals = new Set<number>();
  for (let k = 0; k < notes; k++) intervals.add((sorted[(at + 2 * k) % sorted.length] - pitchClass + 12) % 12);
  const type = chordTypeOf([...intervals]);
  return type && makeChord(pitchClass, type, undefined, noteNameIn(scale, pitchClass));
}

export interface ZoneKey {
  note: number;
  name: string;
  /** What the key plays, spelled; undefined for a key outside the scale, which plays nothing. */
  chord?: string;
}

export function zoneKeys(scale: Scale, s: PerformanceSettings): ZoneKey[] {
  const keys: ZoneKey[] = [];
  for (let note = s.triggerLowest; note <= s.triggerHighest; note++)
    keys.push({ note, name: keyName(scale, note), chord: degreeChord(scale, note % 12, s.triggerNotes)?.label });
  return keys;
}
