// Evaluated once per process by the editor. A document that was loaded before the init
// script was installed still gets the queue and the handlers; an existing queue keeps its
// messages. No console line, no "loaded" message and no Web MIDI here.
(function () {
    window.__isPlugin = true;
    if (!window.__pluginMsgQueue) {
        window.__pluginMsgQueue = [];
    }

    // As the init script: relayed at once where the editor's view relays, queued otherwise.
    const dispatch = EventTarget.prototype.dispatchEvent;
    function relayed(type, data) {
        try {
            return !dispatch.call(window, new CustomEvent('__helmdeckPost', {
                cancelable: true,
                detail: JSON.stringify([type, data]),
            }));
        } catch {
            return false;
        }
    }

    // Every type with a handler; the build fills it in from webview/PageMessages.json.
    const postingTypes = [/* @postingTypes@ */];
    if (!window.webkit) {
        window.webkit = {};
    }
    if (!window.webkit.messageHandlers) {
        window.webkit.messageHandlers = {};
    }
    for (const type of postingTypes) {
        window.webkit.messageHandlers[type] = {
            postMessage: function (d) {
                const q = window.__pluginMsgQueue;
                if (!q) {
                    return;
                }
                const data = typeof d === 'string' ? d : JSON.stringify(d);
                const text = data === undefined ? '' : data;
                if (!relayed(type, text)) {
                    q.push({ type: type, data: text });
                }
            },
        };
    }
})();
