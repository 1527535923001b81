/*
 * Runs the sink's libcurl write callback. The first chunk checks the status and, after
 * restartFile, empties the file. Every chunk is then counted against the limit before it is
 * written, starting from the file's existing length.
 */
#include "file_sink.h"

#include "curl_easy.h"

namespace transporter::detail {

FileSink::FileSink(QFile& file, CURL* handle, qint64 limit)
    : file(file)
    , handle(handle)
    , limit(limit)
    , written(file.size())
{
}

size_t FileSink::write(char* data, size_t size, size_t count, void* sink)
{
    const size_t length = size * count;
    return static_cast<FileSink*>(sink)->accept(data, length) ? length : 0;
}

bool FileSink::accept(char* data, size_t length)
{
    // The status is known once body bytes arrive, so it is checked on the first chunk only;
    // returning false makes write return 0, which ends the transfer.
    if (!checked) {
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (!isSuccessStatus(status))
            return false;
        if (restart) {
            if (!file.resize(0))
                return false;
            written = 0;
        }
        checked = true;
    }
    // Example: limit 36 with 30 bytes written; a 10-byte chunk makes 40 > 36, so tooLarge is set
    // and nothing of that chunk is written.
    if (written + static_cast<qint64>(length) > limit) {
        tooLarge = true;
        return false;
    }
    written += static_cast<qint64>(length);
    return file.write(data, static_cast<qint64>(length)) == static_cast<qint64>(length);
}

} // namespace transporter::detail
