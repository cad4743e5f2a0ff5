// Pivot modulations: scales near the current one on the map that also hold the
// chosen chord, so the chord can carry the music from one scale into the other.
import { readInScale, respelledIn, scaleHoldsChord, type Chord } from './chords';
import { routesFrom } from './lattice';
import { ALL_SCALES, noteNameIn, type Scale, type ScaleFamily } from './scales';

export interface Pivot {
  scale: Scale;
  /** Links on the map. */
  distance: number;
  /** How many of those links are bridges (not semitone steps). */
  bridges: number;
}

/** Families in the order a musician reaches for them when keys are equally near. */
const FAMILY_ORDER: readonly ScaleFamily[] = ['diatonic', 'harmonic_minor', 'harmonic_major', 'acoustic', 'octatonic', 'whole_tone', 'hexatonic'];

function popcount(m: number): number {
  let c = 0;
  for (let x = m; x; x &= x - 1) c++;
  return c;
}

/** Notes that differ between two scales: the key-signature distance, for any family. */
export function signatureDistance(a: Scale, b: Scale): number {
  return popcount(a.mask ^ b.mask);
}

/** Steps round the circle of fifths between two roots. */
function fifthsApart(a: number, b: number): number {
  const k = (((b - a) * 7) % 12 + 12) % 12;
  return Math.min(k, 12 - k);
}

/**
 * Scales within two links that hold the chord; further out only when none is that
 * close. Nearest on the map first; at equal distance the nearest key signature, then
 * the family, then the root nearest round the circle of fifths.
 */
export function pivotsFor(current: Scale, pitchClasses: readonly number[]): Pivot[] {
  const routes = routesFrom(current);
  const holding = ALL_SCALES.filter((s) => s !== current && scaleHoldsChord(s, pitchClasses)).map((scale) => {
    const r = routes.get(scale.name);
    return { scale, distance: r?.distance ?? Infinity, bridges: r?.bridges ?? 0 };
  });
  holding.sort(
    (a, b) =>
      a.distance - b.distance ||
      signatureDistance(current, a.scale) - signatureDistance(current, b.scale) ||
      FAMILY_ORDER.indexOf(a.scale.family) - FAMILY_ORDER.indexOf(b.scale.family) ||
      fifthsApart(current.root, a.scale.root) - fifthsApart(current.root, b.scale.root) ||
      a.scale.root - b.scale.root,
  );
  const near = holding.filter((p) => p.distance <= 2);
  if (near.length) return near;
  const first = holding.find((p) => Number.isFinite(p.distance));
  return first ? holding.filter((p) => p.distance === first.distance) : [];
}

/** "1 step", "2 steps", "bridge", "bridge + 1 step": how far the pivot's scale is. */
export function routeLabel(p: Pivot): string {
  const steps = p.distance - p.bridges;
  const stepText = steps ? `${steps} step${steps > 1 ? 's' : ''}` : '';
  const bridgeText = p.bridges ? (p.bridges > 1 ? `${p.bridges} bridges` : 'bridge') : '';
  return [bridgeText, stepText].filter(Boolean).join(' + ');
}

/**
 * The chord as the target reads it on arrival. When the target names one of its notes
 * with another letter (B of Bdim is Cb in Eb harmonic major) it is an enharmonic pivot:
 * the chord is respelled with the target's own note names, never with a double
 * accidental stacked from the renamed root.
 */
export function pivotReading(current: Scale, chord: Chord, target: Scale): { chord: Chord; enharmonic: boolean } {
  const here = readInScale(current, chord);
  const there = readInScale(target, chord);
  const enharmonic = here.tones.some((pc, i) => here.noteNames[i] !== noteNameIn(target, pc));
  return { chord: enharmonic ? respelledIn(target, there) : there, enharmonic };
}

/**
 * The chord's role on each side of the pivot: its numeral (or, in a scale without
 * numerals, its name) in the current scale, then in the target, e.g. "V → I".
 */
export function pivotRole(current: Scale, chord: Chord, target: Scale): { from: string; to: string; chord: Chord; enharmonic: boolean } {
  const here = readInScale(current, chord);
  const there = pivotReading(current, chord, target);
  return { from: here.numeral ?? here.label, to: there.chord.numeral ?? there.chord.label, chord: there.chord, enharmonic: there.enharmonic };
}
