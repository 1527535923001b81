/*
 * Keeps its own copy of a byte buffer, and copying a document duplicates those bytes. Null data or
 * a length of 0 or less gives an empty document.
 */
#include "hostos/print/document.h"

#include <cstring>

namespace hostos::print {

Document::Document(const void* data, int length)
{
    if (length <= 0 || data == nullptr)
        length = 0;
    buffer_ = std::make_unique<char[]>(static_cast<size_t>(length));
    length_ = length;
    if (length > 0)
        std::memcpy(buffer_.get(), data, static_cast<size_t>(length));
}

Document::Document(const Document& other)
    : Document(other.buffer_.get(), other.length_)
{
}

// Building the copy first means *this is changed only after the new buffer has been allocated and
// filled.
Document& Document::operator=(const Document& other)
{
    if (this != &other) {
        Document copy(other);
        buffer_ = std::move(copy.buffer_);
        length_ = copy.length_;
    }
    return *this;
}

Document::~Document() = default;

void* Document::content() const
{
    return buffer_.get();
}

int Document::contentLength() const
{
    return length_;
}

} // namespace hostos::print
