// What a progression step may set of its own voicing, read leniently: from an edit,
// from local storage or from the host's tablature. A value that means "as the
// progression plays" is not kept, so a step without settings stays as it was.
import type { Chord } from '../music/chords';
import { inversionCount, OCTAVE_SHIFTS, type StepVoicing } from '../music/stepVoicing';
import { VOICING_MODES, type VoicingMode } from '../music/voicings';

export type { StepVoicing } from '../music/stepVoicing';

const isMode = (x: unknown): x is VoicingMode => VOICING_MODES.includes(x as VoicingMode);

/** The settings of a record, those that are valid for the chord; the rest dropped. */
export function readStepVoicing(chord: Chord, r: Record<string, unknown> | undefined): StepVoicing {
  if (!r) return {};
  const inv = r.inversion;
  const oct = r.octave;
  return {
    // 0 is root position asked for (smooth keeps it); a chord without inversions has no choice to keep.
    ...(Number.isInteger(inv) && (inv as number) >= 0 && (inv as number) < inversionCount(chord) && inversionCount(chord) > 1 ? { inversion: inv as number } : {}),
    ...(Number.isInteger(oct) && oct !== 0 && OCTAVE_SHIFTS.includes(oct as (typeof OCTAVE_SHIFTS)[number]) ? { octave: oct as number } : {}),
    ...(isMode(r.voicingMode) ? { voicingMode: r.voicingMode } : {}),
  };
}

/** The step's own settings alone (an entry's are kept valid), to spread into what is stored or posted. */
export function stepVoicingOf(entry: StepVoicing): StepVoicing {
  return {
    ...(entry.inversion !== undefined ? { inversion: entry.inversion } : {}),
    ...(entry.octave ? { octave: entry.octave } : {}),
    ...(entry.voicingMode ? { voicingMode: entry.voicingMode } : {}),
  };
}

/**
 * A change of some of the settings: a key given as undefined goes back to the
 * progression's; a value the chord cannot take leaves that key as it was.
 */
export function patchStepVoicing(chord: Chord, current: StepVoicing, patch: StepVoicing): StepVoicing {
  const next: Record<string, unknown> = { ...current };
  for (const k of ['inversion', 'octave', 'voicingMode'] as const) {
    if (!(k in patch)) continue;
    const v = patch[k];
    // An octave of 0 is the progression's; an inversion of 0 is root position, kept.
    if (v === undefined || (v === 0 && k !== 'inversion')) {
      delete next[k];
      continue;
    }
    const read = readStepVoicing(chord, { [k]: v });
    if (k in read) next[k] = read[k];
  }
  return readStepVoicing(chord, next);
}

export function sameStepVoicing(a: StepVoicing, b: StepVoicing): boolean {
  return a.inversion === b.inversion && (a.octave ?? 0) === (b.octave ?? 0) && a.voicingMode === b.voicingMode;
}

/**
 * A step's settings taken over by another chord in its place: the octave and the
 * voicing mode apply to any chord; an inversion the new chord lacks becomes its
 * highest (a 3rd inversion onto a triad is its 2nd, still off the root), and a
 * slash chord keeps its own bass.
 */
export function carryStepVoicing(chord: Chord, from: StepVoicing): StepVoicing {
  const top = inversionCount(chord) - 1;
  const inversion = from.inversion === undefined ? undefined : Math.min(from.inversion, top);
  return readStepVoicing(chord, { ...stepVoicingOf(from), inversion });
}
