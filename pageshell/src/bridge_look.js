// What the bridge looks for before it takes a call: a document the engine parsed before the bridge ran in
// it. The top window's guard looks through its own page (bridge_guard.js); the program has every other
// page of the program look through its own (JsBridgeObject), as the engine runs without same-origin checks
// and a document of any page can reach the functions of the others it can name (their openers, popups
// and the popups of those). Placed after bridge_close.js, in the guard's world; the framework substitutes
// the placeholder below.

// More documents than any page of ours holds: a look stops there and counts as a close.
var MAX_DOCUMENTS = __KIVRA_MAX_DOCUMENTS__;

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

// Hands visit the windows of the frames inside the shadow roots of the view's document, as its guard
// recorded them (window.frames leaves them out), until visit answers false; none where no guard of ours
// ran.
function visitFramesInShadowRoots(view, visit) {
    var recorded = view[SHADOW_FRAMES];
    if (typeof recorded === 'function') recorded(visit);
}

// Looks through every document of the page of the top window, in frames at any depth, those inside
// shadow roots too: [the address of a document the engine parsed before the bridge ran in it, '' when
// there is none; the documents seen]. Past MAX_DOCUMENTS it stops and names that instead. A window this
// world cannot reach cannot reach the page's functions either.
function lookThroughPage(top) {
    var views = [top];
    var seen = new Set(views);
    var add = function (view) {
        if (views.length > MAX_DOCUMENTS) return false;
        if (view && !seen.has(view)) {
            seen.add(view);
            views.push(view);
        }
        return true;
    };
    for (var next = 0; next < views.length; next++) {
        var view = views[next];
        try {
            if (parsedBeforeTheBridge(view)) return [view.location.href, views.length];
            for (var i = 0; i < view.frames.length && add(view.frames[i]); i++) {
            }
            visitFramesInShadowRoots(view, add);
        } catch (e) {
        }
        if (views.length > MAX_DOCUMENTS) return ['more than ' + MAX_DOCUMENTS + ' documents', views.length];
    }
    return ['', views.length];
}
