// The built-in sound's switch (plain browser only) and the prompt, given once, that no output
// plays the chord, with a button that adds one.
import type { Controller } from '../app/controller';
import { stillThere } from './dialogFocus';
import { drawOnChange, h, replaceChildren } from './dom';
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
  drawOnChange(app, render);
  return label;
}

export function noOutputNotice(app: Controller): HTMLElement {
  const box = h('div', { class: 'no-output-notice', id: 'no-output-notice', role: 'alert', hidden: true });
  // The prompt takes no focus (it is an alert); what had it when the prompt came, usually the
  // chord just picked, gets it back when a keyboard player closes the prompt from inside.
  let opener: Element | null = null;
  window.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape' || e.defaultPrevented || !app.noOutputNotice) return;
    e.preventDefault();
    app.dismissNoOutputNotice();
  });
  const render = () => {
    const wasHidden = box.hidden;
    box.hidden = !app.noOutputNotice;
    if (box.hidden) {
      if (!wasHidden) {
        const at = document.activeElement;
        // A palette redraw may have replaced the chord picked: then its replacement.
        const back = stillThere(opener) ?? document.querySelector<HTMLElement>('.chord.selected');
        if (back && (!at || at === document.body || box.contains(at))) back.focus({ preventScroll: true });
      }
      opener = null;
      return;
    }
    if (wasHidden) opener = document.activeElement;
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
