#pragma once

#include <QFile>

#include <curl/curl.h>

#include <cstddef>

namespace transporter::detail {

// Writes a download into a file opened for appending, but only the body of a 2xx answer: an error
// page must not land in a file that callers will install or resume.
class FileSink
{
public:
    // The file may grow to `limit` bytes; a body that would pass it stops the transfer.
    FileSink(QFile& file, CURL* handle, qint64 limit);

    // The transfer was stopped because the file would have passed its limit.
    bool overLimit() const { return tooLarge; }

    // The next body replaces the file's content instead of being appended to it.
    void restartFile() { restart = true; }

    static size_t write(char* data, size_t size, size_t count, void* sink);

private:
    bool accept(char* data, size_t length);

    QFile& file;
    CURL* handle;
    qint64 limit;
    qint64 written; // the file's length, counted here so that the file's buffer is not flushed to learn it
    bool tooLarge = false;
    bool restart = false;
    bool checked = false;
};

} // namespace transporter::detail
