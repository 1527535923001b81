#pragma once

#include <pageshell/scheme_handler.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace cefapp::scheme {

// Where the pages' files come from: the bytes of one file of the resource pack by its path inside the
// pack ("kivra/dist/index.html"); empty when it is missing or cannot be had. The main program asks the
// agent (ipc_interface::getBinaryResource), the launcher its own agent client. Called on TID_IO and may
// block it.
using ResourceSource = std::function<QByteArray(const QString& path)>;

// Serves one request of the "kivra" scheme with the bytes of the source. An empty file cannot be told
// from a missing one: both answer 404, which shows a navigation as a blank page without a load error.
// TID_IO, one request per handler.
class KivraSchemeHandler : public pageshell::PageshellSchemeHandler
{
public:
    KivraSchemeHandler(const QString& schemeName, ResourceSource source);

protected:
    void LoadData(const QString& path) override;
    int GetDataSize() override;
    void CopyData(void* destination, int offset, int count) override;

private:
    ResourceSource source_;
    QByteArray data_;
};

// Makes a handler for each request whose scheme is exactly "kivra"; none for any other. TID_IO.
class SchemeHandlerFactory : public pageshell::SchemeHandlerFactory
{
public:
    explicit SchemeHandlerFactory(ResourceSource source);

    std::unique_ptr<pageshell::PageshellSchemeHandler> Create(
        const QString& schemeName, const QString& url) override;

private:
    ResourceSource source_;
};

} // namespace cefapp::scheme
