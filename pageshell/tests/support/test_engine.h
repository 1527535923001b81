#pragma once

#include "pageshell/pageshell_initializer.h"
#include "pageshell/scheme_handler.h"

#include <testsupport/page_wait.h>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class QWebEnginePage;

namespace pageshell_test {

// Serves "kivra://" from memory: the files of tests/data plus whatever a test adds. Any thread.
class MemoryFiles
{
public:
    static MemoryFiles& get();
    void add(const QString& path, const QByteArray& data);
    bool find(const QString& path, QByteArray& data) const;
    // How many requests each path got, and on which thread they were served.
    int requests(const QString& path) const;
    bool allServedOnIo() const;
    void recordRequest(const QString& path, bool onIo);

private:
    MemoryFiles();
    mutable std::mutex mutex_;
    QMap<QString, QByteArray> files_;
    QMap<QString, int> requests_;
    bool allOnIo_ = true;
};

class MemorySchemeHandler : public pageshell::PageshellSchemeHandler
{
public:
    using pageshell::PageshellSchemeHandler::PageshellSchemeHandler;

protected:
    void LoadData(const QString& path) override;
    int GetDataSize() override { return data_.size(); }
    void CopyData(void* destination, int offset, int count) override;

private:
    QByteArray data_;
};

// The application every test process starts with: the "kivra" scheme and the bridge's functions.
class TestApp : public pageshell::PageshellApp
{
public:
    void OnBeforeCommandLineProcessing(
        const QString& processType, pageshell::CommandLine& commandLine) override;
    void OnRegisterCustomSchemes(pageshell::SchemeRegistrar& registrar) override;
    void OnWebKitInitialized() override;
};

// An engine serving kivra:// from memory; hooks can be changed per test.
class TestInitializer : public pageshell::PageshellInitializer
{
public:
    std::shared_ptr<pageshell::PageshellApp> CreateApp() override { return std::make_shared<TestApp>(); }
    std::shared_ptr<pageshell::SchemeHandlerFactory> CreateSchemeHandlerFactory() override;
    void OnInitialized() override { AddScheme(QStringLiteral("kivra"), QString()); }
};

using testsupport::runJs;
using testsupport::waitUntil;
// True when the page finished loading (successfully) within the time.
bool waitForLoad(QWebEnginePage* page, int timeoutMs = 30000);

} // namespace pageshell_test
