// Points the temporary, runtime, data and config folders of this test process (and of the programs it
// starts) at a private folder, so that port tables, lock files and settings of parallel test processes
// never meet.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class IsolatedEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(folder_->isValid());
        for (const char* variable :
            { "TMPDIR", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" }) {
            const QString path = folder_->filePath(QString::fromLatin1(variable).toLower());
            ASSERT_TRUE(QDir().mkpath(path));
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            ASSERT_EQ(setenv(variable, QFile::encodeName(path).constData(), 1), 0);
        }
    }

    void TearDown() override { folder_.reset(); }

private:
    std::unique_ptr<QTemporaryDir> folder_;
};

[[maybe_unused]] ::testing::Environment* const registered
    = ::testing::AddGlobalTestEnvironment(new IsolatedEnvironment);

} // namespace
