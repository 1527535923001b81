#pragma once

#include <QString>

namespace hostos::win {

// A held single-instance mutex: an open lock file carrying an exclusive open-file-description lock.
// The kernel drops the lock when the handle is closed or its process ends, even by a crash; the lock
// files themselves stay. Move-only; a default-made handle is the null handle, which holds nothing.
class SingletonMutexHandle
{
public:
    SingletonMutexHandle() = default;
    explicit SingletonMutexHandle(int lockedFd);
    ~SingletonMutexHandle();
    SingletonMutexHandle(SingletonMutexHandle&& other) noexcept;
    SingletonMutexHandle& operator=(SingletonMutexHandle&& other) noexcept;
    SingletonMutexHandle(const SingletonMutexHandle&) = delete;
    SingletonMutexHandle& operator=(const SingletonMutexHandle&) = delete;

    explicit operator bool() const { return fd_ >= 0; }
    // Drops the lock now and leaves the null handle.
    void close();

private:
    int fd_ = -1;
};

using HANDLE = SingletonMutexHandle;

// Named mutexes shared by every process of the user, as lock files in the user's runtime folder.
// Names are single path components (no '/', not "." or ".."); other names are refused.
// Callable from any thread.

// A held handle, or the null handle when any handle (also one of this process) holds the name already,
// or when the lock can't be made.
[[nodiscard]] HANDLE createSingletonMutex(const QString& name);

// True while some handle of some process holds the name.
bool hasRunningInstance(const QString& name);

// True while some handle of some process holds any name that starts with the prefix (a name of its
// own, such as one per profile of a program kind). The prefix follows the rules for names.
bool hasRunningInstanceWithPrefix(const QString& namePrefix);

// Drops the lock; a null handle is ignored.
void releaseSingletonMutex(HANDLE handle);

} // namespace hostos::win
