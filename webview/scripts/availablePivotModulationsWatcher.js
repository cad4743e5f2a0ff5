// Tells the plug-in which pivot modulations the page offers, for Rnd Pivot.
(function () {
    if (window.__availablePivotModulationsWatcherInstalled) {
        return;
    }
    window.__availablePivotModulationsWatcherInstalled = true;
    const onEvent = function (e) {
        try {
            const modulations = e.detail?.modulations || e.detail?.pivotModulations;
            const handler = window.webkit?.messageHandlers?.availablePivotModulationsChanged;
            if (Array.isArray(modulations) && modulations.length > 0 && handler) {
                handler.postMessage(JSON.stringify(modulations));
            }
        } catch {
            // A page-side failure must never reach the plug-in.
        }
    };
    window.addEventListener('availablePivotModulationsChanged', onEvent);
    window.addEventListener('pivotModulationsChanged', onEvent);
})();
