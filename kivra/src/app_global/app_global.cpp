#include "app_global/app_global.h"

#include <toolbox/config.h>

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace app_global {

namespace {

ui::MainWindowI* storedMainWindow = nullptr;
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
