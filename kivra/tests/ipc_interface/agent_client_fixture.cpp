#include "agent_client_fixture.h"

#include "app_global/profile_id.h"

#include <postway/postway.h>
#include <toolbox/config.h>
#include <toolbox/log/logger.h>

#include <QDir>

#include <zmq.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace agentclient_test {

namespace {

// The bus context and the log, made once per test process. The folder is the process's private
// temporary folder.
class TestProcess
{
public:
    static TestProcess& get()
    {
        static TestProcess process;
        return process;
    }

    QString logPath() const { return logPath_; }

private:
    TestProcess()
        : logPath_(QDir::temp().filePath(QStringLiteral("kivra_log_%1").arg(kOwnId)))
    {
        PostwayNameSpace::Postway::Init(&context_);
        toolbox::log::Logger::get()->loggerTypeManager() << QStringLiteral("message");
        // A log that did not start shows in every test that reads it.
        toolbox::log::Logger::get()->startWork(logPath_);
    }

    zmq::context_t context_ { 1, 1023 };
    QString logPath_;
};

} // namespace

// The log path comes first: asking for it starts the process's log.
LogSection::LogSection()
    : testsupport::LogSection(TestProcess::get().logPath())
{
}

RefusingPort::RefusingPort()
    : fd_(::socket(AF_INET, SOCK_STREAM, 0))
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void AgentClientTest::SetUp()
{
    TestProcess::get();
    ASSERT_TRUE(agent_.start());
    toolbox::Config::get()->setClientSendPort(agent_.clientSendPort());
    app_global::setProfileID(kOwnId);
}

} // namespace agentclient_test
