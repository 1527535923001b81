/*
 * Keeps one named singleton mutex per program kind, plus one per profile, so the programs can tell
 * which of them are already running, and starts those programs from their known paths. Handles
 * live in file-level slots guarded by slotsMutex. A create call keeps the handle it already holds,
 * a release drops it, and a later create makes a new one. The running checks go by name alone.
 */
#include "toolbox/process.h"

#include "toolbox/kivra_path_info.h"

#include <hostos/win/process.h>
#include <hostos/win/singleton_mutex.h>

#include <QFileInfo>
#include <QStringList>

#include <map>
#include <mutex>

namespace toolbox::process {
namespace {

const char kMutexPrefix[] = "7d1c0a93e5b24f68c07e31a9d2b58f4460e9c1b7_";

// One slot per program kind: the name and the handle this process holds.
struct MutexSlot
{
    // Appended to kMutexPrefix to form the mutex name.
    const char* kindName;
    hostos::win::HANDLE handle;
};

std::mutex slotsMutex;
MutexSlot kivraAppSlot { "Kivra", {} };
MutexSlot launcherSlot { "KV_LAUNCHER_NAME", {} };
MutexSlot serviceSlot { "KV_LOCAL_SERVICE_NAME", {} };
// The profile mutexes this process holds, by profile id; guarded by slotsMutex.
std::map<qint64, hostos::win::HANDLE> profileHandles;

QString mutexName(const MutexSlot& slot)
{
    return QLatin1String(kMutexPrefix) + QLatin1String(slot.kindName);
}

// Every profile's name starts with this; the bare main-program name does not.
QString profileMutexPrefix()
{
    return mutexName(kivraAppSlot) + QLatin1Char('_');
}

QString profileMutexName(qint64 profileId)
{
    // For example, profile 42 gives mutexName(kivraAppSlot) followed by "_42".
    return profileMutexPrefix() + QString::number(profileId);
}

bool create(MutexSlot& slot)
{
    const std::lock_guard<std::mutex> lock(slotsMutex);
    // A second create in this process keeps the handle it already holds instead of making another,
    // and the result is true while a handle is held.
    if (!slot.handle)
        slot.handle = hostos::win::createSingletonMutex(mutexName(slot));
    return static_cast<bool>(slot.handle);
}

bool isRunning(const MutexSlot& slot)
{
    return hostos::win::hasRunningInstance(mutexName(slot));
}

void release(MutexSlot& slot)
{
    const std::lock_guard<std::mutex> lock(slotsMutex);
    // The handle is moved out and the slot is reset under the lock, so a later create makes a
    // fresh mutex.
    hostos::win::releaseSingletonMutex(std::move(slot.handle));
    slot.handle = hostos::win::HANDLE();
}

bool start(const QString& program, const QString& argument)
{
    // The program runs with its own folder as working directory and gets exactly one argument.
    const QString workingDirectory = QFileInfo(program).absolutePath();
    return hostos::win::startProgram(program, QStringList { argument }, workingDirectory);
}

} // namespace

bool createKivraAppMutex()
{
    return create(kivraAppSlot);
}

bool createLauncherMutex()
{
    return create(launcherSlot);
}

bool createServiceMutex()
{
    return create(serviceSlot);
}

bool createKivraProfileMutex(qint64 profileId)
{
    const std::lock_guard<std::mutex> lock(slotsMutex);
    // operator[] adds an empty handle for a new id; if creation fails, the empty entry stays and
    // the next call tries again.
    hostos::win::HANDLE& handle = profileHandles[profileId];
    if (!handle)
        handle = hostos::win::createSingletonMutex(profileMutexName(profileId));
    return static_cast<bool>(handle);
}

bool hasKivraAppRunning()
{
    // True when either the main mutex or any profile mutex is present, so a process holding only a
    // profile mutex still counts as the app running.
    return isRunning(kivraAppSlot) || hostos::win::hasRunningInstanceWithPrefix(profileMutexPrefix());
}

bool hasKivraProfileRunning(qint64 profileId)
{
    return hostos::win::hasRunningInstance(profileMutexName(profileId));
}

bool hasLauncherRunning()
{
    return isRunning(launcherSlot);
}

bool hasServiceRunning()
{
    return isRunning(serviceSlot);
}

void releaseKivraAppMutex()
{
    release(kivraAppSlot);
}

void releaseLauncherMutex()
{
    release(launcherSlot);
}

void releaseServiceMutex()
{
    release(serviceSlot);
}

bool launchKivra(qint64 profileId)
{
    // For example, profile 42 starts the program with the single argument "--profile=42".
    return start(kivraPathInfo()->kivraExePath(), QStringLiteral("--profile=%1").arg(profileId));
}

bool launchLauncherFromServices()
{
    return start(kivraPathInfo()->launcherExePath(), QStringLiteral("FromServices"));
}

bool launchService(const QString& argument)
{
    return start(kivraPathInfo()->serviceExePath(), argument);
}

bool launchInstaller(const QString& argument)
{
    return start(kivraPathInfo()->installerExePath(), argument);
}

} // namespace toolbox::process
