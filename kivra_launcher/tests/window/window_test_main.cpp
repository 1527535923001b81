// The window tests start the launcher's engine as its main does, against a fake agent on the real bus
// that serves the launcher's settings and a fixture page: offscreen, without GPU.
#include "window_test_env.h"

#include "cef/cef_initializer.h"

#include <postway/postway.h>
#include <testsupport/engine_switches.h>
#include <toolbox/config.h>
#include <toolbox/process.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QJsonArray>

#include <zmq.hpp>

namespace window_test {

testsupport::FakeAgent* agent = nullptr;

} // namespace window_test

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testsupport::useEngineWithoutGpu();

    kivra_launcher::cefInitializer()->ExecuteSecondaryProcess();
    QApplication application(argc, argv);
    // The marker files are named relative to the working folder: the process's private one.
    QDir::setCurrent(QDir::tempPath());
    zmq::context_t context;
    PostwayNameSpace::Postway::Init(&context);
    int status = 1;
    {
        testsupport::FakeAgent agent;
        window_test::agent = &agent;
        // A page's slow call keeps the agent from serving no other page's resources.
        agent.serveApart({ QStringLiteral("getProfileList") });
        toolbox::process::createServiceMutex();
        if (agent.start()) {
            toolbox::Config::get()->setClientSendPort(agent.clientSendPort());
            agent.setReply(QStringLiteral("getDir"), true, QJsonArray { "" });
            agent.setReply(QStringLiteral("getUserAgent"), true, QJsonArray { "Kivra/4.2.3 test" });
            window_test::serveFixturePage(agent);
            kivra_launcher::cefInitializer()->Initialize();
            status = RUN_ALL_TESTS();
            kivra_launcher::cefInitializer()->Shutdown();
        }
        window_test::agent = nullptr;
    }
    return status;
}
