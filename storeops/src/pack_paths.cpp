/*
 * Joins pack file names onto the "Resources" folder beside the running executable, which
 * QCoreApplication::applicationDirPath reports.
 */
#include "pack_paths.h"

#include <QCoreApplication>
#include <QDir>

namespace storeops {

namespace {

QString resourcesDir()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Resources"));
}

} // namespace

QString sorbanePakPath()
{
    return QDir(resourcesDir()).filePath(QStringLiteral("sorbane.pak"));
}

QString driversPakPath()
{
    return QDir(resourcesDir()).filePath(QStringLiteral("drivers.pak"));
}

} // namespace storeops
