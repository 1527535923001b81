// Page load time of the web application from the custom scheme against the same files from file://:
// a page with its scripts, styles and images (30 files, about 2 MB), a fresh page per load, HTTP cache
// off, offscreen as in the tests, from load() to loadFinished(true). The target is kivra:// at most
// 1.5 times file:// in the same run; the medians and their ratio are printed at the end. Nothing here
// asserts a time.
#include "pageshell/pageshell_initializer.h"
#include "pageshell/scheme_handler.h"
#include "sample_median.h"

#include <testsupport/engine_switches.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

QString& pageFolder()
{
    static QString folder;
    return folder;
}

// Reads the page's files from the folder, as the programs' handler reads them from the resource pack.
class FolderSchemeHandler : public pageshell::PageshellSchemeHandler
{
public:
    using PageshellSchemeHandler::PageshellSchemeHandler;

protected:
    // Drops the path's first segment: for a path such as 'app/index.html' section gives
    // 'index.html'. A file that cannot be opened answers 404 and leaves data_ empty, so the size
    // reported is 0.
    void LoadData(const QString& path) override
    {
        QFile file(QDir(pageFolder()).filePath(path.section(QLatin1Char('/'), 1)));
        if (file.open(QIODevice::ReadOnly))
            data_ = file.readAll();
        else
            SetStatusCode(404);
    }
    int GetDataSize() override { return data_.size(); }
    // Copies straight from data_ without checking bounds: offset plus count must stay within
    // GetDataSize().
    void CopyData(void* destination, int offset, int count) override
    {
        std::memcpy(destination, data_.constData() + offset, static_cast<size_t>(count));
    }

private:
    QByteArray data_;
};

class FolderSchemeFactory : public pageshell::SchemeHandlerFactory
{
public:
    // Each call returns a new handler, so each data_ holds the bytes of one request only.
    std::unique_ptr<pageshell::PageshellSchemeHandler> Create(
        const QString& schemeName, const QString&) override
    {
        return std::make_unique<FolderSchemeHandler>(schemeName);
    }
};

class BenchApp : public pageshell::PageshellApp
{
public:
    void OnRegisterCustomSchemes(pageshell::SchemeRegistrar& registrar) override
    {
        registrar.AddCustomScheme(QStringLiteral("kivra"), true, false, false);
    }
};

class BenchInitializer : public pageshell::PageshellInitializer
{
public:
    std::shared_ptr<pageshell::PageshellApp> CreateApp() override { return std::make_shared<BenchApp>(); }
    std::shared_ptr<pageshell::SchemeHandlerFactory> CreateSchemeHandlerFactory() override
    {
        return std::make_shared<FolderSchemeFactory>();
    }
    void OnInitialized() override { AddScheme(QStringLiteral("kivra"), QString()); }
};

// A short write counts as a failure, so a truncated file is never reported as written.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// 10 scripts of 60 KB, 10 styles of 40 KB, 9 PNG images of noise (about 100 KB each) and the page.
bool writePage(const QString& folder)
{
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>bench</title>\n";
    QByteArray body;
    // Each script grows by push lines until it reaches 60 KB, ending at most one line past it; the
    // id is the script's size so far, so no two lines repeat.
    for (int i = 0; i < 10; ++i) {
        QByteArray script = QByteArray("var module") + QByteArray::number(i) + " = [];\n";
        while (script.size() < 60 * 1024)
            script += QByteArray("module") + QByteArray::number(i)
                + ".push({id: " + QByteArray::number(script.size()) + ", name: 'item', price: 12.5});\n";
        if (!writeFile(folder + QStringLiteral("/script%1.js").arg(i), script))
            return false;
        html += "<script src=\"script" + QByteArray::number(i) + ".js\"></script>\n";

        QByteArray style;
        int rule = 0;
        while (style.size() < 40 * 1024)
            style += ".c" + QByteArray::number(i) + "-" + QByteArray::number(rule++)
                + " { color: #123456; margin: 2px 4px; padding: 1px; border: 1px solid #abcdef; }\n";
        if (!writeFile(folder + QStringLiteral("/style%1.css").arg(i), style))
            return false;
        html += "<link rel=\"stylesheet\" href=\"style" + QByteArray::number(i) + ".css\">\n";
    }
    // A fixed seed makes the images the same on every run, and random pixels leave PNG little to
    // compress: 180 by 180 by 4 bytes is about 127 KB raw.
    QRandomGenerator random(42);
    for (int i = 0; i < 9; ++i) {
        QImage image(180, 180, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, random.generate() | 0xFF000000u);
        if (!image.save(folder + QStringLiteral("/image%1.png").arg(i), "PNG"))
            return false;
        body += "<img src=\"image" + QByteArray::number(i) + ".png\" width=\"180\" height=\"180\">\n";
    }
    html += "</head><body>\n" + body + "</body></html>\n";
    return writeFile(folder + QStringLiteral("/index.html"), html);
}

// Null until main takes the engine's profile; loadOnce must not run before that.
QWebEngineProfile*& profile()
{
    static QWebEngineProfile* current = nullptr;
    return current;
}

std::vector<double>& samples(int mode)
{
    static std::vector<double> file;
    static std::vector<double> scheme;
    return mode == 0 ? file : scheme;
}

// One load in a fresh page and view: seconds from load() to loadFinished, or a negative time on failure.
double loadOnce(const QUrl& url)
{
    QWebEngineView view;
    // The view is the page's parent, so the page goes with the view when loadOnce returns.
    auto* page = new QWebEnginePage(profile(), &view);
    view.setPage(page);
    view.resize(1024, 768);
    view.show();
    QEventLoop loop;
    bool ok = false;
    QObject::connect(page, &QWebEnginePage::loadFinished, &loop, [&](bool finished) {
        ok = finished;
        loop.quit();
    });
    // A load that never finishes ends the loop after 30 s with ok false, giving -1; tied to loop,
    // the timer cannot fire into a later call.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    page->load(url);
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    return ok ? seconds : -1;
}

void pageLoad(benchmark::State& state, int mode)
{
    // Both URLs name the same index.html, one read from disk by the engine and one through
    // FolderSchemeHandler.
    const QUrl url = mode == 0 ? QUrl::fromLocalFile(pageFolder() + QStringLiteral("/index.html"))
                               : QUrl(QStringLiteral("kivra://app/index.html"));
    for (auto _ : state) {
        const double seconds = loadOnce(url);
        if (seconds < 0) {
            state.SkipWithError("the page did not load");
            break;
        }
        state.SetIterationTime(seconds);
        samples(mode).push_back(seconds);
    }
}

void BM_PageLoadFile(benchmark::State& state)
{
    pageLoad(state, 0);
}

void BM_PageLoadKivraScheme(benchmark::State& state)
{
    pageLoad(state, 1);
}

// Ten iterations in each of three repetitions put 30 samples per side into samples() for the
// median printed at the end.
BENCHMARK(BM_PageLoadFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_PageLoadKivraScheme)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testsupport::useEngineWithoutGpu();

    BenchInitializer engine;
    engine.ExecuteSecondaryProcess();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir folder;
    if (!folder.isValid() || !writePage(folder.path())) {
        std::fprintf(stderr, "cannot write the benchmark page\n");
        return 1;
    }
    // pageFolder is set before any load reads from it; folder lives until main returns, so the
    // files outlast every load.
    pageFolder() = folder.path();
    engine.Initialize();
    profile() = engine.GetProfile();
    // With the cache off each load fetches every file again, so repeated loads measure the scheme,
    // not the cache.
    profile()->setHttpCacheType(QWebEngineProfile::NoCache);

    // One load of each first, so that neither side pays for the engine's start.
    loadOnce(QUrl::fromLocalFile(pageFolder() + QStringLiteral("/index.html")));
    loadOnce(QUrl(QStringLiteral("kivra://app/index.html")));

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double file = median(samples(0));
    const double scheme = median(samples(1));
    std::printf(
        "median page load: file:// %.1f ms, kivra:// %.1f ms, ratio kivra/file %.2f (target <= 1.5)\n",
        file * 1000, scheme * 1000, file > 0 ? scheme / file : 0.0);
    // The engine is shut down only after every page and view made by the loads is gone.
    engine.Shutdown();
    return 0;
}
