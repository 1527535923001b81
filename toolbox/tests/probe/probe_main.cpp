// A stand-in for the system's programs in toolbox's tests.
// Copied under a program's name ("Kivra", "kivra_agent", ...) it records its arguments and working
// directory beside itself in "<name>.record": the directory, the argument count, one argument per line, then
// the descriptors it holds (one line, ascending) and its session id.
// Under any other name it runs the command given as its first argument, from its own program folder; a
// launch holds a socket, a file and a pipe that are not closed on exec, which the launched program must not
// get.
#include "toolbox/config.h"
#include "toolbox/process.h"
#include "toolbox/replacer.h"
#include "toolbox/report_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString ownPath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString heldDescriptors()
{
    std::vector<int> held;
    if (DIR* listing = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(listing)) {
            const QString name = QString::fromLatin1(entry->d_name);
            bool isNumber = false;
            const int fd = name.toInt(&isNumber);
            if (isNumber && fd != dirfd(listing))
                held.push_back(fd);
        }
        closedir(listing);
    }
    std::sort(held.begin(), held.end());
    QStringList numbers;
    for (const int fd : held)
        numbers << QString::number(fd);
    return numbers.join(QLatin1Char(' '));
}

// Left open until the process ends.
void holdInheritableDescriptors()
{
    static_cast<void>(::socket(AF_INET, SOCK_STREAM, 0));
    static_cast<void>(
        ::open(QFile::encodeName(ownPath() + QStringLiteral(".held")).constData(), O_RDWR | O_CREAT, 0600));
    int ends[2];
    static_cast<void>(::pipe(ends));
}

int recordLaunch(int argc, char** argv)
{
    const QString descriptors = heldDescriptors();
    QSaveFile record(ownPath() + QStringLiteral(".record"));
    if (!record.open(QIODevice::WriteOnly))
        return 1;
    QTextStream out(&record);
    out << QDir::currentPath() << '\n' << (argc - 1) << '\n';
    for (int i = 1; i < argc; ++i)
        out << QString::fromLocal8Bit(argv[i]) << '\n';
    out << descriptors << '\n' << ::getsid(0) << '\n';
    out.flush();
    return record.commit() ? 0 : 1;
}

void say(const std::string& line)
{
    std::cout << line << std::endl;
}

// Keeps the process (and what it holds) alive until the test closes its standard input.
void waitForStdinEnd()
{
    std::string ignored;
    while (std::getline(std::cin, ignored)) { }
}

QByteArray generationContent(int generation, int size)
{
    return QByteArray(size, generation % 2 == 0 ? 'a' : 'b');
}

// Replaces every file of destinations with alternating contents until killed.
int replaceForever(const QString& root, const QString& downloads, int fileCount, int fileSize)
{
    say("go");
    for (int generation = 1;; ++generation) {
        QMap<QString, QString> request;
        for (int i = 0; i < fileCount; ++i) {
            const QString source = QDir(downloads).filePath(QStringLiteral("file%1").arg(i));
            QFile file(source);
            if (!file.open(QIODevice::WriteOnly)
                || file.write(generationContent(generation, fileSize)) != fileSize)
                return 1;
            request.insert(source, QDir(root).filePath(QStringLiteral("file%1").arg(i)));
        }
        if (!toolbox::Replacer::replace(request, root))
            return 2;
    }
}

int runCommand(const QStringList& args)
{
    const QString command = args.value(0);
    if (command.startsWith(QLatin1String("launch-")))
        holdInheritableDescriptors();
    if (command == QLatin1String("launch-kivra"))
        return toolbox::process::launchKivra(args.value(1).toLongLong()) ? 0 : 1;
    if (command == QLatin1String("launch-launcher"))
        return toolbox::process::launchLauncherFromServices() ? 0 : 1;
    if (command == QLatin1String("launch-service"))
        return toolbox::process::launchService(args.value(1)) ? 0 : 1;
    if (command == QLatin1String("launch-installer"))
        return toolbox::process::launchInstaller(args.value(1)) ? 0 : 1;
    if (command == QLatin1String("has-service"))
        return toolbox::process::hasServiceRunning() ? 0 : 1;
    if (command == QLatin1String("hold-service")) {
        say(toolbox::process::createServiceMutex() ? "held" : "refused");
        waitForStdinEnd();
        return 0;
    }
    if (command == QLatin1String("hold-kivra")) {
        // As a main program starts: the shared mutex when it is free, then its profile's.
        const bool shared = toolbox::process::createKivraAppMutex();
        const bool profile = toolbox::process::createKivraProfileMutex(args.value(1).toLongLong());
        say(std::string(shared ? "shared " : "") + (profile ? "held" : "refused"));
        waitForStdinEnd();
        return 0;
    }
    if (command == QLatin1String("ports")) {
        const toolbox::Config* config = toolbox::Config::get();
        say(QStringLiteral("%1 %2 %3 %4")
                .arg(config->serverRecvPort())
                .arg(config->serverSendPort())
                .arg(config->clientRecvPort())
                .arg(config->clientSendPort())
                .toStdString());
        return 0;
    }
    if (command == QLatin1String("store-ports")) {
        toolbox::Config* config = toolbox::Config::get();
        config->setServerSendPort(args.value(2).toInt());
        config->setClientRecvPort(args.value(3).toInt());
        config->setServerRecvPort(args.value(1).toInt());
        config->setClientSendPort(args.value(4).toInt());
        say("stored");
        waitForStdinEnd();
        return 0;
    }
    if (command == QLatin1String("dump-path")) {
        say(toolbox::utility::buildDumpFilePath(args.value(1)).toStdString());
        return 0;
    }
    if (command == QLatin1String("add-report")) {
        for (int i = 1; i < args.size(); ++i)
            toolbox::utility::addReportFileRecord(args[i]);
        return 0;
    }
    if (command == QLatin1String("replace-forever"))
        return replaceForever(args.value(1), args.value(2), args.value(3).toInt(), args.value(4).toInt());
    std::cerr << "unknown command\n";
    return 64;
}

} // namespace

int main(int argc, char** argv)
{
    const QString name = QFileInfo(ownPath()).fileName();
    const QStringList programs { QStringLiteral("Kivra"), QStringLiteral("kivra_launcher"),
        QStringLiteral("kivra_agent"), QStringLiteral("kivra_installer") };
    if (programs.contains(name))
        return recordLaunch(argc, argv);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return runCommand(args);
}
