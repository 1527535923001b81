#pragma once

#include <QString>

// The files the programs keep beside themselves (their logs, the launcher's marker files) count only as
// this user's own regular files of one name: a symbolic link, a hard link (a file with more than one
// name, another of which may be any file of this user), a file of another account or anything else in
// their place is refused, so that nobody can turn a program's log or marker into a write to a file of
// their choosing or into a flag of their making. Any thread.
namespace toolbox {

// Opens `path` (`flags`: open(2)'s, O_CREAT making it 0600; never O_TRUNC, which would cut a file before
// it is refused) without following a link at its end, and keeps it only when it is a regular file of this
// user with no other name. Its descriptor (closed on exec), or -1.
int openOwnFile(const QString& path, int flags);

// True when `path` itself (not a link's target) is a regular file of this user with no other name.
bool isOwnFile(const QString& path);

// Copies what descriptor `from` reads, from its start, into the new file `to` (0600; never an existing file
// or a link). Copying from the descriptor that openOwnFile checked, the copy holds that file, whatever
// takes its name meanwhile. False, and nothing left at `to`, when it fails.
bool copyToNewFile(int from, const QString& to);

} // namespace toolbox
