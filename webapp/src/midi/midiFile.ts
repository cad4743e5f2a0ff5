// A progression as a standard MIDI file: one track (format 0), a tempo and 4/4, then every
// step's notes held for its length, its chord's name as a marker where it starts. `midi-file`
// writes the bytes (chunks, variable-length deltas, meta events): a small, dependency-free,
// widely used library that also reads, rather than a writer of our own.
import { writeMidi, type MidiEvent } from 'midi-file';
import { beatsAt, expandRhythm, isPlainRhythm, PATTERN_VELOCITY, type StepRhythm } from '../music/stepRhythm';

export interface FileStep {
  /** The chord's name as shown, for the marker. */
  label: string;
  /** MIDI notes 0..127, as the progression voices the step. */
  voicing: readonly number[];
  /** Quarter notes. */
  beats: number;
  /** How the step sounds over its length, as the plug-in plays it; none: held as a block. */
  rhythm?: StepRhythm;
}

export interface ProgressionFile {
  title: string;
  bpm: number;
  steps: readonly FileStep[];
}

type Untimed<E> = E extends MidiEvent ? Omit<E, 'deltaTime'> : never;

export const TICKS_PER_BEAT = 480;
export const VELOCITY = 100;
/**
 * The plug-in takes files up to this size: above the largest file of a progression it plays
 * (256 steps of all 128 notes, 64 beats each, names of 200 three-byte characters: 418,162 bytes).
 */
export const MAX_MIDI_FILE_BYTES = 512 * 1024;

/** Within what a tempo event can say (3.58 bpm and up) and what anyone plays. */
export function fileTempo(bpm: number | undefined): number {
  const b = Number.isFinite(bpm) && bpm! > 0 ? bpm! : 120;
  return Math.min(400, Math.max(20, b));
}

function stepTicks(beats: number): number {
  const b = Number.isFinite(beats) && beats > 0 ? beats : 1;
  return Math.max(1, Math.round(Math.min(b, 64) * TICKS_PER_BEAT));
}

/** `midi-file` writes a text's characters as bytes, one each: a name goes in as its UTF-8 bytes. */
function utf8Text(text: string): string {
  return String.fromCharCode(...new TextEncoder().encode(text.slice(0, 200)));
}

export function progressionMidiFile(file: ProgressionFile): Uint8Array {
  const track: MidiEvent[] = [];
  let pending = 0; // ticks since the last event written
  const at = (e: Untimed<MidiEvent>): void => {
    track.push({ ...e, deltaTime: pending } as MidiEvent);
    pending = 0;
  };
  at({ type: 'trackName', meta: true, text: utf8Text(file.title) });
  at({ type: 'setTempo', meta: true, microsecondsPerBeat: Math.round(60_000_000 / fileTempo(file.bpm)) });
  at({ type: 'timeSignature', meta: true, numerator: 4, denominator: 4, metronome: 24, thirtyseconds: 8 });
  for (const step of file.steps) {
    const notes = [...new Set(step.voicing.filter((n) => Number.isInteger(n) && n >= 0 && n <= 127))];
    at({ type: 'marker', meta: true, text: utf8Text(step.label) });
    const length = stepTicks(step.beats);
    if (step.rhythm && !isPlainRhythm(step.rhythm)) {
      let last = 0;
      for (const e of rhythmTicks(step.rhythm, notes, length, fileTempo(file.bpm))) {
        pending += e.tick - last;
        last = e.tick;
        at(e.on ? { type: 'noteOn', channel: 0, noteNumber: e.note, velocity: e.velocity } : { type: 'noteOff', channel: 0, noteNumber: e.note, velocity: 0 });
      }
      pending += length - last;
      continue;
    }
    for (const n of notes) at({ type: 'noteOn', channel: 0, noteNumber: n, velocity: VELOCITY });
    pending += length;
    // Each step's notes end where the next one's begin, before them: a note the two share
    // sounds again.
    for (const n of notes) at({ type: 'noteOff', channel: 0, noteNumber: n, velocity: 0 });
  }
  at({ type: 'endOfTrack', meta: true });
  return Uint8Array.from(writeMidi({ header: { format: 0, numTracks: 1, ticksPerBeat: TICKS_PER_BEAT }, tracks: [track] }, { running: false, useByte9ForNoteOff: false }));
}

interface TickEvent {
  tick: number;
  note: number;
  on: boolean;
  velocity: number;
}

/**
 * A step's rhythm as ticks from its start: the plug-in's events at the file's tempo, each on its
 * nearest tick, a note's end before a note that starts on the same tick. A note so short that its
 * start and end fall on one tick is left out rather than written ending before it starts.
 */
export function rhythmTicks(rhythm: StepRhythm, notes: readonly number[], lengthTicks: number, bpm: number): TickEvent[] {
  const ascending = [...notes].sort((a, b) => a - b);
  const events = expandRhythm(rhythm, ascending.length, PATTERN_VELOCITY, lengthTicks / TICKS_PER_BEAT, bpm);
  const out: TickEvent[] = [];
  const open = new Map<number, TickEvent>();
  for (const e of events) {
    const tick = Math.min(lengthTicks, Math.round(beatsAt(e, bpm) * TICKS_PER_BEAT));
    const note = ascending[e.note];
    if (e.on) {
      open.set(note, { tick, note, on: true, velocity: e.velocity });
      continue;
    }
    const start = open.get(note);
    open.delete(note);
    if (!start || start.tick >= tick) continue;
    out.push(start, { tick, note, on: false, velocity: 0 });
  }
  return out.sort((a, b) => a.tick - b.tick || (a.on === b.on ? 0 : a.on ? 1 : -1) || a.note - b.note);
}

/** The bytes as standard base64, as the plug-in reads them. */
export function toBase64(bytes: Uint8Array): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

/**
 * A download's name, as the plug-in makes its files': the key's letters, digits, '#' and '+'
 * (flat and sharp signs as b and #), the rest a '-', then the date and time.
 */
export function exportFileName(key: string, when: Date): string {
  let part = '';
  let dash = false;
  for (const ch of key) {
    const c = ch === '♭' ? 'b' : ch === '♯' ? '#' : /^[A-Za-z0-9#+]$/.test(ch) ? ch : '-';
    if (c === '-') {
      dash = part.length > 0;
      continue;
    }
    if (part.length + (dash ? 1 : 0) >= 40) break;
    part += (dash ? '-' : '') + c;
    dash = false;
  }
  const two = (n: number) => String(n).padStart(2, '0');
  const date = `${when.getFullYear()}-${two(when.getMonth() + 1)}-${two(when.getDate())}`;
  const time = `${two(when.getHours())}-${two(when.getMinutes())}-${two(when.getSeconds())}`;
  return `${part || 'progression'}_${date}_${time}.mid`;
}
