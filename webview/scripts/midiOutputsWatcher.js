// Tells the plug-in how the page wants the system MIDI outputs used.
(function () {
    if (window.__midiOutputsWatcherInstalled) {
        return;
    }
    window.__midiOutputsWatcherInstalled = true;
    window.addEventListener('midiOutputsChanged', function (e) {
        try {
            const outputs = e.detail.midiOutputs;
            const handler = window.webkit?.messageHandlers?.midiOutputsChanged;
            if (Array.isArray(outputs) && handler) {
                handler.postMessage(JSON.stringify(outputs));
            }
        } catch {
            // A page-side failure must never reach the plug-in.
        }
    });
})();
