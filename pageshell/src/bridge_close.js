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
// ("text/html;,image/svg+xml" shows an SVG image), so a type with a comma anywhere does not count. Without
// one, the type is read as a MIME type: blanks around it are dropped, the type is what comes before the
// "/", the subtype what comes after it up to the first ";" (blanks before that dropped), and what follows
// the ";" (parameters, quoted or empty ones, a trailing ";") does not change which type it is. Exactly the types whose type and subtype read as text/html count; a type
// that does not read so (no subtype, other characters, longer than any page needs) does not. A Blob's
// type is already in lower case, and empty when it held a character outside printable ASCII. One pass
// over the text, at most MAX_TYPE_LENGTH characters long.
var MAX_TYPE_LENGTH = 8192;
function isHttpWhitespace(c) {
    return c === ' ' || c === '\t' || c === '\n' || c === '\r';
}
function isHtmlType(type) {
    if (typeof type !== 'string' || type.length > MAX_TYPE_LENGTH || type.indexOf(',') >= 0) return false;
    var start = 0;
    var end = type.length;
    while (start < end && isHttpWhitespace(type[start])) start++;
    while (end > start && isHttpWhitespace(type[end - 1])) end--;
    var slash = type.indexOf('/', start);
    if (slash < 0 || slash >= end) return false;
    var subtypeEnd = type.indexOf(';', slash + 1);
    if (subtypeEnd < 0 || subtypeEnd > end) subtypeEnd = end;
    var subtypeLast = subtypeEnd;
    while (subtypeLast > slash + 1 && isHttpWhitespace(type[subtypeLast - 1])) subtypeLast--;
    return type.slice(start, slash).toLowerCase() === 'text'
        && type.slice(slash + 1, subtypeLast).toLowerCase() === 'html';
}
