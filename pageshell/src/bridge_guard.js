// The guard of the call bridge, injected into every document of a page (sub-frames too) when it is
// created, in a world of its own after qwebchannel.js, inside one function scope. Page scripts cannot
// reach this world: not its channel to the program, not its values, and here self.origin and location
// are what the engine says, whatever a page script replaced in its own world. The top window's guard is
// the only way to the program: it takes the calls that documents post to the top window (bridge_page.js)
// and names their document from the message event, whose source and origin the engine sets. The
// framework substitutes the placeholder below.

var BROWSER_ID = __KIVRA_BROWSER_ID__;

// The shadow roots that scripts make through this document's Element.attachShadow, which the page's half
// hands over as each is made, as an event's relatedTarget (an event's detail would not cross into this
// world, and a closed root is out of its reach otherwise). The frames inside them are in no
// window.frames; the look before each call (bridge_look.js) reaches them through the window's property
// below. Held weakly: a root the document dropped goes with it. Every document keeps its own, the top
// one's and the frames' alike.
function recordShadowRoots() {
    var roots = [];
    var known = new WeakSet();
    window.addEventListener(SHADOW_ROOT_MADE, function (event) {
        var root = event.relatedTarget;
        if (!(root instanceof ShadowRoot) || known.has(root)) return;
        known.add(root);
        roots.push(new WeakRef(root));
    }, true);
    var frameWindow = function (element) {
        if (element.contentWindow) return element.contentWindow;
        var svg = typeof element.getSVGDocument === 'function' ? element.getSVGDocument() : null;
        return svg ? svg.defaultView : null;
    };
    // The engine may run this script twice in one window: the last one's roots are the window's.
    Object.defineProperty(window, SHADOW_FRAMES, {
        configurable: true,
        value: function (visit) {
            roots = roots.filter(function (ref) { return ref.deref() !== undefined; });
            for (var r = 0; r < roots.length; r++) {
                var frames = roots[r].deref().querySelectorAll('iframe, frame, object, embed');
                for (var i = 0; i < frames.length; i++) {
                    var view = frameWindow(frames[i]);
                    if (view && !visit(view)) return;
                }
            }
        }
    });
}
recordShadowRoots();

var ownOrigin = self.origin;
var isTop = window === window.top;
if (ownOrigin === 'null') {
    if (parsedBeforeTheBridge(window)) closeReachableBridges();
    return;
}

var BLOB_KEY = __KIVRA_BLOB_KEY__;

var SHA256_ROUNDS = [
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2
];

function rotate(x, n) {
    return (x >>> n) | (x << (32 - n));
}

// SHA-256 of the bytes (crypto.subtle answers only later, and the page's half waits for the mark).
function sha256(bytes) {
    var padded = new Uint8Array(((bytes.length + 72) >> 6) << 6);
    padded.set(bytes);
    padded[bytes.length] = 0x80;
    var view = new DataView(padded.buffer);
    view.setUint32(padded.length - 8, Math.floor(bytes.length / 0x20000000));
    view.setUint32(padded.length - 4, bytes.length * 8);
    var h = [0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19];
    var w = new Int32Array(64);
    for (var block = 0; block < padded.length; block += 64) {
        for (var i = 0; i < 64; i++) {
            if (i < 16) {
                w[i] = view.getInt32(block + 4 * i);
            } else {
                var s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >>> 3);
                var s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >>> 10);
                w[i] = w[i - 16] + s0 + w[i - 7] + s1;
            }
        }
        var a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
        for (i = 0; i < 64; i++) {
            var t1 = (k + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) + ((e & f) ^ (~e & g))
                + SHA256_ROUNDS[i] + w[i]) | 0;
            var t2 = ((rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c))) | 0;
            k = g; g = f; f = e; e = (d + t1) | 0; d = c; c = b; b = a; a = (t1 + t2) | 0;
        }
        h = [(h[0] + a) | 0, (h[1] + b) | 0, (h[2] + c) | 0, (h[3] + d) | 0, (h[4] + e) | 0, (h[5] + f) | 0,
            (h[6] + g) | 0, (h[7] + k) | 0];
    }
    var digest = new Uint8Array(32);
    var out = new DataView(digest.buffer);
    for (i = 0; i < 8; i++) out.setUint32(4 * i, h[i] >>> 0);
    return digest;
}

// HMAC-SHA256 of the text under the key, both as UTF-8, in hex.
function hmacSha256Hex(key, text) {
    var encoder = new TextEncoder();
    var keyBytes = encoder.encode(key);
    if (keyBytes.length > 64) keyBytes = sha256(keyBytes);
    var inner = new Uint8Array(64);
    var outer = new Uint8Array(64);
    for (var i = 0; i < 64; i++) {
        inner[i] = (keyBytes[i] || 0) ^ 0x36;
        outer[i] = (keyBytes[i] || 0) ^ 0x5c;
    }
    var message = encoder.encode(text);
    var first = new Uint8Array(64 + message.length);
    first.set(inner);
    first.set(message, 64);
    var second = new Uint8Array(96);
    second.set(outer);
    second.set(sha256(first), 64);
    return Array.from(sha256(second), function (byte) { return (byte + 0x100).toString(16).slice(1); }).join('');
}

// The page's half asks for the address of a blob that a script of its document makes (a copy comes
// here): only one the engine shows as an HTML document gets one, made here and marked.
window.addEventListener(MARK_REQUEST, function (event) {
    var blob = event.detail;
    if (!(blob instanceof Blob) || !isHtmlType(blob.type)) return;
    var address = URL.createObjectURL(blob);
    var marked = address + HTML_BLOB_MARK + hmacSha256Hex(BLOB_KEY, address);
    window.dispatchEvent(new CustomEvent(MARK_ANSWER, { detail: marked }));
}, true);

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

// The top document's name, which the program gives every call relayed through it and every reply to
// such a call: a reply is handed over only while its document stands here, never to one that replaced it
// (the page loaded anew, or shown again by a new render process).
var DOCUMENT = (function () {
    var value = new Uint32Array(4);
    window.crypto.getRandomValues(value);
    return Array.from(value, function (part) { return (part + 0x100000000).toString(16).slice(1); }).join('');
})();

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

// A call is taken only after a look through this page's documents, made as the call arrives: one made
// while such a document is parsed reaches this guard before that document's own guard could close the
// bridge. The program has the other pages of the program look through theirs before it passes the call
// on, counting the documents seen here with theirs. Every call is passed on, also one that arrives after
// the bridge closed: the program answers it as refused, and the document learns that the page is closed.
function takeCall(event, data) {
    if (!event.source || typeof data.name !== 'string' || typeof data.typed !== 'string') return;
    var look = lookThroughPage(window);
    if (look[0]) closeBridge(look[0], 'null');
    if (bridgeClosed) event.source.postMessage(closedNotice, '*');
    var message = 'EV_' + data.name + '@' + BROWSER_ID + '@' + frameIdOf(event.source);
    var typed = data.typed;
    var origin = event.origin;
    var documents = look[1];
    toNative(function (bridge) { bridge.post(message, typed, origin, documents); });
}

// The page's functions answer false from now on, in every document of the page.
function refuseCalls() {
    if (bridgeClosed) return;
    bridgeClosed = true;
    window.postMessage(closedNotice, '*');
    frames.forEach(function (entry) { entry.window.postMessage(closedNotice, '*'); });
}

function closeBridge(address, origin) {
    if (bridgeClosed) return;
    refuseCalls();
    toNative(function (bridge) { bridge.close(address, origin); });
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

function replyData(text) {
    var data = { text: text };
    data[TAG] = 'reply';
    return data;
}

function deliver(id, text) {
    var known = frames.get(id);
    if (!known) return false;
    known.window.postMessage(replyData(text), known.origin);
    return true;
}

// The program's replies come through here (run in this world), and the program says here that it closed
// the page.
Object.defineProperty(window, TAG, {
    value: Object.freeze({
        refuse: refuseCalls,
        deliver: deliver,
        // A reply to a call of the named document: false, handing nothing over, once that document
        // went. The top document hears it as a sub-frame does, from a message of its top window.
        answer: function (id, text, document) {
            if (document !== DOCUMENT) return false;
            if (id !== 1) return deliver(id, text);
            window.postMessage(replyData(text), '*');
            return true;
        },
        document: DOCUMENT
    })
});
// A new top document. After a close the program takes its calls again only when it is a page the program
// may show, at its address as the engine says, that came in answer to a request: a javascript: address's
// document keeps the address of the one it replaced, and no request brought it. A page that stays closed
// tells its documents so.
var arrival = performance.getEntriesByType('navigation')[0];
var answeredARequest = arrival !== undefined && arrival.responseStart > 0;
var address = location.href;
toNative(function (bridge) {
    bridge.topDocument(address, answeredARequest, DOCUMENT, function (open) {
        if (open !== true) refuseCalls();
    });
});
connectChannel(0);
