#pragma once

#include <QString>

namespace resource {

// A reader of one entry of a resource pack. Readers of one pack may be used from several threads at
// once; a single reader is used by one thread at a time.
class ResFileIF
{
public:
    ResFileIF() = default;
    ResFileIF(const ResFileIF&) = default;
    ResFileIF& operator=(const ResFileIF&) = default;
    virtual ~ResFileIF() = default;

    // False for a missing entry, an entry of 0 bytes and a pack that could not be opened.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual QString name() = 0;
    // The entry's uncompressed size while open, else 0.
    virtual qint64 size() = 0;
    // Bytes read; 0 when not open, negative on a read error.
    virtual int read(char* buffer, int length) = 0;
    // The entry decoded as UTF-8 up to its first NUL byte; empty when not open or on a read error.
    virtual QString readAll() = 0;
};

} // namespace resource
