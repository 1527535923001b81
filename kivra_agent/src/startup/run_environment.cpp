#include "startup/run_environment.h"

#include "main_thread_msg_processing_center.h"
#include "tone_play_center.h"

#include <hostos/network.h>
#include <hostos/print/print_warnings.h>
#include <storeops/db/data_checker.h>
#include <storeops/printer/printer.h>
#include <storeops/proxy_config.h>
#include <storeops/service_utility.h>
#include <toolbox/log/logger.h>
#include <toolbox/log/normal_log.h>
#include <toolbox/process.h>

#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace kivra_agent {
namespace {

const QString kLogSource = QStringLiteral("src/kivra_agent");
constexpr unsigned long kRetryPauseMs = 500;

void logMessage(const QString& type, int line, const QString& text)
{
    toolbox::log::NormalLog(type, kLogSource, line) << text;
}

} // namespace

bool checkNet(const std::function<bool()>& connected)
{
    while (!connected()) {
        logMessage(QStringLiteral("error"), __LINE__, QStringLiteral("not connect internet"));
        QMessageBox box;
        box.setWindowTitle(QStringLiteral("错误"));
        box.setText(QStringLiteral("网络错误：网络未连接。"));
        QPushButton* retry = box.addButton(QStringLiteral("重试"), QMessageBox::ActionRole);
        box.addButton(QStringLiteral("退出"), QMessageBox::ActionRole);
        box.exec();
        if (box.clickedButton() != retry)
            return false;
        QThread::msleep(kRetryPauseMs);
    }
    return true;
}

bool checkNet()
{
    return checkNet([] { return hostos::network::hasConnectInternet(); });
}

void logPrintWarnings()
{
    // The print paths write them to the standard error already: the log entry is not echoed there again.
    hostos::print::setPrintWarningSink([](const QString& warning) {
        toolbox::log::NormalLog(
            QStringLiteral("warning"), kLogSource, __LINE__, toolbox::log::Echo::DebugOnly)
            << warning;
    });
}

int endWithoutRunEnvironment()
{
    QMessageBox::warning(nullptr, QStringLiteral("错误"), QStringLiteral("运行环境初始化失败！"));
    toolbox::process::releaseServiceMutex();
    return 1;
}

bool initRunEnvironment()
{
    toolbox::log::Logger* logger = toolbox::log::Logger::get();
    logger->startWork(QStringLiteral("service_log"));
    logger->loggerTypeManager() << QStringList { QStringLiteral("message"), QStringLiteral("function"),
        QStringLiteral("warning"), QStringLiteral("error") };
    logPrintWarnings();

    const QString message = QStringLiteral("message");
    logMessage(message, __LINE__, QStringLiteral("checkNet"));
    if (!checkNet())
        return false;

    logMessage(message, __LINE__, QStringLiteral("checkSettings"));
    if (!storeops::data_manage::data_checker::checkSettings()) {
        logMessage(QStringLiteral("error"), __LINE__, QStringLiteral("check settings failed"));
        return false;
    }

    logMessage(message, __LINE__, QStringLiteral("initProxySetting"));
    storeops::ProxyConfig::initProxySetting();

    logMessage(message, __LINE__, QStringLiteral("initData"));
    storeops::utility::initData();
    logMessage(message, __LINE__, QStringLiteral("initData finished"));

    // Receipts that an earlier run left in the spooler were answered not printed, or not at all: a
    // merchant who printed again would get them twice. Done before any receipt of this run exists.
    const int canceled = storeops::Printer::cancelLeftoverReceiptJobs();
    logMessage(message, __LINE__, QStringLiteral("canceled leftover print jobs: %1").arg(canceled));

    // Made here, on the GUI thread, so that their slots run there.
    MainThreadMsgProcessingCenter::get();
    TonePlayCenter::get();

    logMessage(message, __LINE__, QStringLiteral("initRunEnvironment finished"));
    return true;
}

} // namespace kivra_agent
