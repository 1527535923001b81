/*
 * Converts a Qt JSON value into a JsValue, recursing into arrays and objects to build lists and
 * dictionaries. Whole numbers that fit in an int are stored as int, and all other numbers as
 * double.
 */
#include "toolbox/js/js_value_json.h"

#include "toolbox/js/js_dictionary_value.h"
#include "toolbox/js/js_list_value.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace toolbox {
namespace {

bool isInt32(double number)
{
    // 3.0 becomes the int 3; 3.5 fails the trunc test and 3e10 fails the range test, so both stay
    // double.
    return number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()
        && std::trunc(number) == number;
}

} // namespace

JsValue jsValueFromJson(const QJsonValue& json)
{
    JsValue value;
    switch (json.type()) {
    case QJsonValue::Null:
        value.SetNull();
        break;
    case QJsonValue::Bool:
        value.SetBool(json.toBool());
        break;
    case QJsonValue::Double:
        if (isInt32(json.toDouble()))
            value.SetInt(static_cast<int>(json.toDouble()));
        else
            value.SetDouble(json.toDouble());
        break;
    case QJsonValue::String:
        value.SetString(json.toString());
        break;
    case QJsonValue::Array: {
        const QJsonArray array = json.toArray();
        const JsListRef list = JsListValue::Create();
        for (int i = 0; i < array.size(); ++i)
            list->SetValue(static_cast<std::size_t>(i), jsValueFromJson(array.at(i)));
        // list is const, so the copying SetList overload is taken and the value holds its own deep
        // copy.
        value.SetList(list);
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        const JsDictionaryRef dictionary = JsDictionaryValue::Create();
        for (auto it = object.begin(); it != object.end(); ++it)
            dictionary->SetValue(it.key(), jsValueFromJson(it.value()));
        value.SetDictionary(dictionary);
        break;
    }
    case QJsonValue::Undefined:
        // Undefined input is returned as a default JsValue.
        break;
    }
    return value;
}

} // namespace toolbox
