// The launcher's marker files in its working directory (the program folder once it runs): only its
// user's own regular file counts as a marker, and a link or another account's file in a marker's place
// is neither taken as set nor written through.
#include "support/launcher_test_process.h"

#include "cef/marker_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace launcher_test {
namespace {

struct Marker
{
    const char* name;
    std::function<bool()> create;
    std::function<bool()> isSet;
    std::function<void()> remove;
};

const Marker kMarkers[] = {
    { "debug_launcher_tag", kivra_launcher::createDebugTag, kivra_launcher::hasDebugTag,
        kivra_launcher::removeDebugTag },
    { "ignore_certificate_error_tag", kivra_launcher::createIgnoreCertificateErrorTag,
        kivra_launcher::hasIgnoreCertificateErrorTag, kivra_launcher::removeIgnoreCertificateErrorTag },
};

const QByteArray kVictimBytes = "a file of the merchant's\n";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class MarkerFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureTestProcess();
        victim_ = QDir::current().filePath(QStringLiteral("victim"));
        QFile file(victim_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(kVictimBytes) == kVictimBytes.size());
    }
    void TearDown() override
    {
        for (const Marker& marker : kMarkers)
            QFile::remove(QString::fromLatin1(marker.name));
        QFile::remove(victim_);
    }

    QString victim_;
};

TEST_F(MarkerFilesTest, AMarkerIsSetFromItsCreationToItsRemoval)
{
    for (const Marker& marker : kMarkers) {
        SCOPED_TRACE(marker.name);
        EXPECT_FALSE(marker.isSet());
        EXPECT_TRUE(marker.create());
        EXPECT_TRUE(marker.isSet());
        EXPECT_TRUE(QFileInfo(QString::fromLatin1(marker.name)).isFile());
        marker.remove();
        EXPECT_FALSE(marker.isSet());
    }
}

// A link to a file of the merchant's in a marker's place: not set, not written through, and removing the
// marker removes the link only.
TEST_F(MarkerFilesTest, ALinkInAMarkersPlaceIsNeitherSetNorWrittenThrough)
{
    for (const Marker& marker : kMarkers) {
        SCOPED_TRACE(marker.name);
        const QString name = QString::fromLatin1(marker.name);
        ASSERT_TRUE(QFile::link(victim_, name));
        EXPECT_FALSE(marker.isSet());
        EXPECT_FALSE(marker.create());
        EXPECT_EQ(readFile(victim_), kVictimBytes);
        marker.remove();
        EXPECT_FALSE(QFileInfo(name).isSymLink());
        EXPECT_EQ(readFile(victim_), kVictimBytes);
    }
}

TEST_F(MarkerFilesTest, AnotherAccountsFileInAMarkersPlaceIsNeitherSetNorWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a file to another account";
    for (const Marker& marker : kMarkers) {
        SCOPED_TRACE(marker.name);
        const QString name = QString::fromLatin1(marker.name);
        ASSERT_TRUE(QFile::copy(victim_, name));
        ASSERT_EQ(::chown(QFile::encodeName(name).constData(), 65534, 65534), 0);
        EXPECT_FALSE(marker.isSet());
        EXPECT_FALSE(marker.create());
        EXPECT_EQ(readFile(name), kVictimBytes);
        QFile::remove(name);
    }
}

} // namespace
} // namespace launcher_test
