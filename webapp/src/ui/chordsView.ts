// The chords of the current scale, the voicing selector, the chosen chord's notes and
// the pivot modulations it opens.
import type { Controller } from '../app/controller';
import { chordTitle, qualityName, voicingNames, type Chord } from '../music/chords';
import { pivotRole, routeLabel } from '../music/pivots';
import { isSymmetric } from '../music/scales';
import { VOICING_MODES } from '../music/voicings';
import { drawOnChange, h, replaceChildren } from './dom';
import { beyondPalette } from './beyondPalette';
import { keyPicker } from './keyPicker';
import { slashRow } from './slashRow';
import { FAMILY_COLOUR } from './familyStyle';

const MODE_HINT: Record<string, string> = {
  close: 'close: root position within an octave',
  open: 'open: drop 2 with the root in the bass (root, fifth, seventh, then the third an octave up)',
  spread: 'spread: root low, fifth, then third and seventh above',
  smooth: 'smooth: each chord moves the fewest semitones from the last',
};

export function chordsView(app: Controller): HTMLElement {
  const modes = h('div', { class: 'segmented', role: 'radiogroup', 'aria-label': 'Voicing' });
  // A radio group: one Tab stop, the arrows pick the mode before or after (round the ends).
  modes.addEventListener('keydown', (e) => {
    const step = { ArrowLeft: -1, ArrowUp: -1, ArrowRight: 1, ArrowDown: 1 }[e.key];
    if (!step || e.altKey || e.ctrlKey || e.metaKey) return;
    e.preventDefault();
    const n = VOICING_MODES.length;
    const next = VOICING_MODES[(VOICING_MODES.indexOf(app.settings.voicing) + step + n) % n];
    app.updateSettings({ voicing: next });
    document.getElementById(`voicing-${next}`)?.focus();
  });
  const palette = h('div', { class: 'palette', id: 'palette' });
  // The wider vocabulary (sus, sixths, ninths...) on demand, so the palette stays compact.
  let showMore = false;
  // With "over" set, a click plays the chord over that scale note: a slash chord.
  let overBass: number | undefined;
  const more = h('div', { class: 'palette-more', id: 'palette-more', hidden: true });
  const moreToggle = h('button', {
    class: 'small ghost',
    id: 'chords-more',
    'aria-expanded': 'false',
    title: 'sus2, sus4, sixths, add9, ninths, 11, 13, 7b9 and 7#9: the ones this scale holds (in a window under 1600 px wide they take the room of the map and the outputs until “− fewer”)',
    onclick: () => {
      showMore = !showMore;
      // Folded away, the palette plays plain chords again.
      if (!showMore) overBass = undefined;
      render();
    },
  });
  const detail = h('div', { class: 'chord-detail', id: 'chord-detail' });
  // Borrowed, secondary and suggested chords play as they are, never over another bass.
  const beyond = beyondPalette(app, (c, extra, onPick) => chordButton(c, false, extra, onPick, true));
  const pivots = h('div', { class: 'pivots', id: 'pivots' });
  // The key the palette is read in, where the scale's name stood.
  const key = keyPicker(app);
  const root = h(
    'section',
    { class: 'panel chords' },
    h('header', {}, h('h2', {}, 'Chords'), key.element, moreToggle, modes),
    palette,
    more,
    detail,
    beyond.element,
    h('header', { class: 'sub' }, h('h3', {}, 'Pivot modulations'), h('span', { class: 'hint' }, 'nearby scales that also hold this chord')),
    pivots,
  );

  const chordButton = (c: Chord, rootOnly = false, extra: Record<string, string> = {}, onPick?: () => void, plain = false) =>
    h(
      'button',
      {
        class: `chord${app.chord?.name === c.name ? ' selected' : ''}${c.label.length > 6 ? ' longer' : c.label.length > 4 ? ' long' : ''}`,
        'data-chord': c.name,
        'data-label': c.label,
        'aria-pressed': app.chord?.name === c.name ? 'true' : 'false',
        title: chordTitle(c),
        ...extra,
        onclick: () => {
          onPick?.();
          app.clickChord(plain || overBass === undefined ? c : app.over(c, overBass));
        },
      },
      c.numeral ? h('small', {}, c.numeral) : null,
      h('span', {}, rootOnly ? c.noteNames[0] : c.label),
    );

  const render = () => {
    key.render();
    replaceChildren(
      modes,
      ...VOICING_MODES.map((m) =>
        h(
          'button',
          {
            class: app.settings.voicing === m ? 'on' : '',
            role: 'radio',
            'aria-checked': app.settings.voicing === m ? 'true' : 'false',
            id: `voicing-${m}`,
            tabindex: app.settings.voicing === m ? 0 : -1,
            'data-voicing': m,
            title: MODE_HINT[m],
            onclick: () => app.updateSettings({ voicing: m }),
          },
          m,
        ),
      ),
    );

    // Seven-note scales: one column per degree, triad above seventh. Symmetric
    // scales: one row per chord type, with every root that holds it.
    if (!isSymmetric(app.scale.family)) {
      const columns = new Map<number, Chord[]>();
      for (const c of app.chords) columns.set(c.root, [...(columns.get(c.root) ?? []), c]);
      palette.className = 'palette degrees';
      palette.style.setProperty('--cols', String(columns.size));
      replaceChildren(palette, ...[...columns.values()].map((list) => h('div', { class: 'col' }, ...list.map((c) => chordButton(c)))));
    } else {
      const rows = new Map<string, Chord[]>();
      for (const c of app.chords) rows.set(c.type.suffix, [...(rows.get(c.type.suffix) ?? []), c]);
      palette.className = 'palette types';
      replaceChildren(
        palette,
        ...[...rows.entries()].map(([suffix, list]) =>
          h('div', { class: 'type-row' }, h('span', { class: 'type-name' }, suffix || 'major'), ...list.map((c) => chordButton(c, true))),
        ),
      );
    }

    const extended = app.extendedChords;
    moreToggle.textContent = showMore ? '− fewer' : `+ more (${extended.length})`;
    moreToggle.setAttribute('aria-expanded', String(showMore));
    // The slash chords of the chord on screen live here too, wherever the scale has no wider chords.
    const slashes = slashRow(app, (x) => chordButton(x));
    moreToggle.toggleAttribute('disabled', !extended.length && !slashes);
    more.hidden = !showMore || (!extended.length && !slashes);
    // Open, the wider chords take the whole top of a window under 1600 px (the map, the
    // outputs and the sketchpad wait behind "− fewer"): a smaller window has no room for
    // them, the palette and the pivots side by side otherwise.
    root.classList.toggle('wide', !more.hidden);
    document.body.classList.toggle('chords-wide', !more.hidden);
    if (overBass !== undefined && !app.key.degrees.includes(overBass)) overBass = undefined;
    if (!more.hidden)
      replaceChildren(
        more,
        slashes,
        h(
          'label',
          { class: 'over', title: 'The chords you click sound over this scale note in the bass' },
          'over',
          h(
            'select',
            {
              id: 'slash-bass',
              onchange: (e: Event) => {
                const v = (e.target as HTMLSelectElement).value;
                overBass = v === '' ? undefined : Number(v);
              },
            },
            h('option', { value: '', selected: overBass === undefined }, 'its root'),
            ...app.key.degrees.map((pc, i) => h('option', { value: pc, selected: overBass === pc }, app.key.notes[i])),
          ),
        ),
        ...extended.map((x) => chordButton(x)),
      );

    const c = app.chord;
    if (!c) {
      replaceChildren(detail, h('p', { class: 'empty' }, 'Pick a chord to hear it on your outputs.'));
    } else {
      const names = voicingNames(c, app.voicing);
      const full = qualityName(c.type);
      replaceChildren(
        detail,
        h(
          'div',
          { class: 'chord-title' },
          h('strong', { id: 'current-chord', 'data-chord': c.name }, c.label),
          h('span', {}, full),
          c.numeral ? h('span', { class: 'numeral' }, c.numeral) : null,
        ),
        h('div', { class: 'notes' }, ...names.map((n) => h('span', { class: 'note' }, n))),
        h(
          'div',
          { class: 'actions' },
          h('button', { class: 'small', id: 'add-to-progression', onclick: () => app.addToProgression() }, '+ Progression'),
          h(
            'button',
            { class: 'small', id: 'add-to-sketchpad', disabled: app.nodes.length >= 10, onclick: () => app.addNode() },
            '+ Sketchpad',
          ),
        ),
      );
    }

    // After the palette: a picked secondary chord lights its target there.
    beyond.render();

    if (!c) replaceChildren(pivots, h('p', { class: 'empty' }, 'Choose a chord to see where it can lead.'));
    else if (!app.pivots.length) replaceChildren(pivots, h('p', { class: 'empty' }, `No nearby scale holds ${c.label}.`));
    else
      replaceChildren(
        pivots,
        ...app.pivots.map((p, i) => {
          const role = pivotRole(app.key, c, p.scale);
          const route = routeLabel(p);
          return h(
            'button',
            {
              class: 'pivot',
              // By place: after a modulation from the keyboard the focus stays where it was in the list.
              id: `pivot-${i}`,
              'data-scale': p.scale.name,
              style: `--fam:${FAMILY_COLOUR[p.scale.family]}`,
              title: `Modulate to ${p.scale.label} through ${c.label}${role.enharmonic ? ' (enharmonic pivot)' : ''}${role.chord.label !== c.label || role.enharmonic ? `, read there as ${role.chord.label}: ${role.chord.noteNames.join(' ')}` : ''} (${route})`,
              onclick: () => app.modulate(p.scale),
            },
            h('i', {}),
            p.scale.label,
            h('span', { class: 'role' }, `${role.from} → ${role.to}`),
            h('small', { class: 'route' }, route),
            role.enharmonic ? h('small', { class: 'enharmonic' }, 'enharmonic pivot') : null,
          );
        }),
      );
  };
  drawOnChange(app, render);
  return root;
}
