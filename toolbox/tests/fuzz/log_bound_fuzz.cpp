// libFuzzer target of the log's bounded copy of a text (scripts/fuzz.sh). On any text and limit: a text
// within the limit is kept whole; a longer one keeps exactly its first characters up to the limit, one
// fewer where the limit would split a surrogate pair, then the note of its whole length; nothing else.
#include "log/value_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

    const QString kept = toolbox::log::boundedText(text, limit);
    if (text.size() <= limit) {
        if (kept != text)
            fail("a text within the limit changed", limit, text, kept);
        return 0;
    }
    const int start = limit > 0 && text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
    const QString note = QStringLiteral("\u2026<%1 chars in all>").arg(text.size());
    if (kept != text.left(start) + note)
        fail("not the start and the note", limit, text, kept);
    return 0;
}
