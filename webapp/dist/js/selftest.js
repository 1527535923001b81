// The self-test of the desktop API: every operation once with valid arguments and once per reply it
// gives for a missing or mistyped argument, each answer checked; what it changes it puts back. The
// report lists the failures, the skipped rows with their reasons, the passed rows and every operation
// name called.
(function () {
    'use strict';

    // A login key for scripted runs only: no real merchant's key ever comes from a page's source.
    var DUMMY_KEY = 'kt-dummy-key-7c1e5d';
    var ENV_PROBE = 'e2e.selftest.probe';
    var ROUND_TRIP = '中文✓';
    var REFRESH_MARK = 'kivra.selftest.refreshing';
    // The rows that work on the test printer "KT" carry this mark; a machine without that printer skips
    // them, except in the scripted run, which has it and fails without it.
    var NEEDS_KT = 'KT';
    var NO_KT = 'no printer named KT on this machine';
    // The rows that open a program of the desktop: the desktop answers false for a valid request when it
    // could not start one, and nothing tells a machine without the program from one whose program failed
    // to start. Such a row fails, with both causes beside the answer.
    var NO_BROWSER = 'no browser opened: none here, or it failed to start';
    var NO_PANEL = 'no printer panel opened: none here, or it failed to start';
    // The self-test's web dialog listens here, to close when the run ends.
    var DIALOG_CHANNEL = 'kivra.selftest.dialog';

    function has(object, key) {
        return Object.prototype.hasOwnProperty.call(object, key);
    }

    function same(a, b) {
        return JSON.stringify(a) === JSON.stringify(b);
    }

    // Checks of one reply; each answers true or says what was wrong.
    function result(expected) {
        return function (reply) {
            if (reply.error !== null && reply.error !== undefined) return 'error ' + JSON.stringify(reply.error);
            return same(reply.result, expected)
                || 'result ' + JSON.stringify(reply.result) + ', wanted ' + JSON.stringify(expected);
        };
    }

    function resultIs(test, what) {
        return function (reply, ctx) {
            if (reply.error !== null && reply.error !== undefined) return 'error ' + JSON.stringify(reply.error);
            return test(reply.result, ctx) ? true : 'result ' + JSON.stringify(reply.result) + ', wanted ' + what;
        };
    }

    function error(code, message) {
        return function (reply) {
            var e = reply.error;
            if (!e || typeof e !== 'object') return 'no error, result ' + JSON.stringify(reply.result);
            if (e.type !== 'FATAL' || e.code !== code) return 'error ' + JSON.stringify(e);
            if (message !== undefined && e.message !== message) return 'message ' + JSON.stringify(e.message);
            return reply.result === null || 'result beside the error';
        };
    }

    function noResult(reply) {
        return (!has(reply, 'result') && !has(reply, 'error')) || 'reply ' + JSON.stringify(reply);
    }

    function isObj(v) {
        return typeof v === 'object' && v !== null && !Array.isArray(v);
    }

    function stored(key, check) {
        return function (reply, ctx) {
            var verdict = check(reply, ctx);
            if (verdict === true) ctx[key] = reply.result;
            return verdict;
        };
    }

    function kt(ctx) {
        return (ctx.printers || []).filter(function (p) {
            return p && p.properties && p.properties.name === 'KT';
        })[0] || null;
    }

    // The print settings to store a printer's choices back unchanged: the record keeps the paper width
    // among its properties and the copy counts in "printSettings", and a setting without a width would
    // store an empty one.
    function settingsOf(printer) {
        var settings = { width: printer.properties ? printer.properties.width : undefined };
        Object.keys(printer.printSettings || {}).forEach(function (key) {
            settings[key] = printer.printSettings[key];
        });
        return settings;
    }

    // A row's mark: what a false answer may mean where the row starts a program of the desktop.
    function missingWhenFalse(reason) {
        return { missing: reason };
    }

    // Rows of the main program. A row is [method, params (or a function of ctx), check], then
    // NEEDS_KT for the rows of the test printer or the mark of missingWhenFalse, and a label for a row
    // whose method is a function.
    function mainRows() {
        var dialogInfo = JSON.stringify({ title: '自检', allowResize: false, fixSize: { width: 420, height: 300 },
            isModal: false });
        return [
            // config
            ['pc.config.getClientVersion', {}, result('4.2.3')],
            ['pc.config.getConfig', {}, stored('config', resultIs(function (r) {
                return isObj(r) && typeof r.closeButtonAction === 'string'
                    && typeof r.isLaunchAfterSystemStartupEnabled === 'boolean'
                    && typeof r.isDevelopModeEnabled === 'boolean';
            }, 'the three options'))],
            ['pc.config.setConfig', function (ctx) { return { updateInfo: ctx.config }; }, result(true)],
            ['pc.config.setConfig', {}, result(false)],
            ['pc.config.getEnv', { name: ENV_PROBE }, stored('env', resultIs(function (r) {
                return typeof r === 'string';
            }, 'text'))],
            ['pc.config.setEnv', { name: ENV_PROBE, value: ROUND_TRIP }, result(true)],
            ['pc.config.getEnv', { name: ENV_PROBE }, result(ROUND_TRIP)],
            ['pc.config.setEnv', { name: ENV_PROBE }, result(false)],
            ['pc.config.setEnv', { value: ROUND_TRIP }, result(false)],
            ['pc.config.getEnv', {}, result('')],
            ['pc.config.setEnv', function (ctx) { return { name: ENV_PROBE, value: ctx.env }; }, result(true)],

            // profile
            ['pc.profile.getProfiles', {}, stored('profiles', resultIs(function (r) {
                return Array.isArray(r) && r.filter(function (p) { return p.isCurrent === true; }).length === 1;
            }, 'exactly one current profile'))],
            ['pc.profile.getCurrentProfile', {}, stored('me', resultIs(function (r) {
                return isObj(r) && r.isCurrent === true && typeof r.id === 'number';
            }, 'the current profile'))],
            ['pc.profile.updateCurrentProfile', function (ctx) {
                var names = (ctx.me.restaurantNames || []).concat(['KT-自检']);
                ctx.updatedNames = names;
                return { updateInfo: { username: ctx.me.username, ksid: ctx.me.ksid, imageUrl: ctx.me.imageUrl,
                    mobile: '13800000000', restaurantNames: names } };
            }, resultIs(function (r, ctx) {
                return isObj(r) && r.mobile === '13800000000' && r.isCurrent === true
                    && same(r.restaurantNames, ctx.updatedNames);
            }, 'the new mobile and the names in order')],
            ['pc.profile.updateCurrentProfile', {}, error('Param Error', '')],
            ['pc.profile.updateCurrentProfile', function (ctx) {
                return { updateInfo: { username: ctx.me.username, ksid: ctx.me.ksid, imageUrl: ctx.me.imageUrl,
                    mobile: ctx.me.mobile, restaurantNames: ctx.me.restaurantNames || [] } };
            }, resultIs(function (r, ctx) {
                return isObj(r) && r.mobile === ctx.me.mobile && same(r.restaurantNames, ctx.me.restaurantNames);
            }, 'the profile as it was')],
            ['pc.profile.addProfile', { addInfo: { ksid: DUMMY_KEY } }, error('Param Error', 'add profile failed:-1')],
            ['pc.profile.addProfile', {}, error('Param Error', 'parse parameteres failed')],
            ['pc.profile.addProfile', { addInfo: { username: 'kt-extra', ksid: DUMMY_KEY, restaurantNames: ['X'] } },
                stored('extra', resultIs(function (r) { return typeof r === 'number' && r >= 0; }, 'a new id'))],
            ['pc.profile.removeProfile', function (ctx) { return { id: ctx.extra }; }, result(true)],
            ['pc.profile.removeProfile', { id: '2' }, result(false)],

            // print
            ['pc.print.getPrinters', {}, stored('printers', resultIs(Array.isArray, 'a list'))],
            ['pc.print.hasBasisPrinter', {}, result(true), NEEDS_KT],
            ['pc.print.getBasisPrinter', {}, stored('basis', resultIs(isObj, 'a printer')), NEEDS_KT],
            ['pc.print.enablePrinter', { printerId: 999 }, noResult],
            ['pc.print.enablePrinter', {}, error('Param Error', '')],
            ['pc.print.enablePrinter', { printerId: 0.5 }, error('Param Error', '')],
            ['pc.print.enablePrinter', { printerId: '0' }, error('Param Error', '')],
            ['pc.print.enablePrinter', function (ctx) { return { printerId: kt(ctx).id }; },
                resultIs(function (r, ctx) { return isObj(r) && r.id === kt(ctx).id && r.isEnabled === true; },
                    'KT enabled'), NEEDS_KT],
            ['pc.print.disablePrinter', function (ctx) { return { id: kt(ctx).id }; }, result(true), NEEDS_KT],
            ['pc.print.disablePrinter', {}, error('Param Error', '')],
            [function (ctx) { return kt(ctx).isEnabled ? 'pc.print.enablePrinter' : 'pc.print.disablePrinter'; },
                function (ctx) { return kt(ctx).isEnabled ? { printerId: kt(ctx).id } : { id: kt(ctx).id }; },
                resultIs(function (r) { return r !== null && r !== undefined; }, 'KT as it was'), NEEDS_KT,
                'pc.print.enablePrinter/disablePrinter'],
            ['pc.print.updatePrinter', function (ctx) {
                return { id: kt(ctx).id, printSettings: settingsOf(kt(ctx)) };
            }, result(true), NEEDS_KT],
            ['pc.print.updatePrinter', function (ctx) { return { id: kt(ctx).id }; }, error('Param Error', ''),
                NEEDS_KT],
            ['pc.print.updatePrinter', { printSettings: {} }, error('Param Error', '')],
            ['pc.print.updateBasisPrinter', function (ctx) { return { printSettings: settingsOf(ctx.basis) }; },
                result(true), NEEDS_KT],
            ['pc.print.updateBasisPrinter', {}, error('Param Error', '')],
            ['pc.print.getBasisPrinter', {}, resultIs(function (r, ctx) {
                return isObj(r) && same(settingsOf(r), settingsOf(ctx.basis));
            }, 'the basis printer as it was'), NEEDS_KT],
            ['pc.print.getPrinters', {}, resultIs(function (r, ctx) {
                var now = kt({ printers: r });
                return now !== null && same(settingsOf(now), settingsOf(kt(ctx)));
            }, 'KT as it was'), NEEDS_KT],
            ['pc.print.getGlobalPrintSettings', {}, stored('global', resultIs(isObj, 'the settings'))],
            ['pc.print.updateGlobalPrintSettings', function (ctx) { return { updateInfo: ctx.global }; }, result(true)],
            ['pc.print.updateGlobalPrintSettings', {}, error('Param Error', '')],
            ['pc.print.getPrinterSettingsMode', {}, stored('mode', resultIs(function (r) {
                return r === 'basis' || r === 'advance';
            }, 'basis or advance'))],
            ['pc.print.setPrinterSettingsMode', { printerSettingsMode: 'advance' }, result(true)],
            ['pc.print.getPrinterSettingsMode', {}, result('advance')],
            ['pc.print.setPrinterSettingsMode', function (ctx) { return { printerSettingsMode: ctx.mode }; },
                result(true)],
            ['pc.print.setPrinterSettingsMode', { printerSettingsMode: 1 }, error('Param Error', '')],
            ['pc.print.getAvailableLocalPortNames', {}, noResult],
            ['pc.print.printOrder', { restaurant: '', order: '{}' }, error('INVALID_PARAMETER ', 'restaurant is empty.')],
            ['pc.print.printOrder', { restaurant: '{}' }, error('INVALID_PARAMETER ', 'order is empty.')],
            ['pc.print.printDineOrder', { restaurant: '{}', dineOrder: '' }, error('INVALID_PARAMETER ', 'dineOrder is empty.')],
            ['pc.print.printDineOrder', { dineOrder: '{}' }, error('INVALID_PARAMETER ', 'restaurant is empty.')],
            ['pc.print.printPhoneOrder', { restaurant: '{}' }, error('INVALID_PARAMETER ', 'phoneOrder is empty.')],
            ['pc.print.printPhoneOrder', {}, error('INVALID_PARAMETER ', 'restaurant is empty.')],
            ['pc.print.printSummary', { summary: '{}' }, error('Param Error', 'Restaurant info is invalid')],
            ['pc.print.printSummary', { restaurant: '{}' }, error('Param Error', 'Summary info is invalid')],

            // notify
            ['pc.notify.getAvailableTones', {}, resultIs(function (r) {
                return Array.isArray(r) && r.length === 2;
            }, 'two tones')],
            ['pc.notify.getCurrentTone', {}, stored('tone', resultIs(isObj, 'a tone'))],
            ['pc.notify.setCurrentTone', { id: 99 }, result(false)],
            ['pc.notify.setCurrentTone', {}, result(false)],
            ['pc.notify.setCurrentTone', function (ctx) { return { id: ctx.tone.id >= 0 ? ctx.tone.id : 0 }; },
                result(true)],
            ['pc.notify.playToneOnce', { id: 0 }, result(true)],
            ['pc.notify.playToneOnce', {}, result(false)],
            ['pc.notify.startPlayTone', {}, result(false)],
            ['pc.notify.stopPlayTone', {}, result(false)],
            ['pc.notify.startFlashWindow', {}, result(true)],
            ['pc.notify.stopFlashWindow', {}, result(false)],

            // window, system, clipboard
            ['pc.window.setStatusBarMaskVisible', { visible: 'true' }, result(false)],
            ['pc.window.setStatusBarMaskVisible', { visible: true }, result(true)],
            ['pc.window.setStatusBarMaskVisible', { visible: false }, result(true)],
            ['pc.window.openCEFDialog', { url: 'kivra://dist/index.html#/dialog?from=selftest', windowInfo: dialogInfo },
                result(true)],
            ['pc.window.openCEFDialog', { url: 'http://127.0.0.1:1/', windowInfo: dialogInfo }, result(false)],
            ['pc.window.openCEFDialog', { url: 'kivra://dist/index.html#/dialog' }, result(false)],
            ['pc.window.openCEFDialog', { windowInfo: dialogInfo }, result(false)],
            ['pc.system.launchDefaultBrowser', { url: 'file:///etc/passwd' }, result(false)],
            ['pc.system.launchDefaultBrowser', { url: 'https://example.com/kivra-selftest' }, result(true),
                missingWhenFalse(NO_BROWSER)],
            ['pc.system.launchDefaultBrowser', {}, result(false)],
            ['pc.system.launchDeviceManager', {}, result(false)],
            ['pc.system.launchPrinterPanel', {}, result(true), missingWhenFalse(NO_PANEL)],
            ['pc.clipboard.get', {}, stored('clip', resultIs(function (r) { return typeof r === 'string'; }, 'text'))],
            ['pc.clipboard.set', { data: 'kt-clip' }, result(true)],
            ['pc.clipboard.get', {}, result('kt-clip')],
            ['pc.clipboard.set', {}, result(false)],
            ['pc.clipboard.set', function (ctx) { return { data: ctx.clip }; }, result(true)]
        ];
    }

    // Envelopes the bridge must refuse or answer in a fixed way; each is [label, arguments, expected id,
    // check of {sent, reply}]. Shared by both programs, which answer an unknown name differently.
    function rawRows(unknownCheck) {
        var kvx = '1.0.0';
        function envelope(id, method) {
            var e = { kvx: kvx, method: method, params: {} };
            if (id !== null) e.id = id;
            return e;
        }
        function noReply(answer) {
            return answer.reply === null || 'reply ' + JSON.stringify(answer.reply);
        }
        return [
            ['no argument', [], 'raw-none', noReply],
            ['two arguments', [envelope('raw-two', 'pc.config.getEnv'), envelope('raw-two', 'pc.config.getEnv')],
                'raw-two', noReply],
            ['a string', [JSON.stringify(envelope('raw-text', 'pc.config.getEnv'))], 'raw-text', noReply],
            ['null', [null], 'raw-null', function (answer) {
                return (answer.sent === undefined && answer.reply === null) || 'sent ' + String(answer.sent);
            }],
            ['no id', [envelope(null, 'pc.profile.getProfiles')], '', function (answer) {
                return (answer.reply !== null && answer.reply.id === '') || 'reply ' + JSON.stringify(answer.reply);
            }],
            ['unknown name', [envelope('raw-case', 'pc.Config.getClientVersion')], 'raw-case', function (answer) {
                if (answer.reply === null) return 'no reply';
                return unknownCheck(answer.reply);
            }]
        ];
    }

    function launcherRows() {
        return [
            // The launcher's first window opens only while there is no profile.
            ['pc.profile.getProfiles', {}, result([])],
            ['pc.config.getEnv', { name: ENV_PROBE }, stored('env', resultIs(function (r) {
                return typeof r === 'string';
            }, 'text'))],
            ['pc.config.setEnv', { name: ENV_PROBE, value: ROUND_TRIP }, result(true)],
            ['pc.config.getEnv', { name: ENV_PROBE }, result(ROUND_TRIP)],
            ['pc.config.getEnv', {}, error('INVALID_PARAMETER', '')],
            ['pc.config.setEnv', { name: ENV_PROBE }, error('INVALID_PARAMETER', '')],
            ['pc.config.setEnv', { value: ROUND_TRIP }, error('INVALID_PARAMETER', '')],
            ['pc.config.setEnv', function (ctx) { return { name: ENV_PROBE, value: ctx.env }; }, result(true)],
            ['pc.profile.addProfile', {}, error('INVALID_PARAMETER', '')],
            ['pc.profile.addProfile', { addInfo: { ksid: DUMMY_KEY } }, error('INVALID_PARAMETER', 'add profile failed:-1')],
            ['pc.profile.launchProfile', { id: '1' }, error('INVALID_PARAMETER', '')],
            ['pc.profile.launchProfile', {}, error('INVALID_PARAMETER', '')],
            ['pc.profile.removeProfile', { id: 999 }, result(false)],
            ['pc.profile.removeProfile', {}, error('INVALID_PARAMETER', '')],
            ['pc.system.createTagForIgnoreCertificateError', {}, result(false)],
            ['pc.Profile.getProfiles', {}, noResult]
        ];
    }

    function table() {
        var node = document.createElement('table');
        node.className = 'results';
        node.id = 'results';
        return node;
    }

    var VERDICT_TEXT = { pass: '通过', fail: '失败', skip: '跳过' };

    // One finished row: {name, state: 'pass' | 'fail' | 'skip', why}.
    function addLine(tableNode, line) {
        var row = document.createElement('tr');
        [line.name, VERDICT_TEXT[line.state], line.why || ''].forEach(function (text, i) {
            var cell = document.createElement('td');
            cell.textContent = String(text);
            cell.className = ['name', 'verdict ' + line.state, 'why'][i];
            row.appendChild(cell);
        });
        tableNode.appendChild(row);
    }

    function verdictLine(name, verdict) {
        return verdict === true ? { name: name, state: 'pass', why: '' }
            : { name: name, state: 'fail', why: String(verdict) };
    }

    // The line of a row: a plain false answer of a row whose program may be missing fails with the
    // causes beside the answer.
    function lineOf(row, method, reply, ctx) {
        var verdict = row[2](reply, ctx);
        var missing = row[3] && row[3].missing;
        var plainFalse = reply.result === false && (reply.error === null || reply.error === undefined);
        if (verdict === true || !missing || !plainFalse) return verdictLine(method, verdict);
        return verdictLine(method, verdict + ' (' + missing + ')');
    }

    function messageOf(e) {
        return e && e.message ? e.message : String(e);
    }

    // One row of the table, to its end whatever its functions throw or the desktop answers.
    function runRow(row, ctx, strict) {
        // A row whose method depends on earlier answers carries its own label.
        var name = typeof row[0] === 'string' ? row[0] : row[4] || '(row)';
        var method;
        var params;
        try {
            if (row[3] === NEEDS_KT && !kt(ctx)) {
                return Promise.resolve(strict ? { name: name, state: 'fail', why: NO_KT }
                    : { name: name, state: 'skip', why: NO_KT });
            }
            method = typeof row[0] === 'function' ? row[0](ctx) : row[0];
            name = method;
            params = typeof row[1] === 'function' ? row[1](ctx) : row[1];
        } catch (e) {
            // A row whose input an earlier row failed to fetch.
            return Promise.resolve({ name: name, state: 'fail', why: 'no input: ' + messageOf(e) });
        }
        return kivra.invoke(method, params).then(function (reply) {
            return lineOf(row, method, reply, ctx);
        }).catch(function (e) {
            return { name: method, state: 'fail', why: messageOf(e) };
        }).then(function (line) {
            line.called = method;
            return line;
        });
    }

    function runRawRow(row) {
        return kivra.sendRaw(row[1], row[2], 2000).then(function (answer) {
            return verdictLine(row[0], row[3](answer));
        }).catch(function (e) {
            return { name: row[0], state: 'fail', why: messageOf(e) };
        });
    }

    function addSummary(tableNode, counts) {
        var row = document.createElement('tr');
        row.className = 'summary';
        var cell = document.createElement('td');
        cell.colSpan = 3;
        cell.id = 'selftest-summary';
        cell.textContent = '通过 ' + counts.pass + '，失败 ' + counts.fail + '，跳过 ' + counts.skip;
        row.appendChild(cell);
        tableNode.appendChild(row);
    }

    // Runs the rows one after the other, each to its end, and closes the table with a summary; resolves
    // with {failures, skipped, passed, counts, called}. Strict: the rows of the test printer fail where
    // it is missing.
    function runRows(rows, raw, tableNode, strict) {
        var ctx = {};
        var failures = [];
        var skipped = [];
        var passed = [];
        var called = {};
        var counts = { pass: 0, fail: 0, skip: 0 };
        var chain = Promise.resolve();
        function record(line, entry) {
            counts[line.state] += 1;
            if (line.state === 'fail') failures.push(entry);
            if (line.state === 'skip') skipped.push(entry);
            if (line.state === 'pass') passed.push(line.name);
            addLine(tableNode, line);
        }
        rows.forEach(function (row, index) {
            chain = chain.then(function () {
                return runRow(row, ctx, strict).then(function (line) {
                    if (line.called) called[line.called] = true;
                    record(line, { row: index, method: line.name, why: line.why });
                });
            });
        });
        (raw || []).forEach(function (row) {
            chain = chain.then(function () {
                return runRawRow(row).then(function (line) {
                    record(line, { raw: row[0], why: line.why });
                });
            });
        });
        return chain.then(function () {
            addSummary(tableNode, counts);
            return { failures: failures, skipped: skipped, passed: passed, counts: counts,
                called: Object.keys(called).sort() };
        });
    }

    function statusText(outcome) {
        var text = outcome.failures.length ? '失败 ' + outcome.failures.length : '全部通过';
        var skipped = (outcome.skipped || []).length;
        return skipped ? text + '（跳过 ' + skipped + '）' : text;
    }

    function mainUnknown(reply) {
        return error('UNKOWN_METHOD', '')(reply);
    }

    function launcherUnknown(reply) {
        return noResult(reply);
    }

    function heading(view, text) {
        var h = document.createElement('h1');
        h.textContent = text;
        view.appendChild(h);
        var status = document.createElement('p');
        status.className = 'status';
        status.id = 'selftest-status';
        view.appendChild(status);
        return status;
    }

    function runLauncher(view) {
        var status = heading(view, '启动器自检');
        var results = table();
        view.appendChild(results);
        return runRows(launcherRows(), rawRows(launcherUnknown), results, true).then(function (report) {
            status.textContent = statusText(report);
            return report;
        });
    }

    // The rows that passed, folded under the table: after the reload only the others are rows of it.
    function addPassedList(view, names) {
        var details = document.createElement('details');
        details.id = 'selftest-passed';
        var summary = document.createElement('summary');
        summary.textContent = '通过的项（' + names.length + '）';
        details.appendChild(summary);
        var list = document.createElement('ul');
        names.forEach(function (name) {
            var item = document.createElement('li');
            item.textContent = String(name);
            list.appendChild(item);
        });
        details.appendChild(list);
        view.appendChild(details);
    }

    // Closes the web dialog the run opened: its page listens on the channel.
    function closeDialog() {
        var channel = new BroadcastChannel(DIALOG_CHANNEL);
        channel.postMessage('close');
        channel.close();
    }

    function report(reportObject) {
        return window.kivraApp.scriptedValues().then(function (seed) {
            if (seed) return window.kivraApp.setEnv('e2e.selftest', JSON.stringify(reportObject));
        });
    }

    // The main program's self-test; it ends by reloading the page ignoring the cache, and the reloaded
    // page reports that it came back.
    function render(view) {
        var status = heading(view, '自检');
        var results = table();
        view.appendChild(results);
        var previous = null;
        try {
            previous = window.sessionStorage.getItem(REFRESH_MARK);
            window.sessionStorage.removeItem(REFRESH_MARK);
        } catch (e) {
            previous = null;
        }
        if (previous) {
            var done = JSON.parse(previous);
            done.state = 'done';
            status.textContent = statusText(done);
            done.failures.forEach(function (f) { addLine(results, { name: f.method || f.raw, state: 'fail', why: f.why }); });
            (done.skipped || []).forEach(function (f) { addLine(results, { name: f.method, state: 'skip', why: f.why }); });
            if (done.counts) addSummary(results, done.counts);
            addPassedList(view, done.passed || []);
            return window.kivraApp.scriptedValues().then(function (seed) {
                if (!seed) return;
                return window.kivraApp.setEnv('e2e.reloaded', 'true').then(function () { return report(done); });
            });
        }
        status.textContent = '进行中…';
        return window.kivraApp.scriptedValues().catch(function () { return null; }).then(function (seed) {
            return runRows(mainRows(), rawRows(mainUnknown), results, !!seed);
        }).then(function (outcome) {
            closeDialog();
            outcome.called.push('pc.browser.forceRefresh');
            outcome.state = 'refreshing';
            status.textContent = statusText(outcome);
            try {
                window.sessionStorage.setItem(REFRESH_MARK, JSON.stringify(outcome));
            } catch (e) {
                outcome.failures.push({ method: 'sessionStorage', why: e.message });
            }
            return report(outcome).then(function () {
                return kivra.invoke('pc.browser.forceRefresh', {}, { timeoutMs: 5000 }).catch(function () {});
            });
        });
    }

    window.kivraSelfTest = Object.freeze({
        DUMMY_KEY: DUMMY_KEY,
        NO_KT: NO_KT,
        NO_BROWSER: NO_BROWSER,
        NO_PANEL: NO_PANEL,
        DIALOG_CHANNEL: DIALOG_CHANNEL,
        render: render,
        runLauncher: runLauncher,
        runRows: runRows,
        mainRows: mainRows,
        launcherRows: launcherRows
    });
})();
