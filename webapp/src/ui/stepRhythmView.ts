// A progression step's rhythm: a button in the edit bar that names it and opens a small dialog
// with its fields, so the edit bar keeps to one line. A change plays the step at once, as the
// plug-in and the MIDI file will play it.
import type { Controller } from '../app/controller';
import { rhythmSummary } from '../music/stepRhythm';
import { dialogFocus } from './dialogFocus';
import { h, replaceChildren } from './dom';
import { rhythmFields } from './rhythmFields';

let open: (() => void) | undefined;

export function stepRhythmButton(app: Controller): HTMLElement {
  const entry = app.selectedStep >= 0 ? app.progression[app.selectedStep] : undefined;
  const summary = rhythmSummary(entry?.rhythm);
  return h(
    'button',
    {
      class: `small ghost${summary ? ' on' : ''}`,
      id: 'edit-rhythm',
      title: `This step's rhythm: ${summary || 'held as a block'} (strum, arpeggio, repeated hits, humanize)`,
      'aria-label': `Rhythm: ${summary || 'block'}`,
      // Shown once a step is chosen: with the hint beside the edit bar's other controls there is
      // no room for it at the smallest window.
      hidden: !entry,
      onclick: () => open?.(),
    },
    // Short, so the edit bar keeps to one line: the kind alone, its details in the title.
    summary ? `♩ ${summary.split(' ').slice(0, 2).join(' ')}` : '♩',
  );
}

export function stepRhythmView(app: Controller): HTMLElement {
  const body = h('div', { class: 'perf-row', id: 'rhythm-fields' });
  const title = h('h2', { id: 'rhythm-title' }, 'Rhythm');
  const close = () => {
    panel.hidden = true;
    focus.closed();
  };
  const panel = h(
    'div',
    { class: 'overlay', id: 'rhythm-dialog', hidden: true, onclick: (e: Event) => e.target === panel && close() },
    h(
      'div',
      { class: 'dialog perf', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'rhythm-title' },
      title,
      body,
      h('p', { class: 'hint' }, 'The step plays this way on the built-in sound, on the plug-in’s outputs (on the host’s grid when it steps with the host) and in the exported MIDI file.'),
      h('button', { class: 'small', id: 'rhythm-close', onclick: close }, 'Close'),
    ),
  );
  const focus = dialogFocus(panel);
  open = () => {
    panel.hidden = false;
    render();
    focus.opened(panel.querySelector<HTMLButtonElement>('#rhythm-close')!);
  };
  window.addEventListener(
    'keydown',
    (e) => {
      if (e.key !== 'Escape' || panel.hidden) return;
      e.preventDefault();
      close();
    },
    true,
  );
  const render = () => {
    if (panel.hidden) return;
    const i = app.selectedStep;
    const entry = i >= 0 ? app.progression[i] : undefined;
    if (!entry) {
      close();
      return;
    }
    title.textContent = `Rhythm of step ${i + 1}: ${entry.chord.label}`;
    // The field being changed keeps the focus through the redraw its change causes.
    const focused = document.activeElement?.id;
    replaceChildren(body, ...rhythmFields('rhythm', entry.rhythm, (r) => app.setSelectedRhythm(r)));
    if (focused && body.querySelector(`#${focused}`)) document.getElementById(focused)!.focus();
  };
  app.subscribe(render);
  return panel;
}
