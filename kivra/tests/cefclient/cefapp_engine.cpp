/*
 * Serves test pages from memory: PackFiles holds file contents by path behind one mutex and notes
 * each path read, so a test can fill it beforehand and afterwards check which files were asked
 * for. The scheme handler factory reads through it, and once initialised the app adds the kivra
 * scheme.
 */
#include "cefapp_engine.h"

namespace cefapp_test {

PackFiles& PackFiles::get()
{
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
    asked_ << path;
    // A path never set reads as an empty array, yet is still noted as asked.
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

std::shared_ptr<pageshell::PageshellApp> CefAppInitializer::CreateApp()
{
    return std::make_shared<cefclient::App>();
}

std::shared_ptr<pageshell::SchemeHandlerFactory> CefAppInitializer::CreateSchemeHandlerFactory()
{
    return std::make_shared<cefclient::scheme::SchemeHandlerFactory>(
        [](const QString& path) { return PackFiles::get().read(path); });
}

void CefAppInitializer::OnInitialized()
{
    AddScheme(QStringLiteral("kivra"), QString());
}

} // namespace cefapp_test
