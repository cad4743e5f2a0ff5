// Tells the plug-in which chords the page offers, so Next Chord can step through them.
(function () {
    if (window.__availableChordsWatcherInstalled) {
        return;
    }
    window.__availableChordsWatcherInstalled = true;
    const post = function (chords) {
        const handler = window.webkit?.messageHandlers?.availableChordsChanged;
        if (Array.isArray(chords) && chords.length > 0 && handler) {
            handler.postMessage(JSON.stringify(chords));
        }
    };
    window.addEventListener('availableChordsChanged', function (e) {
        try {
            post(e.detail?.chords);
        } catch {
            // A page-side failure must never reach the plug-in.
        }
    });
    window.addEventListener('chordProgressionChanged', function (e) {
        try {
            post(e.detail?.progression || e.detail?.chords);
        } catch {
            // A page-side failure must never reach the plug-in.
        }
    });
})();
