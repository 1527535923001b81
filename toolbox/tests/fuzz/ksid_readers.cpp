#include "ksid_readers.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <vector>

namespace ksid_fuzz {
namespace {

// Levels of texts inside texts that the readers decode: fewer than the masking reads.
constexpr int kLevels = 4;

struct Pending
{
    QString text;
    int level;
};

bool isKeyName(const QString& name)
{
    return name.toCaseFolded() == QLatin1String("ksid");
}

// A value that is more than what emptying a value may leave of its quoting: quotes, backslashes, blanks.
bool holdsKey(const QString& value)
{
    return std::any_of(value.begin(), value.end(),
        [](QChar c) { return !c.isSpace() && c != QLatin1Char('"') && c != QLatin1Char('\\'); });
}

// What a server makes of a query's name or value: "+" is a blank, "%XX" with two hex digits a byte of
// UTF-8, any other "%" itself.
QString formDecoded(const QString& written)
{
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    const QByteArray bytes = written.toUtf8();
    QByteArray decoded;
    for (int i = 0; i < bytes.size(); ++i) {
        const bool escape
            = bytes.at(i) == '%' && i + 2 < bytes.size() && hex(bytes.at(i + 1)) && hex(bytes.at(i + 2));
        if (escape) {
            decoded += static_cast<char>(bytes.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            decoded += bytes.at(i) == '+' ? ' ' : bytes.at(i);
        }
    }
    // Not fromUtf8(QByteArray), which ends the text at its first NUL.
    return QString::fromUtf8(decoded.constData(), decoded.size());
}

// A cookie's value as a server takes it: the characters a cookie may hold, bare up to the first it may not,
// or all of the value in quotes (a browser never sends a blank, quote, comma, backslash or other character
// in one, nor anything after its closing quote).
QString cookieValue(const QString& written)
{
    const auto inCookie = [](QChar c) {
        const ushort u = c.unicode();
        return u > 0x20 && u < 0x7F && u != '"' && u != ',' && u != ';' && u != '\\';
    };
    const bool quoted = written.startsWith(QLatin1Char('"'));
    int end = quoted ? 1 : 0;
    while (end < written.size() && inCookie(written.at(end)))
        ++end;
    if (!quoted)
        return written.left(end);
    const bool closed = end + 1 == written.size() && written.at(end) == QLatin1Char('"');
    return closed ? written.mid(1, end - 1) : QString();
}

// A header's value as a server takes it: the rest of the line, or the inside of the quoted string it
// starts with (to the line's end where it is not closed); in apostrophes too, as a YAML reader takes a
// line of the same shape.
QString headerValue(const QString& written)
{
    const QChar quote = written.isEmpty() ? QChar() : written.at(0);
    if (quote != QLatin1Char('"') && quote != QLatin1Char('\''))
        return written;
    QString inside;
    for (int position = 1; position < written.size(); ++position) {
        const QChar c = written.at(position);
        if (c == quote)
            return inside;
        if (c == QLatin1Char('\\') && position + 1 < written.size())
            ++position;
        inside += written.at(position);
    }
    return inside;
}

class Readers
{
public:
    bool readsKey(const QString& text)
    {
        pending_.push_back({ text, 0 });
        while (!pending_.empty()) {
            const Pending next = pending_.back();
            pending_.pop_back();
            if (json(next) || queries(next) || cookies(next) || headers(next))
                return true;
        }
        return false;
    }

private:
    void readAgain(const QString& text, int level)
    {
        if (level < kLevels && !text.isEmpty())
            pending_.push_back({ text, level + 1 });
    }

    bool json(const Pending& text);
    bool jsonValue(const QJsonValue& value, int level);
    bool query(const QString& query, int level);
    bool queries(const Pending& text);
    bool cookies(const Pending& text);
    bool headers(const Pending& text);

    std::vector<Pending> pending_;
};

bool Readers::json(const Pending& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.text.toUtf8());
    if (document.isObject())
        return jsonValue(document.object(), text.level);
    if (document.isArray())
        return jsonValue(document.array(), text.level);
    return false;
}

bool Readers::jsonValue(const QJsonValue& top, int level)
{
    std::vector<QJsonValue> values { top };
    while (!values.empty()) {
        const QJsonValue value = values.back();
        values.pop_back();
        if (value.isString()) {
            readAgain(value.toString(), level);
        } else if (value.isArray()) {
            for (const QJsonValue& item : value.toArray())
                values.push_back(item);
        } else if (value.isObject()) {
            const QJsonObject object = value.toObject();
            for (auto member = object.begin(); member != object.end(); ++member) {
                if (isKeyName(member.key()) && member.value() != QJsonValue(QString()))
                    return true;
                readAgain(member.key(), level);
                values.push_back(member.value());
            }
        }
    }
    return false;
}

// A query's pairs as a server splits them; each value is read again, as the page it is handed to reads it.
bool Readers::query(const QString& query, int level)
{
    for (const QString& pair : query.split(QRegularExpression(QStringLiteral("[&;]")))) {
        const int equals = pair.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString value = formDecoded(pair.mid(equals + 1));
        if (isKeyName(formDecoded(pair.left(equals))) && holdsKey(value))
            return true;
        readAgain(value, level);
    }
    return false;
}

// The text's first word as a form, and every address's query in it: from a "?" to a "#" or to what ends
// an address written in a text (a blank of any kind, a quote, an angle bracket, a backslash).
bool Readers::queries(const Pending& text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^([^#\s"'<>\\]*))"), QRegularExpression::UseUnicodePropertiesOption);
    if (query(form.match(text.text).captured(1), text.level))
        return true;
    static const QRegularExpression address(
        QStringLiteral(R"(\?([^#\s"'<>\\]*))"), QRegularExpression::UseUnicodePropertiesOption);
    for (auto match = address.globalMatch(text.text); match.hasNext();) {
        if (query(match.next().captured(1), text.level))
            return true;
    }
    return false;
}

bool Readers::cookies(const Pending& text)
{
    static const QRegularExpression header(
        QStringLiteral(R"((?:^|[\r\n])[ \t]*(?:set-)?cookie[ \t]*:([^\r\n]*))"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto match = header.globalMatch(text.text); match.hasNext();) {
        for (const QString& pair : match.next().captured(1).split(QLatin1Char(';'))) {
            const int equals = pair.indexOf(QLatin1Char('='));
            if (equals < 0)
                continue;
            const QString value = cookieValue(pair.mid(equals + 1).trimmed());
            if (isKeyName(pair.left(equals).trimmed()) && holdsKey(value))
                return true;
            readAgain(value, text.level);
        }
    }
    return false;
}

bool Readers::headers(const Pending& text)
{
    static const QRegularExpression header(QStringLiteral(R"((?:^|[\r\n])[ \t]*ksid[ \t]*:([^\r\n]*))"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto match = header.globalMatch(text.text); match.hasNext();) {
        if (holdsKey(headerValue(match.next().captured(1).trimmed())))
            return true;
    }
    return false;
}

} // namespace

bool readsKey(const QString& text)
{
    return Readers().readsKey(text);
}

} // namespace ksid_fuzz
