// The progression's options. The plug-in stores this object and hands it back
// unchanged, so it is read leniently: a missing or odd value takes its default.
import { VOICING_MODES, type VoicingMode } from '../music/voicings';
import { DEFAULT_PERFORMANCE, normalisePerformance, type PerformanceSettings } from './performance';

export interface NextChordSettings extends PerformanceSettings {
  /** Page playback starts over after the last chord (the host's Next Chord always wraps). */
  loop: boolean;
  voicing: VoicingMode;
  /** Page playback: beats each chord lasts at the host tempo. */
  beatsPerChord: number;
  /** Every chord clicked in the palette is appended to the progression. */
  collect: boolean;
}

export const DEFAULT_SETTINGS: NextChordSettings = {
  loop: true,
  voicing: 'smooth',
  beatsPerChord: 4,
  collect: false,
  ...DEFAULT_PERFORMANCE,
};

export function normaliseSettings(value: unknown): NextChordSettings {
  const v = value && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  const beats = Number(v.beatsPerChord);
  return {
    loop: typeof v.loop === 'boolean' ? v.loop : DEFAULT_SETTINGS.loop,
    voicing: VOICING_MODES.includes(v.voicing as VoicingMode) ? (v.voicing as VoicingMode) : DEFAULT_SETTINGS.voicing,
    beatsPerChord: Number.isInteger(beats) && beats >= 1 && beats <= 16 ? beats : DEFAULT_SETTINGS.beatsPerChord,
    collect: typeof v.collect === 'boolean' ? v.collect : DEFAULT_SETTINGS.collect,
    ...normalisePerformance(v),
  };
}
