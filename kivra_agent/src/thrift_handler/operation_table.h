#pragma once

#include <toolbox/ipc_define/request_msg.h>
#include <toolbox/ipc_define/response_msg.h>

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <shared_mutex>

namespace ThriftHandler {

// One agent operation: reads its arguments from the parsed request and builds its reply.
using Operation = std::function<toolbox::ipc_define::ResponseMsg(const toolbox::ipc_define::RequestMsg&)>;

// How the dispatcher's log copies of an operation's request and reply are cut down, on top of the login
// keys it always blanks. Logs get uploaded: a clipboard text may be a password, and a page's resources would
// fill them.
enum class LoggedAs : unsigned {
    Full = 0,
    TextArguments = 1, // every text argument as "<n chars>"
    TextResults = 2, // every text result as "<n chars>"
    BinaryResults = 4, // every (Base64) text result as "<n bytes>" of the bytes it carries
};
inline LoggedAs operator|(LoggedAs a, LoggedAs b)
{
    return static_cast<LoggedAs>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
inline bool operator&(LoggedAs a, LoggedAs b)
{
    return (static_cast<unsigned>(a) & static_cast<unsigned>(b)) != 0;
}

// Where the IPC server runs an operation. In line, on its serving thread, one request after another; apart,
// on a thread of its own, for an operation that waits on the GUI thread, which may be busy for seconds: in
// line, every caller would wait behind it, prints included.
enum class Served { InLine, Apart };

// The process-wide map from operation name (exact, case-sensitive) to operation. Each group of operations
// adds its entries in its own registration function (operation_groups.h); ServiceHandler's constructor runs
// them all. Any thread; the entries are normally written before serving begins and only read afterwards.
class OperationTable
{
public:
    struct Entry
    {
        Operation operation;
        LoggedAs loggedAs = LoggedAs::Full;
        Served served = Served::InLine;
    };

    static OperationTable& get();

    // Creates or replaces the entry of that name.
    void add(const QString& name, Operation operation, LoggedAs loggedAs = LoggedAs::Full,
        Served served = Served::InLine);
    // False, with the entry untouched, when the name has none.
    bool find(const QString& name, Entry& entry) const;
    bool contains(const QString& name) const;
    // The names of the operations served apart.
    QStringList servedApart() const;

private:
    mutable std::shared_mutex entriesMutex_;
    QHash<QString, Entry> entries_;
};

} // namespace ThriftHandler
