#pragma once

#include "faultcatch/faultcatch.h"

#include <string>

// Writes a crash's dump: a text file with the signal, its code and faulting address, the process and
// thread, the backtrace of the calling thread and the process's memory map. It holds no memory
// contents. Uses open and write only, so the crash hook calls it from its signal handler.
class MiniDumpCreater
{
public:
    // Creates (or replaces) the file at path, readable by its owner only. False when it can't be written.
    static bool CreateMiniDump(const Faultcatch::ExceptionInfo& crash, const std::wstring& path);
    // The same into an open descriptor, which stays open.
    static bool CreateMiniDump(const Faultcatch::ExceptionInfo& crash, int fd);
};
