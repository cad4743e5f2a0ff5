// A small element builder, so views stay plain TypeScript without a framework.

type Child = Node | string | number | null | undefined | false;
type Attrs = Record<string, string | number | boolean | undefined | EventListener>;

export function h<K extends keyof HTMLElementTagNameMap>(tag: K, attrs: Attrs = {}, ...children: Child[]): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  apply(el, attrs);
  append(el, children);
  return el;
}

/**
 * Draws a view on every change of the app, and once soon after it is made unless a change drew
 * it first: the page's start draws every view, and a second full drawing only delays the page.
 */
export function drawOnChange(app: { subscribe(fn: () => void): void }, render: () => void): void {
  let drawn = false;
  const draw = () => {
    drawn = true;
    render();
  };
  app.subscribe(draw);
  queueMicrotask(() => drawn || draw());
}

const SVG_NS = 'http://www.w3.org/2000/svg';

export function s(tag: string, attrs: Attrs = {}, ...children: Child[]): SVGElement {
  const el = document.createElementNS(SVG_NS, tag) as SVGElement;
  apply(el, attrs);
  append(el, children);
  return el;
}

function apply(el: Element, attrs: Attrs): void {
  for (const [k, v] of Object.entries(attrs)) {
    if (v === undefined || v === false) continue;
    if (typeof v === 'function') el.addEventListener(k.replace(/^on/, ''), v);
    else el.setAttribute(k, v === true ? '' : String(v));
  }
}

function append(el: Element, children: Child[]): void {
  for (const c of children) {
    if (c === null || c === undefined || c === false) continue;
    el.append(typeof c === 'object' ? c : String(c));
  }
}

// Whether the musician's last move was on the keyboard rather than with the pointer.
let keyboardInUse = false;
if (typeof document !== 'undefined') {
  document.addEventListener('keydown', () => (keyboardInUse = true), true);
  document.addEventListener('pointerdown', () => (keyboardInUse = false), true);
}

/**
 * The children replaced. After a keyboard change the control that had the focus hands
 * it to its replacement (the one with its id), so the keyboard stays where it was;
 * after a click the focus goes, as it always has, so Space plays rather than
 * reopening the list just used. A replacement the change disabled (Undo with nothing left
 * to undo, a step moved to the end) hands it on to the nearest control still usable.
 */
export function replaceChildren(el: Element, ...children: Child[]): void {
  const focused = document.activeElement;
  const id = keyboardInUse && focused && focused !== el && el.contains(focused) ? focused.id : '';
  el.replaceChildren();
  append(el, children);
  if (!id) return;
  const same = el.querySelector<HTMLElement>(`#${CSS.escape(id)}`);
  (same && usable(same) ? same : same && nearestUsable(el, same))?.focus({ preventScroll: true });
}

const usable = (c: HTMLElement) => !(c as HTMLButtonElement).disabled && c.tabIndex >= 0 && !c.closest('[hidden]');

/** The first usable control after `from` in `el`, else the last one before it. */
function nearestUsable(el: Element, from: HTMLElement): HTMLElement | undefined {
  const all = [...el.querySelectorAll<HTMLElement>('button, select, input, [tabindex]')];
  const at = all.indexOf(from);
  return all.slice(at + 1).find(usable) ?? all.slice(0, at).reverse().find(usable);
}

/**
 * After a keyboard change took the focused control away (its row removed, say), the focus
 * goes to the first of these ids still there and enabled, so the keyboard is not sent back
 * to the top of the page. Nothing happens after a click, or while something has the focus.
 */
export function refocusAfterRemoval(...ids: string[]): void {
  const lost = !document.activeElement || document.activeElement === document.body;
  if (!keyboardInUse || !lost) return;
  for (const id of ids) {
    const el = document.getElementById(id) as HTMLButtonElement | null;
    if (el && !el.disabled && !el.closest('[hidden]')) return el.focus({ preventScroll: true });
  }
}

/**
 * A control that stays on the page switched on or off. Switched off under the keyboard's focus
 * (the tenth node added), it hands the focus to `next`.
 */
export function setDisabledKeepingFocus(el: HTMLButtonElement, disabled: boolean, next: () => Element | null): void {
  const had = keyboardInUse && document.activeElement === el;
  el.disabled = disabled;
  if (had && disabled) (next() as HTMLElement | null)?.focus({ preventScroll: true });
}
