// One row of the MIDI outputs panel, in the shape the plug-in reads.
import { contentTypeOf, type ContentCode } from './contentTypes';

export interface OutputConfig {
  type: ContentCode;
  outputPortId: string;
  /** 0-based: 0 is MIDI channel 1. */
  channel: number;
  /** Semitones added to every note of this output (48 puts notes 0-11 around C3). */
  octave: number;
}

const toInt = (v: unknown, fallback: number) => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? Math.trunc(n) : fallback;
};

/** Reads outputs handed back by the host; unusable rows are dropped, values clamped. */
export function normaliseOutputs(value: unknown): OutputConfig[] {
  if (!Array.isArray(value)) return [];
  const out: OutputConfig[] = [];
  for (const row of value) {
    if (!row || typeof row !== 'object') continue;
    const r = row as Record<string, unknown>;
    const type = contentTypeOf(r.type);
    if (!type) continue;
    out.push({
      type: type.code,
      outputPortId: r.outputPortId === undefined || r.outputPortId === null ? '' : String(r.outputPortId),
      channel: Math.min(15, Math.max(0, toInt(r.channel, 0))),
      octave: Math.min(127, Math.max(-127, toInt(r.octave, 0))),
    });
  }
  return out;
}

/** The rows the plug-in can use: a row without a port would be dropped there anyway. */
export function outputsForHost(rows: readonly OutputConfig[]): OutputConfig[] {
  return rows
    .filter((r) => r.outputPortId !== '')
    .map((r) => ({ type: r.type, outputPortId: r.outputPortId, channel: r.channel, octave: r.octave }));
}
