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
