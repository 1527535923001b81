#include "ksid/unread_names.h"

#include "ksid/hex_digit.h"
#include "ksid/spelling.h"

#include <algorithm>
#include <array>
#include <climits>

namespace toolbox::ksid {
namespace {

// The name's four letters, then the separator.
constexpr int kSeparator = 4;
constexpr char kSpelled[] = { 'k', 's', 'i', 'd' };
constexpr int kNone = INT_MAX;

// Which of the name's letters (bits 0-3) or a separator (bit 4) the character is, in any case that folds
// to it.
int spelledBits(QChar c)
{
    const ushort u = c.unicode();
    if (u == ':' || u == '=')
        return 1 << kSeparator;
    if (u < 0x80 && !c.isLetter())
        return 0;
    const QChar folded = c.toCaseFolded();
    for (int letter = 0; letter < kSeparator; ++letter) {
        if (folded == QLatin1Char(kSpelled[letter]))
            return 1 << letter;
    }
    return 0;
}

// The bits of every character whose code ends in a byte: an escape ending in those two hex digits ("%6B",
// "\u212A") may read as it.
const std::array<unsigned char, 256>& spelledByLowByte()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> bits {};
        for (int u = 0; u <= 0xFFFF; ++u)
            bits[static_cast<std::size_t>(u & 0xFF)] |= static_cast<unsigned char>(spelledBits(QChar(u)));
        return bits;
    }();
    return table;
}

// What the machine asks of a character, looked up once for the characters below 0x80.
struct CharacterClass
{
    int spelled = 0; // spelledBits
    int hex = -1;
    bool startsEscape = false;
    // What a deeper escape may be written with: backslashes, "%", the "u" of "\uXXXX" and hex digits.
    bool inEscape = false;
    bool blankOrQuote = false;
    // The letter of an escape that writes a blank ("\t", "\n", "\r"), between the name and its separator.
    bool blankEscape = false;
};

CharacterClass classOf(QChar c)
{
    CharacterClass found;
    found.spelled = spelledBits(c);
    found.hex = hexDigit(c);
    found.startsEscape = c == QLatin1Char('\\') || c == QLatin1Char('%');
    found.inEscape = found.startsEscape || c == QLatin1Char('u') || found.hex >= 0;
    found.blankOrQuote = c.isSpace() || isQuote(c);
    found.blankEscape = c == QLatin1Char('t') || c == QLatin1Char('n') || c == QLatin1Char('r');
    return found;
}

CharacterClass classAt(QChar c)
{
    static const std::array<CharacterClass, 0x80> ascii = [] {
        std::array<CharacterClass, 0x80> classes;
        for (ushort u = 0; u < 0x80; ++u)
            classes[u] = classOf(QChar(u));
        return classes;
    }();
    return c.unicode() < 0x80 ? ascii[c.unicode()] : classOf(c);
}

// The machine's states: the next of the name's letters or its separator to spell (the slot), read as
// itself so far (Plain), with an escape among what came before (Escaped), or inside an escape that is to
// spell it (InEscape). Each holds the earliest start of a name that reached it.
enum Kind { Plain, Escaped, InEscape };
constexpr int kSlots = kSeparator + 1;
constexpr int kStates = 3 * kSlots;

constexpr int stateOf(Kind kind, int slot)
{
    return kind * kSlots + slot;
}

class States
{
public:
    bool empty() const { return active_ == 0; }
    bool holds(int state) const { return (active_ & (1u << state)) != 0; }
    int start(int state) const { return start_[static_cast<std::size_t>(state)]; }
    unsigned active() const { return active_; }

    void reach(int state, int from)
    {
        int& held = start_[static_cast<std::size_t>(state)];
        held = holds(state) ? std::min(held, from) : from;
        active_ |= 1u << state;
    }
    void clear() { active_ = 0; }

private:
    std::array<int, kStates> start_ {};
    unsigned active_ = 0;
};

class UnreadNames
{
public:
    UnreadNames(const Level& level, const MaskedSites& sitesRead)
        : level_(level)
        , text_(level.text)
        , sitesRead_(sitesRead)
        , lastEscape_(lastEscape(level.text))
    {
    }

    int first();

private:
    void step(const CharacterClass& c, int codeBits);
    void found(bool escaped, int start);

    const Level& level_;
    QStringView text_;
    const MaskedSites& sitesRead_;
    int lastEscape_;
    // The states before and after the character read: two, so that none is copied.
    States states_[2];
    int now_ = 0;
    int first_ = kNone;
};

int UnreadNames::first()
{
    if (lastEscape_ < 0)
        return -1;
    int previousHex = -1;
    for (int position = 0; position < text_.size(); ++position) {
        const CharacterClass c = classAt(text_.at(position));
        // The last two characters as the hex digits that end an escape's code.
        const int codeBits = previousHex >= 0 && c.hex >= 0
            ? spelledByLowByte()[static_cast<std::size_t>(previousHex * 16 + c.hex)]
            : 0;
        previousHex = c.hex;
        if (c.startsEscape || ((c.spelled & 1) != 0 && !continuesName(unitBefore(text_, position))))
            states_[now_].reach(stateOf(Plain, 0), position);
        if (!states_[now_].empty())
            step(c, codeBits);
    }
    return first_ == kNone ? -1 : first_;
}

void UnreadNames::step(const CharacterClass& c, int codeBits)
{
    const States& now = states_[now_];
    States& next = states_[1 - now_];
    next.clear();
    for (unsigned active = now.active(); active != 0; active &= active - 1) {
        const int state = __builtin_ctz(active);
        const auto kind = static_cast<Kind>(state / kSlots);
        const int slot = state % kSlots;
        const int start = now.start(state);
        const bool spelled = (c.spelled & (1 << slot)) != 0;
        const bool last = slot == kSeparator;
        if (kind != InEscape) {
            if (spelled && last)
                found(kind == Escaped, start);
            else if (spelled)
                next.reach(stateOf(kind, slot + 1), start);
            if (last && c.blankOrQuote)
                next.reach(state, start);
            if (c.startsEscape)
                next.reach(stateOf(InEscape, slot), start);
            continue;
        }
        if (spelled || (codeBits & (1 << slot)) != 0) {
            if (last)
                found(true, start);
            else
                next.reach(stateOf(Escaped, slot + 1), start);
        }
        if (c.inEscape || (last && (c.blankOrQuote || c.blankEscape)))
            next.reach(state, start);
    }
    now_ = 1 - now_;
}

// A name spelled as itself here, with its separator, was read here or at a shallower level: it counts only
// where its value may hold escapes still to read and no shallower reading has decided where it ends.
void UnreadNames::found(bool escaped, int start)
{
    if (!escaped && start > lastEscape_)
        return;
    const auto read = sitesRead_.find(level_.origin(start));
    if (!escaped && read != sitesRead_.end() && !read->second.unfinished)
        return;
    first_ = std::min(first_, start);
}

} // namespace

int firstUnreadName(const Level& level, const MaskedSites& sitesRead)
{
    return UnreadNames(level, sitesRead).first();
}

} // namespace toolbox::ksid
