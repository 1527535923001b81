// The real Kivra beside the agent stand-in, whose bus ports another local account takes the moment the
// agent dies (kill -9): what the program sends there holds no key, the stranger's notices (a page push and
// "closeApp") do nothing, and once the guardian started a new agent, which found its ports taken and bound
// others, the program follows it: a push through the new agent reaches the page. Needs root (to act as the
// other account); skipped otherwise.
#include "agent_stub_record.h"
#include "support/program_run.h"

#include <hostos/runtime_folder.h>
#include <loopback_http_server.h>
#include <postway/sender.h>
#include <testsupport/other_account.h>
#include <toolbox/config.h>
#include <toolbox/ipc_define/publish_msg.h>
#include <toolbox/process.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <zmq.h>

namespace {

using kivra_test::busContext;
using kivra_test::kHangBoundMs;
using kivra_test::waitFor;
using testsupport::OtherAccount;

// Every push lands in the page's function, which hands its name on to the agent through the page API;
// "loaded" says the page is up, and the page calls every 300 ms, so that the program calls while no
// agent runs too.
const QByteArray kPage = R"(<!DOCTYPE html><html><body><script>
function tell(name) {
  window.__kivra__sendToBrowser__({kvx: '1.0.0', id: String(Math.random()), method: 'pc.config.getEnv',
    params: {name: name}});
}
window.__kivra__sendToJavascript__ = function (message) { if (message && message.name) tell(message.name); };
tell('loaded');
setInterval(function () { tell('tick'); }, 300);
</script></body></html>)";

QString pushText(const char* name)
{
    toolbox::ipc_define::PublishMsg push(QStringLiteral("pushMsgToBrowser"));
    push.addArgument(QStringLiteral("{\"name\":\"%1\"}").arg(QString::fromLatin1(name)));
    return push.toString();
}

QByteArray keyFile(const char* name)
{
    QFile file(QDir(hostos::privateRuntimeFolder()).filePath(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every key of the bus, as bytes and as text.
QList<QByteArray> keyMaterial()
{
    const QByteArray agent = keyFile("bus_agent_keys");
    const QByteArray client = keyFile("bus_client_keys");
    QList<QByteArray> material;
    for (const QByteArray& key : { agent.left(32), agent.mid(32), client.left(32), client.mid(32) }) {
        char text[41] = {};
        zmq_z85_encode(text, reinterpret_cast<const uint8_t*>(key.constData()), 32);
        material << key << QByteArray(text);
    }
    return material;
}

// The next lines the intruder writes; fewer when it ends first or hangs.
QStringList readLines(QProcess& process, int count)
{
    QStringList lines;
    if (!process.waitForStarted(kHangBoundMs))
        return lines;
    while (lines.size() < count && (process.canReadLine() || process.waitForReadyRead(kHangBoundMs))) {
        while (lines.size() < count && process.canReadLine())
            lines << QString::fromUtf8(process.readLine()).trimmed();
    }
    return lines;
}

// Starts the intruder as the other account, ready to take the ports at go().
bool startReady(const OtherAccount& other, QProcess& process, const QStringList& arguments)
{
    other.startIntruder(process, arguments);
    return readLines(process, 1) == QStringList { QStringLiteral("ready") };
}

void go(QProcess& process)
{
    process.write("go\n");
    process.waitForBytesWritten(kHangBoundMs);
}

// What the intruder heard, once told to stop.
QByteArray receivedAtEnd(QProcess& process)
{
    process.closeWriteChannel();
    if (!process.waitForFinished(kHangBoundMs))
        return QByteArray();
    const QByteArray output = process.readAllStandardOutput();
    const int at = output.indexOf("received ");
    return at < 0 ? QByteArray() : QByteArray::fromHex(output.mid(at + 9).trimmed());
}

class StrangerProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string why = other_.prepare(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/Kivra"), folder_.filePath(QStringLiteral("Kivra"))));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/kivra_test_agent_stub"), stub()));
        busContext();
        ASSERT_TRUE(agent_stub::reserveBusPorts());
        ASSERT_FALSE(toolbox::process::hasServiceRunning());
        LoopbackHttpServer::Response page;
        page.body = kPage;
        page.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
        server_.setResponse("/start", page);
        qputenv("KIVRA_AGENT_STUB_START_URL", server_.url(QStringLiteral("/start")).toUtf8());
    }

    void TearDown() override
    {
        for (QProcess* process : { &kivra_, &recorder_, &publisher_ }) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
        for (pid_t pid : agentPids())
            agent_stub::killStub(pid, stub());
        qunsetenv("KIVRA_AGENT_STUB_START_URL");
    }

    QString stub() const { return folder_.filePath(QStringLiteral("kivra_agent")); }
    std::vector<agent_stub::Event> record() const
    {
        return agent_stub::readRecord(folder_.filePath(QStringLiteral("agent_record")));
    }
    std::vector<pid_t> agentPids() const { return agent_stub::startedPids(record()); }
    std::vector<agent_stub::Event> callsToStart(int start, const QString& method) const
    {
        return agent_stub::callsToStart(record(), start, method);
    }
    // Whether the page told the agent of that start the name.
    bool pageTold(int start, const char* name) const
    {
        for (const agent_stub::Event& call : callsToStart(start, QStringLiteral("getEnvVaule"))) {
            if (call.parameters == QJsonArray { QString::fromLatin1(name) })
                return true;
        }
        return false;
    }

    QTemporaryDir folder_;
    OtherAccount other_;
    LoopbackHttpServer server_;
    QProcess kivra_;
    QProcess recorder_;
    QProcess publisher_;
};

TEST_F(StrangerProgramTest, TheStrangerLearnsNothingAndThePageHearsTheNewAgent)
{
    kivra_test::startKivra(kivra_, folder_.path(), { QStringLiteral("--profile=7") });
    ASSERT_TRUE(waitFor([&] { return pageTold(1, "loaded"); }, kHangBoundMs)) << "the page never came up";
    toolbox::Config* table = toolbox::Config::get();
    const int oldPorts[] = { table->clientSendPort(), table->serverRecvPort(), table->serverSendPort(),
        table->clientRecvPort() };
    ASSERT_TRUE(startReady(other_, recorder_,
        { QStringLiteral("listen"), QString::number(oldPorts[0]), QString::number(oldPorts[1]),
            QString::number(oldPorts[2]) }));
    const toolbox::ipc_define::PublishMsg forgedClose(QStringLiteral("closeApp"));
    ASSERT_TRUE(startReady(other_, publisher_,
        { QStringLiteral("publish"), QString::number(oldPorts[3]), QStringLiteral("7"), pushText("forged"),
            forgedClose.toString() }));
    const std::size_t heartbeats = callsToStart(1, QStringLiteral("heartBeat")).size();
    ASSERT_TRUE(waitFor(
        [&] { return callsToStart(1, QStringLiteral("heartBeat")).size() > heartbeats; }, kHangBoundMs));

    // Right after a heartbeat the guardian looks again only 5 s later: the stranger is on the ports first.
    agent_stub::killStub(agentPids().front(), stub());
    go(recorder_);
    go(publisher_);
    const QStringList held = readLines(recorder_, 3) + readLines(publisher_, 1);
    ASSERT_EQ(
        held.filter(QStringLiteral(" listening")).size() + held.filter(QStringLiteral(" publishing")).size(),
        4)
        << held.join(" | ").toStdString();

    // The guardian starts a new agent, which waits for its ports, then binds others and stores them.
    ASSERT_TRUE(waitFor([&] { return agentPids().size() == 2; }, kHangBoundMs));
    ASSERT_TRUE(waitFor([&] { return !callsToStart(2, QStringLiteral("heartBeat")).empty(); }, kHangBoundMs));
    EXPECT_NE(table->clientSendPort(), oldPorts[0]);
    EXPECT_NE(table->clientRecvPort(), oldPorts[3]);

    // A push through the new agent reaches the page.
    QElapsedTimer timer;
    timer.start();
    while (!pageTold(2, "pushed") && timer.elapsed() < kHangBoundMs) {
        PostwayNameSpace::Sender sender(&busContext(), ZMQ_PUSH, table->serverSendPort(), L"stranger test");
        sender.SendMsg({ "7", pushText("pushed").toStdString() }, 1000, {});
        waitFor([&] { return pageTold(2, "pushed"); }, 500);
    }
    EXPECT_TRUE(pageTold(2, "pushed")) << "the push through the new agent never reached the page";
    EXPECT_FALSE(pageTold(1, "forged") || pageTold(2, "forged")) << "the stranger's push reached the page";
    EXPECT_EQ(kivra_.state(), QProcess::Running) << "the stranger's closeApp ended the program";

    const QByteArray received = receivedAtEnd(recorder_);
    EXPECT_FALSE(received.isEmpty()) << "the program never dialled the old ports";
    for (const QByteArray& key : keyMaterial())
        EXPECT_FALSE(received.contains(key)) << "a key reached the stranger";
    EXPECT_FALSE(received.contains("getEnvVaule")) << "a call reached the stranger";
}

} // namespace

namespace {

// The stranger holds the dead agent's notice port only a moment, long enough to refuse the program's
// subscription there (after which ZeroMQ never dials that address again by itself), and leaves; the new
// agent gets its old ports back. The guardian, having started it, has the subscription reconnect: the
// program hears the new agent.
TEST_F(StrangerProgramTest, TheProgramHearsAnAgentBackOnThePortAStrangerHeldMeanwhile)
{
    kivra_test::startKivra(kivra_, folder_.path(), { QStringLiteral("--profile=7") });
    ASSERT_TRUE(waitFor([&] { return !callsToStart(1, QStringLiteral("heartBeat")).empty(); }, kHangBoundMs));
    toolbox::Config* table = toolbox::Config::get();
    const int noticePort = table->clientRecvPort();
    ASSERT_TRUE(startReady(other_, recorder_, { QStringLiteral("listen"), QString::number(noticePort) }));
    const std::size_t heartbeats = callsToStart(1, QStringLiteral("heartBeat")).size();
    ASSERT_TRUE(waitFor(
        [&] { return callsToStart(1, QStringLiteral("heartBeat")).size() > heartbeats; }, kHangBoundMs));
    agent_stub::killStub(agentPids().front(), stub());
    go(recorder_);
    ASSERT_EQ(readLines(recorder_, 2),
        (QStringList {
            QString::number(noticePort) + QStringLiteral(" listening"), QStringLiteral("refused a peer") }))
        << "the subscription never dialled the stranger";
    ASSERT_TRUE(receivedAtEnd(recorder_).startsWith('\xff'));

    ASSERT_TRUE(waitFor([&] { return agentPids().size() == 2; }, kHangBoundMs));
    ASSERT_TRUE(waitFor([&] { return !callsToStart(2, QStringLiteral("heartBeat")).empty(); }, kHangBoundMs));
    ASSERT_EQ(table->clientRecvPort(), noticePort) << "the new agent did not get the old port back";
    const toolbox::ipc_define::PublishMsg close(QStringLiteral("closeApp"));
    QElapsedTimer timer;
    timer.start();
    while (kivra_.state() == QProcess::Running && timer.elapsed() < kHangBoundMs) {
        PostwayNameSpace::Sender sender(&busContext(), ZMQ_PUSH, table->serverSendPort(), L"stranger test");
        sender.SendMsg({ "7", close.toStdString() }, 1000, {});
        kivra_.waitForFinished(500);
    }
    ASSERT_EQ(kivra_.state(), QProcess::NotRunning) << "the program never heard the new agent";
    EXPECT_EQ(kivra_.exitCode(), 0);
}

} // namespace
