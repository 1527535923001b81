/*
 * Holds the store's mutex for a Batch's whole life and defers file writes until commit or
 * destruction. A second commit returns true without writing again.
 */
#include "storeops/db/json_db_batch.h"

#include "json_db_p.h"
#include "storeops/db/json_db.h"

namespace storeops::json_db {

Batch::Batch(JsonDB& store)
    : d_(store.internals())
    , lock_(d_.mutex_)
{
    d_.beginBatch();
}

Batch::~Batch()
{
    commit();
}

bool Batch::commit()
{
    if (committed_)
        return true;
    committed_ = true;
    const bool written = d_.endBatch();
    lock_.unlock();
    return written;
}

} // namespace storeops::json_db
