// A dialog over the page: while open, Tab and Shift+Tab go round its own controls; closed, it
// gives the focus back to the control that opened it, so a keyboard player goes on from there.

const FOCUSABLE = 'button, select, input, textarea, a[href], [tabindex]:not([tabindex="-1"])';

/** The element itself while it is on the page, else the one that took its place (same id). */
export function stillThere(el: Element | null): HTMLElement | null {
  if (!el || el === document.body) return null;
  if (el.isConnected) return el as HTMLElement;
  return el.id ? document.getElementById(el.id) : null;
}

export function dialogFocus(panel: HTMLElement): { opened(first: HTMLElement): void; closed(): void } {
  let opener: Element | null = null;
  panel.addEventListener('keydown', (e) => {
    if (e.key !== 'Tab') return;
    const all = [...panel.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !(el as HTMLButtonElement).disabled && el.offsetParent !== null);
    if (!all.length) return;
    const first = all[0];
    const last = all[all.length - 1];
    const at = document.activeElement;
    if (e.shiftKey ? at === first : at === last) {
      e.preventDefault();
      (e.shiftKey ? last : first).focus();
    }
  });
  return {
    opened(first) {
      if (!panel.contains(document.activeElement)) opener = document.activeElement;
      first.focus();
    },
    closed() {
      const at = document.activeElement;
      const back = stillThere(opener);
      opener = null;
      if (back && (!at || at === document.body || panel.contains(at))) back.focus({ preventScroll: true });
    },
  };
}
