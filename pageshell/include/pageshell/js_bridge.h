#pragma once

#include "pageshell/browser.h"
#include "pageshell/js_call.h"

#include "toolbox/js/js_list_value.h"

#include <QByteArray>
#include <QString>

namespace pageshell {

// The one conversion of a page's call into engine-neutral values. The page's bridge sends its
// arguments as tagged JSON, one entry per argument: ["n"], ["b",true], ["i",5], ["d",2.5] (or
// ["d","NaN"|"Infinity"|"-Infinity"|"-0"], which JSON cannot hold), ["s","text"],
// ["l",[[index,value]...]] and ["o",[[key,value]...]], nested as deep as the page's values.
// Null when the text is not such a list: any page script can post to the bridge, so a malformed
// message is dropped whole. So is one whose lists would cost more than its length: a list index must
// be below the number of values the message carries, and all its lists together may pad no more
// nulls than that number.
toolbox::JsListRef decodeJsArguments(const QByteArray& typedJson);

namespace jsapi {

// The name of a bridge message, "EV_<function>@<browser id>@<frame id>". Any thread.
class MessageId
{
public:
    MessageId() = default;
    MessageId(const QString& name, int browserId, int frameId);
    explicit MessageId(const QString& messageName);

    int frameID() const { return frameId_; }
    int broserID() const { return browserId_; }
    QString functionName() const { return functionName_; }

    QString toString() const;
    // The whole text must match EV_([^@]*)@(\d*)@(\d*) with both ids within int; on false the fields
    // keep their values.
    bool fromString(const QString& messageName);
    static QString generateEventIdString(const QString& name, int browserId, int frameId);

private:
    int frameId_ = 0;
    int browserId_ = 0;
    QString functionName_;
};

// One call on its way to the program's handler: built on the GUI thread, executed on TID_FILE.
class JsTask
{
public:
    // Takes the message's arguments over: the handler gets them without a copy.
    JsTask(const BrowserRef& browser, ProcessMessage message);

    bool isValid() const { return valid_; }
    void setHandler(const JsCallHandlerFunction& handler) { handler_ = handler; }
    // Calls the handler, when one is set, with the function name, the browser, the frame id, the
    // arguments and the call's origin.
    void Execute();

private:
    BrowserRef browser_;
    MessageId id_;
    toolbox::JsListRef arguments_;
    JsCallOrigin origin_;
    JsCallHandlerFunction handler_;
    bool valid_ = false;
};

} // namespace jsapi
} // namespace pageshell
