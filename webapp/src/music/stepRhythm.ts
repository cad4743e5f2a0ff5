// How a chord sounds over its step: held as a block, strummed, arpeggiated or struck again on a
// grid, with seeded humanizing. The same rules as the plug-in's theory core (music/StepRhythm),
// checked against the same table of times, so the built-in sound, the MIDI file and the
// plug-in's outputs play the same notes.
//
// For a chord of n notes numbered from the lowest and a step of L quarter notes:
// - block: every note on at the start, off at the end;
// - strum up (down): note k (n-1-k) starts k/(n-1) of the spread in; all end at the end;
// - arpeggio up, down, up-down: one note per slot of the note value, round and round (up-down
//   turns without repeating its ends), each until the next slot;
// - hits: the whole chord on every slot, each hit until the next;
// - swing delays every second slot by a percent of a slot;
// - timing humanize delays note-ons by up to its amount in ms (on a grid at most a quarter of the
//   shortest slot); velocity humanize moves them by up to its amount either way; both from the
//   seed, the slot and the note alone;
// - a note-on at or after the end is dropped with its note-off.

export const RHYTHM_KINDS = ['block', 'strumUp', 'strumDown', 'arpUp', 'arpDown', 'arpUpDown', 'hits'] as const;
export type RhythmKind = (typeof RHYTHM_KINDS)[number];
export const DIVISIONS = [4, 8, 16] as const;

export const MAX_STRUM_MS = 1000;
export const MAX_SWING = 50;
export const MAX_VELOCITY_HUMANIZE = 64;
export const MAX_TIMING_HUMANIZE_MS = 50;
export const MAX_SEED = 0xffffff;
/** A step with a rhythm plays at this velocity before humanizing, as the MIDI file writes steps. */
export const PATTERN_VELOCITY = 100;

export interface StepRhythm {
  kind: RhythmKind;
  /** From the first note to the last. */
  strumMs?: number;
  /** The note value of arpeggios and hits: 4, 8 or 16. */
  division?: number;
  /** Percent of a slot every second slot is delayed by. */
  swing?: number;
  velocityHumanize?: number;
  timingHumanizeMs?: number;
  seed?: number;
}

export interface RhythmEvent {
  /** Quarter notes from the step's start (the grid part). */
  beat: number;
  /** Milliseconds added to it (strum and humanize). */
  ms: number;
  /** The chord's note, counted from the lowest. */
  note: number;
  on: boolean;
  velocity: number;
}

export const secondsAt = (e: RhythmEvent, bpm: number): number => (e.beat * 60) / bpm + e.ms / 1000;
export const beatsAt = (e: RhythmEvent, bpm: number): number => e.beat + (e.ms * bpm) / 60000;

const whole = (x: unknown, fallback: number, lo: number, hi: number): number =>
  typeof x === 'number' && Number.isFinite(x) ? Math.min(hi, Math.max(lo, Math.round(x))) : fallback;

/**
 * A rhythm read leniently (from an edit, local storage or the host's tablature): odd fields take
 * their defaults or their bounds; anything but an object is no rhythm.
 */
export function readRhythm(value: unknown): StepRhythm | undefined {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return undefined;
  const r = value as Record<string, unknown>;
  const kind = RHYTHM_KINDS.includes(r.kind as RhythmKind) ? (r.kind as RhythmKind) : 'block';
  const division = whole(r.division, 8, 0, 64);
  return {
    kind,
    strumMs: whole(r.strumMs, 0, 0, MAX_STRUM_MS),
    division: (DIVISIONS as readonly number[]).includes(division) ? division : 8,
    swing: whole(r.swing, 0, 0, MAX_SWING),
    velocityHumanize: whole(r.velocityHumanize, 0, 0, MAX_VELOCITY_HUMANIZE),
    timingHumanizeMs: whole(r.timingHumanizeMs, 0, 0, MAX_TIMING_HUMANIZE_MS),
    seed: whole(r.seed, 0, 0, MAX_SEED),
  };
}

/** A block without humanize: the step sounds as steps always have, and is stored without one. */
export function isPlainRhythm(r: StepRhythm | undefined): boolean {
  return !r || (r.kind === 'block' && !r.velocityHumanize && !r.timingHumanizeMs);
}

/** The fields that say something, for storing and posting. */
export function compactRhythm(r: StepRhythm): StepRhythm {
  const full = readRhythm(r)!;
  const out: StepRhythm = { kind: full.kind };
  const strum = full.kind === 'strumUp' || full.kind === 'strumDown';
  const grid = full.kind.startsWith('arp') || full.kind === 'hits';
  if (strum) out.strumMs = full.strumMs;
  if (grid) {
    out.division = full.division;
    if (full.swing) out.swing = full.swing;
  }
  if (full.velocityHumanize) out.velocityHumanize = full.velocityHumanize;
  if (full.timingHumanizeMs) out.timingHumanizeMs = full.timingHumanizeMs;
  if (full.velocityHumanize || full.timingHumanizeMs) out.seed = full.seed;
  return out;
}

function mix(x: number): number {
  x ^= x >>> 16;
  x = Math.imul(x, 0x7feb352d);
  x ^= x >>> 15;
  x = Math.imul(x, 0x846ca68b);
  x ^= x >>> 16;
  return x >>> 0;
}

/** The seeded number in [0, 1) for a slot and a note; channel 0 is timing, 1 velocity. */
export function humanizeUnit(seed: number, slot: number, note: number, channel: number): number {
  let x = mix((seed ^ Math.imul(slot, 0x9e3779b1)) >>> 0);
  x = mix((x ^ ((Math.imul(note, 0x85ebca77) + Math.imul(channel, 0xc2b2ae3d)) >>> 0)) >>> 0);
  return (x >>> 8) / 16777216;
}

function velocityOf(r: Required<StepRhythm>, base: number, slot: number, note: number): number {
  const clamp = (v: number) => Math.min(127, Math.max(1, v));
  if (!r.velocityHumanize) return clamp(base);
  const u = humanizeUnit(r.seed, slot, note, 1);
  return clamp(base + Math.floor((2 * u - 1) * r.velocityHumanize + 0.5));
}

function arpeggioNote(kind: RhythmKind, slot: number, n: number): number {
  if (kind === 'arpUp' || n === 1) return kind === 'arpDown' ? n - 1 - (slot % n) : slot % n;
  if (kind === 'arpDown') return n - 1 - (slot % n);
  const period = 2 * n - 2;
  const at = slot % period;
  return at < n ? at : period - at;
}

/**
 * Every event of a step of `beats` quarter notes at `bpm`, for a chord of `numNotes` notes,
 * sorted by time (note-offs first at the same time, then by note).
 */
export function expandRhythm(rhythm: StepRhythm, numNotes: number, velocity: number, beats: number, bpmIn: number): RhythmEvent[] {
  const r = readRhythm(rhythm) as Required<StepRhythm>;
  const bpm = Number.isFinite(bpmIn) && bpmIn > 0 ? bpmIn : 120;
  const n = numNotes;
  const out: RhythmEvent[] = [];
  if (n <= 0 || !(beats > 0)) return out;
  const before = (beat: number, ms: number) => beat + (ms * bpm) / 60000 < beats;
  const timingMs = r.timingHumanizeMs;
  if (!(r.kind.startsWith('arp') || r.kind === 'hits')) {
    for (let k = 0; k < n; k++) {
      const order = r.kind === 'strumDown' ? n - 1 - k : k;
      let ms = 0;
      if ((r.kind === 'strumUp' || r.kind === 'strumDown') && n > 1) ms = (r.strumMs * order) / (n - 1);
      if (timingMs > 0) ms += humanizeUnit(r.seed, 0, k, 0) * timingMs;
      if (!before(0, ms)) continue;
      out.push({ beat: 0, ms, note: k, on: true, velocity: velocityOf(r, velocity, 0, k) });
      out.push({ beat: beats, ms: 0, note: k, on: false, velocity: 0 });
    }
  } else {
    const slotBeats = 4 / r.division;
    const swingBeats = (slotBeats * r.swing) / 100;
    const gridAt = (slot: number) => slot * slotBeats + (slot % 2 === 1 ? swingBeats : 0);
    const capMs = (((slotBeats * (100 - r.swing)) / 100) * 15000) / bpm;
    const delayMs = Math.min(timingMs, capMs);
    for (let slot = 0; ; slot++) {
      const start = gridAt(slot);
      if (start >= beats) break;
      const end = Math.min(gridAt(slot + 1), beats);
      const play = (k: number) => {
        const ms = delayMs > 0 ? humanizeUnit(r.seed, slot, k, 0) * delayMs : 0;
        if (!before(start, ms)) return;
        out.push({ beat: start, ms, note: k, on: true, velocity: velocityOf(r, velocity, slot, k) });
        out.push({ beat: end, ms: 0, note: k, on: false, velocity: 0 });
      };
      if (r.kind === 'hits') for (let k = 0; k < n; k++) play(k);
      else play(arpeggioNote(r.kind, slot, n));
    }
  }
  return out.sort((a, b) => beatsAt(a, bpm) - beatsAt(b, bpm) || (a.on === b.on ? 0 : a.on ? 1 : -1) || a.note - b.note);
}

const KIND_LABELS: Record<RhythmKind, string> = {
  block: 'block',
  strumUp: 'strum ↑',
  strumDown: 'strum ↓',
  arpUp: 'arp ↑',
  arpDown: 'arp ↓',
  arpUpDown: 'arp ↑↓',
  hits: 'hits',
};

/** A short label for the step strip: "arp ↑ 1/8", "strum ↓ 30 ms", "hits 1/16 swing 33%". */
export function rhythmSummary(r: StepRhythm | undefined): string {
  if (!r || isPlainRhythm(r)) return '';
  const full = readRhythm(r)!;
  const parts = [KIND_LABELS[full.kind]];
  if (full.kind === 'strumUp' || full.kind === 'strumDown') parts.push(`${full.strumMs} ms`);
  if (full.kind.startsWith('arp') || full.kind === 'hits') {
    parts.push(`1/${full.division}`);
    if (full.swing) parts.push(`swing ${full.swing}%`);
  }
  if (full.velocityHumanize || full.timingHumanizeMs) parts.push('humanized');
  return parts.join(' ');
}

export const rhythmKindLabel = (k: RhythmKind): string => KIND_LABELS[k];
