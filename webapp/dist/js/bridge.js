// The page's side of the desktop API. A call is one request envelope handed to the native function
// __kivra__sendToBrowser__; the program answers by calling __kivra__sendToJavascript__ with the reply
// envelope. Besides replies that function receives page messages ({"type": "message", "name": ...})
// and anything else the agent pushes. Nothing received is ever run or parsed as markup: it is handed
// to listeners as a value.
(function () {
    'use strict';

    var KVX = '1.0.0';

    // How long a call may wait for its answer: at least as long as the programs can take to give it, so
    // that a page which gives up says what happened. Both programs answer every call, "AGENT_NO_ANSWER"
    // at the latest, and serve one call at a time, in the order the calls came; each of their agent
    // calls ends after its time-out. From those time-outs (agentcall/ipc_client.h, postway/src/loopback.h,
    // kivra/src/js_api/pending_js_requests.h and ansy_js_handler.cpp):
    var AGENT_CALL_MS = 10000; // an agent call with the programs' time-out (kDefaultTimeout)
    var BUS_CALL_MS = 30000; // one without (kNoTimeout), which the bus ends after 30 s
    // pc.print.printOrder is answered when the printer finished: an answer that waits longer than 20
    // minutes (kPendingReplyTimeout) is given false at the next check, once a minute (kExpiryCheckMs).
    var PRINT_ANSWER_MS = 20 * 60000 + 60000;
    // For the program's own work and the reply's way into the page.
    var MARGIN_MS = 5000;
    // Per operation: how long it may hold the program (its agent calls, one after the other) and how long
    // it may take to be answered, from when the program takes it up. An operation not listed makes at
    // most one agent call of AGENT_CALL_MS, or none.
    var BOUNDS = {
        // The launcher gives the agent the bus's time for adding a profile, the main program for listing
        // them.
        'pc.profile.addProfile': { hold: BUS_CALL_MS, answer: BUS_CALL_MS },
        'pc.profile.getProfiles': { hold: BUS_CALL_MS, answer: BUS_CALL_MS },
        // Two agent calls: enabling, then reading the printer back; reading the options, then storing them.
        'pc.print.enablePrinter': { hold: 2 * AGENT_CALL_MS, answer: 2 * AGENT_CALL_MS },
        'pc.config.setConfig': { hold: 2 * AGENT_CALL_MS, answer: 2 * AGENT_CALL_MS },
        'pc.print.printOrder': { hold: AGENT_CALL_MS, answer: PRINT_ANSWER_MS }
    };
    var DEFAULT_BOUND = { hold: AGENT_CALL_MS, answer: AGENT_CALL_MS };
    // When the program is done, at the latest, with the calls this page made so far; 0 when none waits.
    var busyUntil = 0;

    function boundOf(method) {
        return Object.prototype.hasOwnProperty.call(BOUNDS, method) ? BOUNDS[method] : DEFAULT_BOUND;
    }

    // How long to wait for a call of the method sent now: behind the page's calls still waiting, as the
    // program serves them in turn, then for as long as the method may take.
    function replyWithin(method) {
        var now = Date.now();
        var bound = boundOf(method);
        var start = waiting.size > 0 ? Math.max(now, busyUntil) : now;
        busyUntil = start + bound.hold;
        return start - now + bound.answer + MARGIN_MS;
    }

    var counter = 0;
    // id -> {resolve, reject, timer}; replies are matched by their "id" alone.
    var waiting = new Map();
    var messageListeners = new Map();
    var pushListeners = [];
    var strayListeners = [];

    function nextId() {
        counter += 1;
        return 'kv-' + Date.now().toString(36) + '-' + counter;
    }

    function isObject(value) {
        return typeof value === 'object' && value !== null && !Array.isArray(value);
    }

    function notify(listeners, value, extra) {
        listeners.slice().forEach(function (listener) {
            try {
                listener(value, extra);
            } catch (e) {
                // One failing listener must not keep the others from hearing.
                if (window.console) window.console.error(e);
            }
        });
    }

    function settle(reply) {
        var entry = waiting.get(reply.id);
        if (!entry) return false;
        waiting.delete(reply.id);
        clearTimeout(entry.timer);
        entry.resolve(reply);
        return true;
    }

    function receive(value) {
        if (isObject(value) && value.type === 'invoke.response' && typeof value.id === 'string') {
            if (!settle(value)) notify(strayListeners, value);
            return;
        }
        if (isObject(value) && value.type === 'message' && typeof value.name === 'string') {
            notify(messageListeners.get(value.name) || [], value, value.name);
            return;
        }
        notify(pushListeners, value);
    }

    // Waits for the reply carrying this id; resolves with the whole reply envelope, rejects with a
    // TimeoutError when none came in time.
    function awaitReply(id, timeoutMs) {
        return new Promise(function (resolve, reject) {
            var previous = waiting.get(id);
            if (previous) {
                clearTimeout(previous.timer);
                previous.reject(new Error('同一编号“' + id + '”的调用已被后来的调用取代'));
            }
            var timer = setTimeout(function () {
                if (waiting.get(id) && waiting.get(id).timer === timer) waiting.delete(id);
                // The programs answer every call in time: one that did not has stopped, and whether the
                // operation was carried out is not known.
                var error = new Error('桌面程序在 ' + Math.ceil(timeoutMs / 1000) + ' 秒内没有回应，操作结果未知');
                error.name = 'TimeoutError';
                reject(error);
            }, timeoutMs);
            waiting.set(id, { resolve: resolve, reject: reject, timer: timer });
        });
    }

    function nativeSend() {
        if (typeof window.__kivra__sendToBrowser__ !== 'function') return undefined;
        return window.__kivra__sendToBrowser__.apply(window, arguments);
    }

    // kivra.invoke('pc.config.getEnv', {name: 'x'}) -> Promise of the reply envelope. options.timeoutMs
    // waits longer than the program may take (never shorter: the page would say a call failed that the
    // program then carries out).
    function invoke(method, params, options) {
        var timeoutMs = Math.max((options && options.timeoutMs) || 0, replyWithin(method));
        var id = nextId();
        var envelope = { kvx: KVX, id: id, method: method, params: params || {} };
        var reply = awaitReply(id, timeoutMs);
        if (nativeSend(envelope) !== true) {
            settle({ id: id, notSent: true });
            return Promise.reject(new Error('桌面接口不可用'));
        }
        return reply;
    }

    // Like invoke, but resolves with the result alone and rejects with the reply's error.
    function call(method, params, options) {
        return invoke(method, params, options).then(function (reply) {
            if (isObject(reply.error)) {
                var error = new Error(reply.error.code + ': ' + reply.error.message);
                error.reply = reply;
                throw error;
            }
            return reply.result;
        });
    }

    // Hands the native function exactly these arguments and waits for a reply with the given id.
    // Resolves with {sent: what the native function returned, reply: the envelope or null}. Without a
    // time-out it waits as long as the program may take for the method of the first argument, if any.
    function sendRaw(args, expectId, timeoutMs) {
        var first = args && args[0];
        var method = isObject(first) && typeof first.method === 'string' ? first.method : '';
        var reply = awaitReply(expectId, timeoutMs || replyWithin(method)).then(
            function (value) { return value; },
            function (error) {
                if (error.name === 'TimeoutError') return null;
                throw error;
            });
        var sent = nativeSend.apply(null, args);
        return reply.then(function (value) { return { sent: sent, reply: value }; });
    }

    function onMessage(name, listener) {
        if (!messageListeners.has(name)) messageListeners.set(name, []);
        messageListeners.get(name).push(listener);
    }

    function offMessage(name, listener) {
        var list = messageListeners.get(name);
        if (!list) return;
        var at = list.indexOf(listener);
        if (at >= 0) list.splice(at, 1);
    }

    Object.defineProperty(window, '__kivra__sendToJavascript__', {
        value: receive,
        writable: false,
        configurable: false
    });

    window.kivra = Object.freeze({
        KVX: KVX,
        invoke: invoke,
        call: call,
        sendRaw: sendRaw,
        onMessage: onMessage,
        offMessage: offMessage,
        onPush: function (listener) { pushListeners.push(listener); },
        onStrayReply: function (listener) { strayListeners.push(listener); },
        pendingCount: function () { return waiting.size; },
        // How long a call of the method sent now would wait for its answer, in ms.
        replyWithin: function (method) {
            var saved = busyUntil;
            var within = replyWithin(method);
            busyUntil = saved;
            return within;
        }
    });
})();
