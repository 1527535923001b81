#include "testsupport/fake_opener.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace testsupport {
namespace {

QString listPath(const QTemporaryDir& dir)
{
    return dir.filePath(QStringLiteral("opened"));
}

} // namespace

FakeOpener::FakeOpener()
    : oldPath_(qgetenv("PATH"))
{
    if (!dir_.isValid())
        return;
    QFile opener(dir_.filePath(QStringLiteral("xdg-open")));
    if (!opener.open(QIODevice::WriteOnly))
        return;
    // One write per address: appends of a few bytes never interleave.
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(listPath(dir_)) + "'\n");
    opener.close();
    valid_ = opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + oldPath_);
}

FakeOpener::~FakeOpener()
{
    qputenv("PATH", oldPath_);
}

QStringList FakeOpener::opened() const
{
    QFile list(listPath(dir_));
    if (!list.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList FakeOpener::waitForOpened(int count) const
{
    // The program decides to open an address on its GUI thread (the engine's navigation and request hooks run
    // there), so a wait on that thread keeps its events going.
    const bool onGuiThread
        = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    const QDeadlineTimer deadline(30000);
    while (opened().size() < count && !deadline.hasExpired()) {
        if (onGuiThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return opened();
}

} // namespace testsupport
