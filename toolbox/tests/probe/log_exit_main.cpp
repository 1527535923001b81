// A program that ends without stopping its log while its log thread lags behind: it starts the process's
// logger on the file given, makes as many entries as asked (every tenth a warning, which the terminal shows
// as one line) and returns from main at once. The terminal (a pipe on stderr) takes the log's echo only
// once the process is ending, after whatever the log's start made has been destroyed, so the log thread
// still has most of the entries to write while the process's statics go.
#include "toolbox/log/logger.h"
#include "toolbox/log/normal_log.h"

#include <QString>

#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace {

int echoPipe[2] = { -1, -1 };

void drainEcho()
{
    std::thread([] {
        char bytes[4096];
        while (::read(echoPipe[0], bytes, sizeof bytes) > 0) { }
    }).detach();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    toolbox::log::Logger* logger = toolbox::log::Logger::get();
    // Registered after the logger was made and before the log starts: run at exit after the statics the
    // start makes are gone, before the logger goes.
    if (::pipe(echoPipe) != 0 || ::dup2(echoPipe[1], STDERR_FILENO) < 0 || std::atexit(drainEcho) != 0)
        return 4;
    logger->loggerTypeManager() << QStringLiteral("message") << QStringLiteral("warning");
    if (!logger->startWork(QString::fromLocal8Bit(argv[1])))
        return 3;
    const int entries = std::atoi(argv[2]);
    for (int i = 0; i < entries; ++i) {
        toolbox::log::NormalLog(
            i % 10 == 0 ? QStringLiteral("warning") : QStringLiteral("message"), QStringLiteral("probe"), i)
            << QStringLiteral("entry %1 é").arg(i);
    }
    return 0;
}
