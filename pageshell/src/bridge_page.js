// The page's half of the call bridge, injected into the main world of every document of a page
// (sub-frames too) when it is created, inside one function scope. It holds nothing a page script could
// misuse: it types a call's arguments and posts the call to the top window, where the bridge's guard
// (bridge_guard.js, in a world of its own that page scripts cannot reach) decides which document it
// came from by what the engine tells it. The framework substitutes the placeholders below.

var FUNCTION_NAMES = __KIVRA_FUNCTION_NAMES__;
var MAX_DEPTH = 100;

// A document has no content of its own: none yet, or one the engine made itself, which runs no script of
// a page (an empty one for a frame without an address, about:blank or an empty srcdoc, or one that shows
// an image, a sound or a video). Read only where no script of the document can have run yet.
function madeByTheEngine() {
    if (/^(image\/(?!svg)|audio\/|video\/)/i.test(document.contentType)) return true;
    var root = document.documentElement;
    return root === null || root.outerHTML === '<html><head></head><body></body></html>';
}

// A frame inside a shadow root is in no window.frames, and the guard cannot reach a closed root: every
// shadow root made through this document's Element.attachShadow is handed to the guard as it is made, as
// the relatedTarget of an event on this window (which crosses into the guard's world as the node itself).
// What it uses is kept from before any page script ran. A root made through another window's
// attachShadow goes to that window's guard, and none where the bridge never ran (the empty document a new
// frame starts with): the page makes the roots it puts untrusted content into itself.
function reportShadowRoots() {
    var attach = Element.prototype.attachShadow;
    var dispatch = EventTarget.prototype.dispatchEvent;
    var call = Reflect.apply;
    var Made = FocusEvent;
    var target = window;
    Element.prototype.attachShadow = function attachShadow(init) {
        var root = call(attach, this, arguments);
        call(dispatch, target, [new Made(SHADOW_ROOT_MADE, { relatedTarget: root })]);
        return root;
    };
}
reportShadowRoots();

// A document of opaque origin runs no script at all, whatever its type (HTML, SVG, XHTML, XML, the
// output of XSLT) and whether it is a frame or a top-level window (sandboxed, sent with a CSP sandbox
// header, a data: document, ...): where the engine runs without same-origin checks its scripts reach the
// functions of every page they can name (top, parent, opener), and a call made so is that page's own.
// This runs when the document is created, before its parser, and only where the document may run
// scripts: stopping the document then drops its parser and its load, so it stays empty. Where the stop is
// not known to have held (the load goes on, or the document has content of its own), the page bridges it
// can reach close. A document parsed before this ran is the guard's (bridge_guard.js), which reads the
// origin the engine gave it. The engine's own error page is opaque too; its scripts are the engine's, and
// the program reads it.
if (self.origin === 'null') {
    if (location.protocol !== 'chrome-error:') {
        window.stop();
        if (document.readyState !== 'complete' || !madeByTheEngine()) closeReachableBridges();
    }
    return;
}

// The engine parses a blob document that is not HTML (SVG, XML) before any script of ours runs in it,
// so in a sandboxed frame its scripts would run. The frame guard lets a blob into a frame only when its
// address carries its mark, which only the guard can make (html_blob.h): for a Blob the engine shows as
// an HTML document this document asks the guard, which reads the type again and makes the address itself,
// of the blob as the engine keeps it.
function markHtmlBlobs() {
    var create = URL.createObjectURL;
    var revoke = URL.revokeObjectURL;
    var answer = '';
    window.addEventListener(MARK_ANSWER, function (event) { answer = event.detail; }, true);
    URL.createObjectURL = function (object) {
        answer = '';
        if (object instanceof Blob && isHtmlType(object.type))
            window.dispatchEvent(new CustomEvent(MARK_REQUEST, { detail: object }));
        return typeof answer === 'string' && answer ? answer : create.apply(URL, arguments);
    };
    URL.revokeObjectURL = function (url) {
        var text = String(url);
        var mark = text.indexOf(HTML_BLOB_MARK);
        return revoke.call(URL, mark < 0 ? text : text.slice(0, mark));
    };
}
markHtmlBlobs();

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

// Set when the guard says the page's bridge is closed: calls are refused until the page loads anew.
var bridgeClosed = false;

// What the top window's guard sends this document: a reply to one of its calls, or that the bridge
// is closed. The engine may run this script twice in one window (the empty document a frame starts
// with, then its own, or one document twice), which leaves two of these listeners: the first one to
// take a reply stops it, so that each reply is handed over once.
function fromGuard(event) {
    var data = event.data;
    if (!event.isTrusted || event.source !== window.top || !data || typeof data !== 'object') return;
    if (data[TAG] === 'closed') {
        bridgeClosed = true;
        return;
    }
    if (data[TAG] !== 'reply' || typeof data.text !== 'string') return;
    event.stopImmediatePropagation();
    var reply;
    try {
        reply = JSON.parse(data.text);
    } catch (e) {
        return;
    }
    if (typeof window.__kivra__sendToJavascript__ === 'function') window.__kivra__sendToJavascript__(reply);
}

// document.open erases a window's listeners (a frame the page fills with document.write): every call
// adds this one again, so its reply finds it; adding it twice keeps one.
function listenToGuard() {
    window.addEventListener('message', fromGuard);
}
listenToGuard();

FUNCTION_NAMES.forEach(function (name) {
    globalThis[name] = function () {
        var typed = [];
        for (var i = 0; i < arguments.length; i++) {
            var value = tagTop(arguments[i]);
            if (value === undefined) return undefined;
            typed.push(value);
        }
        listenToGuard();
        if (bridgeClosed) return false;
        var data = { name: name, typed: JSON.stringify(typed) };
        data[TAG] = 'call';
        window.top.postMessage(data, '*');
        return true;
    };
});
