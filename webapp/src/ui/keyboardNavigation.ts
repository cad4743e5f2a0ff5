// Moving around by keyboard: a group (the palette, the map) is one Tab stop whose arrows move
// to the nearest item in that direction on screen, and Space plays and stops the progression.
import type { Controller } from '../app/controller';

const ARROWS: Record<string, [number, number]> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

interface Box {
  x: number;
  y: number;
}

/**
 * The item nearest to `from` in the direction (dx, dy): among those whose centre lies that way
 * (more along the direction than across it, within 60 degrees), the closest, a sideways
 * distance counting double. Undefined when none lies that way.
 */
export function nearestTowards<T>(from: Box, items: readonly (Box & { item: T })[], dx: number, dy: number): T | undefined {
  let best: T | undefined;
  let bestCost = Infinity;
  for (const c of items) {
    const along = (c.x - from.x) * dx + (c.y - from.y) * dy;
    const across = Math.abs((c.x - from.x) * dy - (c.y - from.y) * dx);
    if (along <= 0.5 || across > along * 1.8) continue;
    const cost = along + 2 * across;
    if (cost < bestCost) {
      bestCost = cost;
      best = c.item;
    }
  }
  return best;
}

function centre(el: Element): Box {
  const r = el.getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
}

// Until the page's first frame nothing has the focus to keep and nothing is laid out: settling
// a group then waits for that frame and shares its layout, rather than forcing one before the
// page has loaded. A key pressed before it settles the groups first, so Tab finds one stop.
const beforeFirstFrame = new Set<() => void>();
let firstFrameSeen = typeof requestAnimationFrame !== 'function';
function settleAtFirstFrame(settle: () => void): void {
  if (beforeFirstFrame.size === 0) {
    const flush = () => {
      firstFrameSeen = true;
      window.removeEventListener('keydown', flush, true);
      const all = [...beforeFirstFrame];
      beforeFirstFrame.clear();
      for (const fn of all) fn();
    };
    requestAnimationFrame(flush);
    // A page out of sight gets no frames.
    setTimeout(() => beforeFirstFrame.size && flush(), 250);
    window.addEventListener('keydown', flush, true);
  }
  beforeFirstFrame.add(settle);
}

/**
 * Makes the items of `group` (found by `selector`, redrawn at will) one Tab stop: the focused
 * item, else the one `preferred` picks, else the first, takes part in Tab; the arrows move by
 * direction on screen.
 */
export function arrowGroup(group: Element, selector: string, preferred: string, keyAttribute: string): void {
  // A redraw replaces the focused item: focus goes to its replacement, so the keyboard stays.
  let lastKey: string | null = null;
  const items = () => [...group.querySelectorAll<HTMLElement | SVGElement>(selector)].filter((el) => (el as HTMLElement).offsetParent !== null || el instanceof SVGElement);
  const settle = () => {
    const all = items();
    if (!all.length) return;
    if (lastKey !== null && (!document.activeElement || document.activeElement === document.body))
      all.find((el) => el.getAttribute(keyAttribute) === lastKey)?.focus();
    const active = all.find((el) => el === document.activeElement);
    const stop = active ?? group.querySelector<HTMLElement>(preferred) ?? all[0];
    for (const el of all) el.setAttribute('tabindex', el === stop ? '0' : '-1');
  };
  const settleSoon = () => (firstFrameSeen ? settle() : settleAtFirstFrame(settle));
  new MutationObserver(settleSoon).observe(group, { childList: true, subtree: true });
  group.addEventListener('focusin', (e) => {
    lastKey = (e.target as Element).closest?.(selector)?.getAttribute(keyAttribute) ?? null;
    settle();
  });
  group.addEventListener('focusout', (e) => {
    const to = (e as FocusEvent).relatedTarget as Node | null;
    if (to && !group.contains(to)) lastKey = null;
  });
  group.addEventListener(
    'keydown',
    (e) => {
      const ke = e as KeyboardEvent;
      const dir = ARROWS[ke.key];
      const current = (ke.target as Element).closest?.(selector);
      if (!dir || !current || ke.altKey || ke.ctrlKey || ke.metaKey) return;
      ke.preventDefault();
      ke.stopPropagation();
      const next = nearestTowards(
        centre(current),
        items()
          .filter((el) => el !== current)
          .map((el) => ({ ...centre(el), item: el })),
        dir[0],
        dir[1],
      );
      if (next) {
        (next as HTMLElement).focus();
        settle();
      }
    },
    true,
  );
  queueMicrotask(settleSoon);
}

/** Space plays and stops the progression, except where Space types or ticks something. */
export function spacePlays(app: Controller): void {
  const mine = (e: KeyboardEvent) => {
    if (e.key !== ' ' || e.ctrlKey || e.altKey || e.metaKey) return false;
    const t = e.target as HTMLElement | null;
    if (t && (/^(INPUT|SELECT|TEXTAREA)$/.test(t.tagName) || t.isContentEditable)) return false;
    return app.progression.length > 0;
  };
  window.addEventListener(
    'keydown',
    (e) => {
      if (!mine(e)) return;
      // Before the focused button's own Space, so Space is never also a click.
      e.preventDefault();
      e.stopPropagation();
      if (!e.repeat) app.togglePlay();
    },
    true,
  );
  window.addEventListener('keyup', (e) => mine(e) && (e.preventDefault(), e.stopPropagation()), true);
}
