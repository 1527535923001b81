// Stands in for the agent beside a real main program in a temporary program folder. Like the agent it
// takes the agent's lock (a second one ends with 1), keeps or makes the bus keys, serves the IPC
// service on the ports of the port table (a restarted agent binds the same ones, so the subscriptions
// of running programs find it again) and stores the ports it really bound. It appends one line per event
// to "agent_record" in its folder (or to the file KIVRA_AGENT_STUB_RECORD names), for the test to read:
//   start <pid>                 once its ports are in the table
//   call <method> <parameters>  for every request, the parameters as compact JSON
// Every request is answered successfully with the single result true; "getStartURL" with the address that
// KIVRA_AGENT_STUB_START_URL names, when set. Ends on SIGTERM or SIGINT.
#include <postway/bus_authentication.h>
#include <postway/postway.h>
#include <testsupport/fake_agent.h>
#include <toolbox/config.h>
#include <toolbox/process.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <signal.h>
#include <string>

#include <fcntl.h>
#include <unistd.h>
#include <zmq.hpp>

namespace {

const char kStartUrlVariable[] = "KIVRA_AGENT_STUB_START_URL";

// One write per line with O_APPEND: lines of a killed stub and of its successor never interleave.
class Record
{
public:
    explicit Record(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600))
    {
    }
    ~Record()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    void line(const QByteArray& text) const
    {
        const QByteArray whole = text + '\n';
        if (fd_ >= 0 && ::write(fd_, whole.constData(), static_cast<size_t>(whole.size())) != whole.size())
            std::perror("agent stub: record");
    }

private:
    int fd_;
};

} // namespace

int main(int argc, char** argv)
{
    // Blocked before any thread starts, so that only sigwait below takes them.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    QCoreApplication app(argc, argv);
    if (!toolbox::process::createServiceMutex())
        return 1;
    if (!PostwayNameSpace::BusKeys::CreateOrKeep())
        return 1;

    zmq::context_t context(1, 1023);
    PostwayNameSpace::Postway::Init(&context);
    const QString recordPath = qEnvironmentVariableIsSet("KIVRA_AGENT_STUB_RECORD")
        ? qEnvironmentVariable("KIVRA_AGENT_STUB_RECORD")
        : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("agent_record"));
    const Record record(recordPath);
    {
        testsupport::FakeAgent agent;
        agent.setDefaultResponder([&record](const testsupport::FakeAgent::Request& request) {
            record.line(QByteArrayLiteral("call ") + request.method.toUtf8() + ' '
                + QJsonDocument(request.parameters).toJson(QJsonDocument::Compact));
            const QString id = QJsonDocument::fromJson(QByteArray::fromStdString(request.text))
                                   .object()
                                   .value(QStringLiteral("id"))
                                   .toString();
            if (request.method == QLatin1String("getStartURL")
                && qEnvironmentVariableIsSet(kStartUrlVariable))
                return testsupport::FakeAgent::replyText(
                    id, true, { qEnvironmentVariable(kStartUrlVariable) });
            return testsupport::FakeAgent::replyText(id, true, { true });
        });
        toolbox::Config* ports = toolbox::Config::get();
        if (!agent.start(ports->serverRecvPort(), ports->clientSendPort(), ports->serverSendPort(),
                ports->clientRecvPort()))
            return 1;
        ports->setServerRecvPort(agent.serverRecvPort());
        ports->setClientSendPort(agent.clientSendPort());
        ports->setServerSendPort(agent.serverSendPort());
        ports->setClientRecvPort(agent.clientRecvPort());
        record.line(QByteArrayLiteral("start ") + QByteArray::number(static_cast<qint64>(::getpid())));

        int received = 0;
        sigwait(&endSignals, &received);
    }
    toolbox::process::releaseServiceMutex();
    PostwayNameSpace::Postway::Init(nullptr);
    return 0;
}
