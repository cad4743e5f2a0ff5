// Top bar: the current scale with a picker for all 57, the host tempo, panic and version.
import type { Controller } from '../app/controller';
import { ALL_SCALES, FAMILIES, modeNames } from '../music/scales';
import { h, replaceChildren } from './dom';
import { FAMILY_COLOUR } from './familyStyle';

declare const __APP_VERSION__: string;

export function headerView(app: Controller): HTMLElement {
  const title = h('div', { class: 'current-scale', id: 'current-scale' });
  const picker = h(
    'select',
    { id: 'scale-picker', 'aria-label': 'Jump to any scale', onchange: (e: Event) => app.selectScale((e.target as HTMLSelectElement).value, 'user') },
    ...FAMILIES.map((f) =>
      h('optgroup', { label: f.label }, ...ALL_SCALES.filter((s) => s.family === f.family).map((s) => h('option', { value: s.name }, s.label))),
    ),
    // The diatonic scales again under the names musicians use for their modes, so
    // "A minor" is found by typing it.
    h(
      'optgroup',
      { label: 'Major, minor and modes' },
      ...ALL_SCALES.flatMap((s) => modeNames(s).map((m) => ({ m, s })))
        .sort((a, b) => a.m.localeCompare(b.m))
        .map(({ m, s }) => h('option', { value: s.name, 'data-alias': m }, `${m} (${s.label})`)),
    ),
  );
  const bpm = h('div', { class: 'bpm', id: 'bpm', title: 'Host tempo' });
  const version = h('button', { class: 'version ghost', id: 'version', title: 'Version and known issues', onclick: () => app.setKnownIssues(true) });
  const root = h(
    'header',
    { class: 'topbar' },
    h('div', { class: 'brand' }, h('span', { class: 'logo' }, '◈'), 'Helmdeck'),
    title,
    h('label', { class: 'picker' }, h('span', { class: 'picker-label' }, 'Jump to'), picker),
    h('div', { class: 'spacer' }),
    bpm,
    h('button', { class: 'panic', id: 'panic', title: 'Switch every sounding note off', onclick: () => app.panic() }, 'Panic'),
    version,
  );

  const render = () => {
    const sc = app.scale;
    replaceChildren(
      title,
      h('i', { style: `background:${FAMILY_COLOUR[sc.family]}` }),
      h('strong', { id: 'scale-label', 'data-scale': sc.name }, sc.label),
      h(
        'span',
        { class: 'scale-notes' },
        h('span', { id: 'scale-notes' }, sc.notes.join(' ')),
        modeNames(sc).length ? h('small', { id: 'scale-modes' }, modeNames(sc).slice(0, 2).join(' · ')) : null,
      ),
    );
    // The first option of this scale is its own entry, before any mode alias.
    picker.value = sc.name;
    // Outside the plug-in no host sends a tempo: page playback runs at 120.
    const shown = app.bpm ?? (app.isPlugin ? undefined : 120);
    bpm.title = app.bpm !== undefined ? 'Host tempo' : app.isPlugin ? 'Waiting for the host tempo' : 'No host: page playback runs at 120 BPM';
    bpm.classList.toggle('default', app.bpm === undefined);
    replaceChildren(bpm, h('strong', {}, shown === undefined ? '—' : shown.toFixed(shown % 1 ? 2 : 0)), h('span', {}, 'BPM'));
    const plugin = window.__pluginVersion ? `plug-in ${window.__pluginVersion}` : app.isPlugin ? 'plug-in' : 'browser';
    version.textContent = `web ${__APP_VERSION__} · ${plugin}`;
  };
  app.subscribe(render);
  queueMicrotask(render);
  return root;
}
