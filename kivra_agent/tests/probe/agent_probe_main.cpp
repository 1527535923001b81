// A stand-in for the programs around the agent in the agent's tests.
// Copied under the name "Kivra" it records how it was started beside itself in "Kivra.record": its working
// directory, the argument count, then one argument per line. Under any other name it runs the command given
// as its first argument:
//   hold-profile <id>  takes the profile's lock as a main program does, says "held" or "refused" and keeps
//                      the lock until its standard input ends or it is killed;
//   launch-app         adds a profile to the agent's store and asks the agent's own launchApp operation to
//                      start its main program; prints the reply.
#include "thrift_handler/thrift_handler.h"

#include <storeops/profile_manager.h>
#include <toolbox/process.h>
#include <toolbox/profile_info.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>

#include <iostream>
#include <string>

namespace {

QString ownPath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

int recordLaunch(int argc, char** argv)
{
    QSaveFile record(ownPath() + QStringLiteral(".record"));
    if (!record.open(QIODevice::WriteOnly))
        return 1;
    QTextStream out(&record);
    out << QDir::currentPath() << '\n' << (argc - 1) << '\n';
    for (int i = 1; i < argc; ++i)
        out << QString::fromLocal8Bit(argv[i]) << '\n';
    out.flush();
    return record.commit() ? 0 : 1;
}

int holdProfile(const QString& id)
{
    std::cout << (toolbox::process::createKivraProfileMutex(id.toLongLong()) ? "held" : "refused")
              << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) { }
    return 0;
}

int launchApp(int argc, char** argv)
{
    // New profiles are placed on the primary screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    toolbox::utility_structs::ProfileInfo info;
    info.username = QStringLiteral("harness");
    info.ksid = QStringLiteral("harness-key");
    const auto profile = storeops::ProfileManager::addProfile(info);
    if (!profile)
        return 2;
    ThriftHandler::ServiceHandler handler;
    const QJsonObject request { { "id", "{harness}" }, { "method", "launchApp" },
        { "parameters", QJsonArray { profile->id() } } };
    std::string reply;
    handler.requeset(reply, QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString());
    std::cout << profile->id() << ' ' << reply << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (QFileInfo(ownPath()).fileName() == QLatin1String("Kivra"))
        return recordLaunch(argc, argv);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "hold-profile" && argc > 2)
        return holdProfile(QString::fromLocal8Bit(argv[2]));
    if (command == "launch-app")
        return launchApp(argc, argv);
    std::cerr << "unknown command\n";
    return 64;
}
