/*
 * Holds one process-wide device root under a mutex: path prefixes it to absolute paths, and a
 * non-empty root marks a fixture tree.
 */
#include "hostos/print/device_root.h"

#include <mutex>

namespace hostos::print {
namespace {

struct RootState
{
    std::mutex mutex;
    QString root;
};

RootState& state()
{
    static RootState rootState;
    return rootState;
}

} // namespace

void DeviceRoot::set(const QString& root)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().root = root;
}

QString DeviceRoot::path(const QString& absolutePath)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    // The root and path are simply joined: root "/tmp/t" turns "/dev/lp0" into "/tmp/t/dev/lp0".
    return state().root + absolutePath;
}

bool DeviceRoot::isFixture()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return !state().root.isEmpty();
}

} // namespace hostos::print
