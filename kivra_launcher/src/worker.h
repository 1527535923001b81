#pragma once

#include "page_viewer_if.h"

#include <QObject>
#include <QRect>

#include <memory>
#include <string>

namespace zmq {
class context_t;
}
namespace PostwayNameSpace {
class Subscriber;
}

namespace kivra_launcher {

// Runs the launcher from start-up to its windows: makes sure there is a private runtime folder (else a box
// says why), joins the bus, holds the launcher's single-instance mutex, makes sure the agent runs, starts the
// log and the engine, waits for the network and opens the first window or has the agent start the main
// program. Owns the windows and answers the agent's notices. Made, used and deleted on the GUI thread;
// onBusMessage runs on the bus's subscriber thread.
class Worker : public QObject
{
    Q_OBJECT

public:
    enum ErrType {
        LauncherNetwork = 1,
        ServiceStart = 2,
        ServiceNetwork = 3,
    };

    explicit Worker(zmq::context_t* context);
    // Closes and deletes the windows, then stops the subscriber: no push reaches a page being deleted.
    ~Worker() override;

    // 0 when a window is shown and the event loop must run; -1 when the launcher must end without one.
    int startLauncher();
    // True when the network can be used; false when the user chose to exit at the box.
    bool checkNetwork();
    // 0 when a window was shown, -1 after the agent was asked to start the main program.
    int showFirstViewer();
    // True once startLauncher started the engine: only then may it be shut down.
    bool engineStarted() const { return engineStarted_; }

    // The subscriber's callback: acts on the agent's notices for the launcher.
    void onBusMessage(const char* data, unsigned int size, bool ended);

    PageViewerIF* mainViewer() const { return mainViewer_; }
    PageViewerIF* addProfileViewer() const { return addProfileViewer_; }

public slots:
    void showAddProfileViewer();
    void closeAddProfileViewer();
    void exitLauncher();

protected:
    // Makes a launcher window of the type over the rectangle, not yet shown.
    virtual PageViewerIF* createViewer(int type, const QRect& rect);
    // Starts the web engine (the launcher's hooks ask the agent for their values).
    virtual void initializeEngine();

private:
    void startSubscriber();
    void deleteAddProfileViewer();

    zmq::context_t* context_;
    std::unique_ptr<PostwayNameSpace::Subscriber> subscriber_;
    PageViewerIF* mainViewer_ = nullptr;
    PageViewerIF* addProfileViewer_ = nullptr;
    bool engineStarted_ = false;
};

// True when the agent's mutex exists at the end: starts the agent up to nine times while its mutex is
// missing, each time waiting up to 1 s for the mutex and going on as soon as it appears.
bool ensureAgentRunning();

} // namespace kivra_launcher
