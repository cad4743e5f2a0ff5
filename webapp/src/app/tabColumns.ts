// The tablature the page shows and hands to the host for safe keeping: one column for
// the chord on screen, then one per progression chord. Each column carries enough to
// rebuild the progression when the host gives the tablature back.
import type { StepRhythm } from '../music/stepRhythm';
import { fretVoicing } from '../music/tablature';

export interface TabColumn {
  source: 'current' | 'progression';
  chord: string;
  root: number;
  pitchClasses: number[];
  scale: string;
  voicing: number[];
  /** Low E string first; null = string not played. */
  frets: (number | null)[];
  adapted: boolean;
  /** A progression step's own length in beats, when it has one. */
  beats?: number;
  /** A progression step's own inversion, octave shift and voicing mode, when it has them. */
  inversion?: number;
  octave?: number;
  voicingMode?: string;
  /** A progression step's rhythm, when it is not a plain block (read by the step). */
  rhythm?: StepRhythm;
}

export function tabColumn(
  source: TabColumn['source'],
  chord: string,
  root: number,
  pitchClasses: readonly number[],
  scale: string,
  voicing: readonly number[],
  bass?: number,
): TabColumn {
  // A slash chord's shape has its bass, not its root, lowest.
  const { frets, adapted } = fretVoicing(voicing, pitchClasses, bass ?? root);
  return { source, chord, root, pitchClasses: [...pitchClasses], scale, voicing: [...voicing], frets, adapted };
}

const isInt = (x: unknown, lo: number, hi: number): x is number => Number.isInteger(x) && (x as number) >= lo && (x as number) <= hi;

/** Reads columns back from the host; anything malformed is skipped. */
export function parseTabColumns(value: unknown): TabColumn[] {
  if (!Array.isArray(value)) return [];
  const out: TabColumn[] = [];
  for (const c of value) {
    if (!c || typeof c !== 'object') continue;
    const r = c as Record<string, unknown>;
    if (typeof r.chord !== 'string' || !isInt(r.root, 0, 11) || !Array.isArray(r.pitchClasses)) continue;
    const pcs = r.pitchClasses.filter((p) => isInt(p, 0, 11));
    const voicing = Array.isArray(r.voicing) ? r.voicing.filter((n) => isInt(n, 0, 127)) : [];
    const frets = Array.isArray(r.frets) && r.frets.length === 6 ? r.frets.map((f) => (isInt(f, 0, 24) ? f : null)) : [];
    out.push({
      source: r.source === 'current' ? 'current' : 'progression',
      chord: r.chord,
      root: r.root,
      pitchClasses: pcs,
      scale: typeof r.scale === 'string' ? r.scale : '',
      voicing,
      frets: frets.length ? frets : fretVoicing(voicing, pcs, r.root).frets,
      adapted: r.adapted === true,
      ...(isInt(r.beats, 1, 16) ? { beats: r.beats } : {}),
      // Checked against the chord when the step is rebuilt.
      ...(isInt(r.inversion, 0, 3) ? { inversion: r.inversion } : {}),
      ...(isInt(r.octave, -2, 2) && r.octave !== 0 ? { octave: r.octave } : {}),
      ...(typeof r.voicingMode === 'string' ? { voicingMode: r.voicingMode } : {}),
      ...(r.rhythm && typeof r.rhythm === 'object' && !Array.isArray(r.rhythm) ? { rhythm: r.rhythm as StepRhythm } : {}),
    });
  }
  return out;
}
