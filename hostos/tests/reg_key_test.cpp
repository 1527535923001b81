/*
 * Exercises a registry-style key store in which each key under HKEY_CURRENT_USER is a folder
 * beneath $XDG_CONFIG_HOME and its values sit in a hidden .values.json file in that folder. The
 * fixture asserts its XdgSandbox member is valid, then builds Software and its child base key
 * through RegKey itself. open() fetches a new RegKey object and folder() gives the matching path
 * on disk. Tests write through one object and reread through another, or edit files directly. They
 * check what persists, what each object's snapshot sees, and how failures, bad names and damaged
 * files are handled.
 */
#include "hostos/win/reg_key.h"

#include "support/xdg_sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using hostos::win::HKEY_CURRENT_USER;
using hostos::win::REG_DWORD;
using hostos::win::REG_SZ;
using hostos::win::RegKey;

namespace {

// Base key in registry form with a backslash separator; folder() turns the backslash into a slash
// to find it on disk.
const QString kBase = QStringLiteral("Software\\Kivra");

class RegKeyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.isValid());
        // The base key is built one level at a time from the root, opened with an empty path,
        // because getExistKey gives null for keys that do not exist yet (see
        // MissingPathGivesNull).
        auto root = RegKey::getExistKey(HKEY_CURRENT_USER, QString(), RegKey::ReadWrite);
        ASSERT_TRUE(root);
        auto software = root->createSubkey(QStringLiteral("Software"));
        ASSERT_TRUE(software);
        ASSERT_TRUE(software->createSubkey(QStringLiteral("Kivra")));
    }

    // Each call returns a new object that reads the store again; several tests rely on this to see
    // what an earlier object saved, and it yields null for a missing path.
    common::RefPtr<RegKey> open(const QString& path = kBase)
    {
        return RegKey::getExistKey(HKEY_CURRENT_USER, path, RegKey::ReadWrite);
    }

    // For kBase this gives $XDG_CONFIG_HOME +
    // "/Dumel/Kivra/registry/HKEY_CURRENT_USER/Software/Kivra"; path is copied first because
    // replace edits in place and path is a const reference.
    QString folder(const QString& path = kBase) const
    {
        return qEnvironmentVariable("XDG_CONFIG_HOME")
            + QStringLiteral("/Dumel/Kivra/registry/HKEY_CURRENT_USER/")
            + QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }

    XdgSandbox sandbox;
};

// Masks to the permission bits so a folder compares equal to 0700u whatever its type bits; the
// stat result is not checked, so a missing path gives the zero-initialised mode 0.
mode_t modeOf(const QString& path)
{
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

} // namespace

// A key with no stored values still lists exactly one value, the unnamed one, typed REG_SZ and
// empty; its toString returns that empty text, not the "default" fallback, and unknown names give
// null.
TEST_F(RegKeyTest, KeyWithoutValuesListsOnlyTheUnnamedValue)
{
    auto key = open();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->name(), QStringLiteral("Kivra"));
    EXPECT_EQ(key->valueNames(), QList<QString> { QString() });
    auto unnamed = key->value(QString());
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->type(), REG_SZ);
    EXPECT_TRUE(unnamed->toString(QStringLiteral("default")).isEmpty());
    EXPECT_FALSE(key->value(QStringLiteral("missing")));
}

// Values written through one object are read back through a second; the unnamed value is listed
// first even though it was written last, false reads back as false, and a bool comes back as a
// REG_DWORD holding 1.
TEST_F(RegKeyTest, ValuesPersistWithTheirTypes)
{
    auto key = open();
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->setValue(QStringLiteral("Count"), 7));
    ASSERT_TRUE(key->setValue(QStringLiteral("Flag"), true));
    ASSERT_TRUE(key->setValue(QStringLiteral("Off"), false));
    ASSERT_TRUE(key->setValue(QStringLiteral("Text"), QStringLiteral("héllo \"quoted\"")));
    ASSERT_TRUE(key->setValue(QString(), QStringLiteral("default text")));

    auto again = open();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->valueNames(),
        (QList<QString> { QString(), QStringLiteral("Count"), QStringLiteral("Flag"), QStringLiteral("Off"),
            QStringLiteral("Text") }));
    EXPECT_EQ(again->value(QStringLiteral("Count"))->toInt(), 7);
    EXPECT_EQ(again->value(QStringLiteral("Flag"))->type(), REG_DWORD);
    EXPECT_EQ(again->value(QStringLiteral("Flag"))->toInt(), 1);
    EXPECT_FALSE(again->value(QStringLiteral("Off"))->toBool(true));
    EXPECT_EQ(again->value(QStringLiteral("Text"))->toString(), QStringLiteral("héllo \"quoted\""));
    // toInt on a text value returns the given fallback, here -5.
    EXPECT_EQ(again->value(QStringLiteral("Text"))->toInt(-5), -5);
    EXPECT_EQ(again->value(QString())->toString(), QStringLiteral("default text"));
}

// Writing text over an integer switches the value to REG_SZ; the value object fetched before the
// write already shows the new type and text, and digit-only text is still not read as a number.
TEST_F(RegKeyTest, TextOverANumberSwitchesTheType)
{
    auto key = open();
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->setValue(QStringLiteral("Port"), 6555));
    auto held = key->value(QStringLiteral("Port"));
    ASSERT_TRUE(key->setValue(QStringLiteral("Port"), QStringLiteral("6555")));

    EXPECT_EQ(held->type(), REG_SZ);
    EXPECT_EQ(held->toString(), QStringLiteral("6555"));
    EXPECT_EQ(held->toInt(-1), -1);
    auto stored = open()->value(QStringLiteral("Port"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type(), REG_SZ);
}

// Name lookups match exactly: "Enum" and "enum" differ for hasSubkey, for subKey on a new object,
// and for hasValue.
TEST_F(RegKeyTest, NamesAreCaseSensitive)
{
    auto key = open();
    ASSERT_TRUE(key->createSubkey(QStringLiteral("Enum")));
    ASSERT_TRUE(key->setValue(QStringLiteral("Name"), 1));
    EXPECT_TRUE(key->hasSubkey(QStringLiteral("Enum")));
    EXPECT_FALSE(key->hasSubkey(QStringLiteral("enum")));
    EXPECT_FALSE(key->hasValue(QStringLiteral("name")));
    EXPECT_FALSE(open()->subKey(QStringLiteral("enum")));
}

// Each object keeps a snapshot: a subkey made through another object stays hidden until a new
// object is opened, and repeated subKey calls on one object return the same pointer.
TEST_F(RegKeyTest, SubkeyMadeElsewhereStaysInvisibleUntilReopened)
{
    auto key = open();
    ASSERT_TRUE(key);
    ASSERT_TRUE(open()->createSubkey(QStringLiteral("Later")));

    EXPECT_FALSE(key->hasSubkey(QStringLiteral("Later")));
    EXPECT_FALSE(key->subKey(QStringLiteral("Later")));
    auto reopened = open();
    EXPECT_EQ(reopened->subKeyNames(), QList<QString> { QStringLiteral("Later") });
    auto later = reopened->subKey(QStringLiteral("Later"));
    ASSERT_TRUE(later);
    EXPECT_EQ(later, reopened->subKey(QStringLiteral("Later")));
}

// Both objects are opened before either writes, yet both values survive, so one object's save
// keeps the value the other one saved.
TEST_F(RegKeyTest, WritesOfTwoKeyObjectsKeepEachOther)
{
    auto first = open();
    auto second = open();
    ASSERT_TRUE(first->setValue(QStringLiteral("A"), 1));
    ASSERT_TRUE(second->setValue(QStringLiteral("B"), 2));

    auto both = open();
    EXPECT_TRUE(both->hasValue(QStringLiteral("A")));
    EXPECT_TRUE(both->hasValue(QStringLiteral("B")));
}

// Removal takes the child together with its values, grandchild and great-grandchild, deletes the
// folder, and fails on a second try for the same name.
TEST_F(RegKeyTest, RemoveSubkeyRemovesTwoLevelsOfDescendants)
{
    auto key = open();
    auto child = key->createSubkey(QStringLiteral("Child"));
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->setValue(QStringLiteral("V"), 1));
    auto grandChild = child->createSubkey(QStringLiteral("Grand"));
    ASSERT_TRUE(grandChild);
    ASSERT_TRUE(grandChild->createSubkey(QStringLiteral("Great")));
    ASSERT_TRUE(grandChild->setValue(QStringLiteral("W"), QStringLiteral("x")));

    auto fresh = open();
    EXPECT_TRUE(fresh->removeSubkey(QStringLiteral("Child")));
    EXPECT_FALSE(fresh->hasSubkey(QStringLiteral("Child")));
    EXPECT_FALSE(QFileInfo::exists(folder(kBase + QStringLiteral("\\Child"))));
    EXPECT_FALSE(open(kBase + QStringLiteral("\\Child")));
    EXPECT_FALSE(fresh->removeSubkey(QStringLiteral("Child")));
}

TEST_F(RegKeyTest, MissingPathGivesNull)
{
    EXPECT_FALSE(open(kBase + QStringLiteral("\\Missing")));
    EXPECT_FALSE(open(QStringLiteral("Nowhere\\At\\All")));
}

// Each name would climb out of the key's folder, split into two path parts, become a hidden dot
// file, break a line, or reach 256 characters. createSubkey, setValue and open must all fail, and
// nothing may appear on disk, not even a .values.json or a Software/x made by "../x".
TEST_F(RegKeyTest, NamesThatLeaveTheirFolderAreRefused)
{
    const QString refused[] = { QStringLiteral("../x"), QStringLiteral(".."), QStringLiteral("a/b"),
        QStringLiteral(".hidden"), QStringLiteral("a..b"), QStringLiteral("line\nbreak"),
        QStringLiteral("a\\b"), QString(256, QLatin1Char('n')) };
    auto key = open();
    for (const QString& name : refused) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(key->createSubkey(name));
        EXPECT_FALSE(key->setValue(name, 1));
        EXPECT_FALSE(open(kBase + QLatin1Char('\\') + name));
    }
    // The empty name is refused for subkeys, although it is valid for values.
    EXPECT_FALSE(key->createSubkey(QString()));
    EXPECT_EQ(
        QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    EXPECT_FALSE(QFileInfo::exists(folder(QStringLiteral("Software/x"))));
}

// Once the key's folder is deleted under an open object, its writes and removals fail, its cached
// value keeps "1", and the folder is not recreated.
TEST_F(RegKeyTest, FailedWritesLeaveTheObjectAsItWas)
{
    auto key = open();
    ASSERT_TRUE(key->setValue(QStringLiteral("Kept"), QStringLiteral("1")));
    // Opened before the deletion, so its snapshot still lists Kivra.
    auto parent = open(QStringLiteral("Software"));
    ASSERT_TRUE(QDir(folder()).removeRecursively());

    EXPECT_FALSE(key->setValue(QStringLiteral("Kept"), QStringLiteral("2")));
    EXPECT_FALSE(key->setValue(QStringLiteral("New"), 2));
    EXPECT_FALSE(key->removeValue(QStringLiteral("Kept")));
    EXPECT_EQ(key->value(QStringLiteral("Kept"))->toString(), QStringLiteral("1"));
    EXPECT_FALSE(key->hasValue(QStringLiteral("New")));
    EXPECT_FALSE(QFileInfo::exists(folder()));

    // A sub-key that gained a child this snapshot never saw can't be removed, and stays listed.
    ASSERT_TRUE(parent->hasSubkey(QStringLiteral("Kivra")));
    ASSERT_TRUE(parent->createSubkey(QStringLiteral("Other")));
    ASSERT_TRUE(parent->subKey(QStringLiteral("Other")));
    // Unseen is created through a separate object, so parent's snapshot of Other never held it;
    // removeSubkey then refuses, and both Other and Unseen are kept.
    ASSERT_TRUE(open(QStringLiteral("Software\\Other"))->createSubkey(QStringLiteral("Unseen")));
    EXPECT_FALSE(parent->removeSubkey(QStringLiteral("Other")));
    EXPECT_TRUE(parent->hasSubkey(QStringLiteral("Other")));
    EXPECT_TRUE(QFileInfo::exists(folder(QStringLiteral("Software\\Other\\Unseen"))));
}

// A values file that is not valid JSON is read as holding only the unnamed value; writes then fail
// instead of replacing it, and its bytes stay as they were.
TEST_F(RegKeyTest, UnreadableValuesFileIsNeitherReadNorReplaced)
{
    const QByteArray damaged = "{ \"Half\": ";
    QFile file(folder() + QStringLiteral("/.values.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();

    auto key = open();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->valueNames(), QList<QString> { QString() });
    EXPECT_FALSE(key->setValue(QStringLiteral("Half"), 1));
    EXPECT_FALSE(key->hasValue(QStringLiteral("Half")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
}

// Only Number survives: entries with an unsupported type, with a fractional number, or with data
// of the wrong JSON kind for their type are dropped, and a negative whole number reads back as -3.
TEST_F(RegKeyTest, ValuesOfOtherTypesAreLeftOut)
{
    QFile file(folder() + QStringLiteral("/.values.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({ "Expand": {"type": 2, "data": "%PATH%"}, "Fraction": {"type": 4, "data": 1.5},
                    "Mismatch": {"type": 1, "data": 3}, "Number": {"type": 4, "data": -3} })");
    file.close();

    auto key = open();
    EXPECT_EQ(key->valueNames(), (QList<QString> { QString(), QStringLiteral("Number") }));
    EXPECT_FALSE(key->value(QStringLiteral("Expand")));
    EXPECT_EQ(key->value(QStringLiteral("Number"))->toInt(), -3);
}

// New key folders and the intermediate Dumel folder get mode 0700, and the values file gets 0600.
TEST_F(RegKeyTest, StoreIsPrivateToTheUser)
{
    auto key = open();
    ASSERT_TRUE(key->createSubkey(QStringLiteral("Private")));
    ASSERT_TRUE(key->setValue(QStringLiteral("Secret"), QStringLiteral("s")));

    EXPECT_EQ(modeOf(folder(kBase + QStringLiteral("\\Private"))), 0700u);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Dumel")), 0700u);
    EXPECT_EQ(modeOf(folder() + QStringLiteral("/.values.json")), 0600u);
}
