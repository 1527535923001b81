#include "toolbox/js/js_dictionary_value.h"

namespace toolbox {

JsDictionaryRef JsDictionaryValue::Create()
{
    return std::make_shared<JsDictionaryValue>();
}

JsDictionaryRef JsDictionaryValue::Copy() const
{
    JsDictionaryRef copy = Create();
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        copy->m_values.insert(it.key(), it.value().Copy());
    return copy;
}

bool JsDictionaryValue::Clear()
{
    m_values.clear();
    return true;
}

bool JsDictionaryValue::Remove(const QString& key)
{
    return m_values.remove(key) > 0;
}

bool JsDictionaryValue::SetValue(const QString& key, const JsValue& value)
{
    if (value.GetType() == VTYPE_INVALID)
        return false;
    m_values.insert(key, value.Copy());
    return true;
}

bool JsDictionaryValue::SetNull(const QString& key)
{
    JsValue value;
    value.SetNull();
    return SetValue(key, value);
}

bool JsDictionaryValue::SetBool(const QString& key, bool value)
{
    JsValue stored;
    stored.SetBool(value);
    return SetValue(key, stored);
}

bool JsDictionaryValue::SetInt(const QString& key, int value)
{
    JsValue stored;
    stored.SetInt(value);
    return SetValue(key, stored);
}

bool JsDictionaryValue::SetDouble(const QString& key, double value)
{
    JsValue stored;
    stored.SetDouble(value);
    return SetValue(key, stored);
}

bool JsDictionaryValue::SetString(const QString& key, const QString& value)
{
    JsValue stored;
    stored.SetString(value);
    return SetValue(key, stored);
}

bool JsDictionaryValue::SetDictionary(const QString& key, const JsDictionaryRef& value)
{
    JsValue stored;
    return stored.SetDictionary(value) && SetValue(key, stored);
}

bool JsDictionaryValue::SetList(const QString& key, const JsListRef& value)
{
    JsValue stored;
    return stored.SetList(value) && SetValue(key, stored);
}

} // namespace toolbox
