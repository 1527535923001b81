// The guard of the call bridge, injected into every document of a page (sub-frames too) when it is
// created, in a world of its own after qwebchannel.js, inside one function scope. Page scripts cannot
// reach this world: not its channel to the program, not its values, and here self.origin and location
// are what the engine says, whatever a page script replaced in its own world. The top window's guard is
// the only way to the program: it takes the calls that documents post to the top window (bridge_page.js)
// and names their document from the message event, whose source and origin the engine sets. The
// framework substitutes the placeholder below.

var BROWSER_ID = __KIVRA_BROWSER_ID__;
var TAG = '__kivra_bridge__';
var ownOrigin = self.origin;
var isTop = window === window.top;

// A document of opaque origin runs no script at all, whatever its type (HTML, SVG, XHTML, XML, the
// output of XSLT) and whether it is a frame or a top-level window (sandboxed, sent with a CSP sandbox
// header, a data: document, ...): where the engine runs without same-origin checks its scripts reach the
// functions of every page they can name (top, parent, opener), and a call made so is the page's own. This
// runs when the document is created, before its parser: stopping the document then drops its parser and
// its load, so it stays empty. The engine's own error page is opaque too; its scripts are the engine's,
// and the program reads it. A sandboxed document without scripts runs none of ours either and shows its
// content.
if (ownOrigin === 'null') {
    if (location.protocol !== 'chrome-error:') stopDocument();
    return;
}

// A document the engine made itself runs no script of a page: an empty one (a frame without an address,
// about:blank, an empty srcdoc) and one that shows an image, a sound or a video.
function madeByTheEngine() {
    if (/^(image\/(?!svg)|audio\/|video\/)/i.test(document.contentType)) return true;
    var root = document.documentElement;
    return root === null || root.outerHTML === '<html><head></head><body></body></html>';
}

// A document that had content of its own before this ran may have run its scripts already: the stop is
// then not known to have held, and every page bridge this document can reach refuses calls from now on.
function stopDocument() {
    var emptyBefore = madeByTheEngine();
    window.stop();
    if (!emptyBefore || document.readyState !== 'complete' || !madeByTheEngine()) closeReachableBridges();
}

// The pages a document can call into: its top window and, in turn, the windows that opened it. A chain
// of openers is short; the bound ends one that loops.
function closeReachableBridges() {
    var notice = { address: location.href };
    notice[TAG] = 'close';
    var target = window.top;
    for (var step = 0; target && step < 32; step++) {
        try {
            target.postMessage(notice, '*');
            target = target.opener ? target.opener.top : null;
        } catch (e) {
            target = null;
        }
    }
}

function randomFrameId() {
    var value = new Uint32Array(1);
    window.crypto.getRandomValues(value);
    return 2 + (value[0] % 2147483646);
}

function isFrameId(id) {
    return typeof id === 'number' && Number.isInteger(id) && id >= 2 && id <= 2147483647;
}

if (!isTop) {
    // A sub-frame document reports itself to the top window, which names its calls by its id.
    var frameId = randomFrameId();
    var report = function (state) {
        var data = { frameId: frameId };
        data[TAG] = state;
        window.top.postMessage(data, '*');
    };
    report('alive');
    window.addEventListener('pagehide', function () { report('gone'); });
    return;
}

var channelObject = null;
var pending = [];

function toNative(action) {
    if (channelObject) action(channelObject);
    else pending.push(action);
}

function connectChannel(attempt) {
    if (typeof qt === 'object' && qt && qt.webChannelTransport) {
        new QWebChannel(qt.webChannelTransport, function (channel) {
            channelObject = channel.objects.kivraBridge;
            var queued = pending;
            pending = [];
            queued.forEach(function (action) { action(channelObject); });
        });
    } else if (attempt < 500) {
        setTimeout(function () { connectChannel(attempt + 1); }, 10);
    }
}

// The live sub-frame documents of the page: id to window and origin. The program keeps the closed state
// too; this copy tells the page's documents, so that their calls answer false at once.
var frames = new Map();
var bridgeClosed = false;
var closedNotice = {};
closedNotice[TAG] = 'closed';

// The id of the document showing in the window, 0 for one this page does not know (the program refuses
// its calls). A window shows one document at a time.
function frameIdOf(source) {
    if (source === window) return 1;
    var found = 0;
    frames.forEach(function (entry, id) {
        if (entry.window === source) found = id;
    });
    return found;
}

function takeCall(event, data) {
    if (!event.source || typeof data.name !== 'string' || typeof data.typed !== 'string') return;
    if (bridgeClosed) {
        event.source.postMessage(closedNotice, '*');
        return;
    }
    var message = 'EV_' + data.name + '@' + BROWSER_ID + '@' + frameIdOf(event.source);
    var typed = data.typed;
    var origin = event.origin;
    toNative(function (bridge) { bridge.post(message, typed, origin); });
}

function closeBridge(event, data) {
    if (bridgeClosed) return;
    bridgeClosed = true;
    var address = typeof data.address === 'string' ? data.address : '';
    var origin = event.origin;
    toNative(function (bridge) { bridge.close(address, origin); });
    window.postMessage(closedNotice, '*');
    frames.forEach(function (entry) { entry.window.postMessage(closedNotice, '*'); });
}

function frameGone(id) {
    var known = frames.get(id);
    if (!known) return;
    frames.delete(id);
    toNative(function (bridge) { bridge.frameState(id, false, known.origin); });
}

function frameReport(event, data) {
    var source = event.source;
    // A document of opaque origin reports itself only from its own script: its calls stay unnamed.
    if (!source || source === window || !isFrameId(data.frameId) || event.origin === 'null') return;
    try {
        if (source.top !== window) return;
    } catch (e) {
        return;
    }
    var id = data.frameId;
    var known = frames.get(id);
    if (data[TAG] === 'gone') {
        if (known && known.window === source) frameGone(id);
        return;
    }
    if (known) return;
    frames.forEach(function (entry, oldId) {
        if (entry.window === source) frameGone(oldId);
    });
    frames.set(id, { window: source, origin: event.origin });
    toNative(function (bridge) { bridge.frameState(id, true, event.origin); });
    if (bridgeClosed) source.postMessage(closedNotice, '*');
}

function fromDocuments(event) {
    var data = event.data;
    if (!data || typeof data !== 'object') return;
    switch (data[TAG]) {
    case 'call': takeCall(event, data); break;
    case 'close': closeBridge(event, data); break;
    case 'alive':
    case 'gone': frameReport(event, data); break;
    }
}
window.addEventListener('message', fromDocuments, true);
// document.open erases the window's listeners, ours too; it also empties the document, which brings
// the listener back before the next message is handled. Adding it twice keeps one.
new MutationObserver(function () { window.addEventListener('message', fromDocuments, true); })
    .observe(document, { childList: true });

// A removed frame may leave without its pagehide report reaching this document.
setInterval(function () {
    frames.forEach(function (entry, id) {
        if (entry.window.closed) frameGone(id);
    });
}, 500);

// The program's replies to sub-frames come through here (run in this world).
Object.defineProperty(window, TAG, {
    value: Object.freeze({
        deliver: function (id, text) {
            var known = frames.get(id);
            if (!known) return false;
            var data = { text: text };
            data[TAG] = 'reply';
            known.window.postMessage(data, known.origin);
            return true;
        }
    })
});
// A new top document: the program opens the page's bridge again.
toNative(function (bridge) { bridge.frameState(1, true, ownOrigin); });
connectChannel(0);
