#pragma once

#include <memory>

namespace hostos::print {

// An owned copy of the bytes to send to a printer. Copies are deep: no two documents share a buffer.
class Document
{
public:
    // Copies `length` bytes from `data`. A negative length, or a null `data` with a positive length,
    // gives a document of length 0.
    Document(const void* data, int length);
    Document(const Document& other);
    Document& operator=(const Document& other);
    ~Document();

    void* content() const;
    int contentLength() const;

private:
    std::unique_ptr<char[]> buffer_;
    int length_ = 0;
};

} // namespace hostos::print
