// The real Kivra program whose page's render process goes, in a temporary program folder of its own, with
// a fake agent in this process and its pages on loopback.
#include "support/program_run.h"

#include "support/served_documents.h"

#include <postway/sender.h>
#include <testsupport/fake_agent.h>
#include <toolbox/config.h>
#include <toolbox/ipc_define/publish_msg.h>
#include <toolbox/process.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <zmq.hpp>

#include <csignal>
#include <sys/types.h>

namespace {

using kivra_test::served;
using kivra_test::waitFor;

// The pid of a process's parent, 0 when it has gone.
pid_t parentOf(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // "pid (name) state ppid ...": the name may hold blanks and parentheses, the last ")" ends it.
    const QByteArray stat = file.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toInt();
}

// The engine's render processes that the program started, at any depth below it.
QList<pid_t> renderProcessesOf(pid_t program)
{
    QList<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!number || !commandLine.open(QIODevice::ReadOnly)
            || !commandLine.readAll().contains(QByteArrayLiteral("--type=renderer")))
            continue;
        for (pid_t above = parentOf(pid); above > 1; above = parentOf(above)) {
            if (above == program) {
                found << pid;
                break;
            }
        }
    }
    return found;
}

// What the page said to its server through requests of "/note?<text>", in the order they came.
QStringList notesTo(const LoopbackHttpServer& server)
{
    QStringList notes;
    for (const LoopbackHttpServer::Request& request : server.requests()) {
        if (request.path.startsWith("/note?"))
            notes << QUrl::fromPercentEncoding(request.path.mid(6));
    }
    return notes;
}

// Each document of the start page notes that it loaded, then prints an order and asks for the version,
// and notes what it hears.
const char kStartPage[]
    = "<!DOCTYPE html><body><script>"
      "var doc = Math.random().toString(36).slice(2);"
      "function note(what) { new Image().src = '/note?' + encodeURIComponent(doc + ' ' + what); }"
      "window.__kivra__sendToJavascript__ = function (r) {"
      " note('heard ' + r.id + ' ' + (r.error ? r.error.code : JSON.stringify(r.result))); };"
      "note('loaded');"
      "setTimeout(function () {"
      " __kivra__sendToBrowser__({ kvx: '1.0.0', id: 'print', method: 'pc.print.printOrder',"
      "  params: { restaurant: '{\"name\":\"r\"}', order: '{\"id\":1}' } });"
      " __kivra__sendToBrowser__({ kvx: '1.0.0', id: 'version', method: 'pc.config.getClientVersion',"
      "  params: {} }); }, 500);"
      "</script></body>";

// The engine's render process of the program's page is killed as the system ends one: the page loads
// anew and its print and version calls are answered, each once, in its new document.
TEST(KivraRenderProcess, APageWhoseRenderProcessWentIsAnsweredAgain)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/Kivra"), folder.filePath(QStringLiteral("Kivra"))));
    zmq::context_t& context = kivra_test::busContext();
    testsupport::FakeAgent agent;
    ASSERT_TRUE(agent.start());
    toolbox::Config::get()->setClientSendPort(agent.clientSendPort());
    toolbox::Config::get()->setClientRecvPort(agent.clientRecvPort());
    ASSERT_TRUE(toolbox::process::createServiceMutex());
    agent.setDefaultResponder([](const testsupport::FakeAgent::Request& request) {
        const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(request.text)).object();
        return testsupport::FakeAgent::replyText(
            object.value(QStringLiteral("id")).toString(), true, { true });
    });
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.setResponse("/start.html", served("text/html", kStartPage));
    agent.setReply(QStringLiteral("getStartURL"), true, { server.url(QStringLiteral("/start.html")) });
    // The agent says each print is done, as it does once the printer has it.
    int completed = 0;
    const auto completePrints = [&] {
        const auto prints = agent.requests(QStringLiteral("printOrder"));
        for (; completed < static_cast<int>(prints.size()); ++completed) {
            toolbox::ipc_define::PublishMsg done(QStringLiteral("systemPrintCompleted"));
            done.addArgument(prints.at(completed).parameters.at(0).toString());
            done.addArgument(true);
            PostwayNameSpace::Sender sender(&context, ZMQ_PUSH, agent.serverSendPort(), L"test");
            sender.SendMsg({ "7", done.toStdString() }, 1000, {});
        }
    };
    // The documents that heard both answers, each once.
    const auto answeredDocuments = [&] {
        completePrints();
        QStringList documents;
        const QStringList notes = notesTo(server);
        for (const QString& note : notes) {
            const QString document = note.section(QLatin1Char(' '), 0, 0);
            if (note.endsWith(QLatin1String(" loaded"))
                && notes.contains(document + QStringLiteral(" heard print true"))
                && notes
                        .filter(QRegularExpression(
                            QStringLiteral("^%1 heard version \"").arg(QRegularExpression::escape(document))))
                        .size()
                    == 1)
                documents << document;
        }
        return documents;
    };

    QProcess kivra;
    kivra_test::startKivra(kivra, folder.path(), { QStringLiteral("--profile=7") });
    ASSERT_TRUE(waitFor([&] { return answeredDocuments().size() == 1; }, kivra_test::kHangBoundMs))
        << notesTo(server).join(", ").toStdString();
    const QList<pid_t> renderers = renderProcessesOf(static_cast<pid_t>(kivra.processId()));
    ASSERT_EQ(renderers.size(), 1);
    ASSERT_EQ(::kill(renderers.first(), SIGKILL), 0);
    EXPECT_TRUE(waitFor([&] { return answeredDocuments().size() == 2; }, kivra_test::kHangBoundMs))
        << notesTo(server).join(", ").toStdString();
    EXPECT_EQ(notesTo(server).filter(QStringLiteral(" heard ")).size(), 4)
        << notesTo(server).join(", ").toStdString();
    EXPECT_EQ(kivra.state(), QProcess::Running);

    kivra.kill();
    ASSERT_TRUE(kivra.waitForFinished(kivra_test::kHangBoundMs));
    EXPECT_TRUE(
        waitFor([] { return !toolbox::process::hasKivraProfileRunning(7); }, kivra_test::kHangBoundMs));
    toolbox::process::releaseServiceMutex();
}

} // namespace
