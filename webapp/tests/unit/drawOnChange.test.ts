import { describe, expect, it } from 'vitest';
import { drawOnChange } from '../../src/ui/dom';

// An app that tells its listeners of a change when asked.
function fakeApp() {
  const listeners: (() => void)[] = [];
  return { subscribe: (fn: () => void) => void listeners.push(fn), change: () => listeners.forEach((fn) => fn()) };
}
const afterMicrotasks = () => new Promise<void>((r) => setTimeout(r, 0));

describe('a view drawn on change', () => {
  it.each([
    ['a change before its first drawing', 1, 1],
    ['no change at all', 0, 1],
    ['two changes at start', 2, 2],
  ])('is drawn once for each change, and once at start only without one: %s', async (_, changesAtStart, draws) => {
    const app = fakeApp();
    let drawn = 0;
    drawOnChange(app, () => drawn++);
    for (let i = 0; i < changesAtStart; i++) app.change();
    await afterMicrotasks();
    expect(drawn).toBe(draws);
    // Every later change draws it again.
    app.change();
    expect(drawn).toBe(draws + 1);
  });
});
