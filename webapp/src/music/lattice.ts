// Voice-leading adjacency between the 57 scales: one note moved by a semitone, or one
// note split into both semitone neighbours (and the reverse merge), so scales of six,
// seven and eight notes join one map.
//
// The hexatonic scales have no such step to any other scale (every note already has
// a semitone neighbour, so nothing can split, and no move lands on a scale). Left
// alone they would be islands that the map could never reach and whose neighbour
// list would be empty. They are linked instead, as "bridges", to the scales nearest
// to them by pitch-class difference (three harmonic major and three harmonic minor
// scales each), in both directions.
import { ALL_SCALES, type Scale } from './scales';

const rot = (m: number, k: number) => ((m << k) | (m >>> (12 - k))) & 0xfff;
const semitoneNeighbours = (bit: number) => rot(bit, 1) | rot(bit, 11);

function popcount(m: number): number {
  let c = 0;
  for (let x = m; x; x &= x - 1) c++;
  return c;
}

/** True when mask b is mask a after one move, split or merge. */
export function isSingleStep(a: number, b: number): boolean {
  const gone = a & ~b;
  const added = b & ~a;
  const nGone = popcount(gone);
  const nAdded = popcount(added);
  if (nGone === 1 && nAdded === 1) return (semitoneNeighbours(gone) & added) !== 0;
  if (nGone === 1 && nAdded === 2) return semitoneNeighbours(gone) === added;
  if (nGone === 2 && nAdded === 1) return semitoneNeighbours(added) === gone;
  return false;
}

export type LinkKind = 'step' | 'bridge';

export interface Link {
  scale: Scale;
  kind: LinkKind;
}

const INDEX = new Map(ALL_SCALES.map((s, i) => [s.name, i]));

const STEPS: Scale[][] = ALL_SCALES.map((a) => ALL_SCALES.filter((b) => isSingleStep(a.mask, b.mask)));

const BRIDGES: Scale[][] = ALL_SCALES.map(() => []);
ALL_SCALES.forEach((a, i) => {
  if (STEPS[i].length) return;
  const others = ALL_SCALES.filter((b) => b !== a);
  const nearest = Math.min(...others.map((b) => popcount(a.mask ^ b.mask)));
  for (const b of others) {
    if (popcount(a.mask ^ b.mask) !== nearest) continue;
    BRIDGES[i].push(b);
    BRIDGES[INDEX.get(b.name)!].push(a);
  }
});

const LINKS: Link[][] = ALL_SCALES.map((_, i) => [
  ...STEPS[i].map((scale) => ({ scale, kind: 'step' as const })),
  ...BRIDGES[i].map((scale) => ({ scale, kind: 'bridge' as const })),
]);

/** Scales one voice-leading step away (may be empty: see the hexatonic note above). */
export function stepNeighboursOf(scale: Scale): readonly Scale[] {
  return STEPS[INDEX.get(scale.name)!];
}

/** Every scale the map links to this one: steps first, then bridges. Never empty. */
export function linksOf(scale: Scale): readonly Link[] {
  return LINKS[INDEX.get(scale.name)!];
}

export function neighboursOf(scale: Scale): readonly Scale[] {
  return linksOf(scale).map((l) => l.scale);
}

/** Map distance (number of links) from one scale to every scale. */
export function distancesFrom(scale: Scale): Map<string, number> {
  const dist = new Map<string, number>([[scale.name, 0]]);
  let frontier: Scale[] = [scale];
  while (frontier.length) {
    const next: Scale[] = [];
    for (const s of frontier)
      for (const n of neighboursOf(s))
        if (!dist.has(n.name)) {
          dist.set(n.name, dist.get(s.name)! + 1);
          next.push(n);
        }
    frontier = next;
  }
  return dist;
}

export interface Route {
  /** Links from the start. */
  distance: number;
  /** The fewest bridges among the shortest routes: links that are no semitone step. */
  bridges: number;
}

/** Shortest routes from one scale to every scale, counting the bridges on them. */
export function routesFrom(scale: Scale): Map<string, Route> {
  const routes = new Map<string, Route>([[scale.name, { distance: 0, bridges: 0 }]]);
  let frontier: Scale[] = [scale];
  while (frontier.length) {
    const next: Scale[] = [];
    for (const s of frontier) {
      const here = routes.get(s.name)!;
      for (const l of linksOf(s)) {
        const bridges = here.bridges + (l.kind === 'bridge' ? 1 : 0);
        const known = routes.get(l.scale.name);
        if (!known) {
          routes.set(l.scale.name, { distance: here.distance + 1, bridges });
          next.push(l.scale);
        } else if (known.distance === here.distance + 1 && bridges < known.bridges) known.bridges = bridges;
      }
    }
    frontier = next;
  }
  return routes;
}
