// Playing live: the keyboard trigger zone (which keys play which chord, and moving it)
// and the progression in time with the host, with the step that plays. A dialog opened
// from the progression's controls, so the main view keeps its layout.
import type { Controller } from '../app/controller';
import { keyName, movedZone, zoneKeys, type PerformanceSettings } from '../app/performance';
import { dialogFocus } from './dialogFocus';
import { drawOnChange, h, replaceChildren } from './dom';
import { rhythmFields } from './rhythmFields';

const BLACK = new Set([1, 3, 6, 8, 10]);
let open: (() => void) | undefined;

/** The button in the progression's controls; it names what is switched on. */
export function performanceButton(app: Controller): HTMLElement {
  const button = h('button', { class: 'small', id: 'perf-open', title: 'Chords from a MIDI keyboard, the progression in time with the host', onclick: () => open?.() });
  const render = () => {
    const s = app.settings;
    const parts = [s.keyboardTriggers ? `keys ${keyName(app.key, s.triggerLowest)}–${keyName(app.key, s.triggerHighest)}` : '', s.hostSync ? 'host sync' : ''].filter(Boolean);
    button.textContent = `⌨ Live${parts.length ? `: ${parts.join(', ')}` : ''}`;
    button.classList.toggle('on', parts.length > 0);
  };
  drawOnChange(app, render);
  return button;
}

export function performanceView(app: Controller): HTMLElement {
  const update = (patch: Partial<PerformanceSettings>) => app.updateSettings(patch);
  const checkbox = (id: string, checked: boolean, onchange: (on: boolean) => void) =>
    h('input', { type: 'checkbox', id, checked, onchange: (e: Event) => onchange((e.target as HTMLInputElement).checked) });
  const noteSelect = (id: string, value: number, onchange: (note: number) => void) =>
    h(
      'select',
      { id, onchange: (e: Event) => onchange(Number((e.target as HTMLSelectElement).value)) },
      ...Array.from({ length: 128 }, (_, n) => h('option', { value: n, selected: n === value }, `${keyName(app.key, n)} (${n})`)),
    );

  const body = h('div', { class: 'perf-body' });
  const close = () => {
    panel.hidden = true;
    focus.closed();
  };
  const panel = h(
    'div',
    { class: 'overlay', id: 'performance', hidden: true, onclick: (e: Event) => e.target === panel && close() },
    h(
      'div',
      { class: 'dialog perf', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'perf-title' },
      h('h2', { id: 'perf-title' }, 'Play live'),
      body,
      h('button', { class: 'small', id: 'perf-close', onclick: close }, 'Close'),
    ),
  );
  const focus = dialogFocus(panel);
  open = () => {
    panel.hidden = false;
    render();
    focus.opened(panel.querySelector<HTMLButtonElement>('#perf-close')!);
  };
  // Captured, so the dialog on top takes Escape before anything under it.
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
    const focused = document.activeElement?.id;
    const s = app.settings;
    const keys = zoneKeys(app.key, s);
    const n = app.progression.length;
    const step = app.progressionIndex;
    replaceChildren(
      body,
      h('h3', {}, 'Chords from a MIDI keyboard'),
      h(
        'div',
        { class: 'perf-row' },
        h('label', { class: 'check' }, checkbox('perf-keys', s.keyboardTriggers, (on) => update({ keyboardTriggers: on })), 'keys in the zone play chords'),
        h(
          'select',
          { id: 'perf-notes', onchange: (e: Event) => update({ triggerNotes: Number((e.target as HTMLSelectElement).value) === 4 ? 4 : 3 }) },
          h('option', { value: 3, selected: s.triggerNotes === 3 }, 'triads'),
          h('option', { value: 4, selected: s.triggerNotes === 4 }, 'sevenths'),
        ),
      ),
      h(
        'div',
        { class: 'perf-row' },
        'Zone',
        noteSelect('perf-lowest', s.triggerLowest, (note) => update({ triggerLowest: note, triggerHighest: Math.max(note, s.triggerHighest) })),
        'to',
        noteSelect('perf-highest', s.triggerHighest, (note) => update({ triggerHighest: note, triggerLowest: Math.min(note, s.triggerLowest) })),
        h('button', { class: 'small ghost', id: 'perf-down', title: 'Move the zone an octave down', disabled: s.triggerLowest < 12, onclick: () => update(movedZone(s, -12)) }, '− octave'),
        h('button', { class: 'small ghost', id: 'perf-up', title: 'Move the zone an octave up', disabled: s.triggerHighest > 115, onclick: () => update(movedZone(s, 12)) }, '+ octave'),
      ),
      h(
        'div',
        { class: `perf-keys${s.keyboardTriggers ? '' : ' off'}`, id: 'perf-zone', 'aria-label': `Trigger zone in ${app.key.label}` },
        ...keys.map((k) =>
          h(
            'span',
            {
              class: `key${BLACK.has(k.note % 12) ? ' black' : ''}${k.chord ? ' degree' : ''}`,
              'data-note': k.note,
              title: `${k.name}: ${k.chord ?? 'not in the scale, plays nothing'}`,
            },
            k.chord ?? '',
          ),
        ),
      ),
      h('div', { class: 'perf-row', id: 'perf-rhythm' }, 'The keys’ chords:', ...rhythmFields('perf-rhythm', s.keyRhythm, (keyRhythm) => update({ keyRhythm }))),
      h(
        'p',
        { class: 'hint' },
        `Each key of ${app.key.label} in the zone plays the chord of its degree at the key's velocity; other keys in the zone are silent, keys outside it pass through. With two keys held the last one plays, and letting it go brings back the one still held.`,
      ),
      h('h3', {}, 'Progression in time with the host'),
      h(
        'div',
        { class: 'perf-row' },
        h('label', { class: 'check' }, checkbox('perf-sync', s.hostSync, (on) => update({ hostSync: on })), `step on the host's beats, ${s.beatsPerChord} beat${s.beatsPerChord > 1 ? 's' : ''} a chord${s.loop ? ', looping' : ''}`),
      ),
      h(
        'p',
        { class: 'hint', id: 'perf-step' },
        !n
          ? 'Add chords to the progression first.'
          : step >= 0
            ? `Playing step ${step + 1} of ${n}: ${app.progression[step].chord.label}`
            : `${n} step${n > 1 ? 's' : ''}; the first plays on the next bar line after the host starts.`,
      ),
    );
    // A rhythm field keeps the focus through the redraw its change causes.
    if (focused?.startsWith('perf-rhythm')) document.getElementById(focused)?.focus();
  };
  app.subscribe(render);
  return panel;
}
