/*
 * Gives every test a freshly initialized engine whose call handler feeds recorder_. openPage makes
 * and owns the widgets. TearDown destroys them, lets 200 ms pass, and only then shuts the engine
 * down.
 */
#include "engine_fixture.h"

#include <QWebEnginePage>

namespace pageshell_test {

void EngineFixture::SetUp()
{
    engine_.ExecuteSecondaryProcess();
    engine_.Initialize();
    ASSERT_TRUE(engine_.GetClient());
    engine_.GetClient()->SetJsCallHandler(recorder_.handler());
}

void EngineFixture::TearDown()
{
    widgets_.clear();
    // The predicate is never true, so this spends the whole 200 ms between destroying the widgets
    // and Shutdown.
    waitUntil([] { return false; }, 200);
    engine_.Shutdown();
}

ui::CefWgt* EngineFixture::openPage(const QString& url)
{
    auto widget = std::make_unique<ui::CefWgt>(url, &engine_);
    widget->resize(800, 600);
    widget->show();
    ui::CefWgt* raw = widget.get();
    // The widget is kept even when loading later fails, so TearDown still destroys it.
    widgets_.push_back(std::move(widget));
    if (!waitUntil([raw] { return raw->browser() != nullptr; }))
        return nullptr;
    QWebEnginePage* page = pageOf(raw);
    const pageshell::BrowserRef browser = raw->browser();
    // A page counts as loaded only when its URL matches, the browser is no longer loading and
    // document.readyState is "complete"; each poll runs that script with a 2 s limit.
    const bool loaded = waitUntil([page, browser, url] {
        return page->url() == QUrl(url) && !browser->IsLoading()
            && runJs(page, QStringLiteral("document.readyState"), 2000).toString()
            == QLatin1String("complete");
    });
    return loaded ? raw : nullptr;
}

QWebEnginePage* EngineFixture::pageOf(ui::CefWgt* widget) const
{
    const pageshell::BrowserRef browser = widget ? widget->browser() : nullptr;
    return browser ? browser->page() : nullptr;
}

} // namespace pageshell_test
