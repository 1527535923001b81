/*
 * Builds a settings store from its folder paths and hands out its parts: the four JSON documents,
 * and the Initiator, Browser and Updater that all share one JsonDBPrivate. The static accessors
 * all go through db(), a single process-wide store on the installed paths, created on first use.
 */
#include "storeops/db/json_db.h"

#include "json_db_p.h"
#include "storeops/db/json_db_browser.h"
#include "storeops/db/json_db_initiator.h"
#include "storeops/db/json_db_updater.h"

namespace storeops::json_db {

JsonDB::JsonDB(const SettingsPaths& paths, FolderRemover removeFolder)
    : d_(std::make_unique<JsonDBPrivate>(paths, std::move(removeFolder)))
{
    // The mutex is held while the parts are built. The Initiator reads every settings file in its
    // constructor, so the documents are filled before the store is returned.
    std::lock_guard<std::recursive_mutex> lock(d_->mutex_);
    initiator_ = std::make_unique<Initiator>(*d_);
    browser_ = std::make_unique<Browser>(*d_);
    updater_ = std::make_unique<Updater>(*d_);
}

JsonDB::~JsonDB() = default;

JsonDB* JsonDB::db()
{
    // A function-local static: built once on the first call, with initialisation that is
    // thread-safe under C++11, and destroyed at program exit.
    static JsonDB store(SettingsPaths::installed());
    return &store;
}

const SettingsPaths& JsonDB::paths() const
{
    return d_->paths_;
}

// These return the documents without taking the mutex; callers lock it themselves around their
// reads and edits.
toolbox::JsonDocument& JsonDB::basis()
{
    return d_->basis_;
}

toolbox::JsonDocument& JsonDB::app()
{
    return d_->app_;
}

toolbox::JsonDocument& JsonDB::env()
{
    return d_->env_;
}

toolbox::JsonDocument& JsonDB::profiles()
{
    return d_->profiles_;
}

toolbox::JsonDocument* JsonDB::basisDocument()
{
    return &db()->basis();
}

toolbox::JsonDocument* JsonDB::appDocument()
{
    return &db()->app();
}

toolbox::JsonDocument* JsonDB::envDocument()
{
    return &db()->env();
}

toolbox::JsonDocument* JsonDB::profilesDocument()
{
    return &db()->profiles();
}

// The static initiator(), browser() and updater() forward to db()'s loader(), reader() and
// writer().
Initiator* JsonDB::initiator()
{
    return &db()->loader();
}

Browser* JsonDB::browser()
{
    return &db()->reader();
}

Updater* JsonDB::updater()
{
    return &db()->writer();
}

} // namespace storeops::json_db
