#pragma once

#include "message/main_window_msg.h"

#include <pageshell/pageshell_client.h>

#include <toolbox/js/js_list_value.h>

#include <QObject>
#include <QString>

class QThread;
class QTimer;

namespace js_api {

// Runs every operation of the pages' JavaScript API on a thread of its own, one call at a time in
// arrival order, so that a slow agent delays later calls but never the engine. One per process,
// created on the GUI thread before the first view exists (instance()); destroyed at exit (destroy()).
//
// Threads: handle() runs on the handler's thread (queued from JsHandler); jsMsgToMainWindow is
// emitted there and reaches the main window queued; the pending-reply timer runs there too.
class AnsyJsHandler : public QObject
{
    Q_OBJECT

public:
    static AnsyJsHandler* instance();
    // Quits the thread and waits for it; GUI thread, at exit.
    static void destroy();

    ~AnsyJsHandler() override;

signals:
    void jsMsgToMainWindow(message::MainWindowMsg msg);

public slots:
    // The dispatcher: checks the envelope, runs the operation and sends the reply to the calling frame of
    // the calling document (pageshell::JsCallOrigin::document), and to no document that replaced it.
    void handle(const QString& func_name, pageshell::BrowserRef browser, int frame_id,
        toolbox::JsListRef value, const QString& document);
    // A call the page's bridge refused: answered with the error "CALL_REFUSED" (an envelope it cannot
    // read gets no reply, as in handle), in order with the calls before it.
    void refuse(const QString& func_name, pageshell::BrowserRef browser, int frame_id,
        toolbox::JsListRef value, const QString& document);
    void sendMsgToMainWindow(message::MainWindowMsg msg);

private:
    AnsyJsHandler();

    QThread* thread_;
    QTimer* expiry_ = nullptr; // lives on thread_
};

} // namespace js_api
