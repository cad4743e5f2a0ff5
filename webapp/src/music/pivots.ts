// Pivot modulations: scales near the current one on the map that also hold the
// chosen chord, so the chord can carry the music from one scale into the other.
import { scaleHoldsChord } from './chords';
import { distancesFrom } from './lattice';
import { ALL_SCALES, type Scale } from './scales';

export interface Pivot {
  scale: Scale;
  distance: number;
}

/** Scales within two links that hold the chord; further out only when none is that close. */
export function pivotsFor(current: Scale, pitchClasses: readonly number[]): Pivot[] {
  const dist = distancesFrom(current);
  const holding = ALL_SCALES.filter((s) => s !== current && scaleHoldsChord(s, pitchClasses)).map((scale) => ({
    scale,
    distance: dist.get(scale.name) ?? Infinity,
  }));
  holding.sort((a, b) => a.distance - b.distance);
  const near = holding.filter((p) => p.distance <= 2);
  if (near.length) return near;
  const first = holding.find((p) => Number.isFinite(p.distance));
  return first ? holding.filter((p) => p.distance === first.distance) : [];
}
