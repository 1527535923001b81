#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace testsupport {

// Before the engine starts in a test process: Qt Quick renders in software and the engine runs without
// GPU, with the given switches, after any the environment already holds.
inline void useEngineWithoutGpu(const QByteArray& switches = QByteArray())
{
    qputenv("QT_QUICK_BACKEND", "software");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --disable-gpu " + switches;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

} // namespace testsupport
