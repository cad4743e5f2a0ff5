// In-page measurements of the layout: which regions overlap or leave the viewport,
// which controls are cut off, and the smallest text as it lands on screen.
// Passed to page.evaluate, so it must stand alone.
// `regions` are selectors of the parts that must lie apart and inside the window; `watch`
// names groups of text whose smallest on-screen size is reported on its own.
// `whole` selects what must be seen whole without scrolling: inside the window and every
// ancestor that clips or scrolls.
export const probeLayout = ({ regions: regionSelectors, watch = {}, whole = '' }) => {
  const vw = document.documentElement.clientWidth;
  const vh = document.documentElement.clientHeight;
  const shown = (el) => el.isConnected && el.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true }) && el.getClientRects().length > 0;
  const box = (r) => ({ x: Math.round(r.left), y: Math.round(r.top), w: Math.round(r.width), h: Math.round(r.height) });
  const describe = (el) => {
    const id = el.id ? `#${el.id}` : '';
    const cls = typeof el.className === 'string' && el.className ? `.${el.className.trim().split(/\s+/).join('.')}` : '';
    const text = (el.textContent ?? '').trim().replace(/\s+/g, ' ').slice(0, 24);
    return `${el.tagName.toLowerCase()}${id}${cls}${text ? ` "${text}"` : ''}`;
  };
  const EPS = 0.5;

  // Regions: inside the viewport and apart from each other.
  const regions = [];
  for (const sel of regionSelectors)
    for (const el of document.querySelectorAll(sel)) if (shown(el)) regions.push({ name: sel, el, r: el.getBoundingClientRect() });
  const outside = regions
    .filter(({ r }) => r.left < -EPS || r.top < -EPS || r.right > vw + EPS || r.bottom > vh + EPS)
    .map(({ name, r }) => `${name} ${JSON.stringify(box(r))}`);
  const overlaps = [];
  for (let i = 0; i < regions.length; i++)
    for (let j = i + 1; j < regions.length; j++) {
      const a = regions[i].r;
      const b = regions[j].r;
      const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      if (w > EPS && h > EPS && !regions[i].el.contains(regions[j].el) && !regions[j].el.contains(regions[i].el))
        overlaps.push(`${regions[i].name} × ${regions[j].name}`);
    }

  // A control is cut off when an ancestor that clips without scrolling hides part of it,
  // or when its own content is wider than its box.
  const scrolls = (cs, axis) => /auto|scroll/.test(axis === 'x' ? cs.overflowX : cs.overflowY);
  const clipped = [];
  const controls = document.querySelectorAll('button, select, input, label, .chord span, .step, .node-card, .pivot, .bpm, .current-scale, .hint, .export-path, #status, .node-card span');
  for (const el of controls) {
    if (!shown(el)) continue;
    const r = el.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) continue;
    if (r.right > vw + EPS || r.bottom > vh + EPS || r.left < -EPS || r.top < -EPS) {
      // Only acceptable inside a region that scrolls to it.
      let p = el.parentElement;
      let scroller = false;
      while (p && p !== document.body) {
        const cs = getComputedStyle(p);
        if (scrolls(cs, 'x') || scrolls(cs, 'y')) scroller = true;
        p = p.parentElement;
      }
      if (!scroller) clipped.push(`${describe(el)} leaves the window ${JSON.stringify(box(r))}`);
    }
    for (let p = el.parentElement; p && p !== document.documentElement; p = p.parentElement) {
      const cs = getComputedStyle(p);
      const pr = p.getBoundingClientRect();
      const clipX = cs.overflowX !== 'visible' && !scrolls(cs, 'x');
      const clipY = cs.overflowY !== 'visible' && !scrolls(cs, 'y');
      if ((clipX && (r.left < pr.left - EPS || r.right > pr.right + EPS)) || (clipY && (r.top < pr.top - EPS || r.bottom > pr.bottom + EPS))) {
        clipped.push(`${describe(el)} cut by ${describe(p).slice(0, 40)}`);
        break;
      }
      if (scrolls(cs, 'x') || scrolls(cs, 'y')) break;
    }
    const cs = getComputedStyle(el);
    // A hint may end in an ellipsis when its title holds the whole text; nothing else may.
    const toldInFull = el.classList.contains('hint') && el.title === el.textContent;
    if (el.scrollWidth > el.clientWidth && !scrolls(cs, 'x') && el.tagName !== 'SELECT' && el.tagName !== 'INPUT' && !toldInFull)
      clipped.push(`${describe(el)} content ${el.scrollWidth} wider than ${el.clientWidth}`);
  }

  // Controls apart: no button, list or field lies over another (a click there would hit the wrong one).
  const controlOverlaps = [];
  // Each control as far as it can be seen: cut to every ancestor that clips or scrolls.
  const seen = (el) => {
    const b = el.getBoundingClientRect();
    let r = { left: b.left, top: b.top, right: b.right, bottom: b.bottom };
    for (let p = el.parentElement; p && p !== document.documentElement; p = p.parentElement) {
      const cs = getComputedStyle(p);
      if (cs.overflowX === 'visible' && cs.overflowY === 'visible') continue;
      const q = p.getBoundingClientRect();
      r = { left: Math.max(r.left, q.left), top: Math.max(r.top, q.top), right: Math.min(r.right, q.right), bottom: Math.min(r.bottom, q.bottom) };
    }
    return r;
  };
  const notWhole = [];
  for (const el of whole ? document.querySelectorAll(whole) : []) {
    if (!shown(el)) continue;
    const b = el.getBoundingClientRect();
    const r = seen(el);
    const inside = Math.max(r.left, 0) <= b.left + EPS && Math.max(r.top, 0) <= b.top + EPS && Math.min(r.right, vw) >= b.right - EPS && Math.min(r.bottom, vh) >= b.bottom - EPS;
    if (!inside) notWhole.push(`${describe(el)} ${JSON.stringify(box(b))}`);
  }

  // Those of the regions measured (a dialog's own, not the page's it covers).
  const hits = [...document.querySelectorAll('button, select, input')]
    .filter((el) => shown(el) && (!regions.length || regions.some((g) => g.el.contains(el))))
    .map((el) => ({ el, r: seen(el) }));
  for (let i = 0; i < hits.length; i++)
    for (let j = i + 1; j < hits.length; j++) {
      const [a, b] = [hits[i], hits[j]];
      const w = Math.min(a.r.right, b.r.right) - Math.max(a.r.left, b.r.left);
      const h = Math.min(a.r.bottom, b.r.bottom) - Math.max(a.r.top, b.r.top);
      if (w > EPS && h > EPS && !a.el.contains(b.el) && !b.el.contains(a.el)) controlOverlaps.push(`${describe(a.el)} × ${describe(b.el)} by ${Math.round(w)} x ${Math.round(h)}`);
    }

  // A closed drop-down shows its chosen option whole: the text fits beside the arrow.
  const ctx = document.createElement('canvas').getContext('2d');
  for (const el of document.querySelectorAll('select')) {
    if (!shown(el) || el.selectedIndex < 0) continue;
    const cs = getComputedStyle(el);
    ctx.font = `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
    const need = ctx.measureText(el.options[el.selectedIndex].text).width;
    // A themed drop-down draws its arrow inside the text box; a page-drawn one in its padding.
    const arrow = cs.appearance === 'none' ? 0 : 16;
    const room = el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight) - arrow;
    if (need > room + 0.5) clipped.push(`${describe(el).split(' ')[0]} shows "${el.options[el.selectedIndex].text}" in ${Math.round(room)} of ${Math.round(need)} px`);
  }

  // Text of a control on one line: every text node of a button renders as a single line.
  const wrapped = [];
  for (const el of document.querySelectorAll('button, label, h2, h3, .bpm, .current-scale, .hint')) {
    if (!shown(el)) continue;
    // Prose, and the sketchpad's cards, which are laid out to wrap.
    if (el.closest('.dialog p, .dialog li, .empty, .explain, #perf-zone, .node-card')) continue;
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let t = walker.nextNode(); t; t = walker.nextNode()) {
      if (!t.textContent.trim() || t.parentElement.closest('select, p')) continue;
      const range = document.createRange();
      range.selectNodeContents(t);
      const tops = new Set([...range.getClientRects()].filter((q) => q.width > 0).map((q) => Math.round(q.top + q.height / 2)));
      if (tops.size > 1) wrapped.push(`${describe(el)}: "${t.textContent.trim().slice(0, 30)}" on ${tops.size} lines`);
    }
  }

  // Smallest text on screen: the font size times the scale the element is drawn at.
  const sizes = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let t = walker.nextNode(); t; t = walker.nextNode()) {
    const el = t.parentElement;
    if (!t.textContent.trim() || !el || el.closest('title, option, datalist, script, style') || !shown(el)) continue;
    const cs = getComputedStyle(el);
    let scale = 1;
    if (el instanceof SVGElement) {
      const m = el.getScreenCTM();
      scale = m ? Math.sqrt(Math.abs(m.a * m.d - m.b * m.c)) : 0;
    }
    sizes.push({ px: parseFloat(cs.fontSize) * scale, what: describe(el), svg: el instanceof SVGElement, el });
  }
  for (const el of document.querySelectorAll('select, input')) {
    if (!shown(el)) continue;
    sizes.push({ px: parseFloat(getComputedStyle(el).fontSize), what: describe(el), svg: false, el });
  }
  sizes.sort((a, b) => a.px - b.px);
  const watched = {};
  for (const [name, sel] of Object.entries(watch)) {
    const own = sizes.filter((x) => x.el.matches(sel));
    watched[name] = { count: own.length, minPx: own.length ? own[0].px : NaN };
  }

  const d = document.documentElement;
  return {
    viewport: [vw, vh],
    pageScroll: { x: d.scrollWidth - d.clientWidth, y: d.scrollHeight - d.clientHeight, bodyX: document.body.scrollWidth - document.body.clientWidth },
    regions: regions.map(({ name, r }) => `${name} ${JSON.stringify(box(r))}`),
    outside,
    overlaps,
    controlOverlaps,
    notWhole,
    wholeCount: whole ? [...document.querySelectorAll(whole)].filter(shown).length : 0,
    clipped: [...new Set(clipped)],
    wrapped: [...new Set(wrapped)],
    smallest: sizes.slice(0, 5).map((s) => `${s.px.toFixed(3)} ${s.what}`),
    watched,
    minPx: sizes[0]?.px ?? Infinity,
    minSvgPx: Math.min(...sizes.filter((s) => s.svg).map((s) => s.px)),
  };
};
