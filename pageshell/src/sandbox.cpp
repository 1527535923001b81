/*
 * Decides whether the web engine's sandbox must be turned off. It probes user-namespace support in
 * a forked child, so unshare never changes this process.
 */
#include "sandbox.h"

#include <cerrno>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pageshell::sandbox {

bool mustDisable(bool runningAsRoot, bool canCreateUserNamespace)
{
    return runningAsRoot || !canCreateUserNamespace;
}

bool canCreateUserNamespace()
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
        ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // A failed fork, an abnormal exit or a non-zero status count as no support. waitpid is retried
    // on EINTR.
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace pageshell::sandbox
