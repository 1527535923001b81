/*
 * Shows at most one resource-load warning box at a time from any thread, guarded by an atomic flag
 * that isResourceWarningOpen reads.
 */
#include "ipc_interface/resource_warning.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>

#include <atomic>

namespace kivra_launcher::ipc_interface {

namespace {

std::atomic_bool warningOpen { false };

} // namespace

void warnResourceLoadFailed()
{
    bool expected = false;
    // Only the caller that flips the flag from false posts a box; every other caller returns.
    if (!warningOpen.compare_exchange_strong(expected, true))
        return;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        // Without an application there is nowhere to post, so the flag is released.
        warningOpen = false;
        return;
    }
    QMetaObject::invokeMethod(
        application,
        [] {
            QMessageBox::warning(nullptr, QStringLiteral("警告"),
                QStringLiteral("资源文件加载失败,请稍后重试。"), QMessageBox::Ok);
            // Cleared only after the modal box closes, so a later failure can post a new one.
            warningOpen = false;
        },
        Qt::QueuedConnection);
}

bool isResourceWarningOpen()
{
    return warningOpen;
}

} // namespace kivra_launcher::ipc_interface
