/*
 * Builds the agent context each test runs in and takes it down again afterwards. The store lives
 * in the application-data folder, with the temporary resources folder feeding its settings paths.
 */
#include "support/agent_fixture.h"

#include <toolbox/kivra_path_info.h>

#include <QDir>

void AgentFixture::SetUp()
{
    ASSERT_TRUE(resources.isValid());
    const QString appdata = toolbox::kivraPathInfo()->appdataDir();
    ASSERT_TRUE(QDir().mkpath(appdata));
    // The store must exist before the context is set, because the context keeps only its raw
    // pointer.
    store = std::make_unique<storeops::json_db::JsonDB>(
        storeops::json_db::SettingsPaths::under(appdata, resources.path()));
    storeops::AgentContext context;
    context.store = store.get();
    context.clock = clock;
    context.primaryScreen = [] { return QRect(0, 0, 1366, 768); };
    storeops::setAgentContext(context);
}

void AgentFixture::TearDown()
{
    // The context is cleared before store.reset(), so the global context never points at a
    // destroyed store.
    storeops::setAgentContext(storeops::AgentContext());
    store.reset();
    const QString appdata = toolbox::kivraPathInfo()->appdataDir();
    QDir(appdata).removeRecursively();
    // The folder is recreated empty, so later code that asks for the path still finds it.
    QDir().mkpath(appdata);
}

toolbox::utility_structs::ProfileInfo AgentFixture::merchant(const QString& name)
{
    toolbox::utility_structs::ProfileInfo profile;
    profile.username = name;
    // The ksid is derived from the name, for example "ksid-of-shop1", which keeps each profile's
    // ksid distinct.
    profile.ksid = QStringLiteral("ksid-of-") + name;
    profile.restaurantNames = QStringList { QStringLiteral("面馆") };
    return profile;
}
