// The page's side of "saveMidiFile": the plug-in writes the file the page made into the
// musician's music folder and answers with the event "midiFileSaved", whose detail is
// `{path}` or `{error}`. Like "panic", a message straight onto the plug-in's queue.
export interface SaveAnswer {
  path?: string;
  error?: string;
}

export function postMidiFile(key: string, base64: string): boolean {
  const data = JSON.stringify({ key, base64 });
  const handler = window.webkit?.messageHandlers?.saveMidiFile;
  if (handler && typeof handler.postMessage === 'function') handler.postMessage(data);
  else if (Array.isArray(window.__pluginMsgQueue)) window.__pluginMsgQueue.push({ type: 'saveMidiFile', data });
  else return false;
  return true;
}

export function listenForSavedFiles(fn: (answer: SaveAnswer) => void): void {
  window.addEventListener('midiFileSaved', (e) => {
    const d = (e as CustomEvent).detail;
    if (d && typeof d.path === 'string' && d.path) fn({ path: d.path });
    else if (d && typeof d.error === 'string') fn({ error: d.error || 'Not saved' });
  });
}
