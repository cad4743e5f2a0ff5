// The progression strip (the chords the host's Next Chord steps through) with its
// options, and the guitar tablature of the chord on screen and of the progression.
import type { Controller } from '../app/controller';
import type { TabColumn } from '../app/tabColumns';
import { chordNamed, voicingNames } from '../music/chords';
import { frettedNotes, STRING_NAMES } from '../music/tablature';
import { parseScaleName } from '../music/scales';
import { h, replaceChildren } from './dom';
import { FAMILY_COLOUR } from './familyStyle';
import { performanceButton } from './performanceView';

export function progressionView(app: Controller): HTMLElement {
  const controls = h('div', { class: 'controls' });
  const strip = h('div', { class: 'strip', id: 'progression' });
  const tab = h('div', { class: 'tab', id: 'tablature' });
  const differs = h('span', { class: 'hint tab-differs', id: 'tab-differs' });
  const root = h(
    'section',
    { class: 'panel progression' },
    h('header', {}, h('h2', {}, 'Progression'), controls),
    strip,
    h('header', { class: 'sub' }, h('h3', {}, 'Tablature'), h('span', { class: 'hint' }, 'standard tuning, low E at the bottom'), differs),
    tab,
  );

  const live = performanceButton(app);
  const render = () => {
    const n = app.progression.length;
    replaceChildren(
      controls,
      h('button', { class: 'small', id: 'prog-add', disabled: !app.chord, onclick: () => app.addToProgression() }, '+ Add chord'),
      h('button', { class: 'small ghost', title: 'Previous chord', disabled: !n, onclick: () => app.step(-1) }, '◀'),
      h(
        'button',
        { class: `small${app.playing ? ' on' : ''}`, id: 'prog-play', disabled: !n, onclick: () => app.togglePlay() },
        app.playing ? '■ Stop' : '▶ Play',
      ),
      h('button', { class: 'small ghost', id: 'prog-next', title: 'Next chord', disabled: !n, onclick: () => app.step(1) }, '▶|'),
      h(
        'label',
        { class: 'check', title: 'Page playback starts over after the last chord' },
        h('input', { type: 'checkbox', id: 'opt-loop', checked: app.settings.loop, onchange: (e: Event) => app.updateSettings({ loop: (e.target as HTMLInputElement).checked }) }),
        'loop',
      ),
      h(
        'label',
        { class: 'check', title: 'Every chord you click is added to the progression' },
        h('input', { type: 'checkbox', id: 'opt-collect', checked: app.settings.collect, onchange: (e: Event) => app.updateSettings({ collect: (e.target as HTMLInputElement).checked }) }),
        'collect clicks',
      ),
      h(
        'label',
        { class: 'check', title: 'Beats per chord when the page plays the progression at the host tempo' },
        h(
          'select',
          { id: 'opt-beats', onchange: (e: Event) => app.updateSettings({ beatsPerChord: Number((e.target as HTMLSelectElement).value) }) },
          ...[1, 2, 4, 8].map((b) => h('option', { value: b, selected: app.settings.beatsPerChord === b }, `${b} beat${b > 1 ? 's' : ''}`)),
        ),
      ),
      h('button', { class: 'small ghost', id: 'prog-clear', disabled: !n, onclick: () => app.clearProgression() }, 'Clear'),
      live,
    );

    if (!n) {
      replaceChildren(
        strip,
        h(
          'p',
          { class: 'empty' },
          'No progression yet: add chords with “+ Add chord”. Until then the host’s Next Chord steps through the chords of the current scale.',
        ),
      );
    } else {
      replaceChildren(
        strip,
        ...app.progression.map((e, i) => {
          const scale = parseScaleName(e.scale);
          return h(
            'div',
            {
              class: `step${i === app.progressionIndex ? ' current' : ''}`,
              style: `--fam:${scale ? FAMILY_COLOUR[scale.family] : '#888'}`,
              'data-index': i,
            },
            h('button', { class: 'play', title: `Play ${e.chord.label}`, 'data-chord': e.chord.name, onclick: () => app.goToEntry(i) }, h('strong', {}, e.chord.label), h('small', {}, scale?.label ?? e.scale)),
            h('button', { class: 'remove', title: 'Remove', 'aria-label': `Remove ${e.chord.label}`, onclick: () => app.removeFromProgression(i) }, '×'),
          );
        }),
      );
    }
    renderTab(tab, differs, app.tablature());
  };
  app.subscribe(render);
  queueMicrotask(render);
  return root;
}

function renderTab(el: HTMLElement, differs: HTMLElement, cols: TabColumn[]): void {
  if (!cols.length) {
    replaceChildren(el, h('p', { class: 'empty' }, 'The chosen chord and the progression appear here as guitar tablature.'));
    differs.textContent = '';
    return;
  }
  const named = cols.map((c) => {
    const chord = chordNamed(c.chord, parseScaleName(c.scale));
    const spell = (notes: readonly number[]) => (chord ? voicingNames(chord, notes) : notes.map(String)).join(' ');
    return { c, label: chord?.label ?? c.chord, midi: spell(c.voicing), tab: spell([...frettedNotes(c.frets)].sort((a, b) => a - b)) };
  });
  const strings = [5, 4, 3, 2, 1, 0]; // high e on top, as tablature is read
  replaceChildren(
    el,
    h('div', { class: 'tab-names' }, h('span', {}, ''), ...strings.map((s) => h('span', {}, STRING_NAMES[s]))),
    ...named.map(({ c, label, midi, tab }, i) =>
      h(
        'div',
        {
          class: `tab-col ${c.source}${i === 1 && cols[0].source === 'current' ? ' first-prog' : ''}${c.adapted ? ' adapted' : ''}`,
          title: c.adapted ? `The tab sounds ${tab}; the MIDI plays ${midi}` : `Tab and MIDI: ${midi}`,
        },
        h('span', { class: 'tab-chord' }, label + (c.adapted ? '*' : '')),
        ...strings.map((s) => h('span', { class: 'fret' }, c.frets[s] === null ? '–' : String(c.frets[s]))),
      ),
    ),
  );
  // Say where the tab and the MIDI part, once per chord and voicing.
  const seen = new Set<string>();
  const notes = named.filter(({ c, label, midi }) => c.adapted && !seen.has(label + midi) && seen.add(label + midi));
  differs.textContent = notes.length ? `* the shape differs from the MIDI, which plays ${notes.map(({ label, midi }) => `${label} ${midi}`).join(' · ')}` : '';
  differs.title = differs.textContent;
}
