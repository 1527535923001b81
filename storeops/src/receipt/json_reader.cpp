#include "receipt/json_reader.h"

#include "receipt/string_scan.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t deepestNesting = 1000;

// The && chain stops at the first character that is not '0', so a terminating NUL ends it before
// anything past it is read.
bool isHexZeroRun(const char* text)
{
    return text[0] == '0' && text[1] == '0' && text[2] == '0' && text[3] == '0';
}

// Removes every \u0000 escape inside strings; anything outside strings is left for the reader to judge.
std::string dropNulEscapes(const char* text)
{
    std::string kept;
    bool inString = false;
    for (const char* p = text; *p; ++p) {
        if (!inString) {
            inString = *p == '"';
            kept += *p;
            continue;
        }
        if (*p == '"') {
            inString = false;
            kept += *p;
        } else if (*p == '\\' && p[1] == 'u' && isHexZeroRun(p + 2)) {
            // With p on the backslash, this plus the loop's ++p steps over all six characters of
            // the escape, so none of it is kept.
            p += 5;
        } else if (*p == '\\' && p[1] != '\0') {
            // An escaped pair is copied whole, so an escaped quote does not end the string and an
            // escaped backslash followed by u0000 is not taken for the escape.
            kept += *p++;
            kept += *p;
        } else {
            kept += *p;
        }
    }
    return kept;
}

// How a string's bytes are scanned: most are plain and take one look each.
enum class StringByte : unsigned char { plain, control, quote, backslash, nul };

// Built at compile time: byte 0 is nul, 1 to 0x1F and 0x7F are control, and every byte not
// otherwise set, multibyte UTF-8 included, is plain.
constexpr std::array<StringByte, 256> stringBytes = [] {
    std::array<StringByte, 256> bytes {};
    for (unsigned byte = 1; byte < 0x20; ++byte)
        bytes[byte] = StringByte::control;
    bytes[0x7F] = StringByte::control;
    bytes['"'] = StringByte::quote;
    bytes['\\'] = StringByte::backslash;
    bytes[0] = StringByte::nul;
    return bytes;
}();

StringByte stringByte(char c)
{
    return stringBytes[static_cast<unsigned char>(c)];
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isNumberCharacter(char c)
{
    return isDigit(c) || c == '+' || c == '-' || c == 'e' || c == 'E' || c == '.';
}

// Four hex digits; a bad digit makes the whole escape 0.
unsigned hex4(const char* digits)
{
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = digits[i];
        unsigned digit = 0;
        if (isDigit(c))
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            return 0;
        // Each digit adds four bits: "00e9" gives 0xE9.
        value = value << 4 | digit;
    }
    return value;
}

void appendUtf8(std::string& out, unsigned long codepoint)
{
    // UTF-8 by range; for example U+00E9 takes the two-byte branch, giving 0xC3 then 0xA9.
    if (codepoint < 0x80) {
        out += static_cast<char>(codepoint);
    } else if (codepoint < 0x800) {
        out += static_cast<char>(0xC0 | codepoint >> 6);
        out += static_cast<char>(0x80 | (codepoint & 0x3F));
    } else if (codepoint < 0x10000) {
        out += static_cast<char>(0xE0 | codepoint >> 12);
        out += static_cast<char>(0x80 | (codepoint >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (codepoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | codepoint >> 18);
        out += static_cast<char>(0x80 | (codepoint >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (codepoint >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (codepoint & 0x3F));
    }
}

bool isLowSurrogate(unsigned code)
{
    return code >= 0xDC00 && code <= 0xDFFF;
}

// Decodes the \u escape at `at` (one code unit, or a surrogate pair) before `end`; the number of
// characters it took, 0 when it is not a whole escape or a surrogate stands alone.
std::size_t decodeUnicodeEscape(const char* at, const char* end, std::string& out)
{
    if (end - at < 6)
        return 0;
    const unsigned first = hex4(at + 2);
    if (isLowSurrogate(first))
        return 0;
    // Anything but a high surrogate stands alone; a bad hex digit arrives as 0 and is appended as
    // U+0000, where beforeNul later cuts.
    if (first < 0xD800 || first > 0xDBFF) {
        appendUtf8(out, first);
        return 6;
    }
    const char* second = at + 6;
    if (end - second < 6 || second[0] != '\\' || second[1] != 'u')
        return 0;
    const unsigned low = hex4(second + 2);
    if (!isLowSurrogate(low))
        return 0;
    appendUtf8(out, 0x10000 + ((first & 0x3FFUL) << 10 | (low & 0x3FF)));
    return 12;
}

// Decodes the escapes of a string's characters [begin, end); false for a bad escape.
bool decodeEscapes(const char* begin, const char* end, std::string& out)
{
    out.clear();
    for (const char* at = begin; at < end;) {
        if (*at != '\\') {
            out += *at++;
            continue;
        }
        char plain = 0;
        // at[1] is always before end, because string() ends a string only after stepping over
        // whole escaped pairs.
        switch (at[1]) {
        case 'b':
            plain = '\b';
            break;
        case 'f':
            plain = '\f';
            break;
        case 'n':
            plain = '\n';
            break;
        case 'r':
            plain = '\r';
            break;
        case 't':
            plain = '\t';
            break;
        case '"':
        case '\\':
        case '/':
            plain = at[1];
            break;
        case 'u': {
            // On success the escape is already appended to out, so continue skips the shared
            // append below.
            const std::size_t taken = decodeUnicodeEscape(at, end, out);
            if (taken == 0)
                return false;
            at += taken;
            continue;
        }
        default:
            return false;
        }
        out += plain;
        at += 2;
    }
    return true;
}

// Text after a decoded U+0000 never reached the receipt: it ended the text.
std::string_view beforeNul(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

// The longest prefix of the text at `begin` that strtod reads as a decimal number, and its value when
// the digits make it exact in double arithmetic (a mantissa of at most 2^53 scaled by an exact power of
// ten); `exact` is false when the value must come from strtod. The prefix holds only characters of
// "0-9+-eE.", so it never goes past the run the library hands strtod.
struct DecimalPrefix
{
    const char* end = nullptr;
    bool exact = false;
    double value = 0;
};

DecimalPrefix decimalPrefix(const char* begin)
{
    static constexpr double powersOfTen[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
    constexpr std::uint64_t largestExactMantissa = std::uint64_t { 1 } << 53;
    constexpr int mostMantissaDigits = 19;

    DecimalPrefix prefix;
    const char* at = begin;
    const bool negative = *at == '-';
    if (*at == '-' || *at == '+')
        ++at;
    std::uint64_t mantissa = 0;
    int significantDigits = 0;
    int digits = 0;
    int scale = 0;
    // Leading zeros are not significant. After 19 significant digits later ones are counted but
    // not added, so the mantissa stays below 10^19, inside 64 bits, and the number goes to strtod.
    const auto takeDigit = [&](char c) {
        ++digits;
        if (significantDigits > 0 || c != '0')
            ++significantDigits;
        if (significantDigits <= mostMantissaDigits)
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    };
    for (; isDigit(*at); ++at)
        takeDigit(*at);
    if (*at == '.') {
        // Each fraction digit lowers the scale: "12.34" gives mantissa 1234 and scale -2.
        for (++at; isDigit(*at); ++at, --scale)
            takeDigit(*at);
    }
    // No digit on either side of the point, as in "-" or "-.": end stays null and numberToken
    // fails.
    if (digits == 0)
        return prefix;
    prefix.end = at;

    // The exponent counts only when a digit follows; for "1e" or "1e+" the prefix ends before the
    // 'e'.
    if (*at == 'e' || *at == 'E') {
        const char* exponentAt = at + 1;
        const bool exponentNegative = *exponentAt == '-';
        if (*exponentAt == '-' || *exponentAt == '+')
            ++exponentAt;
        if (isDigit(*exponentAt)) {
            int exponent = 0;
            for (; isDigit(*exponentAt); ++exponentAt)
                exponent = std::min(exponent * 10 + (*exponentAt - '0'), 100000);
            scale += exponentNegative ? -exponent : exponent;
            prefix.end = exponentAt;
        }
    }

    // A zero mantissa is exact whatever the exponent and keeps its sign: "-0e5" gives -0.0.
    if (mantissa == 0) {
        prefix.exact = true;
        prefix.value = negative ? -0.0 : 0.0;
    } else if (significantDigits <= mostMantissaDigits && mantissa <= largestExactMantissa && scale >= -22
        && scale <= 22) {
        // Both operands are exact doubles, so the single multiplication or division rounds once to
        // the nearest double: "12.34" is 1234 / 1e2.
        const double magnitude = scale >= 0 ? static_cast<double>(mantissa) * powersOfTen[scale]
                                            : static_cast<double>(mantissa) / powersOfTen[-scale];
        prefix.exact = true;
        prefix.value = negative ? -magnitude : magnitude;
    }
    return prefix;
}

// The value by strtod of the run of "0-9+-eE." at `begin`, in the process locale as the library always
// read numbers: '.' becomes the locale's decimal point first. Null when strtod takes nothing.
const char* numberByStrtod(const char* begin, double& value)
{
    const char* end = begin;
    while (isNumberCharacter(*end))
        ++end;
    std::string copy(begin, end);
    // strtod reads the locale's decimal point; the swap is one character for one, so offsets in
    // the copy match offsets in the input.
    std::replace(copy.begin(), copy.end(), '.', *std::localeconv()->decimal_point);
    char* taken = nullptr;
    value = std::strtod(copy.c_str(), &taken);
    // strtod's end in the copy is mapped back to the same offset in the input.
    return taken == copy.c_str() ? nullptr : begin + (taken - copy.c_str());
}

} // namespace

int receipt_saturated_int(double value)
{
    // Comparing as doubles: 3e9 gives INT_MAX, -3e9 gives INT_MIN, and 2.9 and -2.9 truncate to 2
    // and -2.
    if (value >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

receipt_json_reader::receipt_json_reader(const char* text)
    : m_at(text)
{
    // The copy is made only when the escape occurs; otherwise the reader points into the caller's
    // text, which must then outlive it.
    const bool cleaned = std::strstr(text, "\\u0000") != nullptr;
    if (cleaned) {
        m_cleaned = dropNulEscapes(text);
        m_at = m_cleaned.c_str();
    }
    const std::size_t length = cleaned ? m_cleaned.size() : std::strlen(text);
    m_end = m_at + length;
    // The mark is skipped only when the text goes on after it (the copy counts without its NUL).
    const std::size_t shortestMarked = cleaned ? 5 : 4;
    if (length >= shortestMarked && std::strncmp(m_at, "\xEF\xBB\xBF", 3) == 0)
        m_at += 3;
    skipSpace();
}

receipt_json_reader::kind receipt_json_reader::next() const
{
    if (m_failed)
        return kind::invalid;
    // Only the first character is judged: "nul" reports null here and fails in literal() when
    // taken.
    switch (*m_at) {
    case 'n':
        return kind::null;
    case 'f':
        return kind::isFalse;
    case 't':
        return kind::isTrue;
    case '"':
        return kind::string;
    case '[':
        return kind::array;
    case '{':
        return kind::object;
    default:
        return *m_at == '-' || isDigit(*m_at) ? kind::number : kind::invalid;
    }
}

receipt_text receipt_json_reader::text()
{
    // Counted before the kind is checked, so members() and elements() take a value of another kind
    // as read.
    ++m_valuesBegun;
    if (next() != kind::string) {
        skip();
        return std::nullopt;
    }
    std::string_view decoded;
    bool clean = false;
    if (!string(decoded, m_textScratch, clean))
        return std::nullopt;
    // Only strings that might hold control characters go through receipt_strip_controls; the
    // others are copied as they are.
    return clean ? std::string(decoded) : receipt_strip_controls(decoded);
}

std::optional<double> receipt_json_reader::number()
{
    ++m_valuesBegun;
    if (next() != kind::number) {
        skip();
        return std::nullopt;
    }
    double value = 0;
    if (!numberToken(value))
        return std::nullopt;
    return value;
}

int receipt_json_reader::integer()
{
    const std::optional<double> value = number();
    return value ? receipt_saturated_int(*value) : 0;
}

float receipt_json_reader::amount()
{
    const std::optional<double> value = number();
    return value ? static_cast<float>(*value) : 0.0f;
}

std::int64_t receipt_json_reader::time()
{
    const std::optional<double> value = number();
    if (!value)
        return 0;
    // Out-of-range seconds would make the conversion undefined: they saturate instead.
    const double seconds = std::trunc(*value);
    // 9.2e18 is below 2^63, about 9.22e18, so every value that passes both checks converts to
    // int64_t.
    constexpr double limit = 9.2e18;
    if (std::isnan(seconds))
        return 0;
    if (seconds >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (seconds <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(seconds);
}

bool receipt_json_reader::flag()
{
    ++m_valuesBegun;
    // Only the literal false clears the flag; null, 0 and an empty string all read as set.
    if (next() == kind::isFalse) {
        literal("false", 5);
        return false;
    }
    skip();
    return true;
}

void receipt_json_reader::skip()
{
    ++m_valuesBegun;
    double number = 0;
    std::string_view decoded;
    bool clean = false;
    switch (next()) {
    case kind::null:
        literal("null", 4);
        break;
    case kind::isFalse:
        literal("false", 5);
        break;
    case kind::isTrue:
        literal("true", 4);
        break;
    case kind::string:
        string(decoded, m_textScratch, clean);
        break;
    case kind::number:
        numberToken(number);
        break;
    case kind::array:
        // With empty callbacks, elements() and members() skip each item themselves, which walks
        // the whole nested value.
        elements([] {});
        break;
    case kind::object:
        members([](std::string_view) {});
        break;
    case kind::invalid:
        fail();
        break;
    }
}

bool receipt_json_reader::open(char bracket)
{
    ++m_valuesBegun;
    if (m_failed)
        return false;
    if (*m_at != bracket) {
        skip();
        return false;
    }
    if (m_depth >= deepestNesting) {
        fail();
        return false;
    }
    ++m_depth;
    ++m_at;
    skipSpace();
    return true;
}

bool receipt_json_reader::key(std::string_view& key)
{
    if (*m_at != '"') {
        fail();
        return false;
    }
    bool clean = false;
    // Keys decode into their own scratch, so decoding the member's string value into m_textScratch
    // leaves the key's view intact.
    if (!string(key, m_keyScratch, clean))
        return false;
    skipSpace();
    if (*m_at != ':') {
        fail();
        return false;
    }
    ++m_at;
    skipSpace();
    return true;
}

bool receipt_json_reader::string(std::string_view& decoded, std::string& scratch, bool& clean)
{
    const char* begin = m_at + 1;
    const char* end = begin;
    clean = true;
    bool escaped = false;
    // The end is found first, stepping over escaped pairs; the escapes are judged afterwards.
    for (;;) {
        // Whatever the helper returns, the loop after it steps over any remaining plain bytes, so
        // end stops on a quote, control byte, backslash or NUL.
        end = receipt_skip_plain_string_bytes(end, m_end);
        while (stringByte(*end) == StringByte::plain)
            ++end;
        const StringByte byte = stringByte(*end);
        if (byte == StringByte::quote)
            break;
        if (byte == StringByte::control) {
            // Raw control characters are accepted but mark the string for stripping in text().
            clean = false;
            ++end;
            continue;
        }
        // A NUL here means the text ended inside the string; a backslash just before the final NUL
        // cannot form a pair.
        if (byte == StringByte::nul || end[1] == '\0') {
            fail();
            return false;
        }
        escaped = true;
        // The pair is stepped whole so an escaped quote does not end the string; decodeEscapes
        // later judges the escape.
        end += 2;
    }
    if (!escaped) {
        decoded = std::string_view(begin, static_cast<std::size_t>(end - begin));
    } else {
        if (!decodeEscapes(begin, end, scratch)) {
            fail();
            return false;
        }
        // An escape may decode to a control character or to U+0000, so the text is cut at the
        // first NUL and never counted clean.
        decoded = beforeNul(scratch);
        clean = false;
    }
    m_at = end + 1;
    return true;
}

bool receipt_json_reader::numberToken(double& value)
{
    const DecimalPrefix prefix = decimalPrefix(m_at);
    const char* taken = prefix.end;
    // The exact path needs no strtod; when no digit was found, taken stays null and the token
    // fails without calling it.
    if (prefix.exact)
        value = prefix.value;
    else if (taken != nullptr)
        taken = numberByStrtod(m_at, value);
    if (taken == nullptr) {
        fail();
        return false;
    }
    m_at = taken;
    return true;
}

void receipt_json_reader::literal(const char* word, std::size_t length)
{
    // strncmp stops at the first difference, the terminating NUL included, so a short text such as
    // "tru" fails without reading past its end.
    if (std::strncmp(m_at, word, length) != 0) {
        fail();
        return;
    }
    m_at += length;
}
