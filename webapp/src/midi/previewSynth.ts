// The page's own small sound for a plain browser: a chord is heard without any MIDI device.
// Web Audio, one soft oscillator pair per note with an envelope; the context is made at the
// first chord (a click, so the browser lets it sound).

export interface AudioLike {
  readonly currentTime: number;
  readonly destination: AudioNode;
  state?: string;
  resume?: () => Promise<void>;
  createOscillator(): OscillatorNode;
  createGain(): GainNode;
}

interface Voice {
  note: number;
  gain: GainNode;
  oscillators: OscillatorNode[];
}

/** A note of a step's rhythm: seconds from the step's start, its note and velocity (note-ons). */
export interface TimedNote {
  seconds: number;
  note: number;
  on: boolean;
  velocity: number;
}

const ATTACK = 0.01;
const RELEASE = 0.25;
/** Summed over six notes it stays well below full scale. */
const NOTE_GAIN = 0.08;

export function noteFrequency(note: number): number {
  return 440 * 2 ** ((note - 69) / 12);
}

export class PreviewSynth {
  private context: AudioLike | undefined;
  private voices: Voice[] = [];

  constructor(private readonly makeContext: () => AudioLike | undefined = defaultContext) {}

  /** The notes now sounding, ascending. */
  get sounding(): number[] {
    return this.voices.map((v) => v.note).sort((a, b) => a - b);
  }

  /** Sounds these notes unless they are sounding already; none stops. */
  follow(notes: readonly number[] | undefined): void {
    const want = [...new Set(notes ?? [])].sort((a, b) => a - b);
    if (want.join() === this.sounding.join()) return;
    this.play(want);
  }

  /** Sounds these notes (struck afresh), or nothing for none. */
  play(notes: readonly number[]): void {
    this.stop();
    if (!notes.length) return;
    this.context ??= this.makeContext();
    const ctx = this.context;
    if (!ctx) return;
    if (ctx.state === 'suspended') void ctx.resume?.();
    const t = ctx.currentTime;
    for (const note of new Set(notes)) {
      const gain = ctx.createGain();
      gain.gain.setValueAtTime(0, t);
      gain.gain.linearRampToValueAtTime(NOTE_GAIN, t + ATTACK);
      gain.gain.setTargetAtTime(NOTE_GAIN * 0.6, t + ATTACK, 0.4);
      gain.connect(ctx.destination);
      const oscillators = (['triangle', 'sine'] as OscillatorType[]).map((type, i) => {
        const o = ctx.createOscillator();
        o.type = type;
        o.frequency.setValueAtTime(noteFrequency(note) * (i ? 2 : 1), t);
        o.connect(gain);
        o.start(t);
        return o;
      });
      this.voices.push({ note, gain, oscillators });
    }
  }

  /**
   * Plays a step's rhythm from now: each note-on a voice of its own at its time, louder with its
   * velocity, ended at its note-off (the plug-in's outputs play the same events).
   */
  playPattern(events: readonly TimedNote[]): void {
    this.stop();
    if (!events.length) return;
    this.context ??= this.makeContext();
    const ctx = this.context;
    if (!ctx) return;
    if (ctx.state === 'suspended') void ctx.resume?.();
    const t0 = ctx.currentTime;
    const open = new Map<number, Voice & { at: number }>();
    const end = (v: Voice & { at: number }, at: number) => {
      v.gain.gain.setTargetAtTime(0, Math.max(at, v.at + ATTACK), RELEASE / 4);
      for (const o of v.oscillators) o.stop(Math.max(at, v.at + ATTACK) + RELEASE);
    };
    for (const e of events) {
      const at = t0 + Math.max(0, e.seconds);
      const before = open.get(e.note);
      if (before) {
        end(before, at);
        open.delete(e.note);
      }
      if (!e.on) continue;
      const level = (NOTE_GAIN * Math.min(127, Math.max(1, e.velocity))) / 100;
      const gain = ctx.createGain();
      gain.gain.setValueAtTime(0, at);
      gain.gain.linearRampToValueAtTime(level, at + ATTACK);
      gain.gain.setTargetAtTime(level * 0.6, at + ATTACK, 0.4);
      gain.connect(ctx.destination);
      const oscillators = (['triangle', 'sine'] as OscillatorType[]).map((type, i) => {
        const o = ctx.createOscillator();
        o.type = type;
        o.frequency.setValueAtTime(noteFrequency(e.note) * (i ? 2 : 1), at);
        o.connect(gain);
        o.start(at);
        return o;
      });
      const voice = { note: e.note, gain, oscillators, at };
      open.set(e.note, voice);
      this.voices.push(voice);
    }
  }

  /** Every note ends (a short release, so nothing clicks). */
  stop(): void {
    const ctx = this.context;
    if (!ctx) return;
    const t = ctx.currentTime;
    for (const v of this.voices) {
      v.gain.gain.cancelScheduledValues(t);
      v.gain.gain.setTargetAtTime(0, t, RELEASE / 4);
      for (const o of v.oscillators) o.stop(t + RELEASE);
    }
    this.voices = [];
  }
}

function defaultContext(): AudioLike | undefined {
  const Ctor = window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
  return Ctor ? new Ctor() : undefined;
}
