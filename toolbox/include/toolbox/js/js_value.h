#pragma once

#include <QString>

#include <memory>
#include <variant>

namespace toolbox {

class JsDictionaryValue;
class JsListValue;
using JsDictionaryRef = std::shared_ptr<JsDictionaryValue>;
using JsListRef = std::shared_ptr<JsListValue>;

// The types of the values a page hands to native code, named as the web engine names them.
enum JsValueType {
    VTYPE_INVALID = 0,
    VTYPE_NULL,
    VTYPE_BOOL,
    VTYPE_INT,
    VTYPE_DOUBLE,
    VTYPE_STRING,
    VTYPE_DICTIONARY,
    VTYPE_LIST,
};

// One value of a page call, independent of the web engine. Getters of another type give
// false, 0 or an empty text (GetDouble widens an int). Setters of a dictionary or list store a
// deep copy; GetDictionary/GetList give the stored container itself, so changes to it show here.
// Not thread-safe: one thread at a time, as the call handler does.
class JsValue
{
public:
    // A value of type VTYPE_INVALID.
    JsValue() = default;

    JsValueType GetType() const { return static_cast<JsValueType>(m_data.index()); }
    bool GetBool() const;
    int GetInt() const;
    double GetDouble() const;
    QString GetString() const;
    JsDictionaryRef GetDictionary() const;
    JsListRef GetList() const;

    bool SetNull();
    bool SetBool(bool value);
    bool SetInt(int value);
    bool SetDouble(double value);
    bool SetString(const QString& value);
    // False, changing nothing, for a null reference.
    bool SetDictionary(const JsDictionaryRef& value);
    bool SetList(const JsListRef& value);

    // A deep copy: nested containers are copied too.
    JsValue Copy() const;

private:
    struct Null
    {
    };
    // Alternatives in the order of JsValueType.
    std::variant<std::monostate, Null, bool, int, double, QString, JsDictionaryRef, JsListRef> m_data;
};

} // namespace toolbox
