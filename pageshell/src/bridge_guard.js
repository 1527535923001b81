// The guard of the call bridge, injected into every document of a page (sub-frames too) when it is
// created, in a world of its own after qwebchannel.js, inside one function scope. Page scripts cannot
// reach this world: not its channel to the program, not its values, and here self.origin and location
// are what the engine says, whatever a page script replaced in its own world. The top window's guard is
// the only way to the program: it takes the calls that documents post to the top window (bridge_page.js)
// and names their document from the message event, whose source and origin the engine sets. The
// framework substitutes the placeholder below.

var BROWSER_ID = __KIVRA_BROWSER_ID__;

// A document of opaque origin runs no script at all: the page's half of the bridge stops it when it is
// created, before its parser runs (where the document may run scripts; where it may not, it shows its
// content). The engine may have parsed a document's content before any script of ours ran in it, and
// run its scripts, where the content did not come from a server (a blob) and is not HTML, whose parser
// starts after us: every page bridge such a document can reach closes. Whether it does is read from what
// the engine says of the document (its origin, address and type, read in this world), never from what
// its scripts can change (its elements, or the values of its own world). The engine's media documents
// (an image, a sound, a video) run no script; the engine's own error page is opaque too, its scripts are
// the engine's, and the program reads it.
function parsedBeforeTheBridge(view) {
    if (view.origin !== 'null' || view.location.protocol === 'chrome-error:') return false;
    var type = view.document.contentType;
    if (type === 'text/html' || /^(image\/(?!svg)|audio\/|video\/)/i.test(type)) return false;
    return !/^https?:$/.test(view.location.protocol);
}

var ownOrigin = self.origin;
var isTop = window === window.top;
if (ownOrigin === 'null') {
    if (parsedBeforeTheBridge(window)) closeReachableBridges();
    return;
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

// More documents than any page of ours holds: the walk below stops there and counts as a close.
var MAX_DOCUMENTS = 1000;

// The address of a document that the engine parsed before the bridge ran in it, in this page or in a
// page that opened it, '' when there is none. A call made while such a document is parsed reaches this
// guard before that document's own guard could close the bridge: each call looks first. A window this
// world cannot reach cannot reach the page's functions either.
function documentParsedBeforeTheBridge() {
    var views = [window];
    try {
        for (var opener = window.opener; opener && views.length < 32; opener = opener.opener)
            views.push(opener.top);
    } catch (e) {
    }
    for (var next = 0; next < views.length; next++) {
        if (views.length > MAX_DOCUMENTS) return 'more than ' + MAX_DOCUMENTS + ' documents';
        var view = views[next];
        try {
            if (parsedBeforeTheBridge(view)) return view.location.href;
            for (var i = 0; i < view.frames.length; i++) views.push(view.frames[i]);
        } catch (e) {
        }
    }
    return '';
}

function takeCall(event, data) {
    if (!event.source || typeof data.name !== 'string' || typeof data.typed !== 'string') return;
    var parsedEarly = documentParsedBeforeTheBridge();
    if (parsedEarly) closeBridge(parsedEarly, 'null');
    if (bridgeClosed) {
        event.source.postMessage(closedNotice, '*');
        return;
    }
    var message = 'EV_' + data.name + '@' + BROWSER_ID + '@' + frameIdOf(event.source);
    var typed = data.typed;
    var origin = event.origin;
    toNative(function (bridge) { bridge.post(message, typed, origin); });
}

function closeBridge(address, origin) {
    if (bridgeClosed) return;
    bridgeClosed = true;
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

// Only a message the engine delivered names its document truly: a page script can dispatch a
// MessageEvent of its own making on the top window, with any source and origin.
function fromDocuments(event) {
    var data = event.data;
    if (!event.isTrusted || !data || typeof data !== 'object') return;
    switch (data[TAG]) {
    case 'call': takeCall(event, data); break;
    case 'close': closeBridge(typeof data.address === 'string' ? data.address : '', event.origin); break;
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
