// What a configured MIDI output plays, and the code the plug-in expects for it. The
// first six go over as integers; the chord's pitch classes have only a text form.

export type ContentCode = 0 | 1 | 2 | 3 | 4 | 5 | 'chord_pitch_classes';

export interface ContentType {
  code: ContentCode;
  key: string;
  label: string;
  hint: string;
  /** Scale types change only with the scale; the others follow every chord. */
  followsScale: boolean;
  /**
   * The offset a new row of this type starts with: pitch classes and roots are notes
   * 0-11 and sound around C3 from 48; voicings are at pitch; the family number and
   * the Ableton pair are codes a device reads, not notes to hear.
   */
  defaultOffset: number;
}

export const CONTENT_TYPES: readonly ContentType[] = [
  { code: 0, key: 'current_scale_pitch_classes', label: 'Scale notes', hint: 'every note of the scale, from the root', followsScale: true, defaultOffset: 48 },
  { code: 1, key: 'current_scale_root', label: 'Scale root', hint: 'one note: the scale root', followsScale: true, defaultOffset: 48 },
  { code: 2, key: 'current_scale_class', label: 'Scale family', hint: 'one note: the family number 0-6', followsScale: true, defaultOffset: 0 },
  { code: 3, key: 'current_chord_root', label: 'Chord root', hint: 'one note: the chord root', followsScale: false, defaultOffset: 48 },
  { code: 4, key: 'current_chord_original_voicing', label: 'Chord voicing', hint: 'the chord as voiced here', followsScale: false, defaultOffset: 0 },
  { code: 5, key: 'ableton_scale_awareness', label: 'Ableton scale', hint: 'root + Live scale index, for Scale Awareness', followsScale: true, defaultOffset: 0 },
  { code: 'chord_pitch_classes', key: 'chord_pitch_classes', label: 'Chord pitch classes', hint: 'the chord tones, one of each', followsScale: false, defaultOffset: 48 },
];

/** Accepts a code or a type's text name as the host may hand it back. */
export function contentTypeOf(value: unknown): ContentType | undefined {
  if (typeof value === 'number') return CONTENT_TYPES.find((t) => t.code === value);
  if (typeof value === 'string') {
    const n = Number(value);
    if (value.trim() !== '' && Number.isInteger(n)) return CONTENT_TYPES.find((t) => t.code === n);
    return CONTENT_TYPES.find((t) => t.key === value);
  }
  return undefined;
}
