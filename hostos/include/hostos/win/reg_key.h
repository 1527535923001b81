#pragma once

#include "hostos/win/reg_value.h"

#include <common/ref_ptr.h>

#include <QList>
#include <QMap>
#include <QString>

namespace hostos::win {

// The predefined roots of the store; each is a folder of the same name.
enum HKEY { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG };

// A registry key of the program's own file-backed store: each key is a folder (mode 0700) under
// $XDG_CONFIG_HOME/Dumel/Kivra/registry/<root>/, its REG_SZ and REG_DWORD values sit in one JSON file
// in that folder (mode 0600), replaced whole on every write.
//
// The object is a snapshot taken when the key is opened: its sub-key names and values, kept in step
// with its own writes only after the store has taken them, never with changes made by anyone else
// (open the key again to see those). Names compare exactly (case-sensitive). Paths separate their
// components with '\'; a component may not contain '/', "..", control characters or start with '.'.
//
// Keys are handed out only as RefPtr; null means the key does not exist or cannot be opened.
// Not guarded: one thread uses a key object at a time (each caller opens its own).
class RegKey
{
public:
    enum AccessAuthority : unsigned long { Read = 0x20019, Write = 0x20006, ReadWrite = 0x2001F };

    // Use getExistKey; public only so that the shared pointer can be made.
    RegKey(HKEY root, const QString& path, AccessAuthority access);

    // The key at `path` below `root`, read now; null when it does not exist or a name is refused.
    static common::RefPtr<RegKey> getExistKey(HKEY root, const QString& path, AccessAuthority access);

    // The last component of the path (the whole path when it has none).
    QString name() const { return name_; }

    bool hasSubkey(const QString& name) const;
    // Ascending, case-sensitive.
    QList<QString> subKeyNames() const;
    // The direct sub-key, opened on first use and shared afterwards; null for a name that was not
    // there when this key was opened, or one that no longer opens.
    common::RefPtr<RegKey> subKey(const QString& name);
    // The sub-key, made in the store when it does not exist yet; null when that fails.
    common::RefPtr<RegKey> createSubkey(const QString& name);
    // Removes the sub-key with all its descendants; false (and the name kept) when the key itself
    // could not be removed.
    bool removeSubkey(const QString& name);

    bool hasValue(const QString& name) const;
    // Ascending, case-sensitive; always holds the unnamed value "".
    QList<QString> valueNames() const;
    // Null when the key had no such value.
    common::RefPtr<RegValue> value(const QString& name);
    // Each writes one REG_SZ or REG_DWORD value (true as 1, false as 0), replacing a value of the
    // other type. On failure the object is left as it was.
    bool setValue(const QString& name, const QString& text);
    bool setValue(const QString& name, int number);
    bool setValue(const QString& name, bool flag);
    // A C string would silently pick the bool form: write text as QString.
    bool setValue(const QString& name, const char* text) = delete;
    bool removeValue(const QString& name);

private:
    bool open();
    QString childPath(const QString& name) const;
    bool store(const QString& name, const RegValue& value);

    HKEY root_;
    QString path_;
    QString name_;
    AccessAuthority access_;
    QMap<QString, common::RefPtr<RegKey>> subKeys_;
    QMap<QString, common::RefPtr<RegValue>> values_;
};

} // namespace hostos::win
