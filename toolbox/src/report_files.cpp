/*
 * Places crash reports: a report folder checked once per process, dump file names stamped with the
 * current time, an index file that record lines are appended to, and the plugin folder beside the
 * executable.
 */
#include "toolbox/report_files.h"

#include "toolbox/kivra_path_info.h"

#include <common/func.h>
#include <common/qstring_conversion.h>
#include <hostos/private_folder.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace toolbox::utility {
namespace {

std::mutex reportIndexMutex;

QString checkedReportDir()
{
    const QString folder = kivraPathInfo()->reportDir();
    const QString whyNot = hostos::whyNotMadePrivateFolder(folder);
    if (whyNot.isEmpty())
        return folder;
    // On standard error: the programs decide this before their log runs.
    qWarning().noquote() << "crash reports off:" << whyNot;
    return QString();
}

} // namespace

QString privateReportDir()
{
    // A function-local static is computed once, on the first call, so the folder is checked and
    // any warning printed only once, and a refusal holds for the rest of the process.
    static const QString folder = checkedReportDir();
    return folder;
}

QString buildDumpFilePath(const QString& name)
{
    const QString time = common::func::timeToFileName(common::func::currentTime());
    // For example, name "app" gives the report folder, a separator, then "app__" followed by the
    // time and ".dmp".
    return kivraPathInfo()->reportDir() + QDir::separator() + name + QStringLiteral("__") + time
        + QStringLiteral(".dmp");
}

void addReportFileRecord(const QString& record)
{
    // Without an existing report folder, the record is dropped without a warning.
    if (!QFileInfo::exists(kivraPathInfo()->reportDir()))
        return;
    const QString folder = privateReportDir();
    if (folder.isEmpty())
        return;
    const QByteArray indexPath = QFile::encodeName(folder + QDir::separator() + QStringLiteral("index_"));
    const QByteArray line = record.toUtf8() + '\n';

    // The lock keeps lines from this process's threads from interleaving; O_APPEND puts each write
    // at the file's current end.
    const std::lock_guard<std::mutex> lock(reportIndexMutex);
    // O_NOFOLLOW refuses a symbolic link at the index name, and the fchmod below narrows a file
    // that already existed with wider rights.
    const int fd = open(indexPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    fchmod(fd, 0600);
    ssize_t written = 0;
    // A partial write continues where it stopped and EINTR retries; any other failure loses the
    // rest of the line.
    while (written < line.size()) {
        const ssize_t n = write(fd, line.constData() + written, static_cast<size_t>(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    close(fd);
}

bool setPluginsDir(int argc, const char* const* argv)
{
    if (argc < 1)
        return false;
    const QString program = common::get_qstring(argv[0]);
    // QFileInfo resolves a relative argv[0] against the current directory, so the plugin path
    // depends on where the program was started from.
    QCoreApplication::addLibraryPath(
        QFileInfo(program).absolutePath() + QDir::separator() + QStringLiteral("plugins"));
    return true;
}

} // namespace toolbox::utility
