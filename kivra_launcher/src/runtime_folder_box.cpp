/*
 * Asks the host for the user's private runtime folder and, when none comes back, shows a critical
 * box with the reason it returned.
 */
#include "runtime_folder_box.h"

#include <hostos/runtime_folder.h>

#include <QMessageBox>

namespace kivra_launcher {

bool ensurePrivateRuntimeFolder()
{
    QString whyNot;
    if (!hostos::privateRuntimeFolder(&whyNot).isEmpty())
        return true;
    QMessageBox::critical(nullptr, QStringLiteral("错误"),
        QStringLiteral("无法建立仅本用户可用的运行目录，程序无法启动。\n原因：%1").arg(whyNot));
    return false;
}

} // namespace kivra_launcher
