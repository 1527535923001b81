/*
 * Makes shortened, key-blanked copies of request and reply JSON for the log. cutDown() parses the
 * text, passes each string in one array through charCount() or byteCount(), and writes the object
 * back out indented. The LoggedAs flags choose which array is cut and which shortener is used.
 */
#include "thrift_handler/logged_text.h"

#include <toolbox/ksid_blanking.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ThriftHandler {
namespace {

QString charCount(const QString& text)
{
    // Counts code points, so a character outside the basic plane counts once even though it takes
    // two QChars.
    return QStringLiteral("<%1 chars>").arg(text.toUcs4().size());
}

// The bytes a Base64 text decodes to, without decoding it: resources can be megabytes.
QString byteCount(const QString& base64)
{
    int length = 0;
    int padding = 0;
    for (const QChar c : base64) {
        if (c.isSpace())
            continue;
        ++length;
        // Only a run of '=' at the end counts as padding, since any other character sets it back
        // to 0; whitespace is skipped.
        padding = c == QLatin1Char('=') ? padding + 1 : 0;
    }
    const qint64 bytes
        = static_cast<qint64>(length) / 4 * 3 + (length % 4 > 1 ? length % 4 - 1 : 0) - padding;
    return QStringLiteral("<%1 bytes>").arg(bytes < 0 ? 0 : bytes);
}

QString cutDown(const QString& text, const QString& arrayKey, QString (*shorten)(const QString&))
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return text;
    QJsonObject object = document.object();
    QJsonArray values = object.value(arrayKey).toArray();
    for (int i = 0; i < values.size(); ++i) {
        if (values.at(i).isString())
            values[i] = shorten(values.at(i).toString());
    }
    object.insert(arrayKey, values);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

} // namespace

QString loggedRequest(const QString& requestText, LoggedAs loggedAs)
{
    if (loggedAs & LoggedAs::TextArguments)
        return toolbox::blankKsid(cutDown(requestText, QStringLiteral("parameters"), charCount));
    return toolbox::blankKsid(requestText);
}

QString loggedReply(const QString& replyText, LoggedAs loggedAs)
{
    // Binary results take precedence over text results when both flags are set.
    if (loggedAs & LoggedAs::BinaryResults)
        return toolbox::blankKsid(cutDown(replyText, QStringLiteral("results"), byteCount));
    if (loggedAs & LoggedAs::TextResults)
        return toolbox::blankKsid(cutDown(replyText, QStringLiteral("results"), charCount));
    return toolbox::blankKsid(replyText);
}

} // namespace ThriftHandler
