// The rows past the palette: what could come next after the chord on screen, the chords the key
// borrows from its parallel modes, and the secondary dominants of its degrees. Each plays like a
// palette chord; n moves through the suggestions and t takes the one marked (the best, until n).
import type { Controller } from '../app/controller';
import { chordTitle, type Chord } from '../music/chords';
import { suggestionReason } from '../music/nextChord';
import { h, replaceChildren } from './dom';

export const CYCLE_KEY = 'n';
export const TAKE_KEY = 't';

export function beyondPalette(app: Controller, chordButton: (c: Chord, extra?: Record<string, string>, onPick?: () => void) => HTMLElement): {
  element: HTMLElement;
  render: () => void;
} {
  const next = h('div', { class: 'beyond-row', id: 'next-chords', role: 'group', 'aria-label': 'What comes next' });
  const borrowed = h('div', { class: 'beyond-row', id: 'borrowed', role: 'group', 'aria-label': 'Borrowed chords' });
  const secondary = h('div', { class: 'beyond-row', id: 'secondary', role: 'group', 'aria-label': 'Secondary dominants' });
  const element = h('div', { class: 'beyond', id: 'beyond' }, next, borrowed, secondary);
  // The suggestion n has moved to, by place in the list, for the chord it was offered after.
  let marked = 0;
  let markedFor = '';
  // The secondary chord picked from its row: its target is lit in the palette while it sounds.
  let pickedSecondary: { chord: string; target: string } | undefined;

  const label = (text: string, hint: string) => h('span', { class: 'beyond-name', title: hint }, text);

  const render = () => {
    const c = app.chord;
    const list = app.suggestions;
    const forKey = c ? `${c.name} ${app.voicing.join(' ')}` : '';
    if (forKey !== markedFor) {
      markedFor = forKey;
      marked = 0;
    }
    replaceChildren(
      next,
      label('next', `What could follow, best first: ${CYCLE_KEY} moves through them, ${TAKE_KEY} plays the one marked`),
      ...(list.length
        ? list.map((s, i) =>
            h(
              'button',
              {
                class: `chord beyond-chord suggestion${i === marked ? ' marked' : ''}${app.chord?.name === s.chord.name ? ' selected' : ''}`,
                'data-chord': s.chord.name,
                'data-rank': String(i),
                title: `${suggestionReason(s)} (voices move ${s.cost} semitone${s.cost === 1 ? '' : 's'})`,
                onclick: () => app.clickChord(s.chord),
              },
              h('small', {}, s.chord.numeral ?? ''),
              h('span', {}, s.chord.label),
              h('small', { class: 'why' }, s.why),
            ),
          )
        : [h('span', { class: 'hint' }, c ? 'no suggestion in this scale' : 'pick a chord')]),
    );
    const b = app.borrowed;
    borrowed.hidden = !b.length;
    replaceChildren(
      borrowed,
      label('borrowed', 'Chords of the parallel modes on the same tonic: colour without a modulation'),
      ...b.map((x) => chordButton(x.chord, { 'data-mode': x.mode, title: `${chordTitle(x.chord)}, from ${app.key.notes[0]} ${x.mode}` }, undefined)),
    );
    for (const el of element.querySelectorAll('.chord')) el.classList.add('beyond-chord');
    for (const el of borrowed.querySelectorAll('.chord')) {
      const mode = el.getAttribute('data-mode') ?? '';
      el.append(h('small', { class: 'mode' }, mode));
    }
    const sd = app.secondaries;
    secondary.hidden = !sd.length;
    if (pickedSecondary && c?.name !== pickedSecondary.chord) pickedSecondary = undefined;
    replaceChildren(
      secondary,
      label('secondary', 'Dominants and leading-tone chords of the degrees: V7/ii leads to ii'),
      ...sd.map((x) =>
        chordButton(x.chord, { 'data-target': x.target.name, title: `${x.chord.numeral} = ${x.chord.label}, resolves to ${x.target.label}: ${x.chord.noteNames.join(' ')}` }, () => {
          pickedSecondary = { chord: x.chord.name, target: x.target.name };
        }),
      ),
    );
    for (const el of secondary.querySelectorAll('.chord')) el.classList.add('beyond-chord');
    for (const el of document.querySelectorAll('#palette .chord')) el.classList.toggle('resolves', !!pickedSecondary && el.getAttribute('data-chord') === pickedSecondary.target);
  };

  window.addEventListener('keydown', (e) => {
    if ((e.key !== CYCLE_KEY && e.key !== TAKE_KEY) || e.ctrlKey || e.altKey || e.metaKey) return;
    const t = e.target as HTMLElement | null;
    if (t && (/^(INPUT|SELECT|TEXTAREA)$/.test(t.tagName) || t.isContentEditable)) return;
    // An open dialog keeps its keys to itself.
    if (document.querySelector('.overlay:not([hidden])')) return;
    const list = app.suggestions;
    if (!list.length) return;
    e.preventDefault();
    if (e.key === CYCLE_KEY) {
      marked = (marked + 1) % list.length;
      render();
    } else app.clickChord(list[Math.min(marked, list.length - 1)].chord);
  });
  return { element, render };
}
