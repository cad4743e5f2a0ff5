// Tells the plug-in about the chord the page has chosen: its root, its pitch classes
// (with the root, sorted, once each), its name and the page's own voicing; and, when the
// page strikes the chord again, "strike": true; for a progression step with a rhythm, the
// rhythm object and the step's length in beats.
(function () {
    if (window.__chordWatcherInstalled) {
        return;
    }
    window.__chordWatcherInstalled = true;
    window.addEventListener('chordChanged', function (e) {
        try {
            const chord = e.detail?.chord;
            if (!chord || typeof chord.root !== 'number' || !Array.isArray(chord.prime_form_kinda)) {
                return;
            }
            const handler = window.webkit?.messageHandlers?.chordChanged;
            if (!handler) {
                return;
            }
            const pitchClasses = Array.from(new Set(chord.prime_form_kinda.concat([chord.root]))).sort(
                function (a, b) {
                    return a - b;
                }
            );
            const message = {
                root: chord.root,
                pitchClasses: pitchClasses,
                name: chord?.chord_type ?? '',
                original_voicing: Array.isArray(chord.original_voicing) ? chord.original_voicing : [],
            };
            if (chord.strike === true) {
                message.strike = true;
            }
            if (chord.rhythm && typeof chord.rhythm === 'object' && !Array.isArray(chord.rhythm) &&
                typeof chord.beats === 'number') {
                message.rhythm = chord.rhythm;
                message.beats = chord.beats;
            }
            handler.postMessage(JSON.stringify(message));
        } catch (error) {
            console.log('[Plugin] chord watcher error:', error);
        }
    });
})();
