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
