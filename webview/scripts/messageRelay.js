// Runs in a script world of its own, at document start in the top frame of every document the
// view process shows. The page's message handlers dispatch each message as an event; this
// relays it to the editor at once and acknowledges it by cancelling the event, so that the page
// queues only what nobody relayed; what it queues, it says, and the view drains it. The page's
// own objects are never touched from here.
(function () {
    var relay = window.webkit.messageHandlers.helmdeckRelay;
    window.addEventListener('__helmdeckPost', function (e) {
        if (typeof e.detail !== 'string') {
            return;
        }
        var envelope;
        try {
            envelope = JSON.parse(e.detail);
        } catch {
            return;
        }
        if (!Array.isArray(envelope) || envelope.length !== 2 || typeof envelope[0] !== 'string' ||
            typeof envelope[1] !== 'string') {
            return;
        }
        e.preventDefault();
        relay.postMessage([window.location.href, envelope[0], envelope[1]]);
    });
    // The page queued something: the view drains the queue now.
    window.addEventListener('__helmdeckQueued', function () {
        relay.postMessage([window.location.href, '__queued', '']);
    });
})();
