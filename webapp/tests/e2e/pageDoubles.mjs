// Scripts put into the page before it loads. They stand in for what surrounds the
// app: the plug-in's page environment (its flag, a MIDI polyfill fed by
// __updateMidiPorts) or a browser's real Web MIDI, and they record every window
// event the page dispatches and every MIDI message it sends.

/** Records dispatched window events and MIDI sends; runs first in every test page. */
export const recorder = () => {
  window.__events = [];
  window.__sentMidi = [];
  // One counter for events and MIDI, so their relative order can be checked.
  window.__seq = 0;
  const original = window.dispatchEvent.bind(window);
  window.dispatchEvent = (ev) => {
    if (ev instanceof CustomEvent) window.__events.push({ name: ev.type, detail: JSON.parse(JSON.stringify(ev.detail ?? null)), seq: window.__seq++ });
    return original(ev);
  };
  // Host pushes go round the recorder, so only what the page posts is recorded.
  window.__hostPush = (name, detail) => original(new CustomEvent(name, { detail }));
};

/** What the plug-in provides at document start, reduced to what the page relies on. */
export const pluginEnvironment = (opts) => {
  window.__isPlugin = true;
  // The plug-in's message queue; the page's own messages (no watcher event) land here.
  window.__pluginMsgQueue = [];
  if (opts.pendingSketchpadNodes) window.__pendingSketchpadNodes = opts.pendingSketchpadNodes;
  if (opts.pendingScale) window.__pendingScale = opts.pendingScale;
  if (opts.pendingKey) window.__pendingKey = opts.pendingKey;
  if (opts.pendingTablature) window.__pendingTablature = opts.pendingTablature;
  // false must get through too: it is the value that turns the announcement off.
  if (opts.dawScaleAnnouncement !== undefined) window.__dawScaleAnnouncement = opts.dawScaleAnnouncement;
  if (opts.watchersInstalled) {
    for (const f of ['__availableChordsWatcherInstalled', '__availableScalesWatcherInstalled',
      '__availablePivotModulationsWatcherInstalled', '__sketchpadNodesWatcherInstalled']) window[f] = true;
  }
  window.__midiOutputs = new Map();
  window.__midiAccess = null;
  const makeOutput = (id, name) => ({
    id, name, type: 'output', state: 'connected', connection: 'open', manufacturer: '', version: '',
    send(data) { window.__sentMidi.push({ port: id, data: Array.from(data), seq: window.__seq++ }); },
  });
  window.__updateMidiPorts = (json) => {
    window.__midiOutputs.clear();
    for (const p of JSON.parse(json)) window.__midiOutputs.set(p.id, makeOutput(p.id, p.name));
    if (window.__midiAccess && window.__midiAccess.onstatechange) window.__midiAccess.onstatechange({ port: null });
  };
  navigator.requestMIDIAccess = () => {
    if (!window.__midiAccess) {
      window.__midiAccess = { inputs: new Map(), outputs: window.__midiOutputs, sysexEnabled: false, onstatechange: null };
    }
    return Promise.resolve(window.__midiAccess);
  };
};

/** A browser with Web MIDI and two output ports. */
export const browserMidi = () => {
  const outputs = new Map();
  for (const [id, name] of [['out-1', 'Synth A'], ['out-2', 'Synth B']]) {
    outputs.set(id, {
      id, name, type: 'output', state: 'connected', connection: 'open',
      send(data) { window.__sentMidi.push({ port: id, data: Array.from(data) }); },
    });
  }
  const access = { inputs: new Map(), outputs, sysexEnabled: false, onstatechange: null };
  Object.defineProperty(navigator, 'requestMIDIAccess', { value: () => Promise.resolve(access), configurable: true });
};
