#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QFileDevice>
#include <QStringList>
#include <QThread>

// Writes an executable shell script and returns whether it could.
inline bool writeScript(const QString& path, const QByteArray& body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\n" + body);
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A program that writes its arguments, one a line, and then its working folder into `recordPath`,
// renaming it into place so that a reader never sees half a record.
inline bool writeArgvRecorder(const QString& path, const QString& recordPath)
{
    const QByteArray record = QFile::encodeName(recordPath);
    const QByteArray part = record + ".part";
    QByteArray body = "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + part + "'\n";
    body += "pwd >> '" + part + "'\n";
    // PATH may hold only the test's fake programs.
    body += "command -p mv '" + part + "' '" + record + "'\n";
    return writeScript(path, body);
}

// The lines of a file that a detached program writes, once it is there; empty when it never comes.
// The generous limit only guards against a hang, it measures nothing.
inline QStringList waitForLines(const QString& path)
{
    QDeadlineTimer deadline(60000);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
