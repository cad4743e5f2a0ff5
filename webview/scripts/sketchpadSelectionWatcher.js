// Tells the plug-in which sketchpad node the user clicked.
(function () {
    if (window.__sketchpadSelectionWatcherInstalled) {
        return;
    }
    window.__sketchpadSelectionWatcherInstalled = true;
    window.addEventListener('sketchpadNodeClicked', function (e) {
        try {
            const handler = window.webkit?.messageHandlers?.sketchpadNodeSelected;
            if (handler) {
                handler.postMessage(e.detail?.nodeId || '');
            }
        } catch {
            // A page-side failure must never reach the plug-in.
        }
    });
})();
