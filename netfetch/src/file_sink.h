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
    FileSink(QFile& file, CURL* handle);

    // The next body replaces the file's content instead of being appended to it.
    void restartFile() { restart = true; }

    static size_t write(char* data, size_t size, size_t count, void* sink);

private:
    bool accept(char* data, size_t length);

    QFile& file;
    CURL* handle;
    bool restart = false;
    bool checked = false;
};

} // namespace transporter::detail
