#include "pageshell/js_bridge.h"

#include "toolbox/js/js_dictionary_value.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace pageshell {
namespace {

// Deeper than any page's data; stops a hostile message from exhausting the stack.
constexpr int maxDepth = 200;
// Highest list index accepted, so that a message cannot make a list pad itself to any size.
constexpr double maxListIndex = 1 << 24;

bool isInt32(double number)
{
    return number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()
        && std::trunc(number) == number;
}

bool decodeValue(const QJsonValue& json, toolbox::JsValue& out, int depth);

bool decodeDouble(const QJsonValue& json, toolbox::JsValue& out)
{
    if (json.isDouble())
        return out.SetDouble(json.toDouble());
    const QString text = json.toString();
    if (text == QLatin1String("NaN"))
        return out.SetDouble(std::numeric_limits<double>::quiet_NaN());
    if (text == QLatin1String("Infinity"))
        return out.SetDouble(std::numeric_limits<double>::infinity());
    if (text == QLatin1String("-Infinity"))
        return out.SetDouble(-std::numeric_limits<double>::infinity());
    if (text == QLatin1String("-0"))
        return out.SetDouble(-0.0);
    return false;
}

bool decodeList(const QJsonValue& json, toolbox::JsValue& out, int depth)
{
    if (!json.isArray())
        return false;
    const toolbox::JsListRef list = toolbox::JsListValue::Create();
    double previous = -1;
    for (const QJsonValue& entry : json.toArray()) {
        const QJsonArray pair = entry.toArray();
        if (pair.size() != 2 || !pair.at(0).isDouble())
            return false;
        const double index = pair.at(0).toDouble();
        if (!isInt32(index) || index <= previous || index > maxListIndex)
            return false;
        previous = index;
        toolbox::JsValue value;
        if (!decodeValue(pair.at(1), value, depth + 1))
            return false;
        list->SetValue(static_cast<std::size_t>(index), value);
    }
    return out.SetList(list);
}

bool decodeDictionary(const QJsonValue& json, toolbox::JsValue& out, int depth)
{
    if (!json.isArray())
        return false;
    const toolbox::JsDictionaryRef dictionary = toolbox::JsDictionaryValue::Create();
    for (const QJsonValue& entry : json.toArray()) {
        const QJsonArray pair = entry.toArray();
        if (pair.size() != 2 || !pair.at(0).isString())
            return false;
        toolbox::JsValue value;
        if (!decodeValue(pair.at(1), value, depth + 1))
            return false;
        dictionary->SetValue(pair.at(0).toString(), value);
    }
    return out.SetDictionary(dictionary);
}

bool decodeValue(const QJsonValue& json, toolbox::JsValue& out, int depth)
{
    if (depth > maxDepth || !json.isArray())
        return false;
    const QJsonArray tagged = json.toArray();
    if (tagged.isEmpty() || !tagged.at(0).isString())
        return false;
    const QString tag = tagged.at(0).toString();
    if (tag == QLatin1String("n"))
        return tagged.size() == 1 && out.SetNull();
    if (tagged.size() != 2)
        return false;
    const QJsonValue payload = tagged.at(1);
    if (tag == QLatin1String("b"))
        return payload.isBool() && out.SetBool(payload.toBool());
    if (tag == QLatin1String("i"))
        return payload.isDouble() && isInt32(payload.toDouble())
            && out.SetInt(static_cast<int>(payload.toDouble()));
    if (tag == QLatin1String("d"))
        return decodeDouble(payload, out);
    if (tag == QLatin1String("s"))
        return payload.isString() && out.SetString(payload.toString());
    if (tag == QLatin1String("l"))
        return decodeList(payload, out, depth);
    if (tag == QLatin1String("o"))
        return decodeDictionary(payload, out, depth);
    return false;
}

} // namespace

toolbox::JsListRef decodeJsArguments(const QByteArray& typedJson)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(typedJson, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return nullptr;
    const toolbox::JsListRef arguments = toolbox::JsListValue::Create();
    std::size_t index = 0;
    for (const QJsonValue& entry : document.array()) {
        toolbox::JsValue value;
        if (!decodeValue(entry, value, 0))
            return nullptr;
        arguments->SetValue(index++, value);
    }
    return arguments;
}

namespace jsapi {

MessageId::MessageId(const QString& name, int browserId, int frameId)
    : frameId_(frameId)
    , browserId_(browserId)
    , functionName_(name)
{
}

MessageId::MessageId(const QString& messageName)
{
    fromString(messageName);
}

QString MessageId::toString() const
{
    return generateEventIdString(functionName_, browserId_, frameId_);
}

QString MessageId::generateEventIdString(const QString& name, int browserId, int frameId)
{
    return QStringLiteral("EV_%1@%2@%3").arg(name).arg(browserId).arg(frameId);
}

bool MessageId::fromString(const QString& messageName)
{
    static const QRegularExpression pattern(QStringLiteral("\\AEV_([^@]*)@(\\d*)@(\\d*)\\z"));
    const QRegularExpressionMatch match = pattern.match(messageName);
    if (!match.hasMatch())
        return false;
    bool browserOk = false;
    bool frameOk = false;
    const int browserId = match.captured(2).toInt(&browserOk, 10);
    const int frameId = match.captured(3).toInt(&frameOk, 10);
    if (!browserOk || !frameOk)
        return false;
    functionName_ = match.captured(1);
    browserId_ = browserId;
    frameId_ = frameId;
    return true;
}

JsTask::JsTask(const BrowserRef& browser, const ProcessMessage& message)
    : browser_(browser)
    , arguments_(message.arguments ? message.arguments->Copy() : nullptr)
    , origin_(message.origin)
{
    valid_ = browser_ && arguments_ && id_.fromString(message.name);
}

void JsTask::Execute()
{
    if (handler_)
        handler_(id_.functionName(), browser_, id_.frameID(), arguments_, origin_);
}

} // namespace jsapi
} // namespace pageshell
