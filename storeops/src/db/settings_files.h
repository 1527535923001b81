#pragma once

#include <toolbox/json_document.h>

#include <QString>

// The settings files hold the merchants' login keys and phone numbers: every folder and file of the
// store is made readable by its owner only, with that mode from the moment it exists.
namespace storeops::json_db::settings_files {

inline const QString basisFile = QStringLiteral("Settings-Basis.json");
inline const QString appFile = QStringLiteral("Settings-App.json");
inline const QString envFile = QStringLiteral("Settings-Env.json");
inline const QString localFile = QStringLiteral("Settings-Local.json");
inline const QString runtimeFile = QStringLiteral("Settings-Runtime.json");

// Creates the folder with every missing parent, each one 0700, and narrows an existing one to 0700
// (toolbox::makeUserFolder); true when the folder exists.
bool makeFolder(const QString& path);

// Replaces the file whole with the document's indented text, as a 0600 file; the previous file
// stays as it was when the write fails.
bool writeDocument(const toolbox::JsonDocument& document, const QString& path);

// Removes what interrupted writes of the file left beside it: the temporary files its replacement is
// written to first ("<name>.XXXXXX", six letters or digits), which a killed process never renames.
// Only for the start-up check, while nothing writes the file.
void removeLeftoverTemporaries(const QString& path);

// Whether the file reads as one JSON object; a missing file does not, and is not parsed.
bool loadsAsObject(const QString& path);

} // namespace storeops::json_db::settings_files
