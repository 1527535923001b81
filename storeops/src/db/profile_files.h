#pragma once

#include <QString>

namespace storeops::json_db {
class JsonDBPrivate;
}

// The part of the settings store that makes and deletes profile folders: picking a free id, listing
// a new profile with its files written at once, and taking every trace back when that fails.
// Callers hold the store lock.
namespace storeops::json_db::profile_files {

// The lowest id that no listed profile holds and whose leftover folder could be cleared.
int newProfileId(JsonDBPrivate& d);

// Lists the profile in the app and profiles documents and writes its files and the app file at
// once, even inside a batch (the result says whether the profile exists on disk). The id, or -1
// with the documents, the pending saves and the folder as they were.
int create(JsonDBPrivate& d, int id, const QString& local, const QString& runtime, const QString& username);

// Unlists the profile, writes the app file and deletes the folder; true when it was listed in both
// documents and the app file was written.
bool remove(JsonDBPrivate& d, int profileId);

} // namespace storeops::json_db::profile_files
