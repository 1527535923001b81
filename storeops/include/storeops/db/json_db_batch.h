#pragma once

#include <mutex>

namespace storeops::json_db {

class JsonDB;
class JsonDBPrivate;

// Holds the store lock for a run of changes and writes each touched settings file once, at the end,
// instead of once per change (the printer registry renumbering every printer of every profile).
// Reads and writes of the store on the batch's own thread go on as usual; other threads wait until
// the batch ends. Batches nest: only the outermost one writes. Made, used and ended on one thread.
class Batch
{
public:
    explicit Batch(JsonDB& store);
    // Commits when commit() was not called.
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Writes the touched files and releases the lock; true when every write succeeded (always true
    // for an inner batch, whose files the outermost one writes). Later calls do nothing.
    bool commit();

private:
    JsonDBPrivate& d_;
    std::unique_lock<std::recursive_mutex> lock_;
    bool committed_ = false;
};

} // namespace storeops::json_db
