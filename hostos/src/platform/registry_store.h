#pragma once

#include "hostos/win/reg_key.h"
#include "hostos/win/reg_value.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace hostos::platform {

// The file layer under RegKey. A key is a folder; its values are one JSON object in the file
// ".values.json" of that folder (a name no key may take), each member {"type": 1|4, "data": text|number}.
// Writes re-read the file under an exclusive lock on the key folder, change one member and replace the
// file atomically, so that values other writers stored meanwhile are kept. Safe from any thread.
class RegistryStore
{
public:
    // The folder of the key, or nothing when a component of the path is refused. Components are
    // separated by '\'; the empty path is the root itself.
    static std::optional<QString> keyFolder(win::HKEY root, const QString& path);

    // The names of the key's sub-key folders, skipping entries whose names no key may take.
    static QStringList subKeyNames(const QString& folder);

    // The stored values; nothing when the values file exists but cannot be read or parsed.
    // Members of other types or shapes are left out.
    static std::optional<QMap<QString, win::RegValue>> readValues(const QString& folder);

    // False when the key folder is gone, the values file cannot be parsed (it is left as it was) or
    // the new file cannot be written.
    static bool writeValue(const QString& folder, const QString& name, const win::RegValue& value);
    // False as above, and when the value is not stored.
    static bool deleteValue(const QString& folder, const QString& name);

    // Makes the key folder and every missing parent, each with mode 0700.
    static bool createKey(const QString& folder);
    // Removes a key that has no sub-keys left, values and all; false when anything else is in it.
    static bool deleteKey(const QString& folder);
};

} // namespace hostos::platform
