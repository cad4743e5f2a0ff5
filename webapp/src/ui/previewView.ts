// The built-in sound's switch (plain browser only) and the prompt, given once, that no output
// plays the chord, with a button that adds one.
import type { Controller } from '../app/controller';
import { h, replaceChildren } from './dom';
import './preview.css';

export function previewSwitch(app: Controller): HTMLElement {
  const input = h('input', {
    type: 'checkbox',
    id: 'opt-builtin-sound',
    onchange: (e: Event) => app.setBuiltInSound((e.target as HTMLInputElement).checked),
  }) as HTMLInputElement;
  const label = h('label', { class: 'check builtin-sound', title: 'Hear chords through the page itself, without a MIDI device' }, input, 'built-in sound');
  const render = () => {
    label.hidden = app.isPlugin;
    input.checked = app.builtInSound;
  };
  app.subscribe(render);
  queueMicrotask(render);
  return label;
}

export function noOutputNotice(app: Controller): HTMLElement {
  const box = h('div', { class: 'no-output-notice', id: 'no-output-notice', role: 'alert', hidden: true });
  const render = () => {
    box.hidden = !app.noOutputNotice;
    if (box.hidden) return;
    replaceChildren(
      box,
      h('span', {}, app.isPlugin ? 'No output plays this chord: add one (the DAW track or a port).' : 'No output plays this chord: add a MIDI output, or turn on the built-in sound.'),
      h('button', { class: 'small', id: 'notice-add-output', onclick: () => app.addOutputFromNotice() }, '+ Add output'),
      app.isPlugin ? null : h('button', { class: 'small ghost', id: 'notice-builtin', onclick: () => (app.dismissNoOutputNotice(), app.setBuiltInSound(true)) }, 'Use the built-in sound'),
      h('button', { class: 'small ghost', id: 'notice-dismiss', 'aria-label': 'Close', onclick: () => app.dismissNoOutputNotice() }, '×'),
    );
  };
  app.subscribe(render);
  return box;
}
