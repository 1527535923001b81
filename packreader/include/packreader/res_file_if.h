#pragma once

#include <QString>

namespace resource {

// The largest entry, declared or inflated, a reader hands out. The biggest entry of the shipped packs
// (the web application's script bundle) is a few MB; anything near this size is a damaged or hostile
// pack, and reading it whole would exhaust the process's memory.
constexpr qint64 maxEntrySize = 64 * 1024 * 1024;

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
    // Bytes read; 0 when not open, negative on a read error and for an entry that declares more than
    // maxEntrySize or inflates past the size it declares.
    virtual int read(char* buffer, int length) = 0;
    // The entry decoded as UTF-8 up to its first NUL byte; empty when not open, on a read error and for
    // an entry read() refuses.
    virtual QString readAll() = 0;
};

} // namespace resource
