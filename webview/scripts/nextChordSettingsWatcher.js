// Hands the page's next-chord settings to the plug-in, which keeps them in the project.
(function () {
    if (window.__nextChordSettingsWatcherInstalled) {
        return;
    }
    window.__nextChordSettingsWatcherInstalled = true;
    window.addEventListener('nextChordSettingsChanged', function (e) {
        try {
            const handler = window.webkit?.messageHandlers?.nextChordSettingsChanged;
            if (e.detail && handler) {
                handler.postMessage(JSON.stringify(e.detail));
            }
        } catch {
            // A page-side failure must never reach the plug-in.
        }
    });
})();
