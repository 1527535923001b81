#pragma once

#include <QString>

namespace toolbox::utility {

// Absolute path of a new crash dump in the program's report folder: "<name>__<time>.dmp". Creates nothing.
QString buildDumpFilePath(const QString& name);

// The report folder, made for the owner only when missing, when crash reports may go there: the folder
// itself, never a link, is this user's own and no other account can change it (hostos::whyNotPrivateFolder,
// which narrows a folder of the user's that others may enter). Else empty, and one line on standard error
// says why. Decided once per process, so that the crash hook, the index and the upload agree. Any thread.
QString privateReportDir();

// Appends one file path to the report index "index_" of the report folder, which the agent uploads and
// then deletes. Nothing is written when the report folder doesn't exist or is refused (privateReportDir).
// The index is readable by its owner only. Any thread; appends of one process don't interleave.
void addReportFileRecord(const QString& record);

// Adds the "plugins" folder beside the program (argv[0]) to Qt's library paths; false without arguments.
// Called first thing in main(), before the application object exists.
bool setPluginsDir(int argc, const char* const* argv);

} // namespace toolbox::utility
