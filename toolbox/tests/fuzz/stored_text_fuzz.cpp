// libFuzzer target of the bound of a stored text (scripts/fuzz.sh). On any text and bound: the text's
// written size is exactly what Qt's JSON writer puts between its quotes, never less than its UTF-8 size;
// a text is taken exactly when that size is within the bound, whatever its length in units.
#include "toolbox/stored_text_limits.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, qint64 limit, const QString& text, qint64 counted, qint64 written)
{
    std::fprintf(stderr, "stored text: %s\nbound %lld, text of %d units, counted %lld, written %lld\n", what,
        static_cast<long long>(limit), static_cast<int>(text.size()), static_cast<long long>(counted),
        static_cast<long long>(written));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The bound from the first two bytes; the text as UTF-16 units, so that lone surrogates and every
    // control character occur.
    const qint64 limit = (data[0] | data[1] << 8) % 8192;
    QString text;
    for (std::size_t i = 2; i + 1 < size; i += 2)
        text.append(QChar(static_cast<char16_t>(data[i] | data[i + 1] << 8)));

    // "[" and the quote before the text, the quote and "]" after it.
    const qint64 written = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact).size() - 4;
    const qint64 counted = toolbox::jsonTextSize(text);
    if (counted != written)
        fail("counted otherwise than written", limit, text, counted, written);
    if (toolbox::utf8Size(text) > counted)
        fail("fewer bytes than its UTF-8", limit, text, counted, written);
    if (toolbox::fitsStoredText(text, limit) != (written <= limit))
        fail(written <= limit ? "a text within the bound refused" : "a text above the bound taken", limit,
            text, counted, written);
    return 0;
}
