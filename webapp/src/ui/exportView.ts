// The progression's "Export MIDI" button and, inside the plug-in, the path of the file written.
import type { Controller } from '../app/controller';
import { MidiExport } from '../app/midiExport';
import { h } from './dom';

export interface ExportControls {
  button: HTMLElement;
  path: HTMLElement;
  /** A handle that drags the progression (or one step) out of the editor, as a MIDI file. */
  dragHandle(step?: number): HTMLElement;
  render(): void;
}

export function exportControls(app: Controller): ExportControls {
  const exporter = new MidiExport(app);
  const button = h('button', { class: 'small ghost', id: 'prog-export', title: 'Save the progression as a MIDI file', onclick: () => exporter.run() }, 'Export MIDI') as HTMLButtonElement;
  const path = h('span', { class: 'hint export-path', id: 'export-path' });
  // Waiting for the plug-in's answer disables the button, which drops its focus: a keyboard
  // player who has pressed nothing since gets it back with the answer.
  let focusBack = false;
  const moved = () => (focusBack = false);
  const render = () => {
    const disabled = !app.progression.length || exporter.waiting;
    if (exporter.waiting && !button.disabled && document.activeElement === button) {
      focusBack = true;
      document.addEventListener('keydown', moved, { once: true, capture: true });
      document.addEventListener('pointerdown', moved, { once: true, capture: true });
    }
    button.disabled = disabled;
    if (!exporter.waiting && focusBack) {
      focusBack = false;
      if (!disabled) button.focus({ preventScroll: true });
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
  // A drag that begins on a handle is the plug-in's (the page's own would go nowhere outside it):
  // the page's is cancelled and the plug-in's view takes over while the button is held. A
  // keyboard cannot drag into another program: Enter or Space on the handle saves the same file.
  const dragHandle = (step?: number): HTMLElement => {
    const what = step === undefined ? 'the progression' : app.progression[step]?.chord.label ?? 'this step';
    return h(
      'span',
      {
        class: step === undefined ? 'drag-out whole' : 'drag-out',
        id: step === undefined ? 'prog-drag' : `step-drag-${step}`,
        role: 'button',
        // One Tab stop for the progression's; a step's would add one to every step of the strip.
        tabindex: step === undefined ? '0' : '-1',
        draggable: 'true',
        title: `Drag ${what} into your DAW as a MIDI file (Enter saves it as a file)`,
        'aria-label': `Drag ${what} into your DAW, or press Enter to save it as a MIDI file`,
        ondragstart: (e: Event) => {
          e.stopPropagation();
          e.preventDefault();
          exporter.drag(step);
        },
        onkeydown: (event: Event) => {
          const e = event as KeyboardEvent;
          if ((e.key !== 'Enter' && e.key !== ' ') || e.repeat || exporter.waiting) return;
          e.preventDefault();
          e.stopPropagation();
          exporter.run(step);
        },
      },
      step === undefined ? '⇱ Drag' : '⇱',
    );
  };
  return { button, path, dragHandle, render };
}
