// Every test of an executable linking this runs with the user's folders (settings, profiles, web
// caches, autostart entries, runtime files: lock files, port table, bus keys) and the temporary folder
// inside one private folder of its own, so that test processes running side by side never meet. Set
// while the program starts, before any test runs; the programs the tests start inherit them. The runtime
// folder holds the bus keys, as an agent makes them, so that the bus's tests and the programs they start
// meet on an authenticated bus. Their print jobs on the tests' shared CUPS server belong to a CUPS user
// of the process's own: an agent cancels at its start the unfinished receipts of its user, and one that
// another test starts must not take this one's.
#include <postway/bus_authentication.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class PrivateProcessFolders
{
public:
    PrivateProcessFolders()
    {
        const std::string prefix = std::string(program_invocation_short_name) + ".XXXXXX";
        std::string pattern = (std::filesystem::temp_directory_path() / prefix).string();
        if (!::mkdtemp(pattern.data()))
            fail(pattern);
        root_ = pattern;
        for (const char* name :
            { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR" }) {
            const std::filesystem::path folder = root_ / name;
            if (::mkdir(folder.c_str(), 0700) != 0 || ::chmod(folder.c_str(), 0700) != 0
                || ::setenv(name, folder.c_str(), 1) != 0)
                fail(folder.string());
        }
        const std::string cupsUser = "kivra_test_" + std::to_string(::getpid());
        if (::setenv("CUPS_USER", cupsUser.c_str(), 1) != 0)
            fail(root_.string());
        if (!PostwayNameSpace::BusKeys::CreateOrKeep())
            fail((root_ / "XDG_RUNTIME_DIR").string());
    }

    ~PrivateProcessFolders()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    PrivateProcessFolders(const PrivateProcessFolders&) = delete;
    PrivateProcessFolders& operator=(const PrivateProcessFolders&) = delete;

private:
    // Running on in the user's own folders would mix the tests with them and with other test processes.
    [[noreturn]] static void fail(const std::string& folder)
    {
        std::fprintf(
            stderr, "cannot set up the private folder %s: %s\n", folder.c_str(), std::strerror(errno));
        std::abort();
    }

    std::filesystem::path root_;
};

const PrivateProcessFolders folders;

} // namespace
