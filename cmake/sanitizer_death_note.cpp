// Built into every program and test program of a sanitized build (KivraSanitizers.cmake). When a sanitizer
// ends the process at a report, it leaves a note in the folder named by KIVRA_SANITIZER_NOTES, so that
// scripts/sanitize.sh fails the run also for a program whose end no test checks. The note is the
// program's path; its name ends in the process id, as the sanitizers' own report files do.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void leaveNote()
{
    const char* folder = std::getenv("KIVRA_SANITIZER_NOTES");
    if (!folder)
        return;
    char program[4096];
    const ssize_t size = readlink("/proc/self/exe", program, sizeof program - 1);
    if (size <= 0)
        return;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/ended.%ld", folder, static_cast<long>(getpid()));
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    program[size] = '\n';
    [[maybe_unused]] const ssize_t written = write(fd, program, static_cast<size_t>(size) + 1);
    close(fd);
}

// GCC links each sanitizer's run-time library on its own (libasan, libubsan), each with its own end and
// its own death callback: the note is registered with every one loaded.
int registerWith(dl_phdr_info* library, size_t, void*)
{
    const char* slash = std::strrchr(library->dlpi_name, '/');
    const char* name = slash ? slash + 1 : library->dlpi_name;
    if (std::strncmp(name, "lib", 3) != 0 || !std::strstr(name, "san.so"))
        return 0;
    void* handle = dlopen(library->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return 0;
    using SetDeathCallback = void (*)(void (*)());
    if (auto set = reinterpret_cast<SetDeathCallback>(dlsym(handle, "__sanitizer_set_death_callback")))
        set(leaveNote);
    dlclose(handle);
    return 0;
}

[[maybe_unused]] const bool noteRegistered = (dl_iterate_phdr(registerWith, nullptr), true);

} // namespace
