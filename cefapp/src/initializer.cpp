/*
 * Builds the engine's parts from two stored settings: CreateApp hands out an App with the chosen
 * web-security mode, CreateSchemeHandlerFactory a factory fed by the resource source, and
 * OnInitialized registers the application's scheme.
 */
#include "cefapp/initializer.h"

#include <utility>

namespace cefapp {

Initializer::Initializer(App::WebSecurity webSecurity, scheme::ResourceSource source)
    : webSecurity_(webSecurity)
    , source_(std::move(source))
{
}

std::shared_ptr<pageshell::PageshellApp> Initializer::CreateApp()
{
    return std::make_shared<App>(webSecurity_);
}

std::shared_ptr<pageshell::SchemeHandlerFactory> Initializer::CreateSchemeHandlerFactory()
{
    return std::make_shared<scheme::SchemeHandlerFactory>(source_);
}

void Initializer::OnInitialized()
{
    // The scheme is registered by App::kSchemeName, the same name the factory matches when it
    // makes handlers.
    AddScheme(QString::fromLatin1(App::kSchemeName), QString());
}

} // namespace cefapp
