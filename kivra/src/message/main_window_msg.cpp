/*
 * Registers MainWindowMsg with Qt's meta-type system so that queued connections can carry it.
 */
#include "message/main_window_msg.h"

namespace message {

void registerMainWindowMsgType()
{
    qRegisterMetaType<message::MainWindowMsg>("message::MainWindowMsg");
}

} // namespace message
