// Top bar: the current scale with a picker for all 57, the host tempo, panic and version.
import type { Controller } from '../app/controller';
import { keysOf, modeName, scaleLabelIn } from '../music/keys';
import { ALL_SCALES, FAMILIES, modeNames } from '../music/scales';
import { drawOnChange, h, replaceChildren } from './dom';
import { FAMILY_COLOUR } from './familyStyle';

declare const __APP_VERSION__: string;

export function headerView(app: Controller): HTMLElement {
  const title = h('div', { class: 'current-scale', id: 'current-scale' });
  const picker = h(
    'select',
    {
      id: 'scale-picker',
      'aria-label': 'Jump to any scale',
      onchange: (e: Event) => {
        const value = (e.target as HTMLSelectElement).value;
        // A key ("f_diatonic:D") or a scale ("f_diatonic").
        if (value.includes(':')) app.selectKey(value);
        else app.selectScale(value, 'user');
      },
    },
    ...FAMILIES.map((f) =>
      h('optgroup', { label: f.label }, ...ALL_SCALES.filter((s) => s.family === f.family).map((s) => h('option', { value: s.name }, s.label))),
    ),
    // The diatonic scales again as the keys musicians name by their modes, both spellings of
    // an enharmonic one ("F# major", "Gb major"), so "A minor" is found by typing it and gives
    // A minor.
    h(
      'optgroup',
      { label: 'Major, minor and modes' },
      ...ALL_SCALES.filter((s) => s.family === 'diatonic')
        .flatMap((s) => keysOf(s).map((k) => ({ m: `${k.notes[0]} ${modeName(k.family, k.tonicDegree)}`, k })))
        .sort((a, b) => a.m.localeCompare(b.m))
        .map(({ m, k }) => h('option', { value: k.token, 'data-alias': m }, `${m} (${scaleLabelIn(k)})`)),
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
    const key = app.key;
    replaceChildren(
      title,
      h('i', { style: `background:${FAMILY_COLOUR[sc.family]}` }),
      // A long mode name ("Ab Lydian augmented #2") in a smaller size, so the lists keep their room.
      h('strong', { id: 'scale-label', class: key.label.length > 17 ? 'long' : '', 'data-scale': sc.name, 'data-key': key.token }, key.label),
      // A key on another degree names its scale beside it: "D minor (F Diatonic)".
      key.tonicDegree ? h('span', { class: 'key-scale', id: 'key-scale' }, `(${scaleLabelIn(key)})`) : null,
      h(
        'span',
        { class: 'scale-notes' },
        h('span', { id: 'scale-notes' }, key.notes.join(' ')),
        modeNames(sc).length ? h('small', { id: 'scale-modes' }, modeNames(sc).slice(0, 2).join(' · ')) : null,
      ),
    );
    // The first option of this scale is its own entry, before any mode alias (an alias is
    // longer than the list is wide in a small window).
    picker.value = sc.name;
    // Outside the plug-in no host sends a tempo: page playback runs at 120.
    const shown = app.bpm ?? (app.isPlugin ? undefined : 120);
    bpm.title = app.bpm !== undefined ? 'Host tempo' : app.isPlugin ? 'Waiting for the host tempo' : 'No host: page playback runs at 120 BPM';
    bpm.classList.toggle('default', app.bpm === undefined);
    replaceChildren(bpm, h('strong', {}, shown === undefined ? '—' : shown.toFixed(shown % 1 ? 2 : 0)), h('span', {}, 'BPM'));
    const plugin = window.__pluginVersion ? `plug-in ${window.__pluginVersion}` : app.isPlugin ? 'plug-in' : 'browser';
    version.textContent = `web ${__APP_VERSION__} · ${plugin}`;
  };
  drawOnChange(app, render);
  return root;
}
