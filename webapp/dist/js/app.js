// The sample web application: a router on location.hash and one view per route. Every value that
// comes from the address, the desktop or a push reaches the page through textContent only.
//
// Scripted mode (for the end-to-end run): when the environment value "e2e.user" is set, the pages act
// by themselves and report through pc.config.setEnv("e2e.<step>", text):
// - "#/login/add?init=true" runs the launcher table ("e2e.launcher"), opens the add-profile window,
//   waits until that window reports "e2e.addDialog" = "closing", then adds the profile "e2e.user" with
//   the restaurant names of "e2e.names" (a JSON array) and the self-test's dummy key ("e2e.profile" =
//   the new id), starts it and closes the launcher;
// - "#/login/add" reports "e2e.addDialog" = "closing" and closes its own window;
// - "#/main" reports "e2e.main" ({id, isCurrent, printers}) and, once a printer is listed and no
//   self-test has run, opens "#/selftest";
// - "#/dialog" reports "e2e.dialog"; "#/error/..." reports "e2e.errorRoute" (its own route), then
//   "e2e.error" (the retry address);
// - a push {"e2e": "print"} prints the fixtures ("e2e.print" = "<result>:<id>", then "e2e.dine",
//   "e2e.phone", "e2e.summary"), {"e2e": "printOrder"} the order alone ("e2e.print");
//   {"e2e": "removeCurrentProfile"} removes this profile;
//   any other push is recorded unchanged in "e2e.push".
(function () {
    'use strict';

    var view = null;
    var scripted = null; // a Promise of the seeded values, or of null outside scripted mode
    var routeListeners = []; // message listeners of the current view, dropped on navigation

    // DOM helpers: text goes in as textContent, attributes only from fixed names.
    function el(tag, options, children) {
        var node = document.createElement(tag);
        options = options || {};
        if (options.text !== undefined) node.textContent = String(options.text);
        if (options.cls) node.className = options.cls;
        if (options.id) node.id = options.id;
        if (options.type) node.type = options.type;
        if (options.value !== undefined) node.value = String(options.value);
        if (options.placeholder) node.placeholder = options.placeholder;
        if (options.onclick) node.addEventListener('click', options.onclick);
        (children || []).forEach(function (child) {
            if (child) node.appendChild(child);
        });
        return node;
    }

    function setStatus(node, text, isError) {
        node.textContent = text;
        node.className = isError ? 'status error' : 'status';
    }

    function describeError(error) {
        return error && error.message ? error.message : String(error);
    }

    // The part after "#": "/login/add?init=true" -> {path: "/login/add", query: {init: "true"}}.
    function parseHash(hash) {
        var text = (hash || '').replace(/^#/, '');
        var at = text.indexOf('?');
        var path = at < 0 ? text : text.slice(0, at);
        var query = {};
        if (at >= 0) {
            text.slice(at + 1).split('&').forEach(function (pair) {
                if (!pair) return;
                var eq = pair.indexOf('=');
                var key = eq < 0 ? pair : pair.slice(0, eq);
                var value = eq < 0 ? '' : pair.slice(eq + 1);
                query[safeDecode(key)] = safeDecode(value);
            });
        }
        return { path: path || '/main', query: query, raw: text };
    }

    function safeDecode(text) {
        try {
            return decodeURIComponent(text.replace(/\+/g, ' '));
        } catch (e) {
            return text;
        }
    }

    function listen(name, listener) {
        kivra.onMessage(name, listener);
        routeListeners.push([name, listener]);
    }

    function getEnv(name) {
        return kivra.call('pc.config.getEnv', { name: name }).then(function (value) {
            return typeof value === 'string' ? value : '';
        });
    }

    function setEnv(name, value) {
        return kivra.call('pc.config.setEnv', { name: name, value: String(value) });
    }

    // How long the scripted run's driver waits for the main page to list its printer.
    var SCRIPTED_PRINTER_BOUND_MS = 120000;

    function sleep(ms) {
        return new Promise(function (resolve) { setTimeout(resolve, ms); });
    }

    function scriptedValues() {
        if (!scripted) {
            scripted = getEnv('e2e.user').then(function (user) {
                if (!user) return null;
                return getEnv('e2e.names').then(function (namesText) {
                    var names = [];
                    try {
                        var parsed = JSON.parse(namesText || '[]');
                        if (Array.isArray(parsed)) names = parsed.map(String);
                    } catch (e) {
                        names = [];
                    }
                    return { user: user, names: names };
                });
            }, function () { return null; });
        }
        return scripted;
    }

    // ---- launcher pages ----

    function renderLoginAdd(query) {
        document.body.classList.add('launcher');
        var first = query.init === 'true';
        var user = el('input', { type: 'text', placeholder: '用户名' });
        var key = el('input', { type: 'password', placeholder: '登录密钥' });
        var names = el('input', { type: 'text', placeholder: '餐厅名称，用逗号分隔' });
        var avatar = el('input', { type: 'text', placeholder: '头像地址（可选）' });
        var status = el('p', { cls: 'status' });

        // beforeLaunch (optional) runs with the new id before the profile starts: the launcher may be
        // gone soon after.
        function add(username, ksid, restaurantNames, avatarImageUrl, beforeLaunch) {
            setStatus(status, '正在添加…');
            var info = { username: username, ksid: ksid, avatarImageUrl: avatarImageUrl,
                restaurantNames: restaurantNames };
            return kivra.call('pc.profile.addProfile', { addInfo: info }).then(function (id) {
                return Promise.resolve(beforeLaunch ? beforeLaunch(id) : null).then(function () {
                    return kivra.call('pc.profile.launchProfile', { id: id });
                }).then(function () {
                    return kivra.invoke('pc.window.close', {});
                }).then(function () { return id; });
            }).catch(function (error) {
                // A call the program did not answer may still have added the profile: said as such.
                var known = !error || error.name !== 'TimeoutError';
                setStatus(status, (known ? '添加失败：' : '') + describeError(error), true);
                throw error;
            });
        }

        var form = el('div', {}, [
            el('h1', { text: first ? '添加第一个账号' : '添加账号' }),
            el('label', { text: '用户名' }, [user]),
            el('label', { text: '登录密钥' }, [key]),
            el('label', { text: '餐厅' }, [names]),
            el('label', { text: '头像' }, [avatar]),
            el('button', { id: 'add', text: '添加并进入', onclick: function () {
                var list = names.value.split(/[,，]/).map(function (s) { return s.trim(); })
                    .filter(function (s) { return s.length > 0; });
                add(user.value, key.value, list, avatar.value).catch(function () {});
            } }),
            el('button', { id: 'close', text: '关闭', onclick: function () {
                kivra.invoke('pc.window.close', {});
            } }),
            status
        ]);
        view.appendChild(form);

        scriptedValues().then(function (seed) {
            if (!seed) return;
            if (!first) {
                // The second window of the run: say so, then close only this window.
                return setEnv('e2e.addDialog', 'closing').then(function () {
                    return kivra.invoke('pc.window.close', {});
                });
            }
            return window.kivraSelfTest.runLauncher(view).then(function (report) {
                return setEnv('e2e.launcher', JSON.stringify(report));
            }).then(function () {
                return kivra.invoke('pc.window.openAddProfileDlg', {});
            }).then(function waitForSecond(attempt) {
                attempt = typeof attempt === 'number' ? attempt : 0;
                return getEnv('e2e.addDialog').then(function (state) {
                    if (state === 'closing' || attempt > 60) return state;
                    return sleep(500).then(function () { return waitForSecond(attempt + 1); });
                });
            }).then(function () {
                // A moment with this window alone, for the run to see that closing the second one left it.
                return sleep(2000);
            }).then(function () {
                return add(seed.user, window.kivraSelfTest.DUMMY_KEY, seed.names, '', function (id) {
                    return setEnv('e2e.profile', String(id));
                });
            });
        }).catch(function (error) {
            setStatus(status, describeError(error), true);
        });
    }

    function renderLoginSelect() {
        document.body.classList.add('launcher');
        var list = el('ul', { cls: 'list', id: 'profiles' });
        var status = el('p', { cls: 'status' });
        view.appendChild(el('h1', { text: '选择账号' }));
        view.appendChild(list);
        view.appendChild(el('button', { id: 'add-profile', text: '添加账号', onclick: function () {
            kivra.invoke('pc.window.openAddProfileDlg', {});
        } }));
        view.appendChild(status);

        function refresh() {
            return kivra.call('pc.profile.getProfiles', {}).then(function (profiles) {
                list.textContent = '';
                (Array.isArray(profiles) ? profiles : []).forEach(function (profile) {
                    var names = Array.isArray(profile.restaurantNames) ? profile.restaurantNames.join('、') : '';
                    list.appendChild(el('li', {}, [
                        el('span', { cls: 'name', text: profile.username }),
                        el('span', { text: names ? '（' + names + '）' : '' }),
                        el('button', { text: '进入', onclick: function () {
                            kivra.call('pc.profile.launchProfile', { id: profile.id }).catch(function (error) {
                                setStatus(status, describeError(error), true);
                            });
                        } }),
                        el('button', { text: '删除', onclick: function () {
                            kivra.call('pc.profile.removeProfile', { id: profile.id }).then(refresh);
                        } })
                    ]));
                });
                setStatus(status, list.children.length ? '' : '还没有账号');
            }).catch(function (error) {
                setStatus(status, describeError(error), true);
            });
        }
        listen('pc.profile.profilesHasChanged', refresh);
        refresh();
    }

    // ---- main program pages ----

    function printerNames(printers) {
        return (Array.isArray(printers) ? printers : []).map(function (printer) {
            return printer && printer.properties ? String(printer.properties.name) : '';
        });
    }

    function renderMain() {
        var who = el('p', { id: 'profile' });
        var printers = el('ul', { cls: 'list', id: 'printers' });
        var status = el('p', { cls: 'status' });
        view.appendChild(el('h1', { text: '首页' }));
        view.appendChild(who);
        view.appendChild(el('h1', { text: '打印机' }));
        view.appendChild(printers);
        view.appendChild(status);
        var leaving = false;

        function refresh() {
            return Promise.all([
                kivra.call('pc.profile.getCurrentProfile', {}),
                kivra.call('pc.print.getPrinters', {})
            ]).then(function (values) {
                var profile = values[0] || {};
                var names = printerNames(values[1]);
                who.textContent = '当前账号：' + (profile.username || '') + '（' + (profile.id) + '）';
                who.className = profile.isCurrent ? 'current' : '';
                printers.textContent = '';
                names.forEach(function (name) { printers.appendChild(el('li', { text: name })); });
                setStatus(status, names.length ? '' : '没有打印机');
                return { id: profile.id, isCurrent: profile.isCurrent === true, printers: names };
            }).catch(function (error) {
                setStatus(status, describeError(error), true);
                return null;
            });
        }

        function scriptedRound(since) {
            return refresh().then(function (report) {
                if (!report || leaving) return;
                return setEnv('e2e.main', JSON.stringify(report)).then(function () {
                    // The agent lists the printer once its monitor has found it: a busy machine takes its
                    // time. Asked again for as long as the driver waits for it, and no longer.
                    if (report.printers.length === 0) {
                        if (Date.now() - since >= SCRIPTED_PRINTER_BOUND_MS) return;
                        return sleep(1000).then(function () { return scriptedRound(since); });
                    }
                    return getEnv('e2e.selftest').then(function (state) {
                        if (!state && !leaving) location.hash = '#/selftest';
                    });
                });
            });
        }

        // The main window's status bar starts with a dark head, 140 px wide, for a page with a side
        // menu of that width to continue it down to the window's edge; this page has none.
        kivra.invoke('pc.window.setStatusBarMaskVisible', { visible: false }).catch(function () {});
        listen('pc.print.printersHasChanged', refresh);
        listen('pc.profile.profilesHasChanged', refresh);
        scriptedValues().then(function (seed) {
            if (seed) return scriptedRound(Date.now());
            return refresh();
        });
        return function () { leaving = true; };
    }

    function renderGeneral() {
        var action = el('select', { id: 'close-action' }, [
            el('option', { value: 'ask', text: '每次询问' }),
            el('option', { value: 'minimize', text: '最小化到托盘' }),
            el('option', { value: 'close', text: '退出程序' })
        ]);
        var startup = el('input', { type: 'checkbox', id: 'startup' });
        var develop = el('input', { type: 'checkbox', id: 'develop' });
        var tones = el('ul', { cls: 'list', id: 'tones' });
        var status = el('p', { cls: 'status' });
        view.appendChild(el('h1', { text: '通用设置' }));
        view.appendChild(el('label', { text: '关闭按钮' }, [action]));
        view.appendChild(el('label', { text: '开机启动' }, [startup]));
        view.appendChild(el('label', { text: '开发者模式' }, [develop]));
        view.appendChild(el('button', { id: 'save', text: '保存', onclick: function () {
            kivra.call('pc.config.setConfig', { updateInfo: {
                closeButtonAction: action.value,
                isLaunchAfterSystemStartupEnabled: startup.checked,
                isDevelopModeEnabled: develop.checked
            } }).then(function (ok) {
                setStatus(status, ok ? '已保存' : '保存失败', !ok);
            });
        } }));
        view.appendChild(el('h1', { text: '提示音' }));
        view.appendChild(tones);
        view.appendChild(status);

        kivra.call('pc.config.getConfig', {}).then(function (config) {
            action.value = config.closeButtonAction;
            startup.checked = config.isLaunchAfterSystemStartupEnabled === true;
            develop.checked = config.isDevelopModeEnabled === true;
        }).catch(function (error) { setStatus(status, describeError(error), true); });

        Promise.all([
            kivra.call('pc.notify.getAvailableTones', {}),
            kivra.call('pc.notify.getCurrentTone', {})
        ]).then(function (values) {
            var current = values[1] || {};
            (Array.isArray(values[0]) ? values[0] : []).forEach(function (tone) {
                tones.appendChild(el('li', { cls: tone.id === current.id ? 'current' : '' }, [
                    el('span', { text: tone.name }),
                    el('button', { text: '试听', onclick: function () {
                        kivra.call('pc.notify.playToneOnce', { id: tone.id });
                    } }),
                    el('button', { text: '使用', onclick: function () {
                        kivra.call('pc.notify.setCurrentTone', { id: tone.id }).then(function () {
                            location.hash = '#/general?t=' + Date.now();
                        });
                    } })
                ]));
            });
        }).catch(function (error) { setStatus(status, describeError(error), true); });
    }

    function loadFixture(path) {
        return new Promise(function (resolve, reject) {
            var request = new XMLHttpRequest();
            request.open('GET', 'fixtures/' + path);
            request.onload = function () {
                if (request.status === 200 || request.status === 0) resolve(request.responseText);
                else reject(new Error('fixture ' + path + ': ' + request.status));
            };
            request.onerror = function () { reject(new Error('fixture ' + path + ' not found')); };
            request.send();
        });
    }

    // The receipts the print page and the end-to-end run print: one of each kind.
    var PRINTS = [
        { key: 'print', method: 'pc.print.printOrder', dir: 'online_58_normal_barcode', file: 'order.json',
            arg: 'order' },
        { key: 'dine', method: 'pc.print.printDineOrder', dir: 'dine_80_without_table', file: 'order.json',
            arg: 'dineOrder' },
        { key: 'phone', method: 'pc.print.printPhoneOrder', dir: 'phone_80_normal_barcode', file: 'order.json',
            arg: 'phoneOrder' },
        { key: 'summary', method: 'pc.print.printSummary', dir: 'summary_58_discount_two_copies',
            file: 'summary.json', arg: 'summary' }
    ];

    // Prints one receipt; resolves with "<result>:<request id>".
    function printOne(print) {
        return Promise.all([loadFixture(print.dir + '/restaurant.json'), loadFixture(print.dir + '/' + print.file)])
            .then(function (texts) {
                var params = { restaurant: texts[0] };
                params[print.arg] = texts[1];
                var id = 'print-' + print.key + '-' + Date.now().toString(36);
                // Waits as long as the program may take to answer: printOrder's answer comes when the printer
                // finished.
                var reply = kivra.sendRaw([{ kvx: kivra.KVX, id: id, method: print.method, params: params }], id);
                return reply.then(function (answer) {
                    var result = answer.reply ? answer.reply.result : 'none';
                    return String(result) + ':' + id;
                });
            });
    }

    function renderPrint() {
        var mode = el('p', { id: 'mode' });
        var list = el('ul', { cls: 'list', id: 'printers' });
        var status = el('p', { cls: 'status' });
        view.appendChild(el('h1', { text: '打印设置' }));
        view.appendChild(mode);
        view.appendChild(list);
        PRINTS.forEach(function (print) {
            view.appendChild(el('button', { text: '测试 ' + print.key, onclick: function () {
                setStatus(status, '正在打印…');
                printOne(print).then(function (text) { setStatus(status, text); },
                    function (error) { setStatus(status, describeError(error), true); });
            } }));
        });
        view.appendChild(status);

        function refresh() {
            kivra.call('pc.print.getPrinterSettingsMode', {}).then(function (value) {
                mode.textContent = '模式：' + value;
            });
            return kivra.call('pc.print.getPrinters', {}).then(function (printers) {
                list.textContent = '';
                (Array.isArray(printers) ? printers : []).forEach(function (printer) {
                    var name = printer.properties ? printer.properties.name : '';
                    list.appendChild(el('li', {}, [
                        el('span', { cls: printer.isEnabled ? 'current' : '', text: name }),
                        el('button', { text: printer.isEnabled ? '停用' : '启用', onclick: function () {
                            var next = printer.isEnabled
                                ? kivra.invoke('pc.print.disablePrinter', { id: printer.id })
                                : kivra.invoke('pc.print.enablePrinter', { printerId: printer.id });
                            next.then(refresh);
                        } })
                    ]));
                });
            }).catch(function (error) { setStatus(status, describeError(error), true); });
        }
        listen('pc.print.printersHasChanged', refresh);
        refresh();
    }

    function renderDialog(query) {
        view.appendChild(el('h1', { text: '对话框' }));
        view.appendChild(el('p', { id: 'from', text: query.from || '' }));
        if (query.from === 'selftest') closeWhenTheSelfTestEnds();
        scriptedValues().then(function (seed) {
            if (seed) return setEnv('e2e.dialog', 'opened:' + (query.from || ''));
        }).catch(function () {});
    }

    // The self-test's dialog shows that a dialog opens; it is not left over the results once the run ended.
    function closeWhenTheSelfTestEnds() {
        var channel = new BroadcastChannel(window.kivraSelfTest.DIALOG_CHANNEL);
        channel.onmessage = function (event) {
            if (event.data === 'close') window.close();
        };
    }

    var RETRY_SCHEMES = ['http:', 'https:', 'kivra:'];

    // The address to retry: the failed one with a cache-busting "_dc" parameter; null when it is not
    // an address the page may go back to.
    function retryAddress(failed) {
        var url;
        try {
            url = new URL(failed);
        } catch (e) {
            return null;
        }
        if (RETRY_SCHEMES.indexOf(url.protocol) < 0) return null;
        var secs = Math.floor(Date.now() / 1000);
        var hashAt = failed.indexOf('#');
        var base = hashAt < 0 ? failed : failed.slice(0, hashAt);
        var fragment = hashAt < 0 ? '' : failed.slice(hashAt);
        // The main program stamps the addresses it loads: the old stamp goes, so retries never pile up.
        var queryAt = base.indexOf('?');
        if (queryAt >= 0) {
            var kept = base.slice(queryAt + 1).split('&').filter(function (pair) {
                return pair && pair !== '_dc' && pair.indexOf('_dc=') !== 0;
            });
            base = base.slice(0, queryAt) + (kept.length ? '?' + kept.join('&') : '');
        }
        return base + (base.indexOf('?') < 0 ? '?' : '&') + '_dc=' + secs + fragment;
    }

    var ERROR_TITLES = { net: '网络未连接', dns: '域名解析失败', server: '服务器错误', unknow: '未知错误' };

    function renderError(category, query) {
        var failed = query.url || '';
        view.appendChild(el('h1', { text: ERROR_TITLES[category] || ERROR_TITLES.unknow }));
        view.appendChild(el('p', { id: 'category', text: category }));
        view.appendChild(el('p', { id: 'code', text: query.code || '' }));
        view.appendChild(el('p', { id: 'message', text: query.message || '' }));
        view.appendChild(el('p', { id: 'url', text: failed }));
        var retry = retryAddress(failed);
        if (retry) {
            view.appendChild(el('button', { id: 'retry', text: '重试', onclick: function () {
                location.assign(retry);
            } }));
        }
        scriptedValues().then(function (seed) {
            if (!seed) return;
            return setEnv('e2e.errorRoute', location.hash).then(function () {
                return setEnv('e2e.error', retry || '');
            });
        }).catch(function () {});
    }

    function renderNotFound(path) {
        view.appendChild(el('h1', { text: '页面不存在' }));
        view.appendChild(el('p', { id: 'path', text: path }));
    }

    var leaveCurrent = null;

    function route() {
        routeListeners.forEach(function (entry) { kivra.offMessage(entry[0], entry[1]); });
        routeListeners = [];
        if (leaveCurrent) leaveCurrent();
        leaveCurrent = null;
        view.textContent = '';
        var parsed = parseHash(location.hash);
        var path = parsed.path;
        document.body.setAttribute('data-route', path);
        var leave = null;
        if (path === '/login/add') renderLoginAdd(parsed.query);
        else if (path === '/login/select') renderLoginSelect();
        else if (path === '/main') leave = renderMain();
        else if (path === '/general') renderGeneral();
        else if (path === '/print') renderPrint();
        else if (path === '/dialog') renderDialog(parsed.query);
        else if (path === '/selftest') window.kivraSelfTest.render(view);
        else if (path.indexOf('/error/') === 0) renderError(path.slice('/error/'.length), parsed.query);
        else renderNotFound(path);
        leaveCurrent = leave;
    }

    // Pushes: commands of the end-to-end run, else shown and recorded as they came.
    function onPush(value) {
        var text;
        try {
            text = JSON.stringify(value);
        } catch (e) {
            text = String(value);
        }
        var last = document.getElementById('push-last');
        if (last) last.textContent = text === undefined ? String(value) : text;
        scriptedValues().then(function (seed) {
            if (!seed) return;
            // Web dialogs run these pages too: only the main window's page acts and records.
            if (parseHash(location.hash).path === '/dialog') return;
            var command = value && typeof value === 'object' && typeof value.e2e === 'string' ? value.e2e : null;
            if (command === 'print') return runPrints(PRINTS);
            if (command === 'printOrder') return runPrints(PRINTS.slice(0, 1));
            if (command === 'removeCurrentProfile') return kivra.invoke('pc.profile.removeCurrentProfile', {});
            if (command === null) return setEnv('e2e.push', text);
        }).catch(function () {});
    }

    // printOrder is reported when its reply came (after the printer finished); the other three at once.
    function runPrints(prints) {
        return prints.reduce(function (chain, print) {
            return chain.then(function () {
                var done = printOne(print).then(function (text) { return setEnv('e2e.' + print.key, text); });
                // The order's reply may wait for the printer: the others go on meanwhile.
                return print.key === 'print' ? undefined : done;
            });
        }, Promise.resolve());
    }

    window.kivraApp = Object.freeze({ parseHash: parseHash, retryAddress: retryAddress, getEnv: getEnv,
        setEnv: setEnv, scriptedValues: scriptedValues, printOne: printOne, PRINTS: PRINTS });

    document.addEventListener('DOMContentLoaded', function () {
        view = document.getElementById('view');
        kivra.onPush(onPush);
        window.addEventListener('hashchange', route);
        route();
    });
})();
