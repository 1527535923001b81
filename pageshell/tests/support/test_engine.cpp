/*
 * Serves the custom scheme from memory. The MemoryFiles singleton loads the test data files on
 * first use, and tests may add more. Each request's MemorySchemeHandler looks its path up, records
 * the request and whether it ran on the IO thread, then serves the bytes or sets a 404. TestApp
 * registers the scheme and a JavaScript extension, and TestInitializer supplies that app and the
 * handler factory and adds the scheme once initialized.
 */
#include "test_engine.h"

#include "pageshell/engine_thread.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QWebEnginePage>

#include <cstring>

namespace pageshell_test {

MemoryFiles& MemoryFiles::get()
{
    // A function-local static, built once on first use; C++ makes that first construction
    // thread-safe.
    static MemoryFiles files;
    return files;
}

MemoryFiles::MemoryFiles()
{
    const QDir root(QStringLiteral(KIVRA_TEST_DATA_DIR));
    QDirIterator it(root.absolutePath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files_.insert(QStringLiteral("app/") + root.relativeFilePath(path), file.readAll());
    }
}

void MemoryFiles::add(const QString& path, const QByteArray& data)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An existing path is replaced.
    files_.insert(path, data);
}

bool MemoryFiles::find(const QString& path, QByteArray& data) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!files_.contains(path))
        return false;
    data = files_.value(path);
    return true;
}

int MemoryFiles::requests(const QString& path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A path never requested yields 0.
    return requests_.value(path);
}

bool MemoryFiles::allServedOnIo() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return allOnIo_;
}

void MemoryFiles::recordRequest(const QString& path, bool onIo)
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_[path] += 1;
    // Starts true and stays false once any request was served off the IO thread.
    allOnIo_ = allOnIo_ && onIo;
}

void MemorySchemeHandler::LoadData(const QString& path)
{
    MemoryFiles::get().recordRequest(path, pageshell::CurrentlyOn(pageshell::TID_IO));
    // On a miss data_ is left as it was, empty for a fresh handler, so the 404 carries no body.
    if (!MemoryFiles::get().find(path, data_))
        SetStatusCode(404);
}

void MemorySchemeHandler::CopyData(void* destination, int offset, int count)
{
    std::memcpy(destination, data_.constData() + offset, static_cast<size_t>(count));
}

void TestApp::OnBeforeCommandLineProcessing(const QString&, pageshell::CommandLine& commandLine)
{
    // Unknown to Chromium, so harmless; shows that the program's switches reach the engine.
    commandLine.AppendSwitchWithValue(QStringLiteral("--kivra-test-switch"), QStringLiteral("1"));
}

void TestApp::OnRegisterCustomSchemes(pageshell::SchemeRegistrar& registrar)
{
    registrar.AddCustomScheme(QStringLiteral("kivra"), true, false, false);
}

void TestApp::OnWebKitInitialized()
{
    AddJsExtension(QStringLiteral("test / api"),
        { QStringLiteral("__kivra__sendToBrowser__"), QStringLiteral("f"), QStringLiteral("x);alert(1)//") });
}

namespace {

class MemorySchemeFactory : public pageshell::SchemeHandlerFactory
{
public:
    std::unique_ptr<pageshell::PageshellSchemeHandler> Create(
        const QString& schemeName, const QString&) override
    {
        // The handler learns only the scheme name; the second argument is ignored.
        return std::make_unique<MemorySchemeHandler>(schemeName);
    }
};

} // namespace

std::shared_ptr<pageshell::SchemeHandlerFactory> TestInitializer::CreateSchemeHandlerFactory()
{
    return std::make_shared<MemorySchemeFactory>();
}

bool waitForLoad(QWebEnginePage* page, int timeoutMs)
{
    // The spy is attached before waiting, so a loadFinished emitted during the wait is caught. The
    // result is that signal's ok argument.
    QSignalSpy spy(page, &QWebEnginePage::loadFinished);
    if (!spy.wait(timeoutMs))
        return false;
    return spy.takeFirst().at(0).toBool();
}

} // namespace pageshell_test
