#pragma once

#include <cefapp/initializer.h>

#include <QString>

namespace cefclient {

// The main program's settings of the web engine, most of them asked of the agent while the engine
// starts (each one blocking agent call): resource and cache folders, user agent, developer mode. One
// per process (app_global::cefInitializer); hooks run on the GUI thread during Initialize.
class CefInitializer : public cefapp::Initializer
{
public:
    CefInitializer();

    QString GetResourcesDirPath() override;
    bool IsDebugMode() override;
    QString GetUserAgent() override;
    // The profile folder the agent names, without the service workers an earlier run left there; empty
    // (a profile in memory) when one of them could not be removed.
    QString GetCachePath() override;
    // True when the engine of this run keeps its profile in memory because the stored service workers
    // could not be removed: the merchant's login is not there and is not kept. GUI thread.
    bool profileInMemory() const { return profileInMemory_; }
    QString GetLocale() override;
    void OnInitialized() override;
    quint32 GetBackgroundColor() override;
    bool IgnoreCertificateErrors() override;
    std::shared_ptr<pageshell::PageshellClient> CreateClient() override;

    // Hands a message of the agent to the page function "__kivra__sendToJavascript__" of every open
    // page. The text must be one JSON value; it is embedded as compact JSON, never run as script, and
    // any other text is dropped with a log line. Pages closed since are skipped. False when nothing was
    // sent. Any thread.
    bool sendToAllBrowsers(const QString& text);

private:
    bool profileInMemory_ = false;
};

} // namespace cefclient
