#pragma once

#include "receipt/utility.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reads one receipt input (NUL-terminated UTF-8) in a single pass, handing each value to the caller as
// it comes, so that a receipt is built straight from its text without a tree in between.
//
// The grammar is the one the library has always accepted, to the byte, so that every input keeps its
// receipt and its error code: any byte up to 0x20 counts as white space; a UTF-8 byte order mark is
// skipped; text after the first value is ignored; strings may hold raw control characters; a number
// is the longest prefix strtod takes of a run of "0-9+-eE." characters; a \u escape with a bad hex
// digit stands for U+0000, which ends the text there; \u0000 itself is dropped (it would otherwise cut
// the text short); objects and arrays nest at most 1000 deep.
//
// Every value reader takes the whole value at the cursor whatever it holds; a value of another kind
// reads as absent, zero or clear, as a missing member does. Once the text is found not to be JSON the
// readers stop and return those same empty values; failed() tells.
class receipt_json_reader
{
public:
    enum class kind { invalid, null, isFalse, isTrue, string, number, array, object };

    explicit receipt_json_reader(const char* text);
    receipt_json_reader(const receipt_json_reader&) = delete;
    receipt_json_reader& operator=(const receipt_json_reader&) = delete;

    bool failed() const { return m_failed; }

    // What the value at the cursor is, by its first character; nothing is taken.
    kind next() const;

    // A string with its control characters removed: they would reach the printer as commands.
    receipt_text text();
    std::optional<double> number();
    int integer();
    float amount();
    // Whole seconds since 1970.
    std::int64_t time();
    // Set for any value but false: a member that is there at all counts.
    bool flag();
    void skip();

    // Calls onMember(key) for each member of the object at the cursor, in the text's order. The key is
    // valid until the member's value is read; a value onMember leaves unread is stepped over. Returns
    // whether the value was an object (otherwise it is skipped).
    template <typename OnMember> bool members(OnMember&& onMember);
    // Calls onElement() for each element of the array at the cursor, which reads or leaves it alike.
    template <typename OnElement> bool elements(OnElement&& onElement);

private:
    bool open(char bracket);
    bool closesAtOnce(char bracket);
    bool nextItem();
    void close(char bracket);
    bool key(std::string_view& key);
    // Reads the string at the cursor. `decoded` is its text up to any U+0000, a view of the input when
    // it has no escape and of `scratch` otherwise; `clean` is set when it surely holds no control
    // character.
    bool string(std::string_view& decoded, std::string& scratch, bool& clean);
    bool numberToken(double& value);
    void literal(const char* word, std::size_t length);
    void skipSpace();
    void fail();

    // The text as read: the input, or a copy without its \u0000 escapes. A NUL ends it.
    std::string m_cleaned;
    const char* m_at;
    // The NUL that ends the text.
    const char* m_end;
    std::size_t m_depth = 0;
    bool m_failed = false;
    // Counts values begun, so that members() and elements() can tell a value their caller left unread.
    std::uint64_t m_valuesBegun = 0;
    std::string m_keyScratch;
    std::string m_textScratch;
};

// The keys one kind of object is read for, named once in a table.
template <std::size_t Count> class receipt_json_keys
{
public:
    explicit receipt_json_keys(const std::array<std::string_view, Count>& names)
        : m_names(names)
    {
        static_assert(Count <= 32, "one bit per key");
    }

    // The place of `key` among the names; Count for any other key.
    std::size_t find(std::string_view key) const
    {
        std::size_t index = 0;
        while (index < Count && m_names[index] != key)
            ++index;
        return index;
    }

    // The same, and Count again for a key this object has had before: the first of a repeated key is
    // the one that counts, as it always has for receipts.
    std::size_t first(std::string_view key)
    {
        const std::size_t index = find(key);
        if (index == Count || (m_met >> index & 1U) != 0)
            return Count;
        m_met |= 1U << index;
        return index;
    }

private:
    const std::array<std::string_view, Count>& m_names;
    std::uint32_t m_met = 0;
};

// A double as a C int: saturated at the ends, truncated in between.
int receipt_saturated_int(double value);

// The steps every object and array takes, here so that their loops below can inline them.
inline bool receipt_json_reader::closesAtOnce(char bracket)
{
    if (*m_at != bracket)
        return false;
    ++m_at;
    --m_depth;
    return true;
}

inline bool receipt_json_reader::nextItem()
{
    if (m_failed)
        return false;
    skipSpace();
    if (*m_at != ',')
        return false;
    ++m_at;
    skipSpace();
    return true;
}

inline void receipt_json_reader::close(char bracket)
{
    if (m_failed)
        return;
    if (*m_at != bracket) {
        fail();
        return;
    }
    ++m_at;
    --m_depth;
}

inline void receipt_json_reader::skipSpace()
{
    // Bytes 1 to 0x20 in one comparison; the NUL at the end wraps round to 0xFF and stops it.
    while (static_cast<unsigned char>(*m_at - 1) < 0x20)
        ++m_at;
}

inline void receipt_json_reader::fail()
{
    m_failed = true;
}

template <typename OnMember> bool receipt_json_reader::members(OnMember&& onMember)
{
    if (!open('{'))
        return false;
    if (closesAtOnce('}'))
        return true;
    do {
        std::string_view name;
        if (!key(name))
            return true;
        const std::uint64_t begun = m_valuesBegun;
        onMember(name);
        if (m_valuesBegun == begun)
            skip();
    } while (nextItem());
    close('}');
    return true;
}

template <typename OnElement> bool receipt_json_reader::elements(OnElement&& onElement)
{
    if (!open('['))
        return false;
    if (closesAtOnce(']'))
        return true;
    do {
        const std::uint64_t begun = m_valuesBegun;
        onElement();
        if (m_valuesBegun == begun)
            skip();
    } while (nextItem());
    close(']');
    return true;
}
