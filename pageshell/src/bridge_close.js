// What both halves of the bridge (bridge_page.js, bridge_guard.js) share: what they do about a document of
// opaque origin that may have run a script of its own, which blob is an HTML document's, and how a shadow
// root reaches the guard; placed before each of them, in one function scope with it.

var TAG = '__kivra_bridge__';
// What marks a blob's address as one of an HTML document (html_blob.h, whose mark it must be); the
// events in which the page's half asks the guard for such an address and gets it.
var HTML_BLOB_MARK = '#kivra-html-document-';
var MARK_REQUEST = TAG + 'mark';
var MARK_ANSWER = TAG + 'marked';
// The event in which the page's half hands the guard a shadow root its document made, and the guard's
// own property of each window that gives the windows of the frames inside its recorded shadow roots.
var SHADOW_ROOT_MADE = TAG + 'shadowroot';
var SHADOW_FRAMES = TAG + 'shadowframes';

// Every page bridge the document can reach closes: its top window's and, in turn, those of the windows
// that opened it. A chain of openers is short; the bound ends one that loops. The top window's guard
// takes the notice from any document: a close only refuses more.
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

// Whether the engine shows a blob of this type as an HTML document. The engine reads a blob's type as it
// reads a Content-Type header: a comma starts another type, and the last one it can read counts
// ("text/html;,image/svg+xml" shows an SVG image). So only a type that reads as exactly text/html counts:
// type "/" subtype, then parameters, each ";" name "=" value of token characters, with blanks around the
// ";". Anything else (a comma, a quote, no subtype, other text, a longer type than any page needs) does
// not. A Blob's type is already in lower case, and empty when it held a character outside printable ASCII;
// the pattern reads each text in one way only, so its cost grows with the text's length.
var MAX_TYPE_LENGTH = 256;
var HTML_TYPE = /^text\/html(?: *; *[!#$%&'*+.^_`|~0-9a-z-]+=[!#$%&'*+.^_`|~0-9a-z-]+)* *$/;
function isHtmlType(type) {
    return typeof type === 'string' && type.length <= MAX_TYPE_LENGTH && HTML_TYPE.test(type);
}
