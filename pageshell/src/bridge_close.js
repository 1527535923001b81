// What both halves of the bridge (bridge_page.js, bridge_guard.js) do about a document of opaque origin
// that may have run a script of its own; placed before each of them, in one function scope with it.

var TAG = '__kivra_bridge__';
// What marks a blob's address as one of an HTML document (html_blob.h, whose mark it must be); the
// events in which the page's half asks the guard for such an address and gets it.
var HTML_BLOB_MARK = '#kivra-html-document-';
var MARK_REQUEST = TAG + 'mark';
var MARK_ANSWER = TAG + 'marked';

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
