// What the bridge looks for before it takes a call: a document the engine parsed before the bridge ran in
// it. The top window's guard looks through its own page (bridge_guard.js); the program has every other
// page of the program look through its own (JsBridgeObject), as the engine runs without same-origin checks
// and a document of any page can reach the functions of the others it can name (their openers, popups
// and the popups of those). Placed after bridge_close.js, in the guard's world; the framework substitutes
// the placeholder below.

// More documents that can run a script than any page of ours holds: a look stops there and counts as
// a close. It visits at most MAX_WINDOWS windows, those of documents that cannot run a script too.
var MAX_DOCUMENTS = __KIVRA_MAX_DOCUMENTS__;
var MAX_WINDOWS = __KIVRA_MAX_WINDOWS__;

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

// Whether the document in the view can run no script at all: the engine parses markup as it would with
// scripting off, which it does only where the document may not run scripts (a frame sandboxed without
// allow-scripts, and every frame inside one, as the sandbox carries down). Read in this world, where the
// document's own scripts, if it had any, change nothing: not the element's functions, nor what the
// parser makes. A document that is not HTML is parsed as XML here, which says nothing: it counts as one
// that can. What a document may do is fixed when it is made, so the answer is kept, per document, in
// the top window's property of this world (held weakly: a document that goes takes its answer along).
var RUNS_NO_SCRIPT = TAG + 'runsnoscript';
function runsNoScript(top, view) {
    var known = top[RUNS_NO_SCRIPT];
    if (!(known instanceof WeakMap)) {
        known = new WeakMap();
        Object.defineProperty(top, RUNS_NO_SCRIPT, { configurable: true, value: known });
    }
    var document = view.document;
    var answer = known.get(document);
    if (answer === undefined) {
        answer = false;
        if (document.contentType === 'text/html') {
            var probe = document.createElement('div');
            probe.innerHTML = '<noscript><p></p></noscript>';
            answer = probe.querySelector('p') !== null;
        }
        known.set(document, answer);
    }
    return answer;
}

// Looks through every document of the page of the top window, in frames at any depth, those inside
// shadow roots too: [the address of a document the engine parsed before the bridge ran in it, '' when
// there is none; the documents seen that can run a script; the windows visited]. A document that runs no
// script, and everything inside it, reaches nothing: it is neither counted nor looked into. Past
// MAX_DOCUMENTS documents, or MAX_WINDOWS windows, it stops and names that instead. A window this world
// cannot reach cannot reach the page's functions either.
function lookThroughPage(top) {
    var views = [top];
    var seen = new Set(views);
    var documents = 0;
    var add = function (view) {
        if (views.length > MAX_WINDOWS) return false;
        if (view && !seen.has(view)) {
            seen.add(view);
            views.push(view);
        }
        return true;
    };
    for (var next = 0; next < views.length; next++) {
        var view = views[next];
        try {
            if (view !== top && runsNoScript(top, view)) continue;
            documents++;
            if (parsedBeforeTheBridge(view)) return [view.location.href, documents, views.length];
            for (var i = 0; i < view.frames.length && add(view.frames[i]); i++) {
            }
            visitFramesInShadowRoots(view, add);
        } catch (e) {
            documents++;
        }
        if (documents > MAX_DOCUMENTS)
            return ['more than ' + MAX_DOCUMENTS + ' documents', documents, views.length];
        if (views.length > MAX_WINDOWS) return ['more than ' + MAX_WINDOWS + ' windows', documents, views.length];
    }
    return ['', documents, views.length];
}
