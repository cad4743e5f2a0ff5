import { Controller } from './app/controller';
import './style.css';
import { chordsView } from './ui/chordsView';
import { h } from './ui/dom';
import { headerView } from './ui/headerView';
import { arrowGroup, spacePlays } from './ui/keyboardNavigation';
import { knownIssuesView } from './ui/knownIssuesView';
import { latticeView } from './ui/latticeView';
import { midiView } from './ui/midiView';
import { performanceView } from './ui/performanceView';
import { stepRhythmView } from './ui/stepRhythmView';
import { noOutputNotice, previewSwitch } from './ui/previewView';
import { progressionView } from './ui/progressionView';
import { sketchpadView } from './ui/sketchpadView';

const app = new Controller();
const status = h('footer', { class: 'statusbar' }, h('span', { id: 'status' }), previewSwitch(app));
app.subscribe(() => {
  status.firstElementChild!.textContent = app.status;
});

document.getElementById('app')!.replaceChildren(
  headerView(app),
  h('main', { class: 'grid' }, latticeView(app), chordsView(app), midiView(app), progressionView(app), sketchpadView(app)),
  status,
  noOutputNotice(app),
  knownIssuesView(app),
  performanceView(app),
  stepRhythmView(app),
);
// Undo and redo anywhere but in a field that types text, where the keys are its own; a
// list or a check box has no undo of its own, and is where a step's settings are changed.
const typesText = (t: HTMLElement | null) =>
  !!t && (t.tagName === 'TEXTAREA' || t.isContentEditable || (t instanceof HTMLInputElement && !['checkbox', 'radio', 'button', 'range'].includes(t.type)));
window.addEventListener('keydown', (e) => {
  if (!(e.ctrlKey || e.metaKey) || typesText(e.target as HTMLElement | null)) return;
  const key = e.key.toLowerCase();
  if (key === 'z' && !e.shiftKey) app.undo();
  else if ((key === 'z' && e.shiftKey) || key === 'y') app.redo();
  else return;
  e.preventDefault();
});
spacePlays(app);
for (const group of [
  ['#palette', '.chord', '.chord.selected', 'data-chord'],
  ['#palette-more', '.chord', '.chord.selected', 'data-chord'],
  ['#beyond', '.chord', '.chord.selected', 'data-chord'],
  ['svg.map', 'g.node', 'g.node.r0', 'data-scale'],
] as const) {
  const el = document.querySelector(group[0]);
  if (el) arrowGroup(el, group[1], group[2], group[3]);
}
app.start();
