// Without a private runtime folder (one the user owns and no other account may enter) nothing of the
// launcher's can be found safely: a box says why and the launcher stops before it takes a lock or starts
// the agent.
#include "support/launcher_test_process.h"

#include "runtime_folder_box.h"
#include "worker.h"

#include <toolbox/process.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

namespace launcher_test {
namespace {

// Points the user's folders at the layout for one test and puts the environment back afterwards.
class FolderEnvironment
{
public:
    FolderEnvironment(const QByteArray& cacheHome)
        : runtime_(qgetenv("XDG_RUNTIME_DIR"))
        , cache_(qgetenv("XDG_CACHE_HOME"))
    {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_CACHE_HOME", cacheHome);
    }
    ~FolderEnvironment()
    {
        qputenv("XDG_RUNTIME_DIR", runtime_);
        qputenv("XDG_CACHE_HOME", cache_);
    }

private:
    QByteArray runtime_;
    QByteArray cache_;
};

struct BoxSeen
{
    int count = 0;
    QString title;
    QString text;
};

// Answers every message box shown while it lives, noting the first.
class BoxWatcher
{
public:
    BoxWatcher()
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            if (++seen.count == 1) {
                seen.title = box->windowTitle();
                seen.text = box->text();
            }
            box->accept();
        });
        poll_.start(50);
    }
    BoxSeen seen;

private:
    QTimer poll_;
};

TEST(RuntimeFolderBox, WithoutAPrivateFolderABoxSaysWhyAndTheLauncherStops)
{
    ensureTestProcess();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A cache folder every account may write: whatever is made there could be another account's.
    const QByteArray shared = QFile::encodeName(root.filePath(QStringLiteral("shared")));
    ASSERT_EQ(::mkdir(shared.constData(), 0700), 0);
    ASSERT_EQ(::chmod(shared.constData(), 01777), 0);
    BoxWatcher watcher;
    int started = 0;
    {
        FolderEnvironment environment(shared);
        kivra_launcher::Worker worker(nullptr);
        started = worker.startLauncher();
    }
    EXPECT_EQ(started, -1);
    EXPECT_EQ(watcher.seen.count, 1);
    EXPECT_EQ(watcher.seen.title, QStringLiteral("错误"));
    EXPECT_TRUE(watcher.seen.text.contains(QStringLiteral("运行目录"))) << watcher.seen.text.toStdString();
    EXPECT_TRUE(watcher.seen.text.contains(QString::fromUtf8(shared))) << watcher.seen.text.toStdString();
    EXPECT_FALSE(toolbox::process::hasLauncherRunning());
    EXPECT_FALSE(toolbox::process::hasServiceRunning());
}

TEST(RuntimeFolderBox, WithAPrivateFolderNoBoxShows)
{
    ensureTestProcess();
    BoxWatcher watcher;
    EXPECT_TRUE(kivra_launcher::ensurePrivateRuntimeFolder());
    QApplication::processEvents();
    EXPECT_EQ(watcher.seen.count, 0);
}

} // namespace
} // namespace launcher_test
