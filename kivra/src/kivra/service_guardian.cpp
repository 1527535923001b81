#include "kivra/service_guardian.h"

#include "app_global/app_global.h"
#include "ipc_interface/session_calls.h"
#include "kivra/engine_access.h"
#include "kivra/subscribe_handler.h"

#include <toolbox/process.h>

#include <QThread>

namespace kivra {

namespace {

constexpr int kSleepMs = 1000;
constexpr int kPeriodMs = 5000;

ServiceGuardian& guardian()
{
    static ServiceGuardian instance;
    return instance;
}

} // namespace

ServiceGuardian::ServiceGuardian()
    : thread_(new QThread)
{
    moveToThread(thread_);
    connect(thread_, &QThread::started, this, &ServiceGuardian::guard);
}

ServiceGuardian::~ServiceGuardian()
{
    stop();
    delete thread_;
}

void ServiceGuardian::start()
{
    if (!thread_->isRunning()) {
        // Cleared here rather than by the loop: a stop that comes before the loop began must hold.
        stop_ = false;
        thread_->start(QThread::InheritPriority);
    }
}

void ServiceGuardian::stop()
{
    if (thread_->isRunning()) {
        stop_ = true;
        thread_->quit();
        thread_->wait();
    }
}

bool ServiceGuardian::isRunning() const
{
    return thread_->isRunning();
}

void ServiceGuardian::guard()
{
    if (running_ || QThread::currentThread() == nullptr) {
        return;
    }
    running_ = true;
    int offset = 0;
    // Set from the start of an agent until the check that finds it running.
    bool agentStarted = false;
    while (!stop_) {
        // Sleep in short slices so that stopping never waits for the whole second.
        for (int slept = 0; slept < kSleepMs && !stop_; slept += 50) {
            QThread::msleep(50);
        }
        if (stop_) {
            break;
        }
        if (offset == 0) {
            if (toolbox::process::hasServiceRunning()) {
                if (agentStarted) {
                    // The subscription may have given up on the old port while no agent held it.
                    SubscribeHandler::reconnectAfterAgentStart();
                    agentStarted = false;
                }
                ipc_interface::heartBeat();
            } else {
                kivra::resetPendingPrints();
                toolbox::process::launchService(QString());
                agentStarted = true;
            }
        }
        offset = (offset + kSleepMs) % kPeriodMs;
    }
    running_ = false;
}

} // namespace kivra

namespace app_global {

void startServiceGuardian()
{
    kivra::guardian().start();
}

void stopServiceGuardian()
{
    kivra::guardian().stop();
}

} // namespace app_global
