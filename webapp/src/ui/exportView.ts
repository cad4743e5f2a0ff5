// The progression's "Export MIDI" button and, inside the plug-in, the path of the file written.
import type { Controller } from '../app/controller';
import { MidiExport } from '../app/midiExport';
import { h } from './dom';

export function exportControls(app: Controller): { button: HTMLElement; path: HTMLElement; render(): void } {
  const exporter = new MidiExport(app);
  const button = h('button', { class: 'small ghost', id: 'prog-export', title: 'Save the progression as a MIDI file', onclick: () => exporter.run() }, 'Export MIDI') as HTMLButtonElement;
  const path = h('span', { class: 'hint export-path', id: 'export-path' });
  const render = () => {
    button.disabled = !app.progression.length || exporter.waiting;
    path.textContent = exporter.savedPath ? `saved: ${exporter.savedPath}` : '';
    path.title = exporter.savedPath;
  };
  app.subscribe(render);
  return { button, path, render };
}
