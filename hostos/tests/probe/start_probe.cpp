// Stands in for every program the system starts, in the tests of how programs are started: it writes,
// into "<its own path>.record", the descriptors it holds (one line, ascending), its session id, where its
// standard input leads, its working folder and then its arguments, one a line. The record appears whole,
// after "<its own path>.environment", which holds its environment, one variable a line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string linkTarget(const char* path)
{
    char target[PATH_MAX];
    const ssize_t length = readlink(path, target, sizeof target - 1);
    return length < 0 ? std::string() : std::string(target, static_cast<size_t>(length));
}

std::vector<int> heldDescriptors()
{
    std::vector<int> held;
    DIR* listing = opendir("/proc/self/fd");
    if (listing == nullptr)
        return held;
    const int own = dirfd(listing);
    while (const dirent* entry = readdir(listing)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != own)
            held.push_back(fd);
    }
    closedir(listing);
    std::sort(held.begin(), held.end());
    return held;
}

// Writes the file under a temporary name first, so that it appears whole.
bool writeWhole(const std::string& path, const std::function<void(FILE*)>& write)
{
    const std::string part = path + ".part";
    FILE* out = std::fopen(part.c_str(), "we");
    if (out == nullptr)
        return false;
    write(out);
    if (std::fclose(out) != 0)
        return false;
    return std::rename(part.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> held = heldDescriptors();
    const std::string self = linkTarget("/proc/self/exe");
    const bool environmentWritten = writeWhole(self + ".environment", [](FILE* out) {
        for (char** entry = environ; *entry != nullptr; ++entry)
            std::fprintf(out, "%s\n", *entry);
    });
    if (!environmentWritten)
        return 1;
    const bool recordWritten = writeWhole(self + ".record", [&held, argc, argv](FILE* out) {
        for (size_t i = 0; i < held.size(); ++i)
            std::fprintf(out, i == 0 ? "%d" : " %d", held[i]);
        std::fprintf(out, "\n%ld\n%s\n", static_cast<long>(getsid(0)), linkTarget("/proc/self/fd/0").c_str());
        char folder[PATH_MAX];
        std::fprintf(out, "%s\n", getcwd(folder, sizeof folder) ? folder : "");
        for (int i = 1; i < argc; ++i)
            std::fprintf(out, "%s\n", argv[i]);
    });
    return recordWritten ? 0 : 1;
}
