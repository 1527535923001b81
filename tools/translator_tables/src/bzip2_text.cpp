/*
 * Decompresses a whole bzip2 file into a string through libbzip2's file interface. A unique_ptr
 * deleter closes the handle on every return.
 */
#include "bzip2_text.h"

#include <bzlib.h>

#include <memory>

namespace translator_tables {

namespace {

struct Bzip2Closer
{
    void operator()(BZFILE* file) const { BZ2_bzclose(file); }
};

} // namespace

bool readBzip2Text(const std::string& path, std::string& text)
{
    std::unique_ptr<BZFILE, Bzip2Closer> file(BZ2_bzopen(path.c_str(), "rb"));
    if (!file)
        return false;
    text.clear();
    // Reads 64 KiB at a time into a stack buffer.
    char buffer[1 << 16];
    for (;;) {
        const int count = BZ2_bzread(file.get(), buffer, sizeof buffer);
        // A negative count is a read or data error, and `text` may already hold part of the
        // content by then; 0 marks the end of the stream.
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        text.append(buffer, static_cast<size_t>(count));
    }
}

} // namespace translator_tables
