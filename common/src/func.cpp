/*
 * Small path, file and time helpers built on QDir, QFileInfo, QFile and QDateTime.
 */
#include "common/func.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace common::func {

QString joinPath(const QString& dir, const QString& name)
{
    // QDir cleans dir on construction, so a trailing slash on dir gives the same joined path.
    return QDir(dir).filePath(name);
}

unsigned int fileLength(const QString& path)
{
    const QFileInfo info(path);
    // Only regular files count; a folder or a missing path gives 0.
    return info.isFile() ? static_cast<unsigned int>(info.size()) : 0u;
}

QString currentTime()
{
    // 23 characters: ten for the date, a space, and twelve for the time with milliseconds.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString timeToFileName(const QString& time)
{
    QString name = time;
    // Each character is swapped for exactly one other, so the length stays 23.
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return name;
}

QString readUTF8FileContent(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void slashFix(QString& path)
{
    path = QDir::toNativeSeparators(path);
}

} // namespace common::func
