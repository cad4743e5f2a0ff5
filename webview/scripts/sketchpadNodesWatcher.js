// Tells the plug-in about the page's sketchpad nodes, whether the page announces them with
// an event or only stores them in local storage, the empty list included.
(function () {
    if (window.__sketchpadNodesWatcherInstalled) {
        return;
    }
    window.__sketchpadNodesWatcherInstalled = true;

    const text = function (value) {
        return value || '';
    };
    // An empty list is posted too: it is how the page says its last node was removed.
    const post = function (nodes) {
        const handler = window.webkit?.messageHandlers?.sketchpadNodesChanged;
        if (!Array.isArray(nodes) || !handler) {
            return;
        }
        const normalised = nodes.map(function (node) {
            const n = node || {};
            return {
                id: text(n.id),
                scaleId: text(n.scaleId),
                scaleLabel: text(n.scaleLabel),
                chordName: text(n.chordName),
                chordLabel: text(n.chordLabel),
                root: typeof n.root === 'number' ? n.root : 0,
            };
        });
        handler.postMessage(JSON.stringify(normalised));
    };

    window.addEventListener('sketchpadNodesChanged', function (e) {
        try {
            const nodes = e.detail?.nodes;
            if (nodes) {
                post(nodes);
            }
        } catch {
            // A page-side failure must never reach the plug-in.
        }
    });

    // Storage's own setItem lives on its prototype: a property set on localStorage itself
    // would only store an item named "setItem".
    try {
        const storageProto = Object.getPrototypeOf(window.localStorage);
        const previousSetItem = storageProto.setItem;
        storageProto.setItem = function (key, value) {
            previousSetItem.apply(this, arguments);
            if (this !== window.localStorage || (key !== 'sketchpad-nodes' && key !== 'sketchpadNodes')) {
                return;
            }
            try {
                const stored = JSON.parse(value);
                if (stored && stored.nodes) {
                    post(stored.nodes);
                }
            } catch {
                // Not JSON: nothing to tell.
            }
        };
    } catch {
        // No local storage in this document.
    }
})();
