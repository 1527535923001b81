#include "receipt/direct_text.h"

#include "receipt/string_scan.h"

#include <array>
#include <string_view>
#include <vector>

namespace storeops::print_cmd_formater {
namespace {

// Deeper texts and objects with more keys go the normalised way: the key check is quadratic.
constexpr int deepest = 64;
constexpr std::size_t mostKeys = 32;
// Up to 15 digits a decimal number converts to the same double in every parser, and an integer
// stays an integer in the document.
constexpr int mostDigits = 15;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

class Scanner
{
public:
    explicit Scanner(const QByteArray& text)
        : m_at(text.constData())
        , m_end(text.constData() + text.size())
    {
    }

    bool wholeObject()
    {
        skipSpace();
        if (!object(1))
            return false;
        skipSpace();
        return m_at == m_end;
    }

private:
    // The byte array keeps a NUL after its data, which is not a space, so the loop stops at the end.
    void skipSpace()
    {
        while (isSpace(*m_at))
            ++m_at;
    }

    static bool isSpace(char c)
    {
        static constexpr auto space = [] {
            std::array<bool, 256> table {};
            table[' '] = table['\n'] = table['\r'] = table['\t'] = true;
            return table;
        }();
        return space[static_cast<unsigned char>(c)];
    }

    bool take(char c)
    {
        skipSpace();
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    bool peek(char c)
    {
        skipSpace();
        return m_at != m_end && *m_at == c;
    }

    bool value(int depth)
    {
        skipSpace();
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case '"': {
            std::string_view ignored;
            bool escaped = false;
            return string(ignored, escaped);
        }
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number();
        }
    }

    bool object(int depth)
    {
        if (depth > deepest || !take('{'))
            return false;
        const std::size_t first = m_keys.size();
        bool ok = true;
        if (!peek('}')) {
            do {
                std::string_view key;
                bool escaped = false;
                ok = peek('"') && string(key, escaped) && isNewKey(key, escaped, first) && take(':')
                    && value(depth);
            } while (ok && take(','));
        }
        m_keys.resize(first);
        return ok && take('}');
    }

    // A key with an escape could equal another one written without it, so it is not compared.
    bool isNewKey(std::string_view key, bool escaped, std::size_t first)
    {
        if (m_keys.size() - first >= mostKeys || escaped)
            return false;
        for (std::size_t i = first; i < m_keys.size(); ++i) {
            if (m_keys[i] == key)
                return false;
        }
        m_keys.push_back(key);
        return true;
    }

    bool array(int depth)
    {
        if (depth > deepest || !take('['))
            return false;
        if (take(']'))
            return true;
        do {
            if (!value(depth))
                return false;
        } while (take(','));
        return take(']');
    }

    // Escapes other than \u read the same in both parsers; raw control characters are not JSON.
    bool string(std::string_view& content, bool& escaped)
    {
        const char* begin = ++m_at;
        for (;;) {
            // Most bytes of a string need no look beyond this table. The byte array keeps a NUL after
            // its data, which is not plain, so the loop stops at the end too.
            m_at = receipt_skip_plain_string_bytes(m_at, m_end);
            while (isPlainStringByte(*m_at))
                ++m_at;
            if (m_at == m_end || static_cast<unsigned char>(*m_at) < 0x20)
                return false;
            if (*m_at == '"')
                break;
            // A backslash: the escaped character must be one of the simple escapes.
            escaped = true;
            if (++m_at == m_end || !isSimpleEscape(*m_at))
                return false;
            ++m_at;
        }
        content = std::string_view(begin, static_cast<std::size_t>(m_at - begin));
        ++m_at;
        return true;
    }

    static bool isPlainStringByte(char c)
    {
        static constexpr auto plain = [] {
            std::array<bool, 256> table {};
            for (std::size_t byte = 0x20; byte < table.size(); ++byte)
                table[byte] = byte != '"' && byte != '\\';
            return table;
        }();
        return plain[static_cast<unsigned char>(c)];
    }

    static bool isSimpleEscape(char c)
    {
        switch (c) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            return true;
        default:
            return false;
        }
    }

    bool word(std::string_view text)
    {
        if (static_cast<std::size_t>(m_end - m_at) < text.size()
            || std::string_view(m_at, text.size()) != text)
            return false;
        m_at += text.size();
        return true;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)? and no exponent.
    bool number()
    {
        const bool negative = m_at != m_end && *m_at == '-';
        if (negative)
            ++m_at;
        if (m_at == m_end || !isDigit(*m_at))
            return false;
        const bool leadingZero = *m_at == '0';
        Digits digits = countDigits();
        if (leadingZero && digits.count > 1)
            return false;
        if (m_at != m_end && *m_at == '.') {
            ++m_at;
            const Digits fraction = countDigits();
            if (fraction.count == 0)
                return false;
            digits.count += fraction.count;
            digits.zeros = digits.zeros && fraction.zeros;
        }
        // The document writes a negative zero as 0, which the library would read as a positive zero.
        if (negative && digits.zeros)
            return false;
        return digits.count <= mostDigits && (m_at == m_end || (*m_at != 'e' && *m_at != 'E'));
    }

    struct Digits
    {
        int count = 0;
        bool zeros = true;
    };

    Digits countDigits()
    {
        Digits digits;
        while (m_at != m_end && isDigit(*m_at)) {
            digits.zeros = digits.zeros && *m_at == '0';
            ++m_at;
            ++digits.count;
        }
        return digits;
    }

    const char* m_at;
    const char* const m_end;
    std::vector<std::string_view> m_keys;
};

} // namespace

bool isDirectText(const QByteArray& utf8)
{
    return Scanner(utf8).wholeObject();
}

} // namespace storeops::print_cmd_formater
