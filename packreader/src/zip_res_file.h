#pragma once

#include "packreader/res_file_if.h"
#include "zip_archive.h"

#include <common/ref_ptr.h>

#include <zip.h>

#include <memory>

namespace resource {

// Reads one entry of a zip archive; holds the archive's lock for each call into libzip.
class ZipResFile : public ResFileIF
{
public:
    ZipResFile(const QString& name, common::RefPtr<ZipArchive> archive);
    ~ZipResFile() override;

    bool open() override;
    void close() override;
    QString name() override;
    qint64 size() override;
    int read(char* buffer, int length) override;
    QString readAll() override;

private:
    void closeLocked();
    int readLocked(char* buffer, int length);
    int refuse(const char* reason);

    QString entryName;
    common::RefPtr<ZipArchive> archive;
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> entry;
    zip_stat_t entryInfo {};
    zip_uint64_t inflated = 0;
    bool refused = false;
};

} // namespace resource
