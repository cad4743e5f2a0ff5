// Proves that a sibling script is served from the same folder.
window.appScriptRan = true;

// Records what the plug-in pushes into the page, in order, for the tests to read back.
window.pushes = [];
for (const type of ['setBpm', 'setScale', 'setChord', 'setMidiOutputs', 'setNextChordSettings', 'setTablature',
    'selectSketchpadNode']) {
    window.addEventListener(type, (e) => window.pushes.push({ type, detail: e.detail }));
}

// The project's sketchpad, pushed once at the first ready tick, recorded on its own.
window.sketchpadPushes = [];
window.addEventListener('setSketchpadNodes', (e) => window.sketchpadPushes.push(e.detail));
