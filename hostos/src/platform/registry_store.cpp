/*
 * Stores registry keys as folders under the application's own configuration folder, one folder
 * level per root and per path component, with each key's values kept in a JSON file inside.
 * keyFolder maps a root and a backslash path to that folder, and the other methods take the
 * folder. Value writes and deletes go through changeValues, which locks the folder, reads the
 * file, changes it and atomically replaces it.
 */
#include "platform/registry_store.h"

#include "platform/app_folders.h"
#include "platform/entry_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostos::platform {
namespace {

const QString kValuesFile = QStringLiteral(".values.json");
const QString kTypeKey = QStringLiteral("type");
const QString kDataKey = QStringLiteral("data");

// A root other than these five gives an empty name, which keyFolder turns into no folder.
QString rootName(win::HKEY root)
{
    switch (root) {
    case win::HKEY_CLASSES_ROOT:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case win::HKEY_CURRENT_USER:
        return QStringLiteral("HKEY_CURRENT_USER");
    case win::HKEY_LOCAL_MACHINE:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case win::HKEY_USERS:
        return QStringLiteral("HKEY_USERS");
    case win::HKEY_CURRENT_CONFIG:
        return QStringLiteral("HKEY_CURRENT_CONFIG");
    }
    return QString();
}

// Holds an exclusive lock on a key folder for one read-change-write of its values file, so that two
// processes writing different values of one key both keep theirs. Closing the descriptor drops it.
class FolderLock
{
public:
    // Locks the folder itself with flock, retrying on EINTR. When open or locking fails the lock
    // is not held, and changeValues gives up.
    explicit FolderLock(const QString& folder)
        : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ < 0)
            return;
        int result;
        do {
            result = ::flock(fd_, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

std::optional<QJsonObject> readValuesObject(const QString& folder)
{
    QFile file(folder + QLatin1Char('/') + kValuesFile);
    // A missing values file counts as an empty key, not an error. An unreadable or non-object file
    // is an error.
    if (!file.exists())
        return QJsonObject();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

bool writeValuesObject(const QString& folder, const QJsonObject& values)
{
    // QSaveFile writes to a temporary file and renames it on commit, so readers see the old or the
    // new file whole. Returning before commit discards the temporary.
    QSaveFile file(folder + QLatin1Char('/') + kValuesFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Owner-only permissions are set before any data is written.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const QByteArray text = QJsonDocument(values).toJson(QJsonDocument::Indented);
    if (file.write(text) != text.size())
        return false;
    return file.commit();
}

std::optional<win::RegValue> valueFromJson(const QJsonValue& member)
{
    const QJsonObject entry = member.toObject();
    const QJsonValue data = entry.value(kDataKey);
    // Only REG_SZ with string data and REG_DWORD with a whole number are read. Anything else, or a
    // missing type (-1), drops the value.
    const int type = entry.value(kTypeKey).toInt(-1);
    if (type == static_cast<int>(win::REG_SZ) && data.isString())
        return win::RegValue::fromText(data.toString());
    if (type == static_cast<int>(win::REG_DWORD) && data.isDouble()) {
        const double number = data.toDouble();
        // A number that toInt does not give back exactly, such as 1.5 or 3e10, is dropped instead
        // of truncated.
        if (number == static_cast<double>(data.toInt()))
            return win::RegValue::fromNumber(data.toInt());
    }
    return std::nullopt;
}

QJsonObject valueToJson(const win::RegValue& value)
{
    QJsonObject entry;
    entry.insert(kTypeKey, static_cast<int>(value.type()));
    if (value.type() == win::REG_DWORD)
        entry.insert(kDataKey, value.toInt());
    else
        entry.insert(kDataKey, value.toString());
    return entry;
}

// Read, change and replace the values file under the folder's lock; false leaves the file untouched.
template <class Change> bool changeValues(const QString& folder, Change change)
{
    FolderLock lock(folder);
    if (!lock.held())
        return false;
    std::optional<QJsonObject> values = readValuesObject(folder);
    // A change that returns false, such as deleting an absent value, writes nothing.
    if (!values || !change(*values))
        return false;
    return writeValuesObject(folder, *values);
}

} // namespace

std::optional<QString> RegistryStore::keyFolder(win::HKEY root, const QString& path)
{
    const QString rootFolder = rootName(root);
    if (rootFolder.isEmpty())
        return std::nullopt;
    QString folder = ownConfigFolder() + QStringLiteral("/registry/") + rootFolder;
    if (path.isEmpty())
        return folder;
    // Every backslash-separated component must be a safe name. An empty component, from a doubled
    // or trailing backslash, rejects the whole path.
    for (const QString& component : path.split(QLatin1Char('\\'))) {
        if (!isSafeEntryName(component))
            return std::nullopt;
        folder += QLatin1Char('/') + component;
    }
    return folder;
}

QStringList RegistryStore::subKeyNames(const QString& folder)
{
    QStringList names;
    // Hidden folders are listed too, but the safety check then drops any name that starts with a
    // dot.
    const QStringList entries = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& entry : entries) {
        if (isSafeEntryName(entry))
            names << entry;
    }
    return names;
}

std::optional<QMap<QString, win::RegValue>> RegistryStore::readValues(const QString& folder)
{
    const std::optional<QJsonObject> object = readValuesObject(folder);
    if (!object)
        return std::nullopt;
    QMap<QString, win::RegValue> values;
    for (auto it = object->begin(); it != object->end(); ++it) {
        // Entries that do not decode are left out, so a readable file with bad entries still
        // yields the rest.
        if (std::optional<win::RegValue> value = valueFromJson(it.value()))
            values.insert(it.key(), *value);
    }
    return values;
}

bool RegistryStore::writeValue(const QString& folder, const QString& name, const win::RegValue& value)
{
    return changeValues(folder, [&](QJsonObject& values) {
        values.insert(name, valueToJson(value));
        return true;
    });
}

bool RegistryStore::deleteValue(const QString& folder, const QString& name)
{
    return changeValues(folder, [&](QJsonObject& values) {
        if (!values.contains(name))
            return false;
        values.remove(name);
        return true;
    });
}

bool RegistryStore::createKey(const QString& folder)
{
    // Each prefix of the absolute path is created in turn with owner-only mode, and existing
    // folders are accepted. The final check fails when the path exists as a file.
    const QStringList components
        = QDir::cleanPath(QDir().absoluteFilePath(folder)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& component : components) {
        current += QLatin1Char('/') + component;
        if (::mkdir(QFile::encodeName(current).constData(), S_IRWXU) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(current).isDir();
}

bool RegistryStore::deleteKey(const QString& folder)
{
    const QDir dir(folder);
    const QStringList entries
        = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        // A key with subkeys, or with any entry other than a regular values file, is not deleted.
        if (entry != kValuesFile || !QFileInfo(dir.filePath(entry)).isFile())
            return false;
    }
    if (!entries.isEmpty() && !QFile::remove(dir.filePath(kValuesFile)))
        return false;
    // The call fails if rmdir fails, for example when the folder is missing.
    return ::rmdir(QFile::encodeName(folder).constData()) == 0;
}

} // namespace hostos::platform
