#pragma once

#include "pageshell/command_line.h"
#include "pageshell/pageshell_app.h"
#include "pageshell/pageshell_client.h"
#include "pageshell/scheme_handler.h"

#include <QList>
#include <QString>

#include <memory>

class QWebEngineProfile;

namespace pageshell {

class SchemeHandlerAdapter;

// Starts and stops the web engine of a browser program, asking eleven hooks for its settings. One per
// process, used on the GUI thread only:
//   PageshellInitializer& init = ...;   // a program's subclass
//   init.ExecuteSecondaryProcess();     // before QApplication: registers the schemes
//   QApplication app(argc, argv);
//   init.Initialize();                  // before any widget
//   app.exec();
//   ...                                 // destroy the widgets: their pages need the profile
//   init.Shutdown();
// Initialize asks the hooks in this order and count: IgnoreCertificateErrors, IsDebugMode,
// (GetResourcesDirPath in debug mode), GetResourcesDirPath, GetLocale, GetUserAgent, GetCachePath,
// GetBackgroundColor, CreateSchemeHandlerFactory, OnInitialized, CreateClient; programs whose hooks
// block rely on it.
//
// Debug mode opens no remote-debugging port: the engine's port has no authentication, so every local
// account could drive the pages over it. A page's developer tools open in a window of the program
// instead (ui::CefDevToolWgt); Initialize drops the environment's requests for the port, with a warning.
// The switches and paths Initialize puts into the environment stay this process's own: programs it
// starts get the environment it was given (hostos::win::setForThisProcessOnly).
class PageshellInitializer
{
public:
    PageshellInitializer();
    virtual ~PageshellInitializer();
    PageshellInitializer(const PageshellInitializer&) = delete;
    PageshellInitializer& operator=(const PageshellInitializer&) = delete;

    virtual QString GetResourcesDirPath();
    virtual bool IsDebugMode();
    virtual QString GetUserAgent();
    // Empty: an off-the-record profile that writes nothing to disk.
    virtual QString GetCachePath();
    virtual QString GetLocale();
    virtual void OnInitialized();
    virtual quint32 GetBackgroundColor();
    virtual bool IgnoreCertificateErrors();
    virtual std::shared_ptr<PageshellClient> CreateClient();
    virtual std::shared_ptr<PageshellApp> CreateApp();
    virtual std::shared_ptr<SchemeHandlerFactory> CreateSchemeHandlerFactory();

    // Always -1: the engine's sub-processes are Qt's own QtWebEngineProcess. Makes the application and
    // lets it register its schemes and add its switches; must run before QApplication exists.
    int ExecuteSecondaryProcess();
    void Initialize();
    void Shutdown();
    // Serves the scheme with the stored factory; does nothing without one. The domain is not used: a
    // scheme is served for every host.
    void AddScheme(const QString& schemeName, const QString& domainName);

    std::shared_ptr<PageshellClient> GetClient() const { return client_; }
    bool IsDebugResourcesLoaded() const { return debugResourcesLoaded_; }
    // The profile every page uses; null outside Initialize..Shutdown.
    QWebEngineProfile* GetProfile() const { return profile_; }

private:
    void applyEngineEnvironment(bool ignoreCertificateErrors, const QString& resourcesDir,
        const QString& localesDir, const QString& locale);
    void makeProfile(const QString& cachePath, const QString& userAgent, const QString& locale);

    bool debugResourcesLoaded_ = false;
    std::shared_ptr<PageshellApp> app_;
    std::shared_ptr<PageshellClient> client_;
    std::shared_ptr<SchemeHandlerFactory> factory_;
    CommandLine commandLine_;
    QWebEngineProfile* profile_ = nullptr;
    QList<SchemeHandlerAdapter*> schemeAdapters_;
};

} // namespace pageshell
