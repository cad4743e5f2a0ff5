// Proves that a sibling script is served from the same folder.
window.appScriptRan = true;

// Records what the plug-in pushes into the page, in order, for the tests to read back.
window.pushes = [];
for (const type of ['setBpm', 'setScale', 'setChord', 'setMidiOutputs', 'setNextChordSettings', 'setTablature',
    'selectSketchpadNode', 'midiFileSaved']) {
    window.addEventListener(type, (e) => window.pushes.push({ type, detail: e.detail }));
}

// The project's sketchpad, pushed once at the first ready tick, recorded on its own.
window.sketchpadPushes = [];
window.addEventListener('setSketchpadNodes', (e) => window.sketchpadPushes.push(e.detail));

// A chord button as the web app has them: each click picks a chord, a different one each time so
// that every click sounds.
window.chordClicks = 0;
window.addEventListener('DOMContentLoaded', () => {
    document.getElementById('chord').addEventListener('click', () => {
        const n = window.chordClicks++;
        window.dispatchEvent(new CustomEvent('chordChanged', { detail: { chord: {
            root: 0, prime_form_kinda: [4, 7], chord_type: 'click' + n, original_voicing: [60 + (n % 2)],
        } } }));
    });
});
