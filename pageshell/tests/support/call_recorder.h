#pragma once

#include "pageshell/js_call.h"

#include "toolbox/js/js_list_value.h"

#include <QList>
#include <QString>

#include <mutex>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace pageshell_test {

// One value in short text: n, b:true, i:5, d:2.5, s:text, l[...], o{key=...}; the type is always shown.
QString describe(const toolbox::JsValue& value);
QString describe(const toolbox::JsListRef& list);

// Records the calls the JavaScript call handler gets. Any thread.
class CallRecorder
{
public:
    struct Call
    {
        QString name;
        int browserId = 0;
        int frameId = 0;
        toolbox::JsListRef arguments;
        QString text; // describe(arguments)
        pageshell::JsCallOrigin origin;
        bool onFileThread = false;
    };

    pageshell::JsCallHandlerFunction handler();
    QList<Call> calls() const;
    int count() const;
    // Waits until a call's text starts with the prefix; the first such call.
    bool waitFor(const QString& textPrefix, Call* found = nullptr, int timeoutMs = 20000) const;
    void clear();

private:
    mutable std::mutex mutex_;
    QList<Call> calls_;
};

} // namespace pageshell_test
