// Colours and short names of the scale families on the map and in lists.
import type { Scale, ScaleFamily } from '../music/scales';
import { isSymmetric } from '../music/scales';

export const FAMILY_COLOUR: Record<ScaleFamily, string> = {
  acoustic: '#f5a524',
  diatonic: '#4cc2ff',
  harmonic_major: '#a58bff',
  harmonic_minor: '#ff6fb1',
  octatonic: '#3ddc97',
  hexatonic: '#ffd54a',
  whole_tone: '#9fb3c8',
};

const SHORT: Record<ScaleFamily, string> = {
  acoustic: 'Acoustic',
  diatonic: 'Diatonic',
  harmonic_major: 'Harm Maj',
  harmonic_minor: 'Harm Min',
  octatonic: 'Octatonic',
  hexatonic: 'Hexatonic',
  whole_tone: 'Whole Tone',
};

/** Two-line label: the root (or transposition number) and the family. */
export function mapLabel(scale: Scale): [string, string] {
  if (isSymmetric(scale.family)) return [scale.label.split(' ').pop()!, SHORT[scale.family]];
  return [scale.notes[0], SHORT[scale.family]];
}
