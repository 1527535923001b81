// What one call of the page bridge costs: from the page calling its function to the program's reply
// reaching the page, timed in the page (performance.now), one call after the other. The bridge looks
// through the documents that can reach the page's functions before it takes a call, so the cost is
// measured on a page without frames, with 900 frames, with 900 frames sandboxed without scripts (which
// the look reads but does not count), with 900 frames inside a shadow root, with 2000
// shadow roots without frames, and with a popup of the page open (whose documents are looked through
// too). The median of each is printed at the end. Nothing here asserts a time.
#include "pageshell/cef_wgt.h"
#include "sample_median.h"
#include "support/test_engine.h"

#include <testsupport/engine_switches.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWebEnginePage>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using pageshell_test::runJs;
using pageshell_test::waitUntil;

// The page: its function's replies are timed from the last call.
const char kPage[] = "<!DOCTYPE html><html><head><script>"
                     "window.__times = []; window.__calledAt = 0;"
                     "window.__kivra__sendToJavascript__ = function () {"
                     " window.__times.push(performance.now() - window.__calledAt); };"
                     "</script></head><body>bench</body></html>";

const QString kAddress = QStringLiteral("kivra://app/bench.html");

// What each case makes in the page before its calls are timed.
const std::map<std::string, QString>& setUps()
{
    static const std::map<std::string, QString> scripts {
        { "NoFrame", QString() },
        { "900Frames",
            QStringLiteral("for (var i = 0; i < 900; i++) document.body.appendChild("
                           "document.createElement('iframe'));") },
        { "900FramesWithoutScripts",
            QStringLiteral("for (var i = 0; i < 900; i++) { var f = document.createElement('iframe');"
                           " f.sandbox = ''; document.body.appendChild(f); }") },
        { "900FramesInAShadowRoot",
            QStringLiteral(
                "var host = document.createElement('div'); document.body.appendChild(host);"
                "var root = host.attachShadow({ mode: 'closed' });"
                "for (var i = 0; i < 900; i++) root.appendChild(document.createElement('iframe'));") },
        { "2000ShadowRootsWithoutFrames",
            QStringLiteral(
                "for (var i = 0; i < 2000; i++) { var host = document.createElement('div');"
                " document.body.appendChild(host);"
                " host.attachShadow({ mode: 'closed' }).appendChild(document.createElement('span')); }") },
        { "APopupOpen",
            QStringLiteral("window.__popup = window.open(%1);").arg(QLatin1Char('\'') + kAddress + '\'') },
    };
    return scripts;
}

std::map<std::string, std::vector<double>>& samples()
{
    static std::map<std::string, std::vector<double>> all;
    return all;
}

pageshell_test::TestInitializer*& engine()
{
    static pageshell_test::TestInitializer* current = nullptr;
    return current;
}

// A shown page of the bench, loaded and set up; null when it did not load.
std::unique_ptr<ui::CefWgt> openPage(const QString& setUp)
{
    auto widget = std::make_unique<ui::CefWgt>(kAddress, engine());
    widget->resize(1024, 768);
    widget->show();
    ui::CefWgt* raw = widget.get();
    if (!waitUntil([raw] { return raw->browser() && raw->browser()->page(); }, 30000))
        return nullptr;
    QWebEnginePage* page = raw->browser()->page();
    const pageshell::BrowserRef browser = raw->browser();
    const bool loaded = waitUntil(
        [page, browser] {
            return page->url() == QUrl(kAddress) && !browser->IsLoading()
                && runJs(page, QStringLiteral("document.readyState"), 2000).toString() == "complete";
        },
        30000);
    if (!loaded)
        return nullptr;
    runJs(page, setUp + QStringLiteral("true"));
    // The frames and the popup load, and the bridge's channel is up: a first call is answered.
    runJs(page,
        QStringLiteral("window.__calledAt = performance.now(); __kivra__sendToBrowser__('warm'); true"));
    if (!waitUntil(
            [page] { return runJs(page, QStringLiteral("window.__times.length")).toInt() > 0; }, 30000))
        return nullptr;
    waitUntil([] { return false; }, 1000);
    return widget;
}

void bridgeCall(benchmark::State& state, const std::string& name)
{
    const std::unique_ptr<ui::CefWgt> widget = openPage(setUps().at(name));
    if (!widget) {
        state.SkipWithError("the page did not load");
        return;
    }
    QWebEnginePage* page = widget->browser()->page();
    for (auto _ : state) {
        runJs(page,
            QStringLiteral("window.__times = []; window.__calledAt = performance.now();"
                           " __kivra__sendToBrowser__('call'); true"));
        if (!waitUntil(
                [page] { return runJs(page, QStringLiteral("window.__times.length")).toInt() > 0; }, 30000)) {
            state.SkipWithError("the call was not answered");
            break;
        }
        const double ms = runJs(page, QStringLiteral("window.__times[0]")).toDouble();
        state.SetIterationTime(ms / 1000);
        samples()[name].push_back(ms);
    }
    runJs(page, QStringLiteral("if (window.__popup) window.__popup.close(); true"));
    waitUntil([] { return false; }, 500);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testsupport::useEngineWithoutGpu();

    pageshell_test::TestInitializer initializer;
    initializer.ExecuteSecondaryProcess();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    engine() = &initializer;
    pageshell_test::MemoryFiles::get().add(QStringLiteral("app/bench.html"), QByteArray(kPage));
    initializer.Initialize();
    // The program's handler answers at once, from the engine's file thread, as a reply without an agent
    // call would.
    initializer.GetClient()->SetJsCallHandler([](const QString&, pageshell::BrowserRef browser, int,
                                                  toolbox::JsListRef, const pageshell::JsCallOrigin&) {
        if (browser)
            browser->GetMainFrame()->ExecuteJavaScript(QStringLiteral("__kivra__sendToJavascript__({})"));
    });

    for (const auto& entry : setUps()) {
        const std::string name = entry.first;
        benchmark::RegisterBenchmark(
            ("BM_BridgeCall/" + name).c_str(), [name](benchmark::State& state) { bridgeCall(state, name); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(60);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const auto& entry : samples())
        std::printf("median bridge call, %s: %.2f ms (%zu calls)\n", entry.first.c_str(),
            median(entry.second), entry.second.size());
    initializer.Shutdown();
    return 0;
}
