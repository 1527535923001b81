/*
 * Builds a zip archive with libzip: it opens the archive truncated, adds each entry's file under a
 * UTF-8 name and commits everything at zip_close. The archive is held by a unique_ptr whose
 * deleter discards it, so any early return abandons the unfinished archive instead of writing it.
 */
#include "pack_writer.h"

#include <zip.h>

#include <memory>

namespace pack_builder {

namespace {

struct ZipDiscarder
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// Reads the archive's last error message, so it is called right after the libzip call that failed.
std::string zipError(zip_t* archive)
{
    return zip_strerror(archive);
}

} // namespace

bool writePack(const std::string& packPath, const std::vector<PackEntry>& entries, std::string& error)
{
    // libzip writes into a temporary file and renames it over the pack at zip_close.
    int openError = 0;
    std::unique_ptr<zip_t, ZipDiscarder> archive(
        zip_open(packPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &openError));
    if (!archive) {
        // zip_open gives no archive to ask, so the message is built from the bare error code.
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, openError);
        error = packPath + ": " + zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        return false;
    }
    for (const PackEntry& entry : entries) {
        // Start 0 and length -1 take the whole file from its beginning.
        zip_source_t* source = zip_source_file(archive.get(), entry.file.c_str(), 0, -1);
        if (!source) {
            error = entry.file + ": " + zipError(archive.get());
            return false;
        }
        if (zip_file_add(archive.get(), entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // A failed add leaves the source with the caller, so it is freed here; after a
            // successful add the archive owns it.
            zip_source_free(source);
            error = entry.name + ": " + zipError(archive.get());
            return false;
        }
    }
    if (zip_close(archive.get()) != 0) {
        error = packPath + ": " + zipError(archive.get());
        return false;
    }
    // A successful zip_close has already freed the archive, so ownership is dropped to keep the
    // deleter from discarding it again.
    archive.release();
    return true;
}

} // namespace pack_builder
