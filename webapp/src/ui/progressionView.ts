// The progression strip (the chords the host's Next Chord steps through) with its
// options, and the guitar tablature of the chord on screen and of the progression.
import type { Controller } from '../app/controller';
import type { TabColumn } from '../app/tabColumns';
import { chordNamed, voicingNames } from '../music/chords';
import { frettedNotes, STRING_NAMES } from '../music/tablature';
import { ALL_SCALES, parseScaleName } from '../music/scales';
import { drawOnChange, h, refocusAfterRemoval, replaceChildren } from './dom';
import { exportControls } from './exportView';
import { FAMILY_COLOUR } from './familyStyle';
import { performanceButton } from './performanceView';
import { stepRhythmButton } from './stepRhythmView';
import { rhythmSummary } from '../music/stepRhythm';
import { stepVoicingControls, stepVoicingSummary } from './stepVoicingControls';

export function progressionView(app: Controller): HTMLElement {
  const controls = h('div', { class: 'controls' });
  const strip = h('div', { class: 'strip', id: 'progression' });
  const editBar = h('div', { class: 'edit-bar', id: 'edit-bar' });
  const tab = h('div', { class: 'tab', id: 'tablature' });
  const differs = h('span', { class: 'hint tab-differs', id: 'tab-differs' });
  const exported = exportControls(app);
  const root = h(
    'section',
    { class: 'panel progression' },
    h('header', {}, h('h2', {}, 'Progression'), controls),
    editBar,
    strip,
    exported.path,
    h('header', { class: 'sub' }, h('h3', {}, 'Tablature'), h('span', { class: 'hint' }, 'standard tuning, low E at the bottom'), differs),
    tab,
  );

  const live = performanceButton(app);

  // Delete or Backspace on a step deletes it; focus stays in the strip.
  let focusStrip = false;
  strip.addEventListener('keydown', (e) => {
    if ((e.key === 'Delete' || e.key === 'Backspace') && app.selectedStep >= 0) {
      e.preventDefault();
      focusStrip = true;
      app.deleteSelected();
    }
  });
  // Steps move by dragging one onto another.
  let dragged = -1;
  strip.addEventListener('dragover', (e) => dragged >= 0 && e.preventDefault());
  strip.addEventListener('drop', (e) => {
    const target = (e.target as Element).closest<HTMLElement>('.step');
    if (dragged < 0 || !target) return;
    e.preventDefault();
    app.moveStep(dragged, Number(target.dataset.index));
    dragged = -1;
  });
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
      exported.button,
      ...(n ? [exported.dragHandle()] : []),
      h('button', { class: 'small ghost', id: 'prog-clear', title: 'Clear the progression (undo brings it back)', disabled: !n, onclick: () => app.clearProgression() }, 'Clear'),
      live,
    );
    const sel = app.selectedStep;
    const none = sel < 0;
    const button = (id: string, label: string, title: string, disabled: boolean, onclick: () => void) =>
      h('button', { class: 'small ghost', id, title, disabled, onclick }, label);
    replaceChildren(
      editBar,
      h('span', { class: 'hint' }, none ? 'click a step to edit it' : `step ${sel + 1}:`),
      button('edit-insert', 'Insert before', 'Put the chord on screen before this step', none || !app.chord, () => app.insertBeforeSelected()),
      button('edit-replace', 'Replace', 'Put the chord on screen in place of this step', none || !app.chord, () => app.replaceSelected()),
      button('edit-duplicate', 'Duplicate', 'Repeat this step after itself', none, () => app.duplicateSelected()),
      button('edit-left', '←', 'Move this step left', none || sel === 0, () => app.moveSelected(-1)),
      button('edit-right', '→', 'Move this step right', none || sel === n - 1, () => app.moveSelected(1)),
      button('edit-delete', 'Delete', 'Delete this step (Delete)', none, () => app.deleteSelected()),
      h(
        'select',
        {
          id: 'edit-beats',
          title: 'How long this step lasts',
          disabled: none,
          onchange: (e: Event) => {
            const v = (e.target as HTMLSelectElement).value;
            app.setSelectedBeats(v === '' ? undefined : Number(v));
          },
        },
        h('option', { value: '', selected: none || app.progression[sel]?.beats === undefined }, `${app.settings.beatsPerChord} beats (all)`),
        ...[1, 2, 3, 4, 6, 8, 12, 16].map((b) => h('option', { value: b, selected: !none && app.progression[sel]?.beats === b }, `${b} beat${b > 1 ? 's' : ''}`)),
      ),
      ...stepVoicingControls(app),
      stepRhythmButton(app),
      h('span', { class: 'sep' }),
      button('transpose-down', '−1', 'Every step a semitone down', !n, () => app.transpose(-1)),
      button('transpose-up', '+1', 'Every step a semitone up', !n, () => app.transpose(1)),
      h(
        'select',
        {
          id: 'transpose-key',
          title: 'Move the progression from its key (its first step’s) into another',
          disabled: !n,
          onchange: (e: Event) => {
            const v = (e.target as HTMLSelectElement).value;
            // The placeholder is no key (Number('') would be C).
            if (v !== '' && Number.isInteger(Number(v))) app.transposeInto(Number(v));
          },
          // With the focus the list shows the key the progression is in now, so an arrow press
          // moves on from there (the redraw after each hands the focus on, and this runs again);
          // without it the face says what the list is for.
          onfocus: (e: Event) => {
            const now = (e.target as HTMLSelectElement).querySelector<HTMLOptionElement>('option[data-now]');
            if (now) now.selected = true;
          },
          onblur: (e: Event) => ((e.target as HTMLSelectElement).selectedIndex = 0),
        },
        h('option', { value: '' }, 'to key…'),
        ...keysLike(app).map(([root, label, now]) => h('option', { value: root, 'data-now': now }, label)),
      ),
      h('span', { class: 'sep' }),
      button('undo', '↶ Undo', 'Undo (Ctrl+Z)', !app.canUndo, () => app.undo()),
      button('redo', '↷ Redo', 'Redo (Ctrl+Shift+Z)', !app.canRedo, () => app.redo()),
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
              class: `step${i === app.progressionIndex ? ' current' : ''}${i === app.selectedStep ? ' selected' : ''}`,
              style: `--fam:${scale ? FAMILY_COLOUR[scale.family] : '#888'}`,
              'data-index': i,
              draggable: 'true',
              ondragstart: () => (dragged = i),
              ondragend: () => (dragged = -1),
            },
            h(
              'button',
              // The id lets the focus stay on the step through the redraw a keyboard pick causes.
              { class: 'play', id: `step-play-${i}`, title: `Play and edit ${e.chord.label}`, 'data-chord': e.chord.name, 'aria-pressed': i === app.selectedStep ? 'true' : 'false', onclick: () => app.selectStep(i) },
              h('strong', {}, e.chord.label),
              h(
                'small',
                {},
                [e.chord.numeral, scale ? app.keyIn(scale).label : e.scale, e.beats !== undefined ? `${e.beats} beat${e.beats > 1 ? 's' : ''}` : '', stepVoicingSummary(e), rhythmSummary(e.rhythm)]
                  .filter(Boolean)
                  .join(' · '),
              ),
            ),
            exported.dragHandle(i),
            h(
              'button',
              {
                class: 'remove',
                id: `step-remove-${i}`,
                title: 'Remove',
                'aria-label': `Remove ${e.chord.label}`,
                onclick: () => {
                  app.removeFromProgression(i);
                  refocusAfterRemoval(`step-remove-${i - 1}`, 'prog-add');
                },
              },
              '×',
            ),
          );
        }),
      );
    }
    if (focusStrip) {
      focusStrip = false;
      strip.querySelector<HTMLElement>('.step.selected .play')?.focus();
    }
    renderTab(tab, differs, app.tablature());
  };
  drawOnChange(app, render);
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

/** The keys of the progression's family, named as the map names them, its own key marked. */
function keysLike(app: Controller): [number, string, boolean][] {
  const key = app.progressionKey ?? app.scale;
  return ALL_SCALES.filter((sc) => sc.family === key.family).map((sc) => [sc.root, sc.name === key.name ? `${sc.label} (now)` : sc.label, sc.name === key.name]);
}
