// Up to ten saved moments (a scale and a chord). Clicking one brings it back and plays it.
import { MAX_SKETCHPAD_NODES, type Controller } from '../app/controller';
import { parseScaleName } from '../music/scales';
import { drawOnChange, h, refocusAfterRemoval, replaceChildren, setDisabledKeepingFocus } from './dom';
import { FAMILY_COLOUR } from './familyStyle';

export function sketchpadView(app: Controller): HTMLElement {
  const count = h('span', { class: 'hint', id: 'sketch-count' });
  const add = h('button', { class: 'small', id: 'sketch-add', onclick: () => app.addNode() }, '+ Add current');
  const grid = h('div', { class: 'nodes', id: 'sketchpad' });
  const root = h('section', { class: 'panel sketchpad' }, h('header', {}, h('h2', {}, 'Sketchpad'), count, add), grid);

  const render = () => {
    count.textContent = `${app.nodes.length}/${MAX_SKETCHPAD_NODES}`;
    if (!app.nodes.length) {
      add.disabled = false;
      replaceChildren(grid, h('p', { class: 'empty' }, 'Keep up to ten scale + chord moments here; the host can recall them with its Sketchpad Node parameter.'));
      return;
    }
    replaceChildren(
      grid,
      ...app.nodes.map((n, i) => {
        const scale = parseScaleName(n.scaleId);
        return h(
          'div',
          { class: `node-card${app.selectedNodeId === n.id ? ' selected' : ''}`, style: `--fam:${scale ? FAMILY_COLOUR[scale.family] : '#888'}`, 'data-node': n.id },
          h(
            'button',
            { class: 'recall', id: `node-recall-${i}`, title: `Recall node ${i + 1}`, onclick: () => app.clickNode(n.id) },
            h('small', {}, String(i + 1)),
            h('strong', {}, n.chordLabel || '—'),
            h('span', {}, n.scaleLabel),
          ),
          h(
            'button',
            {
              class: 'remove',
              id: `node-remove-${i}`,
              'aria-label': `Remove node ${i + 1}`,
              title: 'Remove',
              onclick: () => {
                app.removeNode(n.id);
                refocusAfterRemoval(`node-remove-${i - 1}`, 'sketch-add');
              },
            },
            '×',
          ),
        );
      }),
    );
    setDisabledKeepingFocus(add, app.nodes.length >= MAX_SKETCHPAD_NODES, () => document.getElementById(`node-recall-${app.nodes.length - 1}`));
  };
  drawOnChange(app, render);
  return root;
}
