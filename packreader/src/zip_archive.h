#pragma once

#include <QString>

#include <zip.h>

#include <memory>
#include <mutex>

namespace resource {

// A zip archive open read-only, shared by its loader and the readers of its entries. libzip reads
// every entry through the archive's one file, so all access goes through `lock`.
class ZipArchive
{
public:
    explicit ZipArchive(const QString& path);

    bool isOpen() const { return handle != nullptr; }
    zip_t* get() const { return handle.get(); }

    std::mutex lock;

private:
    std::unique_ptr<zip_t, decltype(&zip_discard)> handle;
};

} // namespace resource
