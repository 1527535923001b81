/*
 * Tests the engine initializer: the order in which it asks its hooks, the profile and process
 * environment it sets up, what it leaves on disk, and its rule for disabling the sandbox.
 * RecordingInitializer logs each hook's name when asked, so a test can compare the list after
 * ExecuteSecondaryProcess and after Initialize. Settings the engine reads once per process are
 * checked in DISABLED_ InitializerChild cases. runChild starts them in a fresh run of this test
 * binary, with a chosen environment and an optional command prefix. Tests that show a page destroy
 * it, run the event loop for 200 ms, and then call Shutdown.
 */
#include "support/engine_fixture.h"

#include "sandbox.h"

#include "pageshell/pageshell_initializer.h"

#include <hostos/win/process.h>
#include <testsupport/tcp_listeners.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <sys/stat.h>
#include <unistd.h>

using namespace pageshell_test;

namespace {

// Records the hooks in the order the initializer asks them.
class RecordingInitializer : public TestInitializer
{
public:
    // Hook names in the order they were asked. Tests clear it between phases.
    QStringList asked;
    bool debug = false;
    // Left empty unless a test sets it. With an empty path the profile is off the record, as the
    // first Initializer test checks.
    QString cachePath;
    QString resourcesDir;

    // The comma operator records the hook first and then returns the field's value.
    QString GetResourcesDirPath() override { return note("GetResourcesDirPath"), resourcesDir; }
    bool IsDebugMode() override { return note("IsDebugMode"), debug; }
    QString GetUserAgent() override { return note("GetUserAgent"), QStringLiteral("KivraTest/1.0"); }
    QString GetCachePath() override { return note("GetCachePath"), cachePath; }
    QString GetLocale() override { return note("GetLocale"), QStringLiteral("zh-CN"); }
    void OnInitialized() override
    {
        note("OnInitialized");
        TestInitializer::OnInitialized();
    }
    // The page's background is checked against this same value.
    quint32 GetBackgroundColor() override { return note("GetBackgroundColor"), 0xFF102030; }
    bool IgnoreCertificateErrors() override { return note("IgnoreCertificateErrors"), false; }
    // The factory hooks only record the call and return the base's object, so the engine behaves
    // as it would with TestInitializer.
    std::shared_ptr<pageshell::PageshellClient> CreateClient() override
    {
        note("CreateClient");
        return TestInitializer::CreateClient();
    }
    std::shared_ptr<pageshell::PageshellApp> CreateApp() override
    {
        note("CreateApp");
        return TestInitializer::CreateApp();
    }
    std::shared_ptr<pageshell::SchemeHandlerFactory> CreateSchemeHandlerFactory() override
    {
        note("CreateSchemeHandlerFactory");
        return TestInitializer::CreateSchemeHandlerFactory();
    }

private:
    void note(const char* hook) { asked << QString::fromLatin1(hook); }
};

// The page shown in the developer-tools window, when one is open.
QWebEnginePage* developerToolsPage()
{
    // Looks only at visible developer-tools windows and returns the page of the first web view
    // inside.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!qobject_cast<ui::CefDevToolWgt*>(window) || !window->isVisible())
            continue;
        if (auto* view = window->findChild<QWebEngineView*>())
            return view->page();
    }
    return nullptr;
}

// A page of the engine, loaded; null when it did not load.
std::unique_ptr<ui::CefWgt> loadedPage(pageshell::PageshellInitializer& engine)
{
    // A page counts as loaded once a browser is reported, its URL is non-empty, it is not loading,
    // and the document's readyState is "complete". If the wait times out, the widget is dropped
    // and null returned.
    auto widget = std::make_unique<ui::CefWgt>(QStringLiteral("kivra://app/chinese.html"), &engine);
    widget->resize(400, 300);
    widget->show();
    ui::CefWgt* raw = widget.get();
    const bool loaded = waitUntil([raw] {
        return raw->browser() && !raw->browser()->GetURL().isEmpty() && !raw->browser()->IsLoading()
            && runJs(raw->browser()->page(), QStringLiteral("document.readyState"), 2000).toString()
            == QLatin1String("complete");
    });
    return loaded ? std::move(widget) : nullptr;
}

// Runs one of the DISABLED_ child cases below in a fresh process: the engine reads its process-wide
// settings (debug port, sandbox) once per process.
int runChild(const QString& testName, const QProcessEnvironment& environment, const QStringList& prefix = {},
    QByteArray* output = nullptr)
{
    // Output and errors are merged into one stream. After 90 s the child is killed and -1 is
    // returned. A crash also gives -1, otherwise the exit code, which gtest sets to 0 only when
    // the case passed.
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments = prefix;
    arguments << QCoreApplication::applicationFilePath()
              << QStringLiteral("--gtest_filter=InitializerChild.DISABLED_") + testName
              << QStringLiteral("--gtest_also_run_disabled_tests");
    // With a prefix, its first word (such as setpriv) becomes the program and the test binary
    // becomes one of its arguments.
    child.start(arguments.takeFirst(), arguments);
    if (!child.waitForFinished(90000)) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    if (output)
        *output = child.readAll();
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

QProcessEnvironment cleanEnvironment()
{
    // Initialize changes this process's own variables, including the Chromium flags. Removing
    // these three keeps those values out of the child.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
        { "QTWEBENGINE_DISABLE_SANDBOX", "QTWEBENGINE_REMOTE_DEBUGGING", "QTWEBENGINE_CHROMIUM_FLAGS" })
        environment.remove(QString::fromLatin1(name));
    return environment;
}

bool holdsFiles(const QString& folder)
{
    // True as soon as one file, hidden ones included, exists anywhere below the folder.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    return it.hasNext();
}

// Storage or cache of a web profile (Qt keeps them under ".../QtWebEngine/<profile>"); other programs'
// caches (fonts, shaders of the X server's GL) may appear beside them.
QStringList webProfileFiles(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Only paths under a QtWebEngine folder count, so other programs' caches in the same
        // folder do not fail the test.
        if (path.contains(QLatin1String("QtWebEngine")))
            found << path;
    }
    return found;
}

// The set-up of a program that loads only pages it trusts: web security off, certificate errors ignored,
// the engine's locales from the program's folder.
class InsecureApp : public TestApp
{
public:
    void OnBeforeCommandLineProcessing(
        const QString& processType, pageshell::CommandLine& commandLine) override
    {
        // The base set-up runs first, and web security is then switched off on top of it.
        TestApp::OnBeforeCommandLineProcessing(processType, commandLine);
        commandLine.AppendSwitch(QStringLiteral("disable-web-security"));
    }
};

class InsecureInitializer : public TestInitializer
{
public:
    std::shared_ptr<pageshell::PageshellApp> CreateApp() override { return std::make_shared<InsecureApp>(); }
    bool IgnoreCertificateErrors() override { return true; }
    // A fixed locales folder, read by the child test that checks QTWEBENGINE_LOCALES_PATH is set.
    QString GetResourcesDirPath() override
    {
        return QStringLiteral("/usr/share/qt5/translations/qtwebengine_locales");
    }
};

} // namespace

TEST(SandboxRule, StaysOnExceptAsRootOrWithoutUserNamespaces)
{
    // The sandbox is disabled when running as root or without user namespaces. Only an ordinary
    // user with namespaces keeps it.
    struct Case
    {
        bool root;
        bool userNamespaces;
        bool disabled;
    };
    const Case cases[] = {
        { false, true, false },
        { false, false, true },
        { true, true, true },
        { true, false, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pageshell::sandbox::mustDisable(c.root, c.userNamespaces), c.disabled)
            << "root " << c.root << " namespaces " << c.userNamespaces;
}

TEST(Initializer, AsksHooksInOrderAndServesPagesWithoutWritingAnything)
{
    RecordingInitializer engine;
    // Qt's own locales: a folder with the engine's .pak files is taken as it is.
    const QString locales = QStringLiteral("/usr/share/qt5/translations/qtwebengine_locales");
    // The folder is used only if it holds a locale file. Otherwise resourcesDir stays empty, and
    // the locales path is then expected to be empty too.
    if (QFile::exists(locales + QStringLiteral("/en-US.pak")))
        engine.resourcesDir = locales;
    // Before set-up there is no client. ExecuteSecondaryProcess returns -1 here and asks only
    // CreateApp.
    EXPECT_FALSE(engine.GetClient());
    EXPECT_EQ(engine.ExecuteSecondaryProcess(), -1);
    EXPECT_EQ(engine.asked, QStringList { "CreateApp" });
    engine.asked.clear();
    // Initialize asks its hooks in this exact order, and the client is created last, after
    // OnInitialized.
    engine.Initialize();
    EXPECT_EQ(engine.asked,
        (QStringList { "IgnoreCertificateErrors", "IsDebugMode", "GetResourcesDirPath", "GetLocale",
            "GetUserAgent", "GetCachePath", "GetBackgroundColor", "CreateSchemeHandlerFactory",
            "OnInitialized", "CreateClient" }));
    EXPECT_FALSE(engine.IsDebugResourcesLoaded());
    ASSERT_TRUE(engine.GetClient());
    ASSERT_TRUE(engine.GetProfile());
    // An empty cache path gives an off-the-record profile, which takes the user agent and language
    // from the hooks.
    EXPECT_TRUE(engine.GetProfile()->isOffTheRecord());
    EXPECT_EQ(engine.GetProfile()->httpUserAgent(), QStringLiteral("KivraTest/1.0"));
    EXPECT_EQ(engine.GetProfile()->httpAcceptLanguage(), QStringLiteral("zh-CN"));
    EXPECT_TRUE(qgetenv("QTWEBENGINE_REMOTE_DEBUGGING").isEmpty()) << "no debug port outside debug mode";
    EXPECT_TRUE(qgetenv("QTWEBENGINE_RESOURCES_PATH").isEmpty())
        << "resources from the folder in debug mode only";
    EXPECT_EQ(QString::fromLocal8Bit(qgetenv("QTWEBENGINE_LOCALES_PATH")), engine.resourcesDir);
    // The language and the test switch are added to the flags, while --disable-gpu, given in the
    // environment, must survive.
    EXPECT_TRUE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--lang=zh-CN"));
    EXPECT_TRUE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--kivra-test-switch=1"));
    EXPECT_FALSE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--ignore-certificate-errors"));
    EXPECT_TRUE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--disable-gpu"))
        << "the environment's own flags stay";

    {
        auto widget = loadedPage(engine);
        ASSERT_TRUE(widget);
        QWebEnginePage* page = widget->browser()->page();
        EXPECT_EQ(page->backgroundColor(), QColor::fromRgba(0xFF102030));
        // Writes local storage and a lasting cookie. The 500 ms spin gives the engine time to
        // store them if it writes anything.
        runJs(page, QStringLiteral("localStorage.setItem('k', 'v'); document.cookie = 'c=1; max-age=3600';"));
        waitUntil([] { return false; }, 500);
    }
    waitUntil([] { return false; }, 200);
    engine.Shutdown();
    EXPECT_FALSE(engine.GetClient());
    EXPECT_FALSE(engine.GetProfile());
    // After Shutdown, none of the user's standard data, cache or config folders may hold
    // web-profile files.
    for (auto location : { QStandardPaths::GenericDataLocation, QStandardPaths::GenericCacheLocation,
             QStandardPaths::GenericConfigLocation }) {
        const QString folder = QStandardPaths::writableLocation(location);
        EXPECT_EQ(webProfileFiles(folder), QStringList())
            << "an off-the-record engine wrote into " << folder.toStdString();
    }
}

TEST(Initializer, AddSchemeWithoutFactoryServesNothing)
{
    // The base's factory hook makes none: the scheme stays without a handler.
    class NoFactory : public TestInitializer
    {
    public:
        // Returning null leaves the scheme without a handler.
        std::shared_ptr<pageshell::SchemeHandlerFactory> CreateSchemeHandlerFactory() override
        {
            return nullptr;
        }
    } engine;
    engine.ExecuteSecondaryProcess();
    engine.Initialize();
    // The served files are counted for the whole run: other tests ask for the page too.
    const int servedBefore = MemoryFiles::get().requests(QStringLiteral("app/chinese.html"));
    {
        ui::CefWgt widget(QStringLiteral("kivra://app/chinese.html"), &engine);
        ASSERT_TRUE(waitUntil([&] { return widget.browser() != nullptr; }));
        // Waits 1.5 s so that a served page would have had time to load.
        waitUntil([] { return false; }, 1500);
        // The body must not show the page's own text, and the request count must not grow.
        EXPECT_NE(
            runJs(widget.browser()->page(), QStringLiteral("document.body ? document.body.innerText : ''"))
                .toString(),
            QStringLiteral("订单已打印"));
        EXPECT_EQ(MemoryFiles::get().requests(QStringLiteral("app/chinese.html")), servedBefore);
    }
    waitUntil([] { return false; }, 200);
    engine.Shutdown();
}

TEST(Initializer, CachePathKeepsStorageInAPrivateFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The engine may still be closing its files; the process's private folder goes at exit anyway.
    root.setAutoRemove(false);
    RecordingInitializer engine;
    engine.cachePath = root.filePath(QStringLiteral("BrowserCache"));
    engine.ExecuteSecondaryProcess();
    engine.Initialize();
    ASSERT_TRUE(engine.GetProfile());
    EXPECT_FALSE(engine.GetProfile()->isOffTheRecord());
    // The stat result is zero-initialized before the call fills it.
    struct stat info
    {
    };
    ASSERT_EQ(::stat(engine.cachePath.toLocal8Bit().constData(), &info), 0);
    // Mode 0700 lets only the owner read, write or enter the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "login cookies must be the user's alone";
    EXPECT_EQ(engine.GetProfile()->persistentStoragePath(), engine.cachePath);
    {
        auto widget = loadedPage(engine);
        ASSERT_TRUE(widget);
        runJs(widget->browser()->page(), QStringLiteral("localStorage.setItem('k', 'v');"));
        // Writing local storage must create files under the cache path.
        ASSERT_TRUE(waitUntil([&] { return holdsFiles(engine.cachePath); }));
    }
    waitUntil([] { return false; }, 200);
    engine.Shutdown();
}

TEST(Initializer, DebugModeOpensDeveloperToolsInAWindowAndNoPort)
{
    QByteArray output;
    // Debug mode is read once per process, so it is checked in a child with a clean environment.
    EXPECT_EQ(runChild(QStringLiteral("DebugMode"), cleanEnvironment(), {}, &output), 0)
        << output.toStdString();
}

TEST(Initializer, RenderProcessIsSandboxedForAnOrdinaryUser)
{
    QStringList prefix;
    QProcessEnvironment environment = cleanEnvironment();
    QTemporaryDir home(QStringLiteral("/tmp/pageshell-home.XXXXXX"));
    // As root the sandbox would be disabled, so the child runs through setpriv under another user
    // and group, with a home and temporary folder handed to that user.
    if (::geteuid() == 0) {
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            GTEST_SKIP() << "setpriv is needed to run the engine as an ordinary user";
        ASSERT_TRUE(home.isValid());
        ASSERT_EQ(::chown(home.path().toLocal8Bit().constData(), 65534, 65534), 0);
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("TMPDIR"), home.path());
        prefix << QStringLiteral("setpriv") << QStringLiteral("--reuid=65534")
               << QStringLiteral("--regid=65534") << QStringLiteral("--clear-groups");
    }
    QByteArray output;
    EXPECT_EQ(runChild(QStringLiteral("SandboxedRenderer"), environment, prefix, &output), 0)
        << output.toStdString();
}

// Whatever the engine's set-up put into the environment stays the program's own: the programs it starts
// (the system's browser, another of ours) get the environment it was given.
TEST(Initializer, StartedProgramsGetTheEnvironmentTheProgramWasGiven)
{
    // The child receives its own variable and its own Chromium flags, while the locales and
    // resources paths are removed.
    QProcessEnvironment environment = cleanEnvironment();
    environment.insert(QStringLiteral("KIVRA_TEST_USERS_OWN"), QStringLiteral("kept"));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--users-own-switch"));
    environment.remove(QStringLiteral("QTWEBENGINE_LOCALES_PATH"));
    environment.remove(QStringLiteral("QTWEBENGINE_RESOURCES_PATH"));
    QByteArray output;
    EXPECT_EQ(runChild(QStringLiteral("StartsAProgram"), environment, {}, &output), 0)
        << output.toStdString();
}

TEST(InitializerChild, DISABLED_StartsAProgram)
{
    // At start, the child sees exactly the flags it was given.
    const QByteArray givenFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    ASSERT_TRUE(givenFlags.startsWith("--users-own-switch"));
    InsecureInitializer engine;
    engine.ExecuteSecondaryProcess();
    engine.Initialize();
    // Initialize has added its switches to this process's flags and set the locales path.
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    ASSERT_TRUE(flags.contains("--disable-web-security") && flags.contains("--ignore-certificate-errors"))
        << flags.toStdString();
    ASSERT_TRUE(qEnvironmentVariableIsSet("QTWEBENGINE_LOCALES_PATH"));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString probe = folder.filePath(QStringLiteral("probe"));
    // The probe is copied next to its output file. The test waits for a file with ".environment"
    // appended to the copy's name and reads it as one variable per line.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/hostos_test_start_probe"), probe));
    ASSERT_TRUE(hostos::win::startProgram(probe, {}));
    const QString recorded = probe + QStringLiteral(".environment");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(recorded); }, 60000));
    QFile file(recorded);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList variables = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    EXPECT_TRUE(variables.contains(QStringLiteral("KIVRA_TEST_USERS_OWN=kept")));
    // The started program gets the flags the child was given, not the ones Initialize set, and
    // none of the sandbox, locales or resources variables.
    EXPECT_TRUE(variables.contains(
        QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=") + QString::fromLocal8Bit(givenFlags)))
        << variables.filter(QStringLiteral("QTWEBENGINE")).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(variables.filter(QRegularExpression(
                  QStringLiteral("^QTWEBENGINE_(DISABLE_SANDBOX|LOCALES_PATH|RESOURCES_PATH)="))),
        QStringList());
    engine.Shutdown();
}

TEST(InitializerChild, DISABLED_DebugMode)
{
    RecordingInitializer engine;
    engine.debug = true;
    engine.ExecuteSecondaryProcess();
    engine.asked.clear();
    engine.Initialize();
    // In debug mode GetResourcesDirPath is asked twice, right after IsDebugMode, and the debug
    // resources are loaded.
    EXPECT_EQ(engine.asked.count(QStringLiteral("GetResourcesDirPath")), 2);
    EXPECT_EQ(engine.asked.mid(0, 4),
        (QStringList {
            "IgnoreCertificateErrors", "IsDebugMode", "GetResourcesDirPath", "GetResourcesDirPath" }));
    EXPECT_TRUE(engine.IsDebugResourcesLoaded());
    // Debug mode still sets no remote-debugging variable.
    EXPECT_TRUE(qgetenv("QTWEBENGINE_REMOTE_DEBUGGING").isEmpty());
    {
        auto widget = loadedPage(engine);
        ASSERT_TRUE(widget);
        widget->showDevToolWindow();
        QWebEnginePage* tools = nullptr;
        // The tools window must be visible, show a page with the devtools scheme, and finish
        // loading that page.
        ASSERT_TRUE(waitUntil([&] {
            tools = developerToolsPage();
            return widget->devToolVisible() && tools && tools->url().scheme() == QLatin1String("devtools")
                && runJs(tools, QStringLiteral("document.readyState"), 2000).toString()
                == QLatin1String("complete");
        }));
        // Anyone who reaches a remote-debugging port drives the pages: the tools must need none.
        EXPECT_EQ(testsupport::listeningTcpPorts(::getpid()), QList<int>());
    }
    waitUntil([] { return false; }, 200);
    engine.Shutdown();
}

TEST(InitializerChild, DISABLED_SandboxedRenderer)
{
    TestInitializer engine;
    engine.ExecuteSecondaryProcess();
    engine.Initialize();
    // For an ordinary user, Initialize does not set the variable that disables the sandbox.
    EXPECT_TRUE(qgetenv("QTWEBENGINE_DISABLE_SANDBOX").isEmpty());
    {
        auto widget = loadedPage(engine);
        ASSERT_TRUE(widget);
        // The check reads the render process's kernel status file and expects its Seccomp field to
        // show mode 2, a seccomp filter.
        const qint64 pid = widget->browser()->page()->renderProcessPid();
        ASSERT_GT(pid, 0);
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        ASSERT_TRUE(status.open(QIODevice::ReadOnly));
        const QByteArray text = status.readAll();
        EXPECT_TRUE(text.contains("\nSeccomp:\t2\n")) << text.toStdString();
    }
    waitUntil([] { return false; }, 200);
    engine.Shutdown();
}
