// Runs at document start in the top frame of every document the editor's web view loads.
// Tells the page it is inside the plug-in, makes the message queue that the editor drains,
// queues "loaded" once, stands in for Web MIDI where the engine has none, and gives every
// message type a handler under window.webkit.messageHandlers that queues its message.
(function () {
    window.__isPlugin = true;
    console.log('[Plugin] Plugin mode enabled');

    window.__pluginPageLoaded = false;

    function queue() {
        if (!window.__pluginMsgQueue) {
            window.__pluginMsgQueue = [];
        }
        return window.__pluginMsgQueue;
    }

    // Where the editor's view relays messages as they are posted, the relay cancels this event;
    // a message nobody relayed waits in the queue for the editor's drain. Taken now, before the
    // page's own scripts run.
    const dispatch = EventTarget.prototype.dispatchEvent;
    const PostEvent = CustomEvent;
    const stringify = JSON.stringify;

    // Whatever goes into the queue (a message nobody relayed, a script's own push) says so, and
    // the view drains it then instead of asking on a timer. The queue a drain leaves is watched
    // as the first was.
    const arrayPush = Array.prototype.push;
    function watched(list) {
        if (Array.isArray(list) && !Object.prototype.hasOwnProperty.call(list, 'push')) {
            Object.defineProperty(list, 'push', {
                configurable: true,
                writable: true,
                value: function () {
                    const count = arrayPush.apply(this, arguments);
                    try {
                        dispatch.call(window, new PostEvent('__helmdeckQueued'));
                    } catch {
                        // Drained at the next notice or load.
                    }
                    return count;
                },
            });
        }
        return list;
    }
    let currentQueue = watched([]);
    Object.defineProperty(window, '__pluginMsgQueue', {
        configurable: true,
        get: function () {
            return currentQueue;
        },
        set: function (list) {
            currentQueue = watched(list);
        },
    });
    function relayed(type, data) {
        try {
            return !dispatch.call(window, new PostEvent('__helmdeckPost', {
                cancelable: true,
                detail: stringify([type, data]),
            }));
        } catch {
            return false;
        }
    }

    function markLoaded() {
        if (window.__pluginPageLoaded !== false) {
            return;
        }
        window.__pluginPageLoaded = true;
        if (!relayed('loaded', '')) {
            queue().push({ type: 'loaded', data: '' });
        }
        console.log('[Plugin] Page loaded, queued loaded message');
    }

    if (document.readyState === 'complete') {
        setTimeout(markLoaded, 0);
    } else {
        window.addEventListener('load', markLoaded);
    }

    // WebKitGTK has no Web MIDI: the page's MIDI output goes through the queue to the
    // plug-in, which owns the system ports and tells the page about them.
    if (!navigator.requestMIDIAccess || window.__midiShimInstalled === true) {
        console.log('[MIDI Shim] Injecting Web MIDI API polyfill');
        const outputs = new Map();
        window.__midiOutputs = outputs;
        window.__midiAccess = null;
        window.__midiShimInstalled = true;

        const PluginMidiOutput = function (id, name) {
            this.id = id;
            this.name = name;
            this.type = 'output';
            this.state = 'connected';
            this.connection = 'open';
            this.manufacturer = '';
            this.version = '';
        };
        // The timestamp is dropped: the plug-in sends as soon as it drains the queue.
        PluginMidiOutput.prototype.send = function (data, timestamp) {
            const q = window.__pluginMsgQueue;
            if (!q) {
                return;
            }
            const message = JSON.stringify({ port: this.id, data: Array.from(data) });
            if (!relayed('midiOutput', message)) {
                q.push({ type: 'midiOutput', data: message });
            }
        };
        PluginMidiOutput.prototype.open = function () {
            return Promise.resolve(this);
        };
        PluginMidiOutput.prototype.close = function () {
            return Promise.resolve(this);
        };

        const makeAccess = function () {
            const access = new EventTarget();
            access.inputs = new Map();
            // The very map that port updates refill, so a page holding it sees them.
            access.outputs = outputs;
            access.sysexEnabled = false;
            access.onstatechange = null;
            return access;
        };

        window.__updateMidiPorts = function (portsJson) {
            try {
                const ports = JSON.parse(portsJson);
                outputs.clear();
                for (const port of ports) {
                    outputs.set(port.id, new PluginMidiOutput(port.id, port.name));
                }
                const access = window.__midiAccess;
                if (access && access.onstatechange) {
                    access.onstatechange({ port: null });
                }
            } catch (error) {
                console.error('[MIDI Shim] Error updating ports:', error);
            }
        };

        navigator.requestMIDIAccess = function () {
            if (!window.__midiAccess) {
                window.__midiAccess = makeAccess();
            }
            return Promise.resolve(window.__midiAccess);
        };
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
                // JSON.stringify gives undefined for undefined and functions; the plug-in reads text.
                const text = data === undefined ? '' : data;
                if (!relayed(type, text)) {
                    q.push({ type: type, data: text });
                }
            },
        };
    }

    console.log('[Plugin] All init scripts installed (combined mode)');
})();
