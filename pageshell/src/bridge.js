// The page side of the call bridge, injected into every document of a page (sub-frames too) right
// after qwebchannel.js, inside one function scope so that page scripts cannot replace either.
// The framework substitutes the placeholders below.

var BROWSER_ID = __KIVRA_BROWSER_ID__;
var FUNCTION_NAMES = __KIVRA_FUNCTION_NAMES__;
var HTML_BLOB_MARK = '#' + __KIVRA_HTML_BLOB_FRAGMENT__;
var TAG = '__kivra_bridge__';
var MAX_DEPTH = 100;
// Read before any script of the document runs; later it may have been replaced.
var ownOrigin = self.origin;

// A document of opaque origin runs no script at all, whatever its type (HTML, SVG, XHTML, XML, the
// output of XSLT) and whether it is a frame or a top-level window (sandboxed, sent with a CSP sandbox
// header, a data: document, ...): where the engine runs without same-origin checks its scripts reach the
// functions of every page they can name (top, parent, opener) and a call made so carries that page's
// origin. This runs when the document is created, before its parser: stopping the document then drops
// its parser and its load, so it stays empty. The engine's own error page is opaque too; its scripts are
// the engine's, and the program reads it. A sandboxed document without scripts runs none of ours either
// and shows its content.
if (ownOrigin === 'null') {
    if (location.protocol !== 'chrome-error:') stopDocument();
    return;
}

// Where the document had content before this ran, its own scripts may have run already; the stop is
// then not known to have held, and every page bridge this document can reach refuses calls from now on.
function stopDocument() {
    var parsedBefore = document.documentElement !== null;
    window.stop();
    if (parsedBefore || document.readyState !== 'complete' || document.documentElement !== null)
        closeReachableBridges();
}

// The pages a document can call into: its top window and, in turn, the windows that opened it. A chain
// of openers is short; the bound ends one that loops.
function closeReachableBridges() {
    var target = window.top;
    for (var step = 0; target && step < 32; step++) {
        try {
            target[TAG].close();
        } catch (e) {}
        try {
            target = target.opener ? target.opener.top : null;
        } catch (e) {
            target = null;
        }
    }
}

// The engine parses a blob document that is not HTML (SVG, XML) before any script of ours runs in it,
// so in a sandboxed frame its scripts would run. The frame guard lets a blob into a frame only when its
// address carries this mark, which goes only on blobs of an HTML document made in a page's own documents.
function markHtmlBlobs() {
    var create = URL.createObjectURL;
    var revoke = URL.revokeObjectURL;
    URL.createObjectURL = function (object) {
        var url = create.apply(URL, arguments);
        return object instanceof Blob && /^text\/html(;|$)/.test(object.type) ? url + HTML_BLOB_MARK : url;
    };
    URL.revokeObjectURL = function (url) {
        var text = String(url);
        return revoke.call(URL, text.endsWith(HTML_BLOB_MARK) ? text.slice(0, -HTML_BLOB_MARK.length) : text);
    };
}
markHtmlBlobs();

var isTop = window === window.top;
var frameId = isTop ? 1 : randomFrameId();
// Set once for good when a document that could reach this page may have run a script.
var bridgeClosed = false;

function randomFrameId() {
    var value = new Uint32Array(1);
    window.crypto.getRandomValues(value);
    return 2 + (value[0] % 2147483646);
}

function isInt32(v) {
    return Number.isInteger(v) && v >= -2147483648 && v <= 2147483647 && !Object.is(v, -0);
}

// JSON cannot hold these doubles, so they travel as text.
function tagDouble(v) {
    if (Object.is(v, -0)) return ['d', '-0'];
    if (Number.isFinite(v)) return ['d', v];
    if (Number.isNaN(v)) return ['d', 'NaN'];
    return ['d', v > 0 ? 'Infinity' : '-Infinity'];
}

function tagScalar(v) {
    switch (typeof v) {
    case 'boolean': return ['b', v];
    case 'number': return isInt32(v) ? ['i', v] : tagDouble(v);
    case 'string': return ['s', v];
    }
    return undefined;
}

function isObjectLike(v) {
    return (typeof v === 'object' && v !== null && !(v instanceof Date)) || typeof v === 'function';
}

// Inside containers the object test comes first: a nested array arrives keyed "0", "1", ...
function tagNested(v, depth) {
    if (v === null || v === undefined) return ['n'];
    var scalar = tagScalar(v);
    if (scalar) return scalar;
    if (!isObjectLike(v) || depth > MAX_DEPTH) return undefined;
    var entries = [];
    var keys;
    if (Array.isArray(v)) {
        keys = [];
        for (var i = 0; i < v.length; i++) keys.push(String(i));
    } else {
        keys = Object.keys(v);
    }
    keys.forEach(function (key) {
        var tagged = tagNested(v[key], depth + 1);
        if (tagged) entries.push([key, tagged]);
    });
    return ['o', entries];
}

function tagTop(v) {
    var scalar = tagScalar(v);
    if (scalar) return scalar;
    if (Array.isArray(v)) {
        var entries = [];
        for (var i = 0; i < v.length; i++) {
            var tagged = tagNested(v[i], 1);
            if (tagged) entries.push([i, tagged]);
        }
        return ['l', entries];
    }
    if (isObjectLike(v)) return tagNested(v, 0);
    return undefined;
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

function sendCall(name, typed) {
    if (bridgeClosed) return;
    var message = 'EV_' + name + '@' + BROWSER_ID + '@' + frameId;
    var text = JSON.stringify(typed);
    if (isTop) {
        toNative(function (bridge) { bridge.post(message, text, ownOrigin); });
    } else {
        var data = { frameId: frameId, name: message, typed: text };
        data[TAG] = 'call';
        window.top.postMessage(data, '*');
    }
}

FUNCTION_NAMES.forEach(function (name) {
    globalThis[name] = function () {
        var typed = [];
        for (var i = 0; i < arguments.length; i++) {
            var value = tagTop(arguments[i]);
            if (value === undefined) return undefined;
            typed.push(value);
        }
        sendCall(name, typed);
        return true;
    };
});

function isFrameId(id) {
    return typeof id === 'number' && Number.isInteger(id) && id >= 2 && id <= 2147483647;
}

if (isTop) {
    // Sub-frames have no channel of their own: their documents report here and their calls and
    // replies pass through here. frames maps a live sub-frame document's id to its window and origin.
    var frames = new Map();
    window.addEventListener('message', function (event) {
        var data = event.data;
        if (!data || typeof data !== 'object' || typeof data[TAG] !== 'string' || !isFrameId(data.frameId))
            return;
        var source = event.source;
        if (!source || source === window) return;
        try {
            if (source.top !== window) return;
        } catch (e) {
            return;
        }
        var id = data.frameId;
        var known = frames.get(id);
        if (data[TAG] === 'alive') {
            if (known) return;
            // A window shows one document at a time: the one it showed before has gone.
            frames.forEach(function (entry, oldId) {
                if (entry.window === source) frameGone(oldId);
            });
            frames.set(id, { window: source, origin: event.origin });
            toNative(function (bridge) { bridge.frameState(id, true, event.origin); });
        } else if (data[TAG] === 'gone') {
            if (!known || known.window !== source) return;
            frameGone(id);
        } else if (data[TAG] === 'call' && !bridgeClosed) {
            // Only a document's own id: a frame must not have its replies sent to another frame.
            if (!known || known.window !== source || typeof data.name !== 'string' || typeof data.typed !== 'string')
                return;
            if (!data.name.endsWith('@' + id)) return;
            var name = data.name;
            var typed = data.typed;
            var origin = event.origin;
            toNative(function (bridge) { bridge.post(name, typed, origin); });
        }
    }, true);
    var frameGone = function (id) {
        var known = frames.get(id);
        if (!known) return;
        frames.delete(id);
        toNative(function (bridge) { bridge.frameState(id, false, known.origin); });
    };
    // A removed frame may leave without its pagehide report reaching this document.
    setInterval(function () {
        frames.forEach(function (entry, id) {
            if (entry.window.closed) frameGone(id);
        });
    }, 500);
    Object.defineProperty(window, TAG, {
        value: Object.freeze({
            deliver: function (id, text) {
                var known = frames.get(id);
                if (!known) return false;
                var data = { frameId: id, text: text };
                data[TAG] = 'reply';
                known.window.postMessage(data, known.origin === 'null' ? '*' : known.origin);
                return true;
            },
            close: function () {
                bridgeClosed = true;
            }
        })
    });
    toNative(function (bridge) { bridge.frameState(1, true, ownOrigin); });
    connectChannel(0);
} else {
    var report = function (state) {
        var data = { frameId: frameId };
        data[TAG] = state;
        window.top.postMessage(data, '*');
    };
    report('alive');
    window.addEventListener('pagehide', function () { report('gone'); });
    window.addEventListener('message', function (event) {
        var data = event.data;
        if (event.source !== window.top || !data || data[TAG] !== 'reply' || data.frameId !== frameId
            || typeof data.text !== 'string')
            return;
        var reply;
        try {
            reply = JSON.parse(data.text);
        } catch (e) {
            return;
        }
        if (typeof window.__kivra__sendToJavascript__ === 'function') window.__kivra__sendToJavascript__(reply);
    });
}
