#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kivra_agent {

// Carries work from the agent's IPC and worker threads to its GUI thread, where Qt's clipboard and desktop
// services belong.
//
// Threads: made on the GUI thread at start-up (get() there first), so that it belongs to that thread; the
// signal and callOnGuiThread() from any thread.
class MainThreadMsgProcessingCenter : public QObject
{
    Q_OBJECT

public:
    // How long callOnGuiThread() waits by default. A blocking queued call has no bound: it would hang once
    // the GUI thread's event loop has ended. A busy machine keeps an honest GUI thread from its queue for
    // seconds (X round trips, a sound being loaded); the bound stays well inside the 10 s a client waits
    // for the agent, so that the client hears the failure rather than its own time-out.
    static constexpr int kGuiCallTimeoutMs = 5000;

    static MainThreadMsgProcessingCenter* get();

    MainThreadMsgProcessingCenter();
    ~MainThreadMsgProcessingCenter() override;

    // Runs `task` on this object's (the GUI) thread and waits up to `timeoutMs` for its result. Empty when
    // the GUI thread did not finish it in time: a task not yet begun by then never runs, one under way
    // finishes and its result is dropped. On the GUI thread itself the task runs at once.
    template <class T>
    std::optional<T> callOnGuiThread(std::function<T()> task, int timeoutMs = kGuiCallTimeoutMs)
    {
        auto result = std::make_shared<std::optional<T>>();
        const bool done = runOnGuiThread([task = std::move(task), result] { *result = task(); }, timeoutMs);
        if (!done)
            return std::nullopt;
        return *result;
    }

    // As callOnGuiThread for a task without a result: true when it ran to its end in time.
    bool runOnGuiThread(std::function<void()> task, int timeoutMs = kGuiCallTimeoutMs);

signals:
    // Queued to setClipboardDataSlot: returns at once; writes happen in the order of the signals.
    void setClipboardDataSignal(QString data);

public slots:
    // GUI thread: puts the text on the application's clipboard.
    void setClipboardDataSlot(QString data);
};

} // namespace kivra_agent
