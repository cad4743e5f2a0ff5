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

// Short enough to sit inside an outer node of the map at a readable size.
const TINY: Record<ScaleFamily, string> = {
  acoustic: 'Acou',
  diatonic: 'Dia',
  harmonic_major: 'HMaj',
  harmonic_minor: 'HMin',
  octatonic: 'Oct',
  hexatonic: 'Hex',
  whole_tone: 'WT',
};

/** Two-line label: the root (or transposition number) and the family, abbreviated on the outer ring. */
export function mapLabel(scale: Scale, outer = false): [string, string] {
  const family = (outer ? TINY : SHORT)[scale.family];
  if (isSymmetric(scale.family)) return [scale.label.split(' ').pop()!, family];
  return [scale.notes[0], family];
}
