/*
 * Queues events and posts them from a single background thread, one event per request and in the
 * order they were added. addEvent appends under queueMutex and wakes the worker. work reads the
 * head and calls report, which posts the body built by bodyOf; only a successful post pops the
 * event. A failed post leaves the event at the head and retries after a doubling delay. listen and
 * stop are serialised by lifecycleMutex, while the settings, the queue and the retry delay are
 * shared with the worker under queueMutex.
 */
#include "toolbox/data_embedding/data_embedding_manager.h"

#include "toolbox/json_document.h"

#include <netfetch/post_req_info.h>
#include <netfetch/uploader.h>

#include <QJsonArray>

#include <algorithm>
#include <chrono>

namespace toolbox::data_embedding {

DataEmbeddingManager* DataEmbeddingManager::getDataEmbeddingManager()
{
    // Built once, on the first call; at program exit its destructor runs stop, which joins the
    // worker.
    static DataEmbeddingManager instance;
    return &instance;
}

DataEmbeddingManager::~DataEmbeddingManager()
{
    stop();
}

void DataEmbeddingManager::setServerAddress(const QString& address)
{
    std::lock_guard<std::mutex> lock(queueMutex);
    serverAddress = address;
}

void DataEmbeddingManager::setUserAgent(const QString& text)
{
    std::lock_guard<std::mutex> lock(queueMutex);
    userAgent = text;
}

void DataEmbeddingManager::setPcInfoNode(const PCInfo* info)
{
    if (!info)
        return;
    std::lock_guard<std::mutex> lock(queueMutex);
    // The node is converted here, so later changes to info are not picked up.
    pcNode = info->toJsonObject();
}

void DataEmbeddingManager::addEvent(const DataEmbeddingEvent* event)
{
    if (!event)
        return;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        events.push_back(*event);
    }
    // Notified after the lock is released; this ends an idle pause early but not a retry pause.
    wake.notify_all();
}

void DataEmbeddingManager::listen()
{
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex);
    std::lock_guard<std::mutex> lock(queueMutex);
    // stop takes the worker away, so one that is here is running.
    if (worker.joinable())
        return;
    running = true;
    retrySeconds = firstRetrySeconds;
    worker = std::thread([this] { work(); });
}

void DataEmbeddingManager::stop()
{
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex);
    std::thread stopped;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        running = false;
        stopped = std::move(worker);
    }
    wake.notify_all();
    // Joined outside queueMutex, because the worker needs that lock to leave its loop.
    if (stopped.joinable() && stopped.get_id() != std::this_thread::get_id())
        stopped.join();
}

void DataEmbeddingManager::work()
{
    while (running) {
        std::optional<DataEmbeddingEvent> head;
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            if (!events.empty())
                head = events.front();
        }
        if (!head) {
            pause(idleSeconds, true);
            continue;
        }
        if (report(*head)) {
            std::lock_guard<std::mutex> lock(queueMutex);
            events.pop_front();
            retrySeconds = firstRetrySeconds;
            continue;
        }
        // The server is away or refusing: give it longer each time instead of hammering it.
        int wait;
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            wait = retrySeconds;
            // If the first delay were 5 and the longest 60, successive failures would wait 5, 10,
            // 20, 40, 60 and 60 seconds, until a success resets it.
            retrySeconds = std::min(retrySeconds * 2, longestRetrySeconds);
        }
        pause(wait, false);
    }
}

void DataEmbeddingManager::pause(int seconds, bool forEvent)
{
    std::unique_lock<std::mutex> lock(queueMutex);
    wake.wait_for(
        lock, std::chrono::seconds(seconds), [&] { return !running || (forEvent && !events.empty()); });
}

QString DataEmbeddingManager::bodyOf(const DataEmbeddingEvent& event)
{
    JsonDocument body;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        // The body holds pcNode, or an empty object before one is set, and an events array with
        // only this event.
        body.setValue(pcNode.value_or(QJsonObject()), { QStringLiteral("pc") });
    }
    body.setValue(QJsonArray { event.toJsonObject() }, { QStringLiteral("events") });
    return body.toString();
}

bool DataEmbeddingManager::report(const DataEmbeddingEvent& event)
{
    QString address;
    QString agent;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        // Copied under the lock so that the post itself runs without holding it.
        address = serverAddress;
        agent = userAgent;
    }
    transporter::PostReqInfo request(address);
    request.userAgent = agent;
    request.payload = bodyOf(event);
    return transporter::Uploader::postPayLoad(request);
}

} // namespace toolbox::data_embedding
