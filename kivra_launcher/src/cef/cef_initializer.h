#pragma once

#include <cefapp/initializer.h>

namespace kivra_launcher {

namespace cef_namespace {

// The launcher's settings of the web engine: resource folder and user agent from the agent, debug mode
// and the certificate setting from the marker files, no cache folder (an off-the-record profile), the
// kivra scheme served by the agent. GUI thread, as the framework calls it.
class CefInitializer : public cefapp::Initializer
{
public:
    CefInitializer();

    QString GetResourcesDirPath() override;
    bool IsDebugMode() override;
    QString GetUserAgent() override;
    QString GetCachePath() override;
    QString GetLocale() override;
    void OnInitialized() override;
    quint32 GetBackgroundColor() override;
    bool IgnoreCertificateErrors() override;
    std::shared_ptr<pageshell::PageshellClient> CreateClient() override;
};

} // namespace cef_namespace

// The process's one initializer, made on first use (first thing in main).
cef_namespace::CefInitializer* cefInitializer();

namespace js_api {
// sendToAllBrowsers with the client of the launcher's engine; nothing before it started.
void sendToAllBrowsers(const std::string& text);
} // namespace js_api

} // namespace kivra_launcher
