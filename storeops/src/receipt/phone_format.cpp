#include "receipt/phone_format.h"

#include <initializer_list>

namespace {

// Puts a dash before each of the given character positions (0-based, of the original text) that
// exists and is not a dash already.
std::string withDashesBefore(const std::string& phone, std::initializer_list<std::size_t> positions)
{
    std::string formatted;
    for (std::size_t i = 0; i < phone.size(); ++i) {
        for (std::size_t position : positions) {
            if (i == position && phone[i] != '-')
                formatted += '-';
        }
        formatted += phone[i];
    }
    return formatted;
}

} // namespace

receipt_text receipt_format_phone(const receipt_text& phone)
{
    if (!phone || phone->empty())
        return std::nullopt;
    const std::string& text = *phone;
    if (text.size() == 11 && text[0] == '1')
        return withDashesBefore(text, { 3, 7 });
    if (text[0] == '0' && text.size() > 6) {
        if (text[1] > '2')
            return withDashesBefore(text, { 4, 8 });
        return withDashesBefore(text, { 3, 7 });
    }
    if (text.size() >= 4 && text.compare(0, 3, "+86") == 0)
        return withDashesBefore(text, { 3 });
    return text;
}
