// The scale map: an SVG centred on the current scale. Click or Enter on a scale moves
// there; arrow keys walk round the neighbours; Backspace goes back.
import type { Controller } from '../app/controller';
import { FAMILIES, type Scale } from '../music/scales';
import { h, replaceChildren, s } from './dom';
import { FAMILY_COLOUR, mapLabel } from './familyStyle';
import { fitMap, layoutMap, MAP_H, MAP_W } from './latticeLayout';

export function latticeView(app: Controller): HTMLElement {
  const history: string[] = [];
  let lastCenter = '';
  let focusName = '';
  const svg = s('svg', {
    viewBox: `0 0 ${MAP_W} ${MAP_H}`,
    class: 'map',
    role: 'group',
    'aria-label': 'Scale map',
    // Chromium makes the svg a Tab stop of its own: the map's one stop is to be its scale.
    tabindex: -1,
  }) as SVGSVGElement;
  const back = h('button', { class: 'ghost small', title: 'Back to the previous scale (Backspace)', onclick: () => goBack() }, '← Back');
  const legend = h(
    'div',
    { class: 'legend' },
    ...FAMILIES.map((f) => h('span', {}, h('i', { style: `background:${FAMILY_COLOUR[f.family]}` }), f.label)),
  );
  const root = h(
    'section',
    { class: 'panel lattice', id: 'lattice' },
    h('header', {}, h('h2', {}, 'Scale map'), h('span', { class: 'hint', title: 'click a neighbour to move · arrows + Enter' }, 'click a neighbour to move · arrows + Enter'), back),
    svg,
    legend,
  );

  const move = (scale: Scale) => {
    if (scale.name === app.scale.name) return;
    history.push(app.scale.name);
    focusName = scale.name;
    app.selectScale(scale, 'user');
  };
  const goBack = () => {
    const prev = history.pop();
    if (prev) {
      focusName = prev;
      app.selectScale(prev, 'user');
    }
  };

  svg.addEventListener('keydown', (e) => {
    const ring = [...svg.querySelectorAll<SVGGElement>('g.node.r1')];
    const current = document.activeElement as Element | null;
    const idx = ring.findIndex((n) => n === current);
    if (e.key === 'ArrowRight' || e.key === 'ArrowDown' || e.key === 'ArrowLeft' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (!ring.length) return;
      const step = e.key === 'ArrowRight' || e.key === 'ArrowDown' ? 1 : -1;
      const next = idx < 0 ? (step > 0 ? 0 : ring.length - 1) : (idx + step + ring.length) % ring.length;
      ring[next].focus();
    } else if (e.key === 'Backspace') {
      e.preventDefault();
      goBack();
    }
  });

  // The map is drawn at the size it has on screen, so its labels never scale down with it.
  let size = { w: MAP_W, h: MAP_H };
  new ResizeObserver((entries) => {
    const box = entries[entries.length - 1].contentRect;
    // Kept exact: a rounded box would scale the drawing by a hair.
    const w = box.width;
    const hgt = box.height;
    if (w > 0 && hgt > 0 && (w !== size.w || hgt !== size.h)) {
      size = { w, h: hgt };
      render();
    }
  }).observe(svg);

  let renderedKey = '';
  let renderedCenter = '';
  // Where each scale sat in the last drawing: after a move, the scales glide from
  // there to their new places, so the musician sees the map shift under them.
  let lastPos = new Map<string, { x: number; y: number }>();
  const render = () => {
    const center = app.scale.name;
    const key = `${center}|${app.pivots.map((p) => p.scale.name).join(',')}|${size.w}x${size.h}`;
    if (key === renderedKey) return;
    renderedKey = key;
    // A new size alone redraws in place; only a move glides.
    const moved = center !== renderedCenter;
    renderedCenter = center;
    if (!moved) lastPos = new Map();
    if (center !== lastCenter && lastCenter && history[history.length - 1] !== lastCenter && focusName !== center) {
      // Moved by something other than the map (host, picker, pivot): still allow going back.
      history.push(lastCenter);
    }
    lastCenter = center;
    const hadFocus = svg.contains(document.activeElement);
    const focusedScale = hadFocus ? document.activeElement?.closest('g.node')?.getAttribute('data-scale') : null;
    const fit = fitMap(size.w, size.h);
    svg.setAttribute('viewBox', `0 0 ${fit.width} ${fit.height}`);
    const layout = layoutMap(app.scale);
    const nodes = layout.nodes.map((n) => ({ ...n, ...fit.place(n) }));
    const edges = layout.edges;
    const pos = new Map(nodes.map((n) => [n.scale.name, n]));
    const pivotNames = new Set(app.pivots.map((p) => p.scale.name));
    const origin = lastPos.get(center);
    const moving: [SVGElement, string][] = [];
    const children: SVGElement[] = [
      ...fit.rings.map((r) => s('ellipse', { cx: fit.cx, cy: fit.cy, rx: r.rx.toFixed(1), ry: r.ry.toFixed(1), class: 'orbit' })),
    ];
    for (const e of edges) {
      const a = pos.get(e.from)!;
      const b = pos.get(e.to)!;
      children.push(s('line', { x1: a.x, y1: a.y, x2: b.x, y2: b.y, class: `edge e${e.ring} ${e.kind}` }));
    }
    for (const n of nodes) {
      const r = fit.nodeRadius[n.ring];
      const [top, bottom] = mapLabel(n.scale, n.ring === 2);
      const colour = FAMILY_COLOUR[n.scale.family];
      const final = `translate(${n.x.toFixed(1)}px, ${n.y.toFixed(1)}px)`;
      const from = lastPos.get(n.scale.name) ?? origin;
      const g = s(
        'g',
        {
          class: `node r${n.ring}${pivotNames.has(n.scale.name) ? ' pivot' : ''}${from && !lastPos.has(n.scale.name) ? ' entering' : ''}`,
          tabindex: 0,
          role: 'button',
          'data-scale': n.scale.name,
          'aria-label': n.ring === 0 ? `Current scale ${n.scale.label}` : `Move to ${n.scale.label}`,
          style: `--fam:${colour}; transform: ${from ? `translate(${from.x.toFixed(1)}px, ${from.y.toFixed(1)}px)` : final}`,
        },
        s('title', {}, n.scale.label + (pivotNames.has(n.scale.name) ? ' (holds the chosen chord)' : '')),
        s('circle', { r: r.toFixed(1) }),
        s('text', { class: 'top', y: n.ring === 0 ? -5 : n.ring === 1 ? -4 : -4 }, top),
        n.ring !== 2 ? s('text', { class: 'bottom', y: n.ring === 0 ? 14 : 11 }, bottom) : null,
      );
      if (n.ring === 2) g.append(s('text', { class: 'tiny', y: 8 }, bottom));
      g.addEventListener('click', () => move(n.scale));
      g.addEventListener('keydown', (e) => {
        const ke = e as KeyboardEvent;
        if (ke.key === 'Enter' || ke.key === ' ') {
          ke.preventDefault();
          move(n.scale);
        }
      });
      if (from) moving.push([g, final]);
      children.push(g);
    }
    replaceChildren(svg, ...children);
    lastPos = new Map(nodes.map((n) => [n.scale.name, { x: n.x, y: n.y }]));
    if (moving.length)
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          for (const [g, final] of moving) {
            g.style.transform = final;
            g.classList.remove('entering');
          }
        }),
      );
    back.toggleAttribute('disabled', history.length === 0);
    // Redrawn in place (a new size, new pivots), the keyboard stays on the node it was on.
    const stay = !moved && focusedScale ? svg.querySelector<SVGGElement>(`g.node[data-scale="${focusedScale}"]`) : null;
    if (stay) stay.focus();
    else if (hadFocus || focusName === center) svg.querySelector<SVGGElement>(`g.node.r0`)?.focus();
    focusName = '';
  };
  app.subscribe(render);
  render();
  return root;
}
