#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

// Points the XDG base folders (and PATH, when asked) at a fresh temp folder for the life of the object
// and restores the old values afterwards.
class XdgSandbox
{
public:
    XdgSandbox()
    {
        set("XDG_CONFIG_HOME", path(QStringLiteral("config")));
        set("XDG_DATA_HOME", path(QStringLiteral("data")));
        const QString runtime = path(QStringLiteral("runtime"));
        QFile::setPermissions(
            runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        set("XDG_RUNTIME_DIR", runtime);
    }
    ~XdgSandbox()
    {
        for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
            if (it->second.isNull())
                qunsetenv(it->first.constData());
            else
                qputenv(it->first.constData(), it->second);
        }
    }
    XdgSandbox(const XdgSandbox&) = delete;
    XdgSandbox& operator=(const XdgSandbox&) = delete;

    bool isValid() const { return dir_.isValid(); }

    // A folder inside the sandbox, made when missing.
    QString path(const QString& relative) const
    {
        const QString full = dir_.filePath(relative);
        QDir().mkpath(full);
        return full;
    }

    void set(const char* name, const QString& value)
    {
        saved_.append({ QByteArray(name), qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray() });
        qputenv(name, value.toLocal8Bit());
    }

private:
    QTemporaryDir dir_;
    QList<QPair<QByteArray, QByteArray>> saved_;
};
