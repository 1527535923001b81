#pragma once

#include <csignal>
#include <sys/resource.h>

// Caps the size of every file this process writes, as a full disk would, until the object ends.
// SIGXFSZ is ignored meanwhile so that an oversized write fails with EFBIG instead of ending the
// process. Only the soft limit changes, so it can be raised again.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        active = getrlimit(RLIMIT_FSIZE, &previous) == 0;
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        active = active && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        if (active)
            setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool isActive() const { return active; }

private:
    rlimit previous {};
    bool active = false;
    void (*previousHandler)(int) = SIG_DFL;
};
