/*
 * The index-addressed counterpart of the dictionary container. It applies the same copy-or-adopt
 * rule when storing and sets the same m_handedOut mark when nested containers are read. Writing
 * past the end grows the list and pads the gap with nulls. A value of invalid type is refused and
 * leaves the size unchanged.
 */
#include "toolbox/js/js_list_value.h"

namespace toolbox {
namespace {

// Filler for new slots, so a grown list never holds invalid values.
JsValue nullValue()
{
    JsValue value;
    value.SetNull();
    return value;
}

} // namespace

JsListRef JsListValue::Create()
{
    return std::make_shared<JsListValue>();
}

JsListRef JsListValue::Copy() const
{
    JsListRef copy = Create();
    copy->m_values.reserve(m_values.size());
    for (const JsValue& value : m_values)
        copy->m_values.push_back(value.Copy());
    return copy;
}

bool JsListValue::SetSize(std::size_t size)
{
    // Shrinking drops the tail; growing fills the new slots with nulls.
    m_values.resize(size, nullValue());
    return true;
}

bool JsListValue::Clear()
{
    m_values.clear();
    return true;
}

bool JsListValue::Remove(std::size_t index)
{
    if (index >= m_values.size())
        return false;
    // Later elements shift down by one.
    m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

JsValueType JsListValue::GetType(std::size_t index) const
{
    return index < m_values.size() ? m_values[index].GetType() : VTYPE_INVALID;
}

JsValue JsListValue::GetValue(std::size_t index) const
{
    if (index >= m_values.size())
        return JsValue();
    const JsValue& value = m_values[index];
    if (value.GetType() == VTYPE_LIST || value.GetType() == VTYPE_DICTIONARY)
        m_handedOut = true;
    return value;
}

bool JsListValue::SetValue(std::size_t index, const JsValue& value)
{
    return SetValue(index, value.Copy());
}

bool JsListValue::SetValue(std::size_t index, JsValue&& value)
{
    if (value.GetType() == VTYPE_INVALID)
        return false;
    // A list of 2 that is set at index 5 becomes 6 long, with indices 2 to 4 null.
    if (index >= m_values.size())
        SetSize(index + 1);
    // Overwrites the slot; a container reachable elsewhere is stored as a copy.
    m_values[index] = std::move(value).Adopted();
    return true;
}

bool JsListValue::SetNull(std::size_t index)
{
    return SetValue(index, nullValue());
}

bool JsListValue::SetBool(std::size_t index, bool value)
{
    JsValue stored;
    stored.SetBool(value);
    return SetValue(index, std::move(stored));
}

bool JsListValue::SetInt(std::size_t index, int value)
{
    JsValue stored;
    stored.SetInt(value);
    return SetValue(index, std::move(stored));
}

bool JsListValue::SetDouble(std::size_t index, double value)
{
    JsValue stored;
    stored.SetDouble(value);
    return SetValue(index, std::move(stored));
}

bool JsListValue::SetString(std::size_t index, const QString& value)
{
    JsValue stored;
    stored.SetString(value);
    return SetValue(index, std::move(stored));
}

bool JsListValue::SetDictionary(std::size_t index, const JsDictionaryRef& value)
{
    JsValue stored;
    return stored.SetDictionary(value) && SetValue(index, std::move(stored));
}

bool JsListValue::SetList(std::size_t index, const JsListRef& value)
{
    JsValue stored;
    return stored.SetList(value) && SetValue(index, std::move(stored));
}

} // namespace toolbox
