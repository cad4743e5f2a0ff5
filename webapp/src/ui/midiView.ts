// MIDI outputs: which port, channel, note offset and content each output plays.
import type { Controller } from '../app/controller';
import { CONTENT_TYPES } from '../midi/contentTypes';
import { dawAnnouncementToggle } from './dawAnnouncementView';
import { drawOnChange, h, refocusAfterRemoval, replaceChildren } from './dom';

const OFFSETS: [number, string][] = [
  [0, '0 · as is'],
  [24, '24 · around C1'],
  [36, '36 · around C2'],
  [48, '48 · around C3'],
  [60, '60 · around C4'],
  [72, '72 · around C5'],
  [-12, '−12 · octave down'],
  [12, '+12 · octave up'],
];

export function midiView(app: Controller): HTMLElement {
  const status = h('p', { class: 'midi-status', id: 'midi-status' });
  const rows = h('div', { class: 'outputs', id: 'outputs' });
  const root = h(
    'section',
    { class: 'panel midi' },
    h('header', {}, h('h2', {}, 'MIDI outputs'), h('button', { class: 'small', id: 'add-output', onclick: () => app.addOutput() }, '+ Add output')),
    status,
    rows,
    dawAnnouncementToggle(app.isPlugin),
    h(
      'p',
      { class: 'explain' },
      h('b', {}, 'Offset'),
      ' is added to every note, in semitones (not octaves). Roots, pitch classes and the family number are notes 0–11, so 48 plays them around C3 and 60 around C4. Chord voicings are already at pitch: keep 0, or ±12 to move an octave.',
    ),
  );

  let renderedKey = '';
  const render = () => {
    const ports = app.ports.ports;
    // Rebuilding the rows would close an open drop-down: only do it when they change.
    const key = JSON.stringify([app.outputs, ports, app.ports.status, app.isPlugin]);
    if (key === renderedKey) return;
    renderedKey = key;
    status.textContent =
      app.ports.status === 'pending'
        ? 'Looking for MIDI ports…'
        : app.ports.status === 'unavailable'
          ? app.ports.error
          : ports.length
            ? `${ports.length} port${ports.length > 1 ? 's' : ''}${app.isPlugin ? ' · the plug-in plays these outputs' : ' · this page plays these outputs'}`
            : 'No MIDI output ports found.';
    if (!app.outputs.length) {
      replaceChildren(rows, h('p', { class: 'empty' }, 'No output yet. Add one to send chords or scales to a synth.'));
      return;
    }
    replaceChildren(
      rows,
      ...app.outputs.map((o, i) => {
        const portKnown = ports.some((p) => p.id === o.outputPortId);
        return h(
          'div',
          { class: 'output', 'data-index': i },
          h(
            'label',
            {},
            'Port',
            h(
              'select',
              { class: 'port', id: `output-${i}-port`, onchange: (e: Event) => app.updateOutput(i, { outputPortId: (e.target as HTMLSelectElement).value }) },
              h('option', { value: '', selected: o.outputPortId === '' }, '— choose a port —'),
              ...ports.map((p) => h('option', { value: p.id, selected: p.id === o.outputPortId }, p.name)),
              o.outputPortId && !portKnown ? h('option', { value: o.outputPortId, selected: true }, `${o.outputPortId} (absent)`) : null,
            ),
          ),
          h(
            'label',
            {},
            'Channel',
            h(
              'select',
              { class: 'channel', id: `output-${i}-channel`, onchange: (e: Event) => app.updateOutput(i, { channel: Number((e.target as HTMLSelectElement).value) }) },
              ...Array.from({ length: 16 }, (_, c) => h('option', { value: c, selected: c === o.channel }, String(c + 1))),
            ),
          ),
          h(
            'label',
            {},
            'Plays',
            h(
              'select',
              { class: 'content', id: `output-${i}-type`, onchange: (e: Event) => {
                const v = (e.target as HTMLSelectElement).value;
                app.updateOutput(i, { type: CONTENT_TYPES.find((t) => String(t.code) === v)!.code });
              } },
              ...CONTENT_TYPES.map((t) => h('option', { value: String(t.code), selected: t.code === o.type, title: t.hint }, t.label)),
            ),
          ),
          h(
            'label',
            {},
            'Offset',
            h('input', {
              class: 'octave',
              id: `output-${i}-offset`,
              type: 'number',
              min: -127,
              max: 127,
              step: 1,
              value: o.octave,
              list: 'offset-presets',
              title: 'Semitones added to every note',
              onchange: (e: Event) => app.updateOutput(i, { octave: Number((e.target as HTMLInputElement).value) }),
            }),
          ),
          h(
            'button',
            {
              class: 'remove',
              id: `output-${i}-remove`,
              title: 'Remove output',
              'aria-label': `Remove output ${i + 1}`,
              onclick: () => {
                app.removeOutput(i);
                refocusAfterRemoval(`output-${i - 1}-remove`, 'add-output');
              },
            },
            '×',
          ),
        );
      }),
      h('datalist', { id: 'offset-presets' }, ...OFFSETS.map(([v, label]) => h('option', { value: v, label }))),
    );
  };
  drawOnChange(app, render);
  return root;
}
