/*
 * Gives program-run tests one bus context for the whole process, a polling wait, and a launcher
 * for the copied program.
 */
#include "program_run.h"

#include <postway/postway.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>

namespace kivra_test {

zmq::context_t& busContext()
{
    // Static locals: the first call makes the context (one I/O thread, up to 1023 sockets) and
    // runs Postway::Init on it once; every later call returns the same context.
    static zmq::context_t context(1, 1023);
    static const bool initialised = [] {
        PostwayNameSpace::Postway::Init(&context);
        return true;
    }();
    Q_UNUSED(initialised);
    return context;
}

bool waitFor(const std::function<bool()>& condition, int boundMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before the timer, so one already true returns at once; with boundMs
    // 500 it is checked about every 50 ms and false comes at the first check after 500 ms.
    while (!condition()) {
        if (timer.elapsed() > boundMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

void startKivra(QProcess& process, const QString& folder, const QStringList& arguments,
    const QString& workingDirectory, const QProcessEnvironment& variables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    // Inserted last, so the caller's variables override the three settings above.
    environment.insert(variables);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory.isEmpty() ? folder : workingDirectory);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QDir(folder).filePath(QStringLiteral("Kivra")), arguments);
    // A failed ASSERT here returns only from this function; the calling test goes on unless it
    // checks for the fatal failure.
    ASSERT_TRUE(process.waitForStarted(kHangBoundMs));
}

} // namespace kivra_test
