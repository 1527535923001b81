#pragma once

#include <QString>

#include <memory>

struct zip;

namespace toolbox {

// Packs files into a new zip archive, written when it is closed (or when the object ends). An archive
// left at the same path by an earlier run is replaced, not extended. Entry names are stored as UTF-8.
// One thread uses an object.
class ZipCreator
{
public:
    explicit ZipCreator(const QString& archivePath);
    ~ZipCreator();
    ZipCreator(const ZipCreator&) = delete;
    ZipCreator& operator=(const ZipCreator&) = delete;

    // Adds the file on disk under entryName. False when no archive is open, when the file can't be read,
    // when the name is taken, or when the name is not a plain relative path (empty, leading '/', a ".."
    // or "." part). The file is read when the archive is written, so it must stay until then.
    bool addFile(const QString& filePath, const QString& entryName);
    // Writes the archive with every entry added; false when none is open or the write failed.
    bool close();
    // libzip's error code from opening the archive, 0 when it opened.
    int error() const { return error_; }

private:
    struct ArchiveCloser
    {
        void operator()(zip* archive) const;
    };

    std::unique_ptr<zip, ArchiveCloser> archive_;
    int error_ = 0;
};

} // namespace toolbox
