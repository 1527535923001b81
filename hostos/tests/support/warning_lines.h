/*
 * Swaps in a process-wide Qt message handler that appends each warning's text to a static list
 * under a static mutex. The constructor empties that list before installing the handler, and the
 * destructor puts the earlier handler back, so two live objects would share and clear one list.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

// The warnings the process writes while the object lives, from any thread. One object at a time.
class WarningLines
{
public:
    WarningLines()
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
        previous_ = qInstallMessageHandler(&WarningLines::record);
    }
    ~WarningLines() { qInstallMessageHandler(previous_); }
    WarningLines(const WarningLines&) = delete;
    WarningLines& operator=(const WarningLines&) = delete;

    QStringList all() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return lines();
    }

private:
    static void record(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // Other message kinds are dropped here, not passed on to the earlier handler.
        if (type != QtWarningMsg)
            return;
        std::lock_guard<std::mutex> lock(mutex());
        lines().append(text);
    }
    static std::mutex& mutex()
    {
        static std::mutex guard; // guards lines()
        return guard;
    }
    static QStringList& lines()
    {
        static QStringList recorded;
        return recorded;
    }

    QtMessageHandler previous_ = nullptr;
};
