/*
 * Implements the process-wide in-memory pack store and the test initializer that serves its files
 * with web security disabled.
 */
#include "cefapp_engine.h"

namespace cefapp_test {

PackFiles& PackFiles::get()
{
    // A function-local static: one store for the whole process, built on first use.
    static PackFiles files;
    return files;
}

void PackFiles::set(const QString& path, const QByteArray& data)
{
    std::lock_guard<std::mutex> lock(mutex_);
    files_.insert(path, data);
}

QByteArray PackFiles::read(const QString& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Every read is recorded, including paths with no file, which read as an empty QByteArray.
    asked_ << path;
    return files_.value(path);
}

QStringList PackFiles::asked() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_;
}

void PackFiles::clearAsked()
{
    std::lock_guard<std::mutex> lock(mutex_);
    asked_.clear();
}

CefAppInitializer::CefAppInitializer()
    : cefapp::Initializer(
        cefapp::App::WebSecurity::Disabled, [](const QString& path) { return PackFiles::get().read(path); })
{
}

} // namespace cefapp_test
