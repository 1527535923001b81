// kivra_printer_rule <vendor> <product>: run as the administrator through pkexec, writes the udev rule
// that gives the logged-in user access to that one libusb printer (ids as four lower-case hexadecimal
// digits each, of a printer on the supported list, nothing else accepted) into udev's rules folder, and
// has udev apply it to the device if it is plugged in. Exit 0 once the rule is in place (a failed reload
// only delays it to the next plug-in), 1 when it could not be written, 2 for arguments it refuses.
#include "printer_rule.h"
#include "supported_printers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool writeAll(int fd, const std::string& text)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// Whole or not at all: a new file renamed over the old name (a link there is replaced, never followed).
bool writeRule(const std::string& folder, const std::string& name, const std::string& text)
{
    std::string temporary = folder + "/." + name + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool written = writeAll(fd, text) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.c_str(), (folder + "/" + name).c_str()) == 0)
        return true;
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return false;
}

// udevadm by its fixed place: this program runs as root and looks nothing up.
std::string udevadmPath()
{
    for (const char* path : { "/usr/bin/udevadm", "/bin/udevadm", "/sbin/udevadm", "/usr/sbin/udevadm" }) {
        if (::access(path, X_OK) == 0)
            return path;
    }
    return std::string();
}

bool run(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void reloadUdev(const std::string& vendor, const std::string& product)
{
    const std::string udevadm = udevadmPath();
    if (udevadm.empty()) {
        std::fprintf(stderr, "kivra_printer_rule: no udevadm; the rule applies at the next plug-in\n");
        return;
    }
    for (const std::vector<std::string>& command : hostos::udev::reloadCommands(udevadm, vendor, product)) {
        if (!run(command)) {
            std::fprintf(stderr,
                "kivra_printer_rule: \"udevadm %s\" failed; the rule applies at the next "
                "plug-in\n",
                command[1].c_str());
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || !hostos::udev::isUsbIdText(argv[1]) || !hostos::udev::isUsbIdText(argv[2])) {
        std::fprintf(stderr,
            "usage: kivra_printer_rule <vendor> <product>, each four lower-case hexadecimal digits\n");
        return 2;
    }
    const std::string vendor = argv[1];
    const std::string product = argv[2];
    if (!hostos::udev::isSupportedPrinter(vendor, product)) {
        std::fprintf(stderr, "kivra_printer_rule: %s:%s is not a supported printer; no rule written\n",
            vendor.c_str(), product.c_str());
        return 2;
    }
    const std::string folder = hostos::udev::rulesFolder();
    const std::string name = hostos::udev::ruleFileName(vendor, product);
    if (!writeRule(folder, name, hostos::udev::ruleText(vendor, product))) {
        std::fprintf(stderr, "kivra_printer_rule: cannot write %s/%s: %s\n", folder.c_str(), name.c_str(),
            std::strerror(errno));
        return 1;
    }
    // A folder of the tests' is none of udev's business.
    if (folder == hostos::udev::kSystemRulesFolder)
        reloadUdev(vendor, product);
    return 0;
}
