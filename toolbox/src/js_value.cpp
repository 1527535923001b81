/*
 * JsValue holds a scalar, a string, or a shared dictionary or list ref in a variant. The getters
 * never fail: a wrong type yields false, zero or an empty value, and GetDouble also widens an int.
 * A container enters a value either as a deep copy or, when canTakeOver shows nothing else reaches
 * it, by move. Copy and Adopted apply the same rule when values are stored into containers.
 */
#include "toolbox/js/js_value.h"

#include "toolbox/js/js_dictionary_value.h"
#include "toolbox/js/js_list_value.h"

namespace toolbox {

bool JsValue::GetBool() const
{
    const bool* value = std::get_if<bool>(&m_data);
    return value && *value;
}

int JsValue::GetInt() const
{
    const int* value = std::get_if<int>(&m_data);
    // A double such as 2.5 reads as 0 here; only GetDouble converts between the number types.
    return value ? *value : 0;
}

double JsValue::GetDouble() const
{
    // An int 3 reads as 3.0, so a caller asking for a double gets one whichever number type was
    // stored.
    if (const int* value = std::get_if<int>(&m_data))
        return *value;
    const double* value = std::get_if<double>(&m_data);
    return value ? *value : 0.0;
}

QString JsValue::GetString() const
{
    const QString* value = std::get_if<QString>(&m_data);
    return value ? *value : QString();
}

JsDictionaryRef JsValue::GetDictionary() const
{
    const JsDictionaryRef* value = std::get_if<JsDictionaryRef>(&m_data);
    return value ? *value : JsDictionaryRef();
}

JsListRef JsValue::GetList() const
{
    const JsListRef* value = std::get_if<JsListRef>(&m_data);
    return value ? *value : JsListRef();
}

bool JsValue::SetNull()
{
    m_data = Null();
    return true;
}

bool JsValue::SetBool(bool value)
{
    m_data = value;
    return true;
}

bool JsValue::SetInt(int value)
{
    m_data = value;
    return true;
}

bool JsValue::SetDouble(double value)
{
    m_data = value;
    return true;
}

bool JsValue::SetString(const QString& value)
{
    m_data = value;
    return true;
}

// Only when nothing but `container` can reach it may it move in: a container reachable from outside
// could be made to hold its own parent.
template <class Ref> bool JsValue::canTakeOver(const Ref& container)
{
    return container.use_count() == 1 && !container->m_handedOut;
}

bool JsValue::SetDictionary(const JsDictionaryRef& value)
{
    if (!value)
        return false;
    // A copy, so that no container can end up inside itself.
    m_data = value->Copy();
    return true;
}

bool JsValue::SetDictionary(JsDictionaryRef&& value)
{
    if (!value)
        return false;
    // A freshly created dictionary passed by move has a use count of 1 and is taken as is. If the
    // caller kept another ref, the count is 2 and a copy is stored instead.
    if (canTakeOver(value))
        m_data = std::move(value);
    else
        m_data = value->Copy();
    return true;
}

bool JsValue::SetList(const JsListRef& value)
{
    if (!value)
        return false;
    m_data = value->Copy();
    return true;
}

bool JsValue::SetList(JsListRef&& value)
{
    if (!value)
        return false;
    if (canTakeOver(value))
        m_data = std::move(value);
    else
        m_data = value->Copy();
    return true;
}

JsValue JsValue::Copy() const
{
    JsValue copy;
    // Containers are deep-copied; scalars and strings are copied by value.
    if (const JsDictionaryRef* dictionary = std::get_if<JsDictionaryRef>(&m_data))
        copy.m_data = (*dictionary)->Copy();
    else if (const JsListRef* list = std::get_if<JsListRef>(&m_data))
        copy.m_data = (*list)->Copy();
    else
        copy.m_data = m_data;
    return copy;
}

// Consumes this value. Scalars, and containers that are solely owned and were never handed out,
// move out unchanged; a container that others can reach is replaced by its deep copy.
JsValue JsValue::Adopted() &&
{
    if (const JsDictionaryRef* dictionary = std::get_if<JsDictionaryRef>(&m_data)) {
        if (!canTakeOver(*dictionary))
            return Copy();
    } else if (const JsListRef* list = std::get_if<JsListRef>(&m_data)) {
        if (!canTakeOver(*list))
            return Copy();
    }
    return std::move(*this);
}

} // namespace toolbox
