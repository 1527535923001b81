#include "agentcall/log_copy.h"

#include <toolbox/json_document.h>
#include <toolbox/ksid_blanking.h>

#include <QJsonArray>
#include <QLatin1String>

namespace agentcall {

namespace {

enum class Unit { Chars, Bytes };

// Operations whose texts the log keeps only the length of: the request's parameters or the reply's
// results, every string among them.
struct LengthOnly
{
    QLatin1String method;
    Unit unit;
};

const LengthOnly kRequestParameters[] = {
    { QLatin1String("setClipboardData"), Unit::Chars },
};

const LengthOnly kReplyResults[] = {
    { QLatin1String("getClipboardData"), Unit::Chars },
    { QLatin1String("getBinaryResource"), Unit::Bytes },
};

template <std::size_t N> const LengthOnly* find(const LengthOnly (&table)[N], const QString& method)
{
    for (const LengthOnly& entry : table) {
        if (entry.method == method)
            return &entry;
    }
    return nullptr;
}

QString lengthText(int length, Unit unit)
{
    return QStringLiteral("<%1 %2>").arg(length).arg(unit == Unit::Chars ? "chars" : "bytes");
}

// The text with every string of its top-level array member replaced by its length. A text that is
// not a JSON object is held back whole, as it may be that string itself.
QString withLengthsOnly(const QString& text, const char* member, Unit unit)
{
    toolbox::JsonDocument document;
    QString error;
    if (!document.fromString(text, error))
        return lengthText(text.size(), unit);
    const QJsonValue found = document.value(QJsonValue(), 1, member);
    if (!found.isArray())
        return document.toString();
    QJsonArray values = found.toArray();
    for (int i = 0; i < values.size(); ++i) {
        if (values.at(i).isString())
            values.replace(i, lengthText(values.at(i).toString().size(), unit));
    }
    document.setValue(values, 1, member);
    return document.toString();
}

} // namespace

QString requestLogCopy(const QString& method, const QString& requestText)
{
    const LengthOnly* mask = find(kRequestParameters, method);
    return toolbox::blankKsid(mask ? withLengthsOnly(requestText, "parameters", mask->unit) : requestText);
}

QString replyLogCopy(const QString& method, const QString& replyText)
{
    const LengthOnly* mask = find(kReplyResults, method);
    // An empty reply holds nothing to hide, and "<0 bytes>" would read like a reply that came.
    const bool masked = mask && !replyText.isEmpty();
    return toolbox::blankKsid(masked ? withLengthsOnly(replyText, "results", mask->unit) : replyText);
}

} // namespace agentcall
