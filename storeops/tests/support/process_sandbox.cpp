#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>

namespace {

// Every test of this executable runs with the user's folders (settings, profiles, web caches,
// autostart entries) and the temporary folder (which also keys the shared port table) inside one
// private folder of its own, so that test processes running side by side never meet.
class ProcessSandbox
{
public:
    ProcessSandbox()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "storeops-tests.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return;
        root_ = pattern;
        for (const char* name :
            { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR" }) {
            const std::filesystem::path folder = root_ / name;
            std::filesystem::create_directories(folder);
            ::chmod(folder.c_str(), 0700);
            ::setenv(name, folder.c_str(), 1);
        }
    }

    ~ProcessSandbox()
    {
        std::error_code ignored;
        if (!root_.empty())
            std::filesystem::remove_all(root_, ignored);
    }

private:
    std::filesystem::path root_;
};

const ProcessSandbox sandbox;

} // namespace
