#include "storeops/db/json_db_batch.h"

#include "storeops/db/json_db.h"
#include "storeops/db/json_db_updater.h"

#include <QStringList>

namespace storeops::json_db {

Batch::Batch(JsonDB& store)
    : store(store)
    , lock(store.storeMutex)
{
    ++store.batchDepth;
}

Batch::~Batch()
{
    commit();
}

bool Batch::commit()
{
    if (committed)
        return true;
    committed = true;
    bool written = true;
    if (--store.batchDepth == 0) {
        Updater& updater = store.writer();
        if (store.appPending)
            written = updater.writeAppSetting() && written;
        if (store.envPending)
            written = updater.writeEnvSetting() && written;
        const QStringList profiles(store.profilesPending.cbegin(), store.profilesPending.cend());
        for (const QString& profileKey : profiles)
            written = updater.writeProfileSetting(profileKey) && written;
    }
    lock.unlock();
    return written;
}

} // namespace storeops::json_db
