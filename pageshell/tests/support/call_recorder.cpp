/*
 * Turns JavaScript values into short text that always shows each value's type, and records every
 * call the engine's JavaScript call handler receives, so tests can compare calls and wait for them
 * by text. The handler lambda builds one Call per invocation and appends it under mutex_. calls(),
 * count() and clear() take the same mutex, so calls may arrive on any engine thread while the test
 * thread reads. waitFor polls copies of the list until some call's text starts with a prefix.
 */
#include "call_recorder.h"

#include "test_engine.h"

#include "pageshell/engine_thread.h"

#include "toolbox/js/js_dictionary_value.h"

#include <cmath>

namespace pageshell_test {

QString describe(const toolbox::JsValue& value)
{
    switch (value.GetType()) {
    case toolbox::VTYPE_INVALID:
        return QStringLiteral("invalid");
    case toolbox::VTYPE_NULL:
        return QStringLiteral("n");
    case toolbox::VTYPE_BOOL:
        return value.GetBool() ? QStringLiteral("b:true") : QStringLiteral("b:false");
    case toolbox::VTYPE_INT:
        return QStringLiteral("i:") + QString::number(value.GetInt());
    case toolbox::VTYPE_DOUBLE:
        // Negative zero is written as "-0" so that it differs from d:0. Other doubles get 17
        // significant digits, enough to tell any two distinct doubles apart.
        return QStringLiteral("d:")
            + (std::signbit(value.GetDouble()) && value.GetDouble() == 0
                    ? QStringLiteral("-0")
                    : QString::number(value.GetDouble(), 'g', 17));
    case toolbox::VTYPE_STRING:
        return QStringLiteral("s:") + value.GetString();
    case toolbox::VTYPE_DICTIONARY: {
        QStringList parts;
        const toolbox::JsDictionaryRef dictionary = value.GetDictionary();
        // Keys come in GetKeys order and each value is described recursively, so nested objects
        // read like o{a=i:1,b=l[n]}.
        for (const QString& key : dictionary->GetKeys())
            parts << key + QLatin1Char('=') + describe(dictionary->GetValue(key));
        return QStringLiteral("o{") + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    case toolbox::VTYPE_LIST:
        // A list value goes through the list overload, where a null list reads "null", unlike
        // JavaScript null, which reads "n".
        return describe(value.GetList());
    }
    // Only reached for a type the switch does not name; such a value reads as an empty string.
    return QString();
}

QString describe(const toolbox::JsListRef& list)
{
    if (!list)
        return QStringLiteral("null");
    QStringList parts;
    for (std::size_t i = 0; i < list->GetSize(); ++i)
        parts << describe(list->GetValue(i));
    return QStringLiteral("l[") + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

pageshell::JsCallHandlerFunction CallRecorder::handler()
{
    // Captures this, so the recorder must outlive every use of the returned handler.
    return [this](const QString& name, pageshell::BrowserRef browser, int frameId,
               toolbox::JsListRef arguments, const pageshell::JsCallOrigin& origin) {
        Call call;
        call.name = name;
        // A call without a browser is recorded with browser id 0.
        call.browserId = browser ? browser->GetIdentifier() : 0;
        call.frameId = frameId;
        call.arguments = arguments;
        // The text is built before the lock is taken, so the mutex is held only for the append.
        call.text = describe(arguments);
        call.origin = origin;
        call.onFileThread = pageshell::CurrentlyOn(pageshell::TID_FILE);
        std::lock_guard<std::mutex> lock(mutex_);
        calls_ << call;
    };
}

QList<CallRecorder::Call> CallRecorder::calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

int CallRecorder::count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.size();
}

bool CallRecorder::waitFor(const QString& textPrefix, Call* found, int timeoutMs) const
{
    return waitUntil(
        [&] {
            // Each poll copies the list under the lock and matches outside it. The earliest
            // recorded match wins; for example, the prefix "l[s:a" matches the text
            // "l[s:abc,i:1]".
            for (const Call& call : calls()) {
                if (call.text.startsWith(textPrefix)) {
                    if (found)
                        *found = call;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
}

void CallRecorder::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

} // namespace pageshell_test
