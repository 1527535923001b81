/*
 * FixedText appends into a fixed buffer that always ends with a NUL. When an append does not fit,
 * it is cut and complete() turns false. The number formatters build their digits in stack arrays
 * and pass them to text(). writeAll repeats write until every byte is out.
 */
#include "signal_safe_writer.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace faultcatch {

FixedText& FixedText::text(const char* value)
{
    // A null pointer is treated as empty text.
    return text(value, value ? std::strlen(value) : 0);
}

FixedText& FixedText::text(const char* value, std::size_t size)
{
    // The buffer has kCapacity + 1 bytes, so the terminator fits even when the text is full.
    const std::size_t room = kCapacity - size_;
    if (size > room) {
        size = room;
        // The flag stays false until clear(), even if later appends fit.
        complete_ = false;
    }
    std::memcpy(buffer_ + size_, value, size);
    size_ += size;
    buffer_[size_] = '\0';
    return *this;
}

FixedText& FixedText::decimal(long long value)
{
    // 24 bytes hold the 19 digits of the smallest long long plus its sign.
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
    // Negated digit by digit, so that the smallest value does not overflow.
    do {
        // For -123 the remainders are -3, -2 and -1, giving "321-", which is reversed to "-123".
        const long long digit = value % 10;
        digits[count++] = static_cast<char>('0' + (digit < 0 ? -digit : digit));
        value /= 10;
    } while (value != 0);
    if (negative)
        digits[count++] = '-';
    char ordered[24];
    for (int i = 0; i < count; ++i)
        ordered[i] = digits[count - 1 - i];
    return text(ordered, static_cast<std::size_t>(count));
}

FixedText& FixedText::padded(unsigned long value, int width)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < 20);
    while (count < width && count < 20)
        digits[count++] = '0';
    char ordered[24];
    for (int i = 0; i < count; ++i)
        ordered[i] = digits[count - 1 - i];
    return text(ordered, static_cast<std::size_t>(count));
}

FixedText& FixedText::hex(unsigned long long value)
{
    static const char kDigits[] = "0123456789abcdef";
    char ordered[2 + 16];
    ordered[0] = '0';
    ordered[1] = 'x';
    // Always 16 digits: 0x20 prints as "0x0000000000000020".
    for (int i = 0; i < 16; ++i)
        ordered[2 + i] = kDigits[(value >> (4 * (15 - i))) & 0xf];
    return text(ordered, sizeof ordered);
}

void FixedText::clear()
{
    size_ = 0;
    buffer_[0] = '\0';
    complete_ = true;
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failure, so the loop cannot spin forever.
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool writeAll(int fd, const FixedText& text)
{
    return writeAll(fd, text.data(), text.size());
}

} // namespace faultcatch
