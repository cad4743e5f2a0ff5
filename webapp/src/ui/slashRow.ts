// The chord on screen over each other note of the scale, as one compact row of the
// wider palette.
import type { Controller } from '../app/controller';
import type { Chord } from '../music/chords';
import { slashChordsOf } from '../music/slashChords';
import { h } from './dom';

export function slashRow(app: Controller, button: (c: Chord) => HTMLElement): HTMLElement | null {
  const c = app.chord;
  if (!c) return null;
  const offered = slashChordsOf(app.key, c);
  if (!offered.length) return null;
  const upper = c.label.split('/')[0];
  return h(
    'div',
    { class: 'slash-row', id: 'palette-slash', title: `${upper} over another note of ${app.key.label} in the bass` },
    h('span', { class: 'type-name' }, `${upper} over`),
    ...offered.map(button),
  );
}
