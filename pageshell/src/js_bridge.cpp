/*
 * Decodes the arguments of a page's call into a JsListValue. The arguments arrive as typed JSON in
 * which each value is a tagged array, such as ["i", 5] or ["l", [[0, v], [3, w]]]. The whole
 * message is refused on any malformed part, on nesting deeper than maxDepth, or on list indexes
 * beyond its budget. MessageId builds and parses message names of the form EV_name@browser@frame.
 * JsTask joins a parsed id, the browser, the decoded arguments and their origin for a handler to
 * run.
 */
#include "pageshell/js_bridge.h"

#include "toolbox/js/js_dictionary_value.h"
#include "toolbox/json_document.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace pageshell {
namespace {

// Deeper than any page's data; stops a hostile message from exhausting the stack.
constexpr int maxDepth = 200;

// What one message may cost. A list pads itself with nulls up to its highest index, so a few bytes
// naming a large index would make a large list: no index may reach the number of values the message
// carries, and all lists together may pad no more nulls than that number. Decoding then costs memory
// and time in proportion to the message's length.
struct Budget
{
    std::size_t carried = 0;
    std::size_t padding = 0;
};

// True for a whole number inside int's range; NaN fails both comparisons.
bool isInt32(double number)
{
    return number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()
        && std::trunc(number) == number;
}

bool isContainerTag(const QJsonValue& tag)
{
    return tag == QLatin1String("l") || tag == QLatin1String("o");
}

// The values of a tagged entry, its own and those nested in it. Malformed parts count as what they
// look like; decoding refuses them anyway.
std::size_t countValues(const QJsonValue& json, int depth)
{
    // Container entries are [key, value] pairs, so each pair's second element is counted: ["l",
    // [[0, ["i",1]], [1, ["n"]]]] counts 3.
    const QJsonArray tagged = json.toArray();
    std::size_t count = 1;
    if (depth > maxDepth || tagged.size() != 2 || !isContainerTag(tagged.at(0)))
        return count;
    for (const QJsonValue& entry : tagged.at(1).toArray())
        count += countValues(entry.toArray().at(1), depth + 1);
    return count;
}

bool decodeValue(const QJsonValue& json, toolbox::JsValue& out, Budget& budget, int depth);

// A plain JSON number is taken as it is; the four strings stand for values that JSON can't hold.
// Any other string fails.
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

bool decodeList(const QJsonValue& json, toolbox::JsValue& out, Budget& budget, int depth)
{
    if (!json.isArray())
        return false;
    toolbox::JsListRef list = toolbox::JsListValue::Create();
    for (const QJsonValue& entry : json.toArray()) {
        const QJsonArray pair = entry.toArray();
        if (pair.size() != 2 || !pair.at(0).isDouble())
            return false;
        const double number = pair.at(0).toDouble();
        // Indexes rise, so each entry lands at or past the list's end.
        if (!isInt32(number) || number < static_cast<double>(list->GetSize())
            || number >= static_cast<double>(budget.carried))
            return false;
        const auto index = static_cast<std::size_t>(number);
        // The budget is shared by every list in the message. With carried 5, entries at indexes 0
        // and 3 pad 0 and then 2 nulls, so padding is 2, which is within 5; an index of 5 or more
        // was already refused above.
        budget.padding += index - list->GetSize();
        if (budget.padding > budget.carried)
            return false;
        toolbox::JsValue value;
        if (!decodeValue(pair.at(1), value, budget, depth + 1))
            return false;
        list->SetValue(index, std::move(value));
    }
    return out.SetList(std::move(list));
}

// Each entry must be a [key, value] pair with a string key. Entries are decoded in order, and any
// failure refuses the whole dictionary.
bool decodeDictionary(const QJsonValue& json, toolbox::JsValue& out, Budget& budget, int depth)
{
    if (!json.isArray())
        return false;
    toolbox::JsDictionaryRef dictionary = toolbox::JsDictionaryValue::Create();
    for (const QJsonValue& entry : json.toArray()) {
        const QJsonArray pair = entry.toArray();
        if (pair.size() != 2 || !pair.at(0).isString())
            return false;
        toolbox::JsValue value;
        if (!decodeValue(pair.at(1), value, budget, depth + 1))
            return false;
        dictionary->SetValue(pair.at(0).toString(), std::move(value));
    }
    return out.SetDictionary(std::move(dictionary));
}

// Lists and dictionaries pass depth + 1, so this check bounds nesting through both. "n" must stand
// alone, and every other tag needs exactly one payload: ["i", 1.5] fails because 1.5 is not whole.
bool decodeValue(const QJsonValue& json, toolbox::JsValue& out, Budget& budget, int depth)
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
        return decodeList(payload, out, budget, depth);
    if (tag == QLatin1String("o"))
        return decodeDictionary(payload, out, budget, depth);
    return false;
}

} // namespace

// The budget is counted over the whole message before any decoding, so the first list already
// knows how many values the message carries. Any argument that fails makes the result null rather
// than a partial list.
toolbox::JsListRef decodeJsArguments(const QByteArray& typedJson)
{
    QJsonParseError error;
    const QJsonDocument document = toolbox::JsonDocument::parse(typedJson, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return nullptr;
    const QJsonArray entries = document.array();
    Budget budget;
    for (const QJsonValue& entry : entries)
        budget.carried += countValues(entry, 0);
    const toolbox::JsListRef arguments = toolbox::JsListValue::Create();
    std::size_t index = 0;
    for (const QJsonValue& entry : entries) {
        toolbox::JsValue value;
        if (!decodeValue(entry, value, budget, 0))
            return nullptr;
        arguments->SetValue(index++, std::move(value));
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

// fromString's result is ignored here, so a malformed name leaves the fields as they were
// initialised.
MessageId::MessageId(const QString& messageName)
{
    fromString(messageName);
}

QString MessageId::toString() const
{
    return generateEventIdString(functionName_, browserId_, frameId_);
}

// Name "f", browser 3 and frame 1 give "EV_f@3@1".
QString MessageId::generateEventIdString(const QString& name, int browserId, int frameId)
{
    // One pass: a name holding "%2" must come back as it was.
    return QStringLiteral("EV_%1@%2@%3").arg(name, QString::number(browserId), QString::number(frameId));
}

bool MessageId::fromString(const QString& messageName)
{
    // The name may not hold '@'. The pattern lets the ids be empty, but toInt then fails, so both
    // must be digits that fit in an int. \A and \z anchor the match to the whole string.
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
    // The fields change only after everything has parsed, so a failed parse leaves the id as it
    // was.
    functionName_ = match.captured(1);
    browserId_ = browserId;
    frameId_ = frameId;
    return true;
}

// A task is valid only with a browser, decoded arguments and a well-formed name.
JsTask::JsTask(const BrowserRef& browser, ProcessMessage message)
    : browser_(browser)
    , arguments_(std::move(message.arguments))
    , origin_(std::move(message.origin))
{
    valid_ = browser_ && arguments_ && id_.fromString(message.name);
}

// Does nothing without a handler. The function name and frame passed to it come from the parsed
// id.
void JsTask::Execute()
{
    if (handler_)
        handler_(id_.functionName(), browser_, id_.frameID(), arguments_, origin_);
}

} // namespace jsapi
} // namespace pageshell
