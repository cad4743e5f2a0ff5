// Tells the plug-in about the scale the page has chosen.
(function () {
    if (window.__scaleWatcherInstalled) {
        return;
    }
    window.__scaleWatcherInstalled = true;
    window.addEventListener('scaleChanged', function (e) {
        try {
            const scale = e.detail?.scale;
            const handler = window.webkit?.messageHandlers?.scaleChanged;
            if (scale && handler) {
                handler.postMessage(scale);
            }
        } catch (error) {
            console.log('[Plugin] scale watcher error:', error);
        }
    });
})();
