#include "toolbox/ksid_blanking.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>

namespace toolbox {
namespace {

const QLatin1String kKsid("ksid");

bool maskInValue(QJsonValue& value, KsidMasking masking);

bool maskInObject(QJsonObject& object, KsidMasking masking)
{
    bool changed = false;
    for (auto it = object.begin(); it != object.end();) {
        if (it.key().compare(kKsid, Qt::CaseInsensitive) == 0) {
            if (masking == KsidMasking::LeaveOut) {
                it = object.erase(it);
                changed = true;
                continue;
            }
            if (it.value() != QJsonValue(QString())) {
                it.value() = QString();
                changed = true;
            }
            ++it;
            continue;
        }
        QJsonValue member = it.value();
        if (maskInValue(member, masking)) {
            it.value() = member;
            changed = true;
        }
        ++it;
    }
    return changed;
}

bool maskInArray(QJsonArray& array, KsidMasking masking)
{
    bool changed = false;
    for (auto it = array.begin(); it != array.end(); ++it) {
        QJsonValue element = *it;
        if (maskInValue(element, masking)) {
            *it = element;
            changed = true;
        }
    }
    return changed;
}

bool maskInValue(QJsonValue& value, KsidMasking masking)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        if (!maskInObject(object, masking))
            return false;
        value = object;
        return true;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        if (!maskInArray(array, masking))
            return false;
        value = array;
        return true;
    }
    if (value.isString()) {
        const QString masked = maskKsid(value.toString(), masking);
        if (masked == value.toString())
            return false;
        value = masked;
        return true;
    }
    return false;
}

// A member name can only decode to "ksid" when it is written so or hides a letter in a \u escape.
bool mayNameKsid(const QString& text)
{
    return text.contains(kKsid, Qt::CaseInsensitive) || text.contains(QLatin1String("\\u"));
}

int backslashesBefore(const QString& text, int position)
{
    int count = 0;
    while (position - count > 0 && text.at(position - count - 1) == QLatin1Char('\\'))
        ++count;
    return count;
}

int skipBlanks(const QString& text, int position)
{
    while (position < text.size() && text.at(position).isSpace())
        ++position;
    return position;
}

// A JSON text escaped k times inside strings writes each of its own quotes as 2^k - 1 backslashes
// and a quote, and a quote that it escapes itself with m backslashes as (m + 1) * 2^k - 1
// backslashes and a quote. Such a quote closes a string of that text when m is even.
bool closesString(int backslashes, int unit)
{
    const int total = backslashes + 1;
    return total % unit == 0 && (total / unit) % 2 == 1;
}

// The text of a key's string value starting at `position`; -1 when what follows the key is not
// `: "` at the same escape level.
int valueStart(const QString& text, int position, const QString& quote)
{
    if (!text.midRef(position).startsWith(quote))
        return -1;
    position = skipBlanks(text, position + quote.size());
    if (position >= text.size() || text.at(position) != QLatin1Char(':'))
        return -1;
    position = skipBlanks(text, position + 1);
    if (!text.midRef(position).startsWith(quote))
        return -1;
    return position + quote.size();
}

// Where the string value that starts at `start` ends (before its closing quote sequence); the end
// of the text when the string is never closed.
int valueEnd(const QString& text, int start, int escapeBackslashes)
{
    const int unit = escapeBackslashes + 1;
    for (int quote = text.indexOf(QLatin1Char('"'), start); quote >= 0;
         quote = text.indexOf(QLatin1Char('"'), quote + 1)) {
        const int backslashes = backslashesBefore(text, quote);
        if (closesString(backslashes, unit))
            return quote - escapeBackslashes;
    }
    return text.size();
}

QString blankInRawText(const QString& text)
{
    QString result;
    int copied = 0;
    for (int key = text.indexOf(kKsid, 0, Qt::CaseInsensitive); key >= 0;
         key = text.indexOf(kKsid, key + 1, Qt::CaseInsensitive)) {
        const int opening = key - 1;
        if (opening < copied || text.at(opening) != QLatin1Char('"'))
            continue;
        const int escapeBackslashes = backslashesBefore(text, opening);
        const int unit = escapeBackslashes + 1;
        if ((unit & (unit - 1)) != 0)
            continue;
        const QString quote = QString(escapeBackslashes, QLatin1Char('\\')) + QLatin1Char('"');
        const int start = valueStart(text, key + kKsid.size(), quote);
        if (start < 0)
            continue;
        const int end = valueEnd(text, start, escapeBackslashes);
        result += text.midRef(copied, start - copied);
        copied = end;
        key = end - 1;
    }
    result += text.midRef(copied);
    return result;
}

// "ksid=<value>" as a URL's query and a cookie header write it: the value runs to the next separator of
// either, or of the text around it (quotes, brackets, blanks).
QString blankParameters(const QString& text)
{
    static const QRegularExpression parameter(
        QStringLiteral(R"((?<![A-Za-z0-9_.-])(ksid=)[^\s&;#"'\\,<>()\[\]{}]+)"),
        QRegularExpression::CaseInsensitiveOption);
    QString blanked = text;
    return blanked.replace(parameter, QStringLiteral("\\1"));
}

} // namespace

QString maskKsid(const QString& text, KsidMasking masking)
{
    if (!mayNameKsid(text))
        return text;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return blankParameters(blankInRawText(text));
    QJsonValue root = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    if (!maskInValue(root, masking))
        return text;
    const QJsonDocument::JsonFormat format
        = masking == KsidMasking::LeaveOut || text.contains(QLatin1Char('\n')) ? QJsonDocument::Indented
                                                                               : QJsonDocument::Compact;
    const QJsonDocument masked
        = root.isObject() ? QJsonDocument(root.toObject()) : QJsonDocument(root.toArray());
    return QString::fromUtf8(masked.toJson(format));
}

QString blankKsid(const QString& text)
{
    return maskKsid(text, KsidMasking::Blank);
}

} // namespace toolbox
