/*
 * Gives each store test its own settings database. The constructor writes the given basis settings
 * into the application-data folder and opens a JsonDB over that folder and an empty temporary
 * resources folder. It then installs the store as the agent context, and the destructor undoes
 * these steps in reverse order.
 */
#pragma once

#include <storeops/db/json_db.h>
#include <storeops/db/settings_paths.h>
#include <storeops/profile/agent_context.h>

#include <toolbox/kivra_path_info.h>
#include <toolbox/utility_structs/profile_info.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace agent_test {

// A fresh settings store in the process's private application-data folder, with the given basis settings
// ("Settings-Basis.json"), set as the agent's context for the test; everything is gone again afterwards.
class AgentStore
{
public:
    explicit AgentStore(const QJsonObject& basis = QJsonObject())
    {
        EXPECT_TRUE(resources_.isValid());
        // The appdata folder is the process's own from kivraPathInfo, which is why the destructor
        // empties it and then recreates it empty.
        appdata_ = toolbox::kivraPathInfo()->appdataDir();
        EXPECT_TRUE(QDir().mkpath(appdata_));
        const auto paths = storeops::json_db::SettingsPaths::under(appdata_, resources_.path());
        QFile basisFile(paths.appdataFile(QStringLiteral("Settings-Basis.json")));
        EXPECT_TRUE(basisFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        basisFile.write(QJsonDocument(basis).toJson());
        basisFile.close();
        store_ = std::make_unique<storeops::json_db::JsonDB>(paths);
        storeops::AgentContext context;
        context.store = store_.get();
        storeops::setAgentContext(context);
    }
    ~AgentStore()
    {
        // The context is cleared before the store is destroyed, so nothing reaches the store
        // through the context once it is gone.
        storeops::setAgentContext(storeops::AgentContext());
        store_.reset();
        QDir(appdata_).removeRecursively();
        QDir().mkpath(appdata_);
    }
    AgentStore(const AgentStore&) = delete;
    AgentStore& operator=(const AgentStore&) = delete;

    storeops::json_db::JsonDB& store() { return *store_; }

    static toolbox::utility_structs::ProfileInfo merchant(const QString& name)
    {
        toolbox::utility_structs::ProfileInfo profile;
        profile.username = name;
        // Example: merchant("shop") gives ksid "ksid-of-shop".
        profile.ksid = QStringLiteral("ksid-of-") + name;
        return profile;
    }

private:
    QTemporaryDir resources_;
    QString appdata_;
    std::unique_ptr<storeops::json_db::JsonDB> store_;
};

} // namespace agent_test
