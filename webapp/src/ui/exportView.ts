// The progression's "Export MIDI" button and, inside the plug-in, the path of the file written.
import type { Controller } from '../app/controller';
import { MidiExport } from '../app/midiExport';
import { h } from './dom';

export function exportControls(app: Controller): { button: HTMLElement; path: HTMLElement; render(): void } {
  const exporter = new MidiExport(app);
  const button = h('button', { class: 'small ghost', id: 'prog-export', title: 'Save the progression as a MIDI file', onclick: () => exporter.run() }, 'Export MIDI') as HTMLButtonElement;
  const path = h('span', { class: 'hint export-path', id: 'export-path' });
  // Waiting for the plug-in's answer disables the button, which drops its focus: a keyboard
  // player gets it back with the answer rather than starting again from the top of the page.
  let focusBack = false;
  const render = () => {
    const disabled = !app.progression.length || exporter.waiting;
    if (exporter.waiting && !button.disabled && document.activeElement === button) focusBack = true;
    button.disabled = disabled;
    if (!exporter.waiting && focusBack) {
      focusBack = false;
      const lost = !document.activeElement || document.activeElement === document.body;
      if (!disabled && lost) button.focus({ preventScroll: true });
    }
    path.textContent = exporter.savedPath ? `saved: ${exporter.savedPath}` : '';
    path.title = exporter.savedPath;
  };
  // Escape puts the answer away, unless a dialog or the prompt above it takes the key first.
  window.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape' || e.defaultPrevented || app.noOutputNotice || !exporter.savedPath) return;
    e.preventDefault();
    exporter.savedPath = '';
    render();
  });
  app.subscribe(render);
  return { button, path, render };
}
