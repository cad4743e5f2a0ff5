import { describe, expect, it } from 'vitest';
import { nearestTowards } from '../../src/ui/keyboardNavigation';

// A 3 x 3 grid, 10 apart, named by row and column; the centre is b2.
const grid = ['a', 'b', 'c'].flatMap((row, r) => [1, 2, 3].map((col, c) => ({ x: c * 10, y: r * 10, item: `${row}${col}` })));
const from = { x: 10, y: 10 };
const others = grid.filter((g) => g.item !== 'b2');

describe('the nearest item in a direction on screen', () => {
  it.each([
    [1, 0, 'b3'],
    [-1, 0, 'b1'],
    [0, -1, 'a2'],
    [0, 1, 'c2'],
  ])('(%i, %i) from the centre is %s', (dx, dy, expected) => {
    expect(nearestTowards(from, others, dx, dy)).toBe(expected);
  });

  it('prefers the item straight that way to a nearer one off to the side', () => {
    const items = [
      { x: 6, y: 5, item: 'near but aside' },
      { x: 14, y: 0, item: 'straight on' },
    ];
    expect(nearestTowards({ x: 0, y: 0 }, items, 1, 0)).toBe('straight on');
  });

  it('finds nothing where nothing lies that way, and never the other way', () => {
    expect(nearestTowards({ x: 20, y: 10 }, grid.filter((g) => g.item !== 'b3'), 1, 0)).toBeUndefined();
    expect(nearestTowards({ x: 0, y: 0 }, [{ x: -5, y: 0, item: 'behind' }], 1, 0)).toBeUndefined();
    expect(nearestTowards({ x: 0, y: 0 }, [{ x: 1, y: 30, item: 'nearly below' }], 1, 0)).toBeUndefined();
  });
});
