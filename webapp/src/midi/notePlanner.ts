// The notes each configured output should sound for the current scale and chord, and
// the note-offs/note-ons that move an output from what it sounds to what it should.
// In a plain browser the page plays its outputs itself with this; inside the plug-in
// the plug-in does the same work natively.
import { familyInfo, FAMILIES, type Scale } from '../music/scales';
import { contentTypeOf } from './contentTypes';
import type { OutputConfig } from './outputConfig';

const ABLETON_SCALE_INDEX: Record<string, number> = {
  acoustic: 19,
  diatonic: 0,
  harmonic_major: 14,
  harmonic_minor: 13,
  octatonic: 9,
  whole_tone: 7,
};

export interface SoundingChord {
  root: number;
  pitchClasses: readonly number[];
  voicing: readonly number[];
}

export function desiredNotes(cfg: OutputConfig, scale: Scale | undefined, chord: SoundingChord | undefined): number[] {
  const o = cfg.octave;
  const type = contentTypeOf(cfg.type)?.key;
  let notes: number[] = [];
  const sortedPcs = (pcs: readonly number[]) => [...new Set(pcs)].sort((a, b) => a - b);
  switch (type) {
    case 'current_scale_pitch_classes':
      if (scale) notes = familyInfo(scale.family).pattern.map((p) => o + ((p + scale.root) % 12));
      break;
    case 'current_scale_root':
      if (scale) notes = [o + scale.root];
      break;
    case 'current_scale_class':
      if (scale) notes = [o + FAMILIES.findIndex((f) => f.family === scale.family)];
      break;
    case 'ableton_scale_awareness': {
      const idx = scale ? ABLETON_SCALE_INDEX[scale.family] : undefined;
      if (scale && idx !== undefined) notes = [o + scale.root, o + 12 + idx];
      break;
    }
    case 'current_chord_root':
      if (chord) notes = [o + chord.root];
      break;
    case 'current_chord_original_voicing':
      if (chord) notes = chord.voicing.length ? chord.voicing.map((v) => o + v) : sortedPcs(chord.pitchClasses).map((p) => o + p);
      break;
    case 'chord_pitch_classes':
      if (chord) notes = sortedPcs(chord.pitchClasses).map((p) => o + p);
      break;
  }
  return notes.filter((n) => n >= 0 && n <= 127);
}

export interface Delta {
  off: number[];
  on: number[];
}

export function delta(sounding: ReadonlySet<number>, desired: readonly number[]): Delta {
  const want = new Set(desired);
  return {
    off: [...sounding].filter((n) => !want.has(n)).sort((a, b) => a - b),
    on: desired.filter((n, i) => !sounding.has(n) && desired.indexOf(n) === i),
  };
}

export const outputKey = (cfg: OutputConfig) => `${cfg.outputPortId}:${cfg.channel}`;
