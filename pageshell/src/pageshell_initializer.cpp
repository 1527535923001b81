/*
 * Sets up the web engine in two steps. First, ExecuteSecondaryProcess creates the app and a fresh
 * command line, and lets the app register custom schemes and edit switches. Then Initialize reads
 * the overridable settings hooks, writes the engine's environment variables, creates the profile
 * and starts the engine threads. The initializer holds the profile, app, client, scheme handler
 * factory and scheme adapters, and Shutdown releases them together. The profile is also published
 * through engineContext for other code.
 */
#include "pageshell/pageshell_initializer.h"

#include "engine_context.h"
#include "engine_threads.h"
#include "pageshell/remote_debugging.h"
#include "sandbox.h"
#include "scheme_handler_adapter.h"

#include "toolbox/log/normal_log.h"

#include <hostos/win/process.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QWebEngineProfile>

#include <unistd.h>

namespace pageshell {
namespace {

// Keeps any value the variable already has in front and joins everything with spaces. For example,
// an existing "--foo" plus "--lang=sv" and "--disable-logging" gives "--foo --lang=sv
// --disable-logging". A blank existing value adds nothing.
void appendEnvironment(const char* name, const QStringList& values)
{
    QStringList all;
    const QByteArray current = qgetenv(name).trimmed();
    if (!current.isEmpty())
        all << QString::fromLocal8Bit(current);
    all << values;
    hostos::win::setForThisProcessOnly(name, all.join(QLatin1Char(' ')).toLocal8Bit());
}

// Login cookies live in these folders: only the user may read them.
bool makePrivateFolder(const QString& path)
{
    // mkpath also succeeds when the folder already exists; the permissions are then reset to
    // owner-only either way.
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

PageshellInitializer::PageshellInitializer() = default;

PageshellInitializer::~PageshellInitializer()
{
    // Engine objects can only go while the application object exists; at process exit they are left.
    if (profile_ && QCoreApplication::instance())
        Shutdown();
}

// These default hooks return empty values, which later steps read as "leave the engine's default".
// An empty cache path gives an off-the-record profile; an empty user agent or locale sets no
// header.
QString PageshellInitializer::GetResourcesDirPath()
{
    return QString();
}
bool PageshellInitializer::IsDebugMode()
{
    return false;
}
QString PageshellInitializer::GetUserAgent()
{
    return QString();
}
QString PageshellInitializer::GetCachePath()
{
    return QString();
}
QString PageshellInitializer::GetLocale()
{
    return QString();
}
void PageshellInitializer::OnInitialized() { }
quint32 PageshellInitializer::GetBackgroundColor()
{
    // The value is read as ARGB by QColor::fromRgba, so this is opaque white.
    return 0xFFFFFFFF;
}
bool PageshellInitializer::IgnoreCertificateErrors()
{
    return false;
}

std::shared_ptr<PageshellClient> PageshellInitializer::CreateClient()
{
    return std::make_shared<PageshellClient>();
}

std::shared_ptr<PageshellApp> PageshellInitializer::CreateApp()
{
    return std::make_shared<PageshellApp>();
}

std::shared_ptr<SchemeHandlerFactory> PageshellInitializer::CreateSchemeHandlerFactory()
{
    return nullptr;
}

int PageshellInitializer::ExecuteSecondaryProcess()
{
    app_ = CreateApp();
    // The command line is reset here, and the app's OnBeforeCommandLineProcessing fills it.
    // Initialize later turns its switches into engine flags.
    commandLine_ = CommandLine();
    if (app_) {
        SchemeRegistrar registrar;
        app_->OnRegisterCustomSchemes(registrar);
        app_->OnBeforeCommandLineProcessing(QString(), commandLine_);
    }
    // Widgets' views and developer tools share GL resources; Qt wants this before QApplication.
    if (!QCoreApplication::instance())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return -1;
}

// The environment is written before the profile exists, because the engine reads these variables
// when it starts. The factory is created after the profile, and AddScheme needs both, so AddScheme
// calls before Initialize install nothing. In debug mode GetResourcesDirPath is asked twice.
void PageshellInitializer::Initialize()
{
    const bool ignoreCertificateErrors = IgnoreCertificateErrors();
    QString debugResourcesDir;
    if (IsDebugMode()) {
        debugResourcesDir = GetResourcesDirPath();
        debugResourcesLoaded_ = true;
    }
    const QString resourcesDir = GetResourcesDirPath();
    const QString locale = GetLocale();
    const QString userAgent = GetUserAgent();
    const QString cachePath = GetCachePath();
    const quint32 background = GetBackgroundColor();

    applyEngineEnvironment(ignoreCertificateErrors, debugResourcesDir, resourcesDir, locale);
    engineContext().backgroundColor = QColor::fromRgba(background);
    if (app_)
        app_->OnWebKitInitialized();
    makeProfile(cachePath, userAgent, locale);
    startEngineThreads();

    factory_ = CreateSchemeHandlerFactory();
    OnInitialized();
    client_ = CreateClient();
}

void PageshellInitializer::applyEngineEnvironment(bool ignoreCertificateErrors, const QString& resourcesDir,
    const QString& localesDir, const QString& locale)
{
    // Remote-debugging requests are stripped from the environment before the flags variable is
    // extended below.
    remote_debugging::dropFromEnvironment();
    // The engine's settings are this process's alone: a program it starts (the system's browser, another of
    // ours with an engine) would otherwise run with the same switches, web security and sandbox off
    // included.
    const bool root = ::geteuid() == 0;
    // As root, the user-namespace probe is skipped, since root alone already turns the sandbox
    // off.
    const bool userNamespaces = root || sandbox::canCreateUserNamespace();
    if (sandbox::mustDisable(root, userNamespaces)) {
        hostos::win::setForThisProcessOnly("QTWEBENGINE_DISABLE_SANDBOX", "1");
        toolbox::log::NormalLog("warning", __FILE__, __LINE__)
            << (root ? "running as root: the web engine's sandbox is off"
                     : "no user namespaces: the web engine's sandbox is off");
    }

    // The switches come first and the fixed flags are added after them, all appended to whatever
    // the variable already held.
    QStringList flags = commandLine_.GetSwitches();
    if (!locale.isEmpty())
        flags << QStringLiteral("--lang=") + locale;
    flags << QStringLiteral("--disable-logging");
    if (ignoreCertificateErrors)
        flags << QStringLiteral("--ignore-certificate-errors");
    appendEnvironment("QTWEBENGINE_CHROMIUM_FLAGS", flags);

    // The program's folders replace the engine's own only when they hold its .pak files; otherwise the
    // engine would start without its resources or translations. Resources come from there in debug mode
    // only (resourcesDir is empty otherwise), locales always.
    if (!resourcesDir.isEmpty() && QDir(resourcesDir).exists(QStringLiteral("qtwebengine_resources.pak")))
        hostos::win::setForThisProcessOnly(
            "QTWEBENGINE_RESOURCES_PATH", QFile::encodeName(QDir(resourcesDir).absolutePath()));
    if (!localesDir.isEmpty() && QDir(localesDir).exists(QStringLiteral("en-US.pak")))
        hostos::win::setForThisProcessOnly(
            "QTWEBENGINE_LOCALES_PATH", QFile::encodeName(QDir(localesDir).absolutePath()));
}

void PageshellInitializer::makeProfile(
    const QString& cachePath, const QString& userAgent, const QString& locale)
{
    // When the cache folder cannot be made or locked down, the failure is only logged, and the
    // named profile still points at that path.
    if (cachePath.isEmpty()) {
        profile_ = new QWebEngineProfile();
    } else {
        if (!makePrivateFolder(cachePath))
            toolbox::log::NormalLog("warning", __FILE__, __LINE__)
                << "cannot make the web cache folder" << cachePath;
        profile_ = new QWebEngineProfile(QStringLiteral("kivra"));
        profile_->setPersistentStoragePath(cachePath);
        profile_->setCachePath(cachePath);
    }
    if (!userAgent.isEmpty())
        profile_->setHttpUserAgent(userAgent);
    if (!locale.isEmpty())
        profile_->setHttpAcceptLanguage(locale);
    engineContext().profile = profile_;
}

// The app and client go first and the engine threads stop before the profile is unpublished and
// deleted. The adapters have no parent, so they are queued for deletion from schemeAdapters_.
void PageshellInitializer::Shutdown()
{
    app_.reset();
    client_.reset();
    stopEngineThreads();
    engineContext().profile = nullptr;
    for (SchemeHandlerAdapter* adapter : schemeAdapters_)
        adapter->deleteLater();
    schemeAdapters_.clear();
    delete profile_;
    profile_ = nullptr;
}

// The second argument is ignored. Each adapter is kept in schemeAdapters_ so that Shutdown can
// release it.
void PageshellInitializer::AddScheme(const QString& schemeName, const QString&)
{
    if (!factory_ || !profile_)
        return;
    auto* adapter = new SchemeHandlerAdapter(factory_, schemeName);
    profile_->installUrlSchemeHandler(schemeName.toLatin1(), adapter);
    schemeAdapters_ << adapter;
}

} // namespace pageshell
