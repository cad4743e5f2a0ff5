// Tells the plug-in which scales the page offers, for Rnd Adjacent.
(function () {
    if (window.__availableScalesWatcherInstalled) {
        return;
    }
    window.__availableScalesWatcherInstalled = true;
    const post = function (scales) {
        const handler = window.webkit?.messageHandlers?.availableScalesChanged;
        if (Array.isArray(scales) && scales.length > 0 && handler) {
            handler.postMessage(JSON.stringify(scales));
        }
    };
    window.addEventListener('availableScalesChanged', function (e) {
        try {
            post(e.detail?.scales);
        } catch {
            // A page-side failure must never reach the plug-in.
        }
    });
    window.addEventListener('adjacentScalesChanged', function (e) {
        try {
            post(e.detail?.scales || e.detail?.adjacentScales);
        } catch {
            // A page-side failure must never reach the plug-in.
        }
    });
})();
