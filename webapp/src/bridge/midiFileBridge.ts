// The page's side of "saveMidiFile": the plug-in writes the file the page made into the
// musician's music folder and answers with the event "midiFileSaved", whose detail is
// `{path}` or `{error}`. Like "panic", a message straight onto the plug-in's queue.
import { postToPlugin } from './pageMessages';

export interface SaveAnswer {
  path?: string;
  error?: string;
}

export function postMidiFile(key: string, base64: string): boolean {
  return postToPlugin('saveMidiFile', JSON.stringify({ key, base64 }));
}

export function listenForSavedFiles(fn: (answer: SaveAnswer) => void): void {
  window.addEventListener('midiFileSaved', (e) => {
    const d = (e as CustomEvent).detail;
    if (d && typeof d.path === 'string' && d.path) fn({ path: d.path });
    else if (d && typeof d.error === 'string') fn({ error: d.error || 'Not saved' });
  });
}

/**
 * "dragMidiFile": a drag out of the editor has begun on the progression or a step. The plug-in's
 * view writes the file where only this user can read it and offers it to wherever it is dropped
 * (a DAW's track or timeline), as long as the mouse button is still held. The key names the file.
 */
export function postDragMidiFile(key: string, base64: string): boolean {
  return postToPlugin('dragMidiFile', JSON.stringify({ key, base64 }));
}
