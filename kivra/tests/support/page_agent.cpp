#include "support/page_agent.h"

#include "app_global/app_global.h"
#include "cefclient/cef_initializer.h"
#include "ipc_interface/agent_client_fixture.h"
#include "support/pack_pages.h"

#include <toolbox/config.h>
#include <toolbox/log/logger.h>

namespace kivra_test {

bool startPageAgent(testsupport::FakeAgent& agent, int profileId)
{
    // The section object is made before the logger is used, so that the logger below has a log to
    // filter.
    agentclient_test::LogSection warmUp; // starts the process's bus context and log
    toolbox::log::Logger::get()->loggerTypeManager() << QStringLiteral("error");
    if (!agent.start())
        return false;
    // Only after start() succeeds does the agent have a port to hand on; on failure the program's
    // ports stay untouched.
    toolbox::Config::get()->setClientSendPort(agent.clientSendPort());
    app_global::setProfileID(profileId);
    agent.setResponder(QStringLiteral("getBinaryResource"), servePackFile);
    return true;
}

bool startEngine()
{
    cefclient::CefInitializer* engine = app_global::cefInitializer();
    engine->ExecuteSecondaryProcess();
    engine->Initialize();
    return engine->GetClient() != nullptr;
}

} // namespace kivra_test
