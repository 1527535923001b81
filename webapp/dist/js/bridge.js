// The page's side of the desktop API. A call is one request envelope handed to the native function
// __kivra__sendToBrowser__; the program answers by calling __kivra__sendToJavascript__ with the reply
// envelope. Besides replies that function receives page messages ({"type": "message", "name": ...})
// and anything else the agent pushes. Nothing received is ever run or parsed as markup: it is handed
// to listeners as a value.
(function () {
    'use strict';

    var KVX = '1.0.0';
    var DEFAULT_TIMEOUT_MS = 15000;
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
                previous.reject(new Error('superseded by a later call with the id "' + id + '"'));
            }
            var timer = setTimeout(function () {
                if (waiting.get(id) && waiting.get(id).timer === timer) waiting.delete(id);
                var error = new Error('no reply within ' + timeoutMs + ' ms');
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

    // kivra.invoke('pc.config.getEnv', {name: 'x'}) -> Promise of the reply envelope.
    function invoke(method, params, options) {
        var timeoutMs = (options && options.timeoutMs) || DEFAULT_TIMEOUT_MS;
        var id = nextId();
        var envelope = { kvx: KVX, id: id, method: method, params: params || {} };
        var reply = awaitReply(id, timeoutMs);
        if (nativeSend(envelope) !== true) {
            settle({ id: id, notSent: true });
            return Promise.reject(new Error('the desktop bridge is not available'));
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
    // Resolves with {sent: what the native function returned, reply: the envelope or null}.
    function sendRaw(args, expectId, timeoutMs) {
        var reply = awaitReply(expectId, timeoutMs || 2000).then(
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
        pendingCount: function () { return waiting.size; }
    });
})();
