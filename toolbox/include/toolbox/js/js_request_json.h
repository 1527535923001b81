#pragma once

#include "toolbox/js/js_dictionary_value.h"
#include "toolbox/js/js_list_value.h"
#include "toolbox/js/js_value.h"

#include <QString>

#include <string>

namespace toolbox {

// Typed readers of one member of a call's "params". Each is true and stores the member only when
// "params" is set and the member has exactly the required type: no conversion between types, so an
// int is not a double, a double is not an int and "5" is not a number. On false a scalar
// destination keeps its value.
bool _argumentAt(int& destination, const JsDictionaryRef& params, const QString& name);
bool _argumentAt(double& destination, const JsDictionaryRef& params, const QString& name);
bool _argumentAt(bool& destination, const JsDictionaryRef& params, const QString& name);
bool _argumentAt(QString& destination, const JsDictionaryRef& params, const QString& name);
bool _argumentAt(JsDictionaryRef& destination, const JsDictionaryRef& params, const QString& name);
// The member must be a dictionary keyed exactly "0".."n-1" (as a page's nested array arrives) whose
// values are bools, ints, doubles or strings; it becomes a new list in index order. After false the
// destination may hold a partial list.
bool _argumentAt(JsListRef& destination, const JsDictionaryRef& params, const QString& name);

// One JavaScript call: a dictionary with "kvx", "id", "method" and "params" (the named arguments).
// Used by one thread at a time; the dictionary is shared with the caller, not copied.
class JsRequestJson
{
public:
    // Keeps the request; always true.
    bool fromJson(const JsDictionaryRef& request);

    // ok tells whether the request has the key; a key that holds no string reads as an empty text.
    // A request never given a dictionary reports ok false with a null text.
    QString kvx(bool& ok) const;
    QString id(bool& ok) const;
    QString method(bool& ok) const;

    // One named argument of "params"; ok is true exactly when "params" is a dictionary holding the
    // name with the type T requires (see _argumentAt). Otherwise the empty value of T.
    template <class T> T argumentAt(const std::string& name, bool& ok) const
    {
        const JsDictionaryRef params = arguments(ok);
        if (!ok)
            return T {};
        const QString key = QString::fromStdString(name);
        if (!params->HasKey(key)) {
            ok = false;
            return T {};
        }
        T value {};
        ok = _argumentAt(value, params, key);
        return ok ? value : T {};
    }

private:
    JsDictionaryRef arguments(bool& ok) const;
    QString stringMember(const QString& key, bool& ok) const;

    JsDictionaryRef m_request;
};

} // namespace toolbox
