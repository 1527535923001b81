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
// deep copy, so that no container can end up inside itself; a container handed over as an rvalue
// is moved in instead when nothing else can reach it: the reference was its only handle and no
// handle into it was ever given out (see JsListValue). That keeps building a nested value linear
// in its size. GetDictionary/GetList give the stored container itself, so changes to it show here.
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
    bool SetDictionary(JsDictionaryRef&& value);
    bool SetList(const JsListRef& value);
    bool SetList(JsListRef&& value);

    // A deep copy: nested containers are copied too.
    JsValue Copy() const;
    // What a parent stores of a value handed over: the value itself when nothing else can reach its
    // container, else a deep copy.
    JsValue Adopted() &&;

private:
    template <class Ref> static bool canTakeOver(const Ref& container);

    struct Null
    {
    };
    // Alternatives in the order of JsValueType.
    std::variant<std::monostate, Null, bool, int, double, QString, JsDictionaryRef, JsListRef> m_data;
};

} // namespace toolbox
