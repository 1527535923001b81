#include "ksid/known_keys.h"

#include "ksid/char_search.h"
#include "ksid/escape_levels.h"
#include "ksid/hex_digit.h"
#include "ksid/spelling.h"

#include <QUrl>

#include <algorithm>
#include <mutex>

namespace toolbox::ksid {
namespace {

// A login key is a token of a few dozen characters (see toolbox::rememberKsid for the shape): what else
// stands under the name ("1", "undefined", an order's number) may be a word of any text, and taking it out
// everywhere would lose ordinary content.
constexpr int kShortestKey = 8;
constexpr int kLongestKey = 512;
// The profiles of one installation are few; found values beyond these are masked where they stand only.
constexpr std::size_t kMostRemembered = 32;
constexpr std::size_t kMostFound = 64;
// Records travel as JSON texts in strings of requests, and those in log lines.
constexpr int kDeepestEscaping = 3;

QString jsonEscaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

// Whether the backslash at `position` starts an escape: an odd run of backslashes ends there, counted no
// further back than `from`.
bool escapes(const ushort* characters, int position, int from)
{
    int run = 0;
    while (position - run >= from && characters[position - run] == '\\')
        ++run;
    return run % 2 == 1;
}

// Where a key that stands from `position` is taken out from: where it stands in a JSON escape ("\\n"
// before "nAb1...", "\\u00" before "41Ab..."), the escape goes with it, so that no half escape is left to
// read the next character. Looked for no further back than `from`.
int escapeStart(const ushort* characters, int position, int from)
{
    for (int digits = 0; digits < 4; ++digits) {
        const int backslash = position - digits - 2;
        if (backslash < from || characters[backslash + 1] != 'u' || !escapes(characters, backslash, from))
            continue;
        const bool hex = std::all_of(characters + backslash + 2, characters + position,
            [](ushort c) { return hexDigit(QChar(c)) >= 0; });
        if (hex)
            return backslash;
    }
    return position > from && escapes(characters, position - 1, from) ? position - 1 : position;
}

bool before(const QString& a, const QString& b)
{
    if (a.at(0) != b.at(0))
        return a.at(0) < b.at(0);
    return a.size() > b.size();
}

struct Remembered
{
    std::mutex mutex;
    std::vector<QString> keys;
    std::shared_ptr<const KeyForms> forms = std::make_shared<KeyForms>();
};

Remembered& remembered()
{
    static Remembered instance;
    return instance;
}

} // namespace

namespace {

// JSON's brackets, commas and colons never stand in a key: one that held them could match a text's
// structure, and taking it out would break the JSON around it.
bool inKey(QChar c)
{
    const ushort u = c.unicode();
    return u > ' ' && u < 0x7F && u != '{' && u != '}' && u != '[' && u != ']' && u != ',' && u != ':';
}

// A quote or backslash at either end would take half an escape or a string's quote with it.
bool endsKey(QChar c)
{
    return inKey(c) && c != QLatin1Char('"') && c != QLatin1Char('\'') && c != QLatin1Char('\\');
}

} // namespace

bool mayStartKey(QChar c)
{
    return endsKey(c);
}

bool mayBeKey(QStringView value)
{
    if (value.size() < kShortestKey || value.size() > kLongestKey)
        return false;
    if (!endsKey(value.front()) || !endsKey(value.back()))
        return false;
    bool letter = false;
    bool digit = false;
    for (const QChar c : value) {
        const ushort u = c.unicode();
        if (!inKey(c))
            return false;
        letter = letter || ((u | 0x20) >= 'a' && (u | 0x20) <= 'z');
        digit = digit || (u >= '0' && u <= '9');
    }
    return letter && digit;
}

void KeyForms::addForm(QString form)
{
    const char16_t first = form.at(0).unicode();
    if (std::find(firsts_.begin(), firsts_.end(), first) == firsts_.end())
        firsts_.push_back(first);
    const auto at = std::lower_bound(forms_.begin(), forms_.end(), form, before);
    if (std::find(at, forms_.end(), form) == forms_.end())
        forms_.insert(at, std::move(form));
}

void KeyForms::add(QStringView key)
{
    QString escaped = key.toString();
    addForm(escaped);
    // Most keys hold nothing that JSON escapes or a URL encodes: their other forms are the same.
    const auto escapes = [](QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\\'); };
    if (std::any_of(key.begin(), key.end(), escapes)) {
        for (int depth = 0; depth < kDeepestEscaping; ++depth) {
            escaped = jsonEscaped(escaped);
            addForm(escaped);
        }
    }
    const auto unreserved = [](QChar c) {
        const ushort u = c.unicode();
        return u < 0x80 && (c.isLetterOrNumber() || u == '-' || u == '.' || u == '_' || u == '~');
    };
    if (std::all_of(key.begin(), key.end(), unreserved))
        return;
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(key.toString()));
    addForm(encoded);
    QString lowerHex = encoded;
    for (int at = lowerHex.indexOf(QLatin1Char('%')); at >= 0 && at + 2 < lowerHex.size();
         at = lowerHex.indexOf(QLatin1Char('%'), at + 3)) {
        lowerHex[at + 1] = lowerHex.at(at + 1).toLower();
        lowerHex[at + 2] = lowerHex.at(at + 2).toLower();
    }
    addForm(lowerHex);
}

int KeyForms::matchAt(QStringView text, int position) const
{
    const QChar first = text.at(position);
    auto at = std::lower_bound(
        forms_.begin(), forms_.end(), first, [](const QString& form, QChar c) { return form.at(0) < c; });
    const QStringView rest = text.mid(position);
    for (; at != forms_.end() && at->at(0) == first; ++at) {
        if (rest.startsWith(*at))
            return static_cast<int>(at->size());
    }
    return 0;
}

KnownKeys::KnownKeys()
{
    Remembered& all = remembered();
    std::lock_guard<std::mutex> lock(all.mutex);
    remembered_ = all.forms;
}

void KnownKeys::found(QStringView value)
{
    if (foundValues_.size() == kMostFound
        || std::find(foundValues_.begin(), foundValues_.end(), value) != foundValues_.end())
        return;
    // And as its reader reads it: a query's value percent-decoded, a string's with its escapes read ("%2F",
    // "\u0053"); no escape writes a character with more than six.
    const bool written = mayBeKey(value);
    Readings readings;
    const bool escaped = value.size() <= 6 * kLongestKey
        && (value.contains(QLatin1Char('\\')) || value.contains(QLatin1Char('%')));
    QStringView read = escaped ? readings.next(Readings::logged(value)).text : value;
    // A value its reading gives in quotes ("%22K%22") is the text inside them.
    if (read != value && read.size() >= 2 && isQuote(read.front()) && read.back() == read.front())
        read = read.mid(1, read.size() - 2);
    const bool readOtherwise = read != value && mayBeKey(read);
    if (!written && !readOtherwise)
        return;
    foundValues_.push_back(value.toString());
    if (written)
        found_.add(value);
    if (readOtherwise)
        found_.add(read);
}

bool KnownKeys::empty() const
{
    return remembered_->empty() && found_.empty();
}

QString KnownKeys::takenOut(const QString& text) const
{
    if (empty())
        return text;
    const KeyForms& remembered = *remembered_;
    // The characters a form starts with: where they are four or fewer, as where one key is known, the text
    // is searched for them eight characters at a time; else each character's low byte is looked up.
    std::vector<char16_t> firsts = remembered.firsts();
    for (const char16_t c : found_.firsts()) {
        if (std::find(firsts.begin(), firsts.end(), c) == firsts.end())
            firsts.push_back(c);
    }
    const bool few = firsts.size() <= 4;
    char16_t wanted[4] = { firsts[0], firsts[0], firsts[0], firsts[0] };
    std::array<std::uint64_t, 4> lowBytes {};
    for (std::size_t i = 0; i < firsts.size(); ++i) {
        wanted[std::min<std::size_t>(i, 3)] = firsts[i];
        lowBytes[(firsts[i] & 0xFF) / 64] |= std::uint64_t { 1 } << (firsts[i] % 64);
    }
    const int size = static_cast<int>(text.size());
    const ushort* const characters = text.utf16();
    const auto next = [&](int from) {
        if (few)
            return nextOfAny(text, from, wanted);
        while (from < size
            && (lowBytes[(characters[from] & 0xFF) / 64] & (std::uint64_t { 1 } << (characters[from] % 64)))
                == 0)
            ++from;
        return from;
    };
    QString result;
    int copied = 0;
    for (int position = next(0); position < size; position = next(position)) {
        const int length = std::max(remembered.matchAt(text, position), found_.matchAt(text, position));
        if (length == 0) {
            ++position;
            continue;
        }
        if (result.isNull())
            result.reserve(size);
        result += QStringView(text).mid(copied, escapeStart(characters, position, copied) - copied);
        position += length;
        copied = position;
    }
    if (result.isNull())
        return text;
    result += QStringView(text).mid(copied);
    return result;
}

void rememberKey(const QString& key)
{
    if (!mayBeKey(key))
        return;
    Remembered& all = remembered();
    std::lock_guard<std::mutex> lock(all.mutex);
    // A key remembered again is the newest: the one in use is never the one dropped.
    const auto known = std::find(all.keys.begin(), all.keys.end(), key);
    if (known != all.keys.end()) {
        std::rotate(known, known + 1, all.keys.end());
        return;
    }
    if (all.keys.size() == kMostRemembered)
        all.keys.erase(all.keys.begin());
    all.keys.push_back(key);
    auto forms = std::make_shared<KeyForms>();
    for (const QString& each : all.keys)
        forms->add(each);
    all.forms = std::move(forms);
}

} // namespace toolbox::ksid
