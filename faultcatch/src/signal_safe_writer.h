#pragma once

#include <cstddef>

namespace faultcatch {

// Text composed in a fixed buffer: no heap, lock or locale, so the crash handler may use it.
class FixedText
{
public:
    static constexpr std::size_t kCapacity = 4096;

    FixedText& text(const char* value);
    FixedText& text(const char* value, std::size_t size);
    FixedText& decimal(long long value);
    // Zero-padded to width digits.
    FixedText& padded(unsigned long value, int width);
    FixedText& hex(unsigned long long value);

    const char* data() const { return buffer_; }
    std::size_t size() const { return size_; }
    // False when something did not fit and was cut off.
    bool complete() const { return complete_; }
    void clear();

private:
    char buffer_[kCapacity + 1] = {};
    std::size_t size_ = 0;
    bool complete_ = true;
};

// write() until everything is out; false on an error other than EINTR.
bool writeAll(int fd, const char* data, std::size_t size);
bool writeAll(int fd, const FixedText& text);

} // namespace faultcatch
