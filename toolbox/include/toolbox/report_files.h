#pragma once

#include <QString>

namespace toolbox::utility {

// Absolute path of a new crash dump in the program's report folder: "<name>__<time>.dmp". Creates nothing.
QString buildDumpFilePath(const QString& name);

// Appends one file path to the report index "index_" of the report folder, which the agent uploads and
// then deletes. Nothing is written when the report folder doesn't exist. The index is readable by its
// owner only, and the folder is narrowed to its owner. Any thread; appends of one process don't interleave.
void addReportFileRecord(const QString& record);

// Adds the "plugins" folder beside the program (argv[0]) to Qt's library paths; false without arguments.
// Called first thing in main(), before the application object exists.
bool setPluginsDir(int argc, const char* const* argv);

} // namespace toolbox::utility
