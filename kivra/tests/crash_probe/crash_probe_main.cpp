// A main program's start-up as far as its log, then a crash: with the program's crash hook and the
// profile's log, four threads write log lines while a fifth writes through a null pointer in the middle
// of its own lines. Run from a program folder of its own (the report folder lies inside it) with that
// folder as working directory.
#include "kivra/kivra_main.h"

#include <toolbox/log/normal_log.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr int kProfile = 7;
constexpr int kWriters = 4;
constexpr int kLinesBeforeCrash = 200;

void writeLine(int writer, int line)
{
    toolbox::log::NormalLog(QStringLiteral("message"), QStringLiteral("crash probe"), __LINE__)
        << QStringLiteral("writer ") << QString::number(writer) << QStringLiteral(" line ")
        << QString::number(line);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kivra::installCrashHandler();
    kivra::startProfileLog(kProfile);

    std::atomic<bool> writing { true };
    std::vector<std::thread> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        writers.emplace_back([writer, &writing] {
            for (int line = 0; writing; ++line)
                writeLine(writer, line);
        });
    }
    std::thread crasher([] {
        for (int line = 0; line < kLinesBeforeCrash; ++line)
            writeLine(kWriters, line);
        // The log thread writes behind: crash once lines are on disk, so that keeping them is seen.
        for (int waited = 0; QFileInfo(QStringLiteral("kivra_log_7")).size() == 0 && waited < 10000;
             waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Volatile twice: the compiler can neither see the null (and trap instead) nor drop the store.
        volatile int* volatile target = nullptr;
        *target = 1;
    });
    crasher.join();
    writing = false;
    for (std::thread& writer : writers)
        writer.join();
    // Not reached: the crash ends the process.
    return 0;
}
