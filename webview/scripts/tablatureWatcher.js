// Hands the page's tablature to the plug-in, which keeps it in the project.
(function () {
    if (window.__tablatureWatcherInstalled) {
        return;
    }
    window.__tablatureWatcherInstalled = true;
    window.addEventListener('tablatureChanged', function (e) {
        try {
            const tablature = e.detail.tablature;
            const handler = window.webkit?.messageHandlers?.tablatureChanged;
            if (Array.isArray(tablature) && handler) {
                handler.postMessage(JSON.stringify(tablature));
            }
        } catch {
            // A page-side failure must never reach the plug-in.
        }
    });
})();
