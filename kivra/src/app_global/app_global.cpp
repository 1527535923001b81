#include "app_global/app_global.h"

#include <toolbox/config.h>

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace app_global {

namespace {

// Written on the GUI thread, read also on the page-call thread (which only tests it and posts its work to
// the GUI thread, where the window is looked up again).
std::atomic<ui::MainWindowI*> storedMainWindow { nullptr };
std::atomic<bool> exiting { false };

QMutex& startUrlMutex()
{
    static QMutex mutex;
    return mutex;
}

QString& storedStartUrl()
{
    static QString url;
    return url;
}

} // namespace

void setMainWindow(ui::MainWindowI* window)
{
    storedMainWindow = window;
}

ui::MainWindowI* mainWindow()
{
    return storedMainWindow;
}

int clientSendPort()
{
    return toolbox::Config::get()->clientSendPort();
}

int clientRecvPort()
{
    return toolbox::Config::get()->clientRecvPort();
}

void setStartURL(const QString& url)
{
    QMutexLocker lock(&startUrlMutex());
    storedStartUrl() = url;
}

QString startURL()
{
    QMutexLocker lock(&startUrlMutex());
    return storedStartUrl();
}

void setAppExiting()
{
    exiting = true;
}

bool isAppExiting()
{
    return exiting;
}

} // namespace app_global
