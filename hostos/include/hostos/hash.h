#pragma once

#include <QString>

namespace hostos::hash {

// Digests of a file's whole content in upper-case hexadecimal; empty when the file can't be opened.
QString calculateFileMd5Hash(const QString& path);
QString calculateFileSha1Hash(const QString& path);

// A new random UUID in upper case: "8-4-4-4-12" (36 characters), or the same in braces (38).
QString createUuid();
QString createUuidWithBrace();

} // namespace hostos::hash
