// libFuzzer target of the bound of a stored text (scripts/fuzz.sh). On any text and bound: the text's
// written size is exactly what Qt's JSON writer puts between its quotes, never less than its UTF-8 size;
// a text is taken exactly when that size is within the bound, whatever its length in units. Cut into up to
// three restaurant names, the list's size is exactly what the writer puts between a profile file's "[" line
// and its "]". Written by Qt's writer, as a value and as a name, the text reads back as it was.
#include "toolbox/json_document.h"
#include "toolbox/stored_text_limits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

    QStringList names;
    const int parts = data[0] % 4;
    for (int i = 0; i < parts; ++i) {
        const int from = static_cast<int>(text.size()) * i / parts;
        names << text.mid(from, static_cast<int>(text.size()) * (i + 1) / parts - from);
    }
    const QByteArray file = QJsonDocument(
        QJsonObject { { QStringLiteral("restaurantNames"), QJsonArray::fromStringList(names) } })
                                .toJson(QJsonDocument::Indented);
    const int listFrom = file.indexOf("[\n") + 2;
    const qint64 listWritten = file.lastIndexOf("    ]") - listFrom;
    const qint64 listCounted = toolbox::restaurantNamesBytes(names);
    if (listCounted != listWritten)
        fail("a list counted otherwise than written", limit, text, listCounted, listWritten);

    const QJsonDocument asValue
        = toolbox::JsonDocument::parse(QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact));
    if (asValue.array().at(0).toString() != text)
        fail("a value read back otherwise", limit, text, counted, written);
    const QJsonDocument asName = toolbox::JsonDocument::parse(
        QJsonDocument(QJsonObject { { text, 1 } }).toJson(QJsonDocument::Indented));
    if (asName.object().keys() != QStringList { text })
        fail("a name read back otherwise", limit, text, counted, written);
    return 0;
}
