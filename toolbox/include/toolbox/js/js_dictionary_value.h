#pragma once

#include "toolbox/js/js_value.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstddef>

namespace toolbox {

// A page's object: values by key, keys in ascending order. Same typing rules as JsValue; a missing
// key has type VTYPE_INVALID. One thread at a time. Handing out a nested container has the effect it
// has on a JsListValue.
class JsDictionaryValue
{
public:
    static JsDictionaryRef Create();
    JsDictionaryRef Copy() const;

    std::size_t GetSize() const { return static_cast<std::size_t>(m_values.size()); }
    bool Clear();
    bool HasKey(const QString& key) const { return m_values.contains(key); }
    QStringList GetKeys() const { return m_values.keys(); }
    bool Remove(const QString& key);

    JsValueType GetType(const QString& key) const;
    JsValue GetValue(const QString& key) const;
    bool GetBool(const QString& key) const { return GetValue(key).GetBool(); }
    int GetInt(const QString& key) const { return GetValue(key).GetInt(); }
    double GetDouble(const QString& key) const { return GetValue(key).GetDouble(); }
    QString GetString(const QString& key) const { return GetValue(key).GetString(); }
    JsDictionaryRef GetDictionary(const QString& key) const { return GetValue(key).GetDictionary(); }
    JsListRef GetList(const QString& key) const { return GetValue(key).GetList(); }

    // False, changing nothing, for an invalid value or a null reference. An lvalue is stored as a deep
    // copy, an rvalue as JsValue::Adopted gives it.
    bool SetValue(const QString& key, const JsValue& value);
    bool SetValue(const QString& key, JsValue&& value);
    bool SetNull(const QString& key);
    bool SetBool(const QString& key, bool value);
    bool SetInt(const QString& key, int value);
    bool SetDouble(const QString& key, double value);
    bool SetString(const QString& key, const QString& value);
    bool SetDictionary(const QString& key, const JsDictionaryRef& value);
    bool SetList(const QString& key, const JsListRef& value);

private:
    friend class JsValue;

    QMap<QString, JsValue> m_values;
    // Set once a nested container has been handed out.
    mutable bool m_handedOut = false;
};

} // namespace toolbox
