// libFuzzer target of the log's bounded copy of a text (scripts/fuzz.sh). On any text and limit, counting
// a pair of surrogates as one character and any other code unit as one: a text of at most `limit`
// characters is kept whole; a longer one keeps exactly its first `limit` characters, then the note of how
// many it has in all; nothing else.
#include "log/value_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, int limit, const QString& text, const QString& kept)
{
    std::fprintf(stderr, "log bound: %s\nlimit %d, text of %d units, kept %d units: %s\n", what, limit,
        static_cast<int>(text.size()), static_cast<int>(kept.size()), qPrintable(kept.right(64)));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The limit from the first two bytes; the text as UTF-16 units, so that unpaired surrogates occur.
    const int limit = (data[0] | data[1] << 8) % 4096;
    QString text;
    for (std::size_t i = 2; i + 1 < size; i += 2)
        text.append(QChar(static_cast<char16_t>(data[i] | data[i + 1] << 8)));

    // The text's characters, each as the code units it takes.
    std::vector<int> widths;
    for (int at = 0; at < text.size(); at += widths.back()) {
        const bool pair
            = at + 1 < text.size() && text.at(at).isHighSurrogate() && text.at(at + 1).isLowSurrogate();
        widths.push_back(pair ? 2 : 1);
    }
    const int characters = static_cast<int>(widths.size());
    const QString kept = toolbox::log::boundedText(text, limit);
    if (characters <= limit) {
        if (kept != text)
            fail("a text within the limit changed", limit, text, kept);
        return 0;
    }
    int start = 0;
    for (int i = 0; i < limit; ++i)
        start += widths[static_cast<std::size_t>(i)];
    const QString note = QStringLiteral("\u2026<%1 chars in all>").arg(characters);
    if (kept != text.left(start) + note)
        fail("not the start and the note", limit, text, kept);
    return 0;
}
