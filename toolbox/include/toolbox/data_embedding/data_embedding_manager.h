#pragma once

#include "toolbox/data_embedding/data_embedding_event.h"
#include "toolbox/data_embedding/pc_info.h"

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace toolbox::data_embedding {

// Posts usage events, one per request and in the order queued, to a collecting server from a
// worker thread of its own. A post that fails is tried again after a pause that starts at 1 s and
// doubles up to 64 s; a delivered post sets the pause back to 1 s. Every operation may be called
// from any thread.
class DataEmbeddingManager
{
public:
    static DataEmbeddingManager* getDataEmbeddingManager();
    ~DataEmbeddingManager();
    DataEmbeddingManager(const DataEmbeddingManager&) = delete;
    DataEmbeddingManager& operator=(const DataEmbeddingManager&) = delete;

    void setServerAddress(const QString& address);
    void setUserAgent(const QString& text);
    // Null keeps the block set before.
    void setPcInfoNode(const PCInfo* info);
    // Queues a copy of the event; null queues nothing. Events wait until listen.
    void addEvent(const DataEmbeddingEvent* event);

    // Starts the worker, also again after stop; nothing when it already runs.
    void listen();
    // Stops the worker and waits for the post in progress, if any. Queued events stay queued.
    void stop();

private:
    DataEmbeddingManager() = default;

    void work();
    bool report(const DataEmbeddingEvent& event);
    QString bodyOf(const DataEmbeddingEvent& event);
    // Waits up to the given seconds; stop ends the wait, and so does a new event when `forEvent`.
    void pause(int seconds, bool forEvent);

    // Held for the whole of listen and stop, so that a listen waits until a stop on another thread has
    // ended its worker instead of reviving it. The worker never takes it.
    std::mutex lifecycleMutex;
    // Guards everything below it; never held during a post.
    std::mutex queueMutex;
    std::condition_variable wake;
    QString serverAddress;
    QString userAgent;
    std::optional<QJsonObject> pcNode;
    std::deque<DataEmbeddingEvent> events;
    std::thread worker;
    std::atomic<bool> running { true };
    int retrySeconds = firstRetrySeconds;

    static constexpr int idleSeconds = 1;
    static constexpr int firstRetrySeconds = 1;
    static constexpr int longestRetrySeconds = 64;
};

} // namespace toolbox::data_embedding
