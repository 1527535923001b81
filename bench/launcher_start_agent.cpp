// The agent as the launcher start benchmark needs it, copied as "kivra_agent" into the benchmark's program
// folder: the scripted agent of the tests on the real bus, its ports in the port table before it takes the
// agent's mutex (so that the launcher never reads a stale table), serving the benchmark page for every
// resource. When the page asks for "painted.png" it writes the steady clock's milliseconds into "painted"
// beside itself and then tells the launcher to close, until it did; then it ends.
#include "launcher_start_page.h"

#include <postway/postway.h>
#include <postway/sender.h>
#include <testsupport/fake_agent.h>
#include <toolbox/config.h>
#include <toolbox/ipc_define/publish_msg.h>
#include <toolbox/process.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThread>

#include <atomic>
#include <chrono>

#include <zmq.hpp>

namespace {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString requestId(const testsupport::FakeAgent::Request& request)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.text))
        .object()
        .value(QStringLiteral("id"))
        .toString();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QDir folder = QFileInfo(QCoreApplication::applicationFilePath()).dir();
    zmq::context_t context(1, 64);
    PostwayNameSpace::Postway::Init(&context);
    testsupport::FakeAgent agent;
    if (!agent.start())
        return 1;
    auto* config = toolbox::Config::get();
    config->setClientSendPort(agent.clientSendPort());
    config->setClientRecvPort(agent.clientRecvPort());
    config->setServerSendPort(agent.serverSendPort());
    config->setServerRecvPort(agent.serverRecvPort());

    std::atomic<bool> painted { false };
    const QString page = QString::fromLatin1(launcherStartPage().toBase64());
    agent.setResponder(
        QStringLiteral("getBinaryResource"), [&](const testsupport::FakeAgent::Request& request) {
            if (QString::fromStdString(request.text).contains(QLatin1String("painted.png"))
                && !painted.exchange(true)) {
                // Whole or not at all: the benchmark reads it as soon as it appears.
                QSaveFile record(folder.filePath(QStringLiteral("painted")));
                if (record.open(QIODevice::WriteOnly)) {
                    record.write(QByteArray::number(steadyMs()) + '\n');
                    record.commit();
                }
            }
            return testsupport::FakeAgent::replyText(requestId(request), true, { page });
        });
    agent.setReply(QStringLiteral("getProfileList"), true, QJsonArray {});
    agent.setReply(QStringLiteral("getUserAgent"), true, QJsonArray { "Kivra/4.2.3 bench" });
    agent.setDefaultResponder([](const testsupport::FakeAgent::Request& request) {
        return testsupport::FakeAgent::replyText(requestId(request), true, { QString() });
    });
    if (!toolbox::process::createServiceMutex())
        return 1;

    // The launcher's subscriber joins a moment after its window shows: tell it until it is gone.
    const QDeadlineTimer bound(120000);
    while (!bound.hasExpired()) {
        if (painted) {
            if (!toolbox::process::hasLauncherRunning())
                break;
            PostwayNameSpace::Sender sender(&context, ZMQ_PUSH, agent.serverSendPort(), L"bench");
            sender.SendMsg(
                { "KV_LAUNCHER_NAME",
                    toolbox::ipc_define::PublishMsg(QStringLiteral("closeLauncher")).toStdString() },
                1000, {});
        }
        QThread::msleep(100);
    }
    agent.stop();
    toolbox::process::releaseServiceMutex();
    PostwayNameSpace::Postway::Init(nullptr);
    return 0;
}
