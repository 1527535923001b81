/*
 * Keeps a registry-like key tree in folders through RegistryStore. Each key maps to the folder
 * that keyFolder finds from its root and backslash path, and its values go through readValues and
 * writeValue. open() fills the key's caches: subKeys_ gets one null entry per subkey name, and
 * values_ gets the stored values plus an unnamed default text value. subKey() opens children
 * lazily on first use. Writes and removals go to the store first and change the caches only after
 * they succeed, so a failed write leaves the caches as they were.
 */
#include "hostos/win/reg_key.h"

#include "platform/entry_name.h"
#include "platform/registry_store.h"

#include <QFileInfo>

namespace hostos::win {

using platform::RegistryStore;

RegKey::RegKey(HKEY root, const QString& path, AccessAuthority access)
    : root_(root)
    , path_(path)
    , name_(path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1))
    , access_(access)
{
}

common::RefPtr<RegKey> RegKey::getExistKey(HKEY root, const QString& path, AccessAuthority access)
{
    auto key = common::makeRef<RegKey>(root, path, access);
    // Returns null when open() fails, for example when the root has no folder or the folder is
    // missing.
    return key->open() ? key : nullptr;
}

bool RegKey::open()
{
    const std::optional<QString> folder = RegistryStore::keyFolder(root_, path_);
    if (!folder)
        return false;
    // The predefined roots always exist, as they do in the registry.
    if (path_.isEmpty() && !RegistryStore::createKey(*folder))
        return false;
    if (!QFileInfo(*folder).isDir())
        return false;

    // Subkeys are recorded by name only, and each pointer stays null until subKey() opens it.
    for (const QString& name : RegistryStore::subKeyNames(*folder))
        subKeys_.insert(name, nullptr);

    // Every opened key starts with an unnamed default value of empty text; a stored unnamed value
    // replaces it in the loop below, because insert overwrites an existing entry.
    values_.insert(QString(), common::makeRef<RegValue>(RegValue::fromText(QString())));
    // An unreadable values file reads as a key without values; writes refuse to replace it.
    const auto stored = RegistryStore::readValues(*folder);
    if (stored) {
        for (auto it = stored->begin(); it != stored->end(); ++it)
            values_.insert(it.key(), common::makeRef<RegValue>(it.value()));
    }
    return true;
}

QString RegKey::childPath(const QString& name) const
{
    // An empty path is the root itself, so its child's path has no leading backslash.
    return path_.isEmpty() ? name : path_ + QLatin1Char('\\') + name;
}

bool RegKey::hasSubkey(const QString& name) const
{
    return subKeys_.contains(name);
}

QList<QString> RegKey::subKeyNames() const
{
    return subKeys_.keys();
}

common::RefPtr<RegKey> RegKey::subKey(const QString& name)
{
    auto it = subKeys_.find(name);
    if (it == subKeys_.end())
        return nullptr;
    if (!it.value())
        it.value() = getExistKey(root_, childPath(name), access_);
    return it.value();
}

common::RefPtr<RegKey> RegKey::createSubkey(const QString& name)
{
    if (!platform::isSafeEntryName(name))
        return nullptr;
    auto it = subKeys_.find(name);
    if (it != subKeys_.end()) {
        // An existing but not yet opened subkey is opened with Read access here, not with this
        // key's access_.
        if (!it.value())
            it.value() = getExistKey(root_, childPath(name), Read);
        return it.value();
    }

    const std::optional<QString> folder = RegistryStore::keyFolder(root_, childPath(name));
    if (!folder || !RegistryStore::createKey(*folder))
        return nullptr;
    // The new key is not opened, so its caches start empty: it reports no values or subkeys until
    // it is fetched again through getExistKey.
    auto key = common::makeRef<RegKey>(root_, childPath(name), Read);
    subKeys_.insert(name, key);
    return key;
}

bool RegKey::removeSubkey(const QString& name)
{
    const common::RefPtr<RegKey> child = subKey(name);
    if (!child)
        return false;
    // Grandchildren are removed depth first, and their results are not checked, so the outcome
    // rests on deleteKey below.
    for (const QString& grandChild : child->subKeyNames())
        child->removeSubkey(grandChild);

    const std::optional<QString> folder = RegistryStore::keyFolder(root_, childPath(name));
    if (!folder || !RegistryStore::deleteKey(*folder))
        return false;
    subKeys_.remove(name);
    return true;
}

bool RegKey::hasValue(const QString& name) const
{
    return values_.contains(name);
}

QList<QString> RegKey::valueNames() const
{
    return values_.keys();
}

common::RefPtr<RegValue> RegKey::value(const QString& name)
{
    return values_.value(name);
}

bool RegKey::setValue(const QString& name, const QString& text)
{
    return store(name, RegValue::fromText(text));
}

bool RegKey::setValue(const QString& name, int number)
{
    return store(name, RegValue::fromNumber(number));
}

bool RegKey::setValue(const QString& name, bool flag)
{
    return store(name, RegValue::fromNumber(flag ? 1 : 0));
}

bool RegKey::store(const QString& name, const RegValue& value)
{
    // The unnamed default value needs no name check; any other name must pass isSafeEntryName.
    if (!name.isEmpty() && !platform::isSafeEntryName(name))
        return false;
    const std::optional<QString> folder = RegistryStore::keyFolder(root_, path_);
    if (!folder || !RegistryStore::writeValue(*folder, name, value))
        return false;
    // Holders of the entry see the new value, as they would after a write through this key.
    auto it = values_.find(name);
    if (it != values_.end())
        *it.value() = value;
    else
        values_.insert(name, common::makeRef<RegValue>(value));
    return true;
}

bool RegKey::removeValue(const QString& name)
{
    // Only names in the cache can be removed, so a key that was never opened returns false for
    // every name.
    if (!values_.contains(name))
        return false;
    const std::optional<QString> folder = RegistryStore::keyFolder(root_, path_);
    if (!folder || !RegistryStore::deleteValue(*folder, name))
        return false;
    values_.remove(name);
    return true;
}

} // namespace hostos::win
