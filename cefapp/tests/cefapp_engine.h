#pragma once

#include "cefapp/initializer.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <mutex>

namespace cefapp_test {

// The files the "kivra" scheme serves in these tests, by pack path, and every path asked for. Any thread.
class PackFiles
{
public:
    static PackFiles& get();
    void set(const QString& path, const QByteArray& data);
    QByteArray read(const QString& path);
    QStringList asked() const;
    void clearAsked();

private:
    mutable std::mutex mutex_; // guards both members
    QMap<QString, QByteArray> files_;
    QStringList asked_;
};

// An engine with the reusable application and scheme handler, its files from PackFiles.
class CefAppInitializer : public cefapp::Initializer
{
public:
    CefAppInitializer();
};

} // namespace cefapp_test
