// Makes one of the launcher's calls to the agent in a process of its own, so that the agent it may start
// is the one beside this program: prints what the call gave, one line.
#include "ipc_interface/launcher_calls.h"

#include <postway/postway.h>

#include <QCoreApplication>
#include <QTextStream>

#include <zmq.hpp>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    zmq::context_t context;
    PostwayNameSpace::Postway::Init(&context);
    namespace calls = kivra_launcher::ipc_interface;
    const QString call = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    QString result;
    if (call == QLatin1String("launchApp"))
        result = calls::launchApp(3) ? QStringLiteral("true") : QStringLiteral("false");
    else if (call == QLatin1String("getEnvVaule"))
        result = QStringLiteral("[%1]").arg(calls::getEnvVaule(QStringLiteral("web_url")));
    else if (call == QLatin1String("getProfileList"))
        result = QStringLiteral("%1 profiles").arg(calls::getProfileList().size());
    else
        return 2;
    QTextStream(stdout) << result << '\n';
    return 0;
}
