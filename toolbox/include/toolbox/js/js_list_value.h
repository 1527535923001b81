#pragma once

#include "toolbox/js/js_value.h"

#include <cstddef>
#include <vector>

namespace toolbox {

// A page's array. Same typing rules as JsValue; an index past the end has type VTYPE_INVALID, and
// setting past the end pads with nulls. One thread at a time.
// Once GetValue (or GetList, GetDictionary) has handed out a nested container, code outside can
// reach into this list, so a parent that is handed this list copies it rather than moving it in.
class JsListValue
{
public:
    static JsListRef Create();
    JsListRef Copy() const;

    // Pads with nulls or drops the tail.
    bool SetSize(std::size_t size);
    std::size_t GetSize() const { return m_values.size(); }
    bool Clear();
    bool Remove(std::size_t index);

    JsValueType GetType(std::size_t index) const;
    JsValue GetValue(std::size_t index) const;
    bool GetBool(std::size_t index) const { return GetValue(index).GetBool(); }
    int GetInt(std::size_t index) const { return GetValue(index).GetInt(); }
    double GetDouble(std::size_t index) const { return GetValue(index).GetDouble(); }
    QString GetString(std::size_t index) const { return GetValue(index).GetString(); }
    JsDictionaryRef GetDictionary(std::size_t index) const { return GetValue(index).GetDictionary(); }
    JsListRef GetList(std::size_t index) const { return GetValue(index).GetList(); }

    // False, changing nothing, for an invalid value or a null reference. An lvalue is stored as a deep
    // copy, an rvalue as JsValue::Adopted gives it.
    bool SetValue(std::size_t index, const JsValue& value);
    bool SetValue(std::size_t index, JsValue&& value);
    bool SetNull(std::size_t index);
    bool SetBool(std::size_t index, bool value);
    bool SetInt(std::size_t index, int value);
    bool SetDouble(std::size_t index, double value);
    bool SetString(std::size_t index, const QString& value);
    bool SetDictionary(std::size_t index, const JsDictionaryRef& value);
    bool SetList(std::size_t index, const JsListRef& value);

private:
    friend class JsValue;

    std::vector<JsValue> m_values;
    // Set once a nested container has been handed out.
    mutable bool m_handedOut = false;
};

} // namespace toolbox
