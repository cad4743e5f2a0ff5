// The key of the scale on screen: any degree of a seven-note scale as the tonic, either spelling
// of an enharmonic one ("F# major", "Gb major"). The chords, their numerals and the note names are
// read from it, and the plug-in saves it with the project. One Tab stop; the arrows pick a key.
import type { Controller } from '../app/controller';
import { keysOf, scaleLabelIn } from '../music/keys';
import { h, replaceChildren } from './dom';

export function keyPicker(app: Controller): { element: HTMLSelectElement; render(): void } {
  const element = h('select', {
    class: 'key-picker',
    id: 'key-picker',
    'aria-label': 'Key: the tonic the chords are read from',
    title: 'Key: the tonic the chords, numerals and note names are read from (saved with the project)',
    onchange: (e: Event) => app.selectKey((e.target as HTMLSelectElement).value),
  }) as HTMLSelectElement;
  let shownFor = '';
  const render = () => {
    const key = app.key;
    if (shownFor !== `${app.scale.name} ${key.token}`) {
      shownFor = `${app.scale.name} ${key.token}`;
      const keys = keysOf(app.scale);
      replaceChildren(
        element,
        // The key's own name; its scale spelled as the key spells it on hover.
        ...keys.map((k) => h('option', { value: k.token, selected: k.token === key.token, title: scaleLabelIn(k) }, k.label)),
      );
      element.disabled = keys.length < 2;
    }
    element.value = key.token;
    element.title = `Key: ${key.label}${key.tonicDegree ? `, ${scaleLabelIn(key)} from ${key.notes[0]}` : ''}: the tonic the chords, numerals and note names are read from (saved with the project)`;
  };
  return { element, render };
}
