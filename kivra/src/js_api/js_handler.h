#pragma once

#include <pageshell/js_call.h>
#include <pageshell/pageshell_client.h>

#include <toolbox/js/js_list_value.h>

#include <QObject>
#include <QString>

namespace js_api {

// Takes the pages' calls on the engine's file thread and hands them, queued, to the AnsyJsHandler
// thread. One per process, made on the first call.
class JsHandler : public QObject
{
    Q_OBJECT

public:
    static JsHandler* instance();

    // Engine file thread: drops the call once the program is closing, else emits browserRequestSignal.
    void browserRequest(const QString& func_name, const pageshell::BrowserRef& browser, int frame_id,
        const toolbox::JsListRef& value, const QString& document);

    // Engine file thread: a call the page's bridge refused, handed on as browserRequest does.
    void browserRefusal(const QString& func_name, const pageshell::BrowserRef& browser, int frame_id,
        const toolbox::JsListRef& value, const QString& document);

signals:
    void browserRequestSignal(const QString& func_name, pageshell::BrowserRef browser, int frame_id,
        toolbox::JsListRef value, const QString& document);
    void browserRefusalSignal(const QString& func_name, pageshell::BrowserRef browser, int frame_id,
        toolbox::JsListRef value, const QString& document);

private:
    JsHandler();
};

// The JavaScript call handler of every view of the main program (pageshell::JsCallHandlerFunction).
// The engine's switch lets any page call across origins, so calls whose page or frame is not of a
// trusted origin (cefclient::TrustedOrigins) get no reply and leave one log line naming the method.
// Engine file thread.
void handleJsCall(const QString& func_name, pageshell::BrowserRef browser, int frame_id,
    toolbox::JsListRef arguments, const pageshell::JsCallOrigin& origin);
// The refused-call handler of the same views: a call the page's bridge took in and refused, as the page
// closed, is answered with the error "CALL_REFUSED" after the calls before it (origins checked as above).
// Engine file thread.
void handleRefusedJsCall(const QString& func_name, pageshell::BrowserRef browser, int frame_id,
    toolbox::JsListRef arguments, const pageshell::JsCallOrigin& origin);

} // namespace js_api
