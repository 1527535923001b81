#include "kivra/kivra_main.h"

#include "app_global/app_global.h"
#include "message/main_window_msg.h"

#include <toolbox/command_line_option.h>
#include <toolbox/report_files.h>

#include <QApplication>

namespace kivra {

int runMainWindow(QApplication& app)
{
    return app.exec();
}

int kivraMain(int argc, char** argv)
{
    if (argc < 1) {
        return 0;
    }
    toolbox::utility::setPluginsDir(argc, argv);
    QApplication app(argc, argv);
    message::registerMainWindowMsgType();
    const int profileId = toolbox::commandLineOption().profileId;
    if (profileId < 0) {
        return 1;
    }
    app_global::setProfileID(profileId);
    return 0;
}

} // namespace kivra
