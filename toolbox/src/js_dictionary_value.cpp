/*
 * A string-keyed container of JsValue, held through shared refs. Every stored value passes through
 * JsValue::Copy or JsValue::Adopted. A nested container is therefore moved in only when nothing
 * else can reach it, and deep-copied otherwise. GetValue hands out nested containers by shared ref
 * and records this in m_handedOut, which later stops this dictionary from being moved whole into
 * another container.
 */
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
    // False when the key was absent.
    return m_values.remove(key) > 0;
}

JsValueType JsDictionaryValue::GetType(const QString& key) const
{
    const auto found = m_values.constFind(key);
    return found == m_values.constEnd() ? VTYPE_INVALID : found->GetType();
}

JsValue JsDictionaryValue::GetValue(const QString& key) const
{
    const auto found = m_values.constFind(key);
    if (found == m_values.constEnd())
        return JsValue();
    if (found->GetType() == VTYPE_LIST || found->GetType() == VTYPE_DICTIONARY)
        m_handedOut = true;
    return *found;
}

bool JsDictionaryValue::SetValue(const QString& key, const JsValue& value)
{
    return SetValue(key, value.Copy());
}

bool JsDictionaryValue::SetValue(const QString& key, JsValue&& value)
{
    if (value.GetType() == VTYPE_INVALID)
        return false;
    // Replaces any value under the same key; a container that is reachable elsewhere is stored as
    // a copy.
    m_values.insert(key, std::move(value).Adopted());
    return true;
}

bool JsDictionaryValue::SetNull(const QString& key)
{
    JsValue value;
    value.SetNull();
    return SetValue(key, std::move(value));
}

bool JsDictionaryValue::SetBool(const QString& key, bool value)
{
    JsValue stored;
    stored.SetBool(value);
    return SetValue(key, std::move(stored));
}

bool JsDictionaryValue::SetInt(const QString& key, int value)
{
    JsValue stored;
    stored.SetInt(value);
    return SetValue(key, std::move(stored));
}

bool JsDictionaryValue::SetDouble(const QString& key, double value)
{
    JsValue stored;
    stored.SetDouble(value);
    return SetValue(key, std::move(stored));
}

bool JsDictionaryValue::SetString(const QString& key, const QString& value)
{
    JsValue stored;
    stored.SetString(value);
    return SetValue(key, std::move(stored));
}

bool JsDictionaryValue::SetDictionary(const QString& key, const JsDictionaryRef& value)
{
    JsValue stored;
    // The const-ref SetDictionary makes a copy held only by stored, so Adopted moves that copy in
    // without copying again. A null ref stores nothing and returns false.
    return stored.SetDictionary(value) && SetValue(key, std::move(stored));
}

bool JsDictionaryValue::SetList(const QString& key, const JsListRef& value)
{
    JsValue stored;
    return stored.SetList(value) && SetValue(key, std::move(stored));
}

} // namespace toolbox
