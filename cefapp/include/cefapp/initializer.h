#pragma once

#include "cefapp/app.h"
#include "cefapp/scheme_handler.h"

#include <pageshell/pageshell_initializer.h>

#include <memory>

namespace cefapp {

// The engine settings every browser program shares: the engine application, with the same-origin checks
// the program asks for, and the "kivra" scheme served from the program's source of pack files. A
// program's initializer adds its own settings; its OnInitialized calls this one first. GUI thread, as the
// framework calls it.
class Initializer : public pageshell::PageshellInitializer
{
public:
    Initializer(App::WebSecurity webSecurity, scheme::ResourceSource source);

    std::shared_ptr<pageshell::PageshellApp> CreateApp() override;
    std::shared_ptr<pageshell::SchemeHandlerFactory> CreateSchemeHandlerFactory() override;
    void OnInitialized() override;

private:
    App::WebSecurity webSecurity_;
    scheme::ResourceSource source_;
};

} // namespace cefapp
