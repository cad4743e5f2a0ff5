// Positions for the scale map: the current scale in the middle, its neighbours on an
// inner ring, the scales two links away on an outer ring next to the neighbours that
// lead to them.
import { distancesFrom, linksOf, type LinkKind } from '../music/lattice';
import { FAMILIES, type Scale } from '../music/scales';

export interface MapNode {
  scale: Scale;
  ring: 0 | 1 | 2;
  x: number;
  y: number;
  angle: number;
}

export interface MapEdge {
  from: string;
  to: string;
  kind: LinkKind;
  ring: 1 | 2;
}

export interface MapLayout {
  nodes: MapNode[];
  edges: MapEdge[];
}

export const MAP_W = 600;
export const MAP_H = 520;
const CX = MAP_W / 2;
const CY = MAP_H / 2;
export const R1 = 138;
export const R2 = 228;

const familyOrder = (s: Scale) => FAMILIES.findIndex((f) => f.family === s.family);

export function layoutMap(center: Scale): MapLayout {
  const ring1 = linksOf(center)
    .map((l) => l.scale)
    .sort((a, b) => familyOrder(a) - familyOrder(b) || a.root - b.root);
  const nodes: MapNode[] = [{ scale: center, ring: 0, x: CX, y: CY, angle: 0 }];
  const angleOf = new Map<string, number>();
  ring1.forEach((scale, i) => {
    const angle = -Math.PI / 2 + (2 * Math.PI * i) / ring1.length;
    angleOf.set(scale.name, angle);
    nodes.push({ scale, ring: 1, x: CX + R1 * Math.cos(angle), y: CY + R1 * Math.sin(angle), angle });
  });

  const dist = distancesFrom(center);
  const ring1Names = new Set(ring1.map((s) => s.name));
  const outer = new Map<string, { scale: Scale; want: number }>();
  for (const r of ring1)
    for (const l of linksOf(r)) {
      if (dist.get(l.scale.name) !== 2 || outer.has(l.scale.name)) continue;
      const parents = linksOf(l.scale).filter((p) => ring1Names.has(p.scale.name));
      let sx = 0;
      let sy = 0;
      for (const p of parents) {
        sx += Math.cos(angleOf.get(p.scale.name)!);
        sy += Math.sin(angleOf.get(p.scale.name)!);
      }
      outer.set(l.scale.name, { scale: l.scale, want: Math.atan2(sy, sx) });
    }
  const placed = spreadAngles([...outer.values()].sort((a, b) => a.want - b.want || a.scale.name.localeCompare(b.scale.name)));
  for (const { scale, angle } of placed)
    nodes.push({ scale, ring: 2, x: CX + R2 * Math.cos(angle), y: CY + R2 * Math.sin(angle), angle });

  const edges: MapEdge[] = [];
  const shown = new Set(nodes.map((n) => n.scale.name));
  const seen = new Set<string>();
  for (const n of nodes) {
    if (n.ring === 2) continue;
    for (const l of linksOf(n.scale)) {
      if (!shown.has(l.scale.name)) continue;
      const key = [n.scale.name, l.scale.name].sort().join('|');
      if (seen.has(key)) continue;
      seen.add(key);
      edges.push({ from: n.scale.name, to: l.scale.name, kind: l.kind, ring: n.ring === 0 ? 1 : 2 });
    }
  }
  return { nodes, edges };
}

/** Keeps the wanted order of angles but pushes neighbours apart so labels do not collide. */
function spreadAngles(items: { scale: Scale; want: number }[]): { scale: Scale; angle: number }[] {
  const n = items.length;
  if (!n) return [];
  const sep = Math.min((2 * Math.PI) / n, 0.3);
  const a = items.map((i) => i.want);
  for (let pass = 0; pass < 50; pass++) {
    let moved = false;
    for (let i = 0; i < n; i++) {
      const j = (i + 1) % n;
      let gap = a[j] - a[i];
      if (j === 0) gap += 2 * Math.PI;
      if (gap < sep - 1e-9) {
        const push = (sep - gap) / 2;
        a[i] -= push;
        a[j] += push;
        moved = true;
      }
    }
    if (!moved) break;
  }
  return items.map((it, i) => ({ scale: it.scale, angle: a[i] }));
}

/** The map fitted into a box of the page, in pixels: where each ring lies and how big its nodes are. */
export interface FittedMap {
  width: number;
  height: number;
  /** Centre of the box. */
  cx: number;
  cy: number;
  /** Radii of the two rings across and down (an ellipse where the box is wider than tall). */
  rings: [{ rx: number; ry: number }, { rx: number; ry: number }];
  /** Node radius per ring. */
  nodeRadius: [number, number, number];
  place(n: { x: number; y: number }): { x: number; y: number };
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/**
 * Fits the layout into `width` x `height` pixels. The map is drawn one unit to a pixel so its
 * labels keep their size on screen; the rings stretch into an ellipse (up to 1.45:1) to use a
 * box that is not square, and the nodes shrink only so far.
 */
export function fitMap(width: number, height: number): FittedMap {
  const w = Math.max(width, 200);
  const h = Math.max(height, 160);
  const k = Math.min(w / MAP_W, h / MAP_H);
  const nodeRadius: [number, number, number] = [clamp(40 * k, 30, 46), clamp(29 * k, 23, 34), clamp(19 * k, 16, 22)];
  const margin = nodeRadius[2] + 3;
  let rx = w / 2 - margin;
  let ry = h / 2 - margin;
  const stretch = 1.45;
  rx = Math.min(rx, ry * stretch);
  ry = Math.min(ry, rx * stretch);
  const inner = R1 / R2;
  const cx = w / 2;
  const cy = h / 2;
  return {
    width: w,
    height: h,
    cx,
    cy,
    rings: [
      { rx: rx * inner, ry: ry * inner },
      { rx, ry },
    ],
    nodeRadius,
    place: (n) => ({ x: cx + ((n.x - CX) / R2) * rx, y: cy + ((n.y - CY) / R2) * ry }),
  };
}
