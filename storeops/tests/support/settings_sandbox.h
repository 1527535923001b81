#pragma once

#include <storeops/db/settings_paths.h>
#include <toolbox/json_document.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>

// An application-data folder and a resources folder under a fresh temp folder, with helpers to lay
// settings files out and look at what was written.
class SettingsSandbox
{
public:
    SettingsSandbox()
        : paths(storeops::json_db::SettingsPaths::under(
            dir.filePath(QStringLiteral("appdata")), dir.filePath(QStringLiteral("resources"))))
    {
        QDir().mkpath(paths.appdataDir);
        QDir().mkpath(paths.resourcesDir);
    }

    bool isValid() const { return dir.isValid(); }

    QString appFile(const QString& name) const { return paths.appdataFile(name); }
    QString profileFile(int id, const QString& name) const
    {
        return paths.profileFile(QString::number(id), name);
    }

    static bool write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // The file as a document; {"unreadable": true} when it does not parse, so checks fail visibly.
    static toolbox::JsonDocument json(const QString& path)
    {
        toolbox::JsonDocument document;
        if (!document.fromFile(path))
            document.setValue(true, 1, "unreadable");
        return document;
    }

    // Permission bits as the file system holds them (root ignores them, so only stat shows them).
    static unsigned mode(const QString& path)
    {
        struct stat status
        {
        };
        if (stat(QFile::encodeName(path).constData(), &status) != 0)
            return 0;
        return status.st_mode & 07777;
    }

    // Every file below the folder with its bytes and modification time.
    QMap<QString, QPair<QByteArray, QDateTime>> snapshot() const
    {
        QMap<QString, QPair<QByteArray, QDateTime>> files;
        addFiles(QDir(dir.path()), files);
        return files;
    }

    QTemporaryDir dir;
    storeops::json_db::SettingsPaths paths;

private:
    void addFiles(const QDir& folder, QMap<QString, QPair<QByteArray, QDateTime>>& files) const
    {
        for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (entry.isDir())
                addFiles(QDir(entry.filePath()), files);
            else
                files.insert(QDir(dir.path()).relativeFilePath(entry.filePath()),
                    { read(entry.filePath()), entry.fileTime(QFileDevice::FileModificationTime) });
        }
    }
};
