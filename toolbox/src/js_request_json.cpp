/*
 * Reads the fields of an invoke request held as a JsDictionaryRef. Each _argumentAt overload pulls
 * one typed argument out of a params dictionary. It writes the destination only when the stored
 * value has exactly the wanted type. JsRequestJson keeps the request, and its accessors report
 * through ok whether a member was there.
 */
#include "toolbox/js/js_request_json.h"

namespace toolbox {
namespace {

bool hasType(const JsDictionaryRef& params, const QString& name, JsValueType type)
{
    // A null params dictionary counts as lacking every argument.
    return params && params->GetType(name) == type;
}

bool copyScalar(JsListRef& list, std::size_t index, const JsValue& value)
{
    // Null, list and dictionary elements are refused, so a list argument holds scalars only.
    switch (value.GetType()) {
    case VTYPE_BOOL:
    case VTYPE_INT:
    case VTYPE_DOUBLE:
    case VTYPE_STRING:
        return list->SetValue(index, value);
    default:
        return false;
    }
}

} // namespace

bool _argumentAt(int& destination, const JsDictionaryRef& params, const QString& name)
{
    // Only a value stored as int matches; one stored as double fails.
    if (!hasType(params, name, VTYPE_INT))
        return false;
    destination = params->GetInt(name);
    return true;
}

bool _argumentAt(double& destination, const JsDictionaryRef& params, const QString& name)
{
    if (!hasType(params, name, VTYPE_DOUBLE))
        return false;
    destination = params->GetDouble(name);
    return true;
}

bool _argumentAt(bool& destination, const JsDictionaryRef& params, const QString& name)
{
    if (!hasType(params, name, VTYPE_BOOL))
        return false;
    destination = params->GetBool(name);
    return true;
}

bool _argumentAt(QString& destination, const JsDictionaryRef& params, const QString& name)
{
    if (!hasType(params, name, VTYPE_STRING))
        return false;
    destination = params->GetString(name);
    return true;
}

bool _argumentAt(JsDictionaryRef& destination, const JsDictionaryRef& params, const QString& name)
{
    if (!hasType(params, name, VTYPE_DICTIONARY))
        return false;
    destination = params->GetDictionary(name);
    return true;
}

bool _argumentAt(JsListRef& destination, const JsDictionaryRef& params, const QString& name)
{
    // A list arrives as a dictionary keyed "0", "1" and so on, and every index below GetSize must
    // be present and scalar. With GetSize 2 and keys "0" and "2", the lookup of "1" fails.
    if (!hasType(params, name, VTYPE_DICTIONARY))
        return false;
    const JsDictionaryRef elements = params->GetDictionary(name);
    destination = JsListValue::Create();
    for (std::size_t i = 0; i < elements->GetSize(); ++i) {
        const QString key = QString::number(i);
        if (!elements->HasKey(key) || !copyScalar(destination, i, elements->GetValue(key)))
            return false;
    }
    return true;
}

bool JsRequestJson::fromJson(const JsDictionaryRef& request)
{
    // Stored as given, including a null ref; the accessors then report ok as false.
    m_request = request;
    return true;
}

QString JsRequestJson::kvx(bool& ok) const
{
    return stringMember(QStringLiteral("kvx"), ok);
}

QString JsRequestJson::id(bool& ok) const
{
    return stringMember(QStringLiteral("id"), ok);
}

QString JsRequestJson::method(bool& ok) const
{
    return stringMember(QStringLiteral("method"), ok);
}

JsDictionaryRef JsRequestJson::arguments(bool& ok) const
{
    // ok requires params to be a dictionary; otherwise a null ref is returned.
    ok = m_request && m_request->GetType(QStringLiteral("params")) == VTYPE_DICTIONARY;
    return ok ? m_request->GetDictionary(QStringLiteral("params")) : JsDictionaryRef();
}

QString JsRequestJson::stringMember(const QString& key, bool& ok) const
{
    // ok reflects only that the key exists, not that its value is a string.
    ok = m_request && m_request->HasKey(key);
    return ok ? m_request->GetString(key) : QString();
}

} // namespace toolbox
