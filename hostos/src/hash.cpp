/*
 * Computes upper-case hexadecimal MD5 and SHA-1 digests of a file's contents and makes random
 * upper-case UUID text, with or without braces. Both digests go through one reader, which gives an
 * empty string when the file cannot be opened or read to its end.
 */
#include "hostos/hash.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUuid>

namespace hostos::hash {
namespace {

QString fileDigest(const QString& path, QCryptographicHash::Algorithm algorithm)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(algorithm);
    // A read error part-way must not pass for the digest of the whole file.
    if (!hash.addData(&file))
        return QString();
    // toHex gives lower-case digits; upper-casing keeps one letter case, 32 characters for MD5 and
    // 40 for SHA-1.
    return QString::fromLatin1(hash.result().toHex()).toUpper();
}

} // namespace

QString calculateFileMd5Hash(const QString& path)
{
    return fileDigest(path, QCryptographicHash::Md5);
}

QString calculateFileSha1Hash(const QString& path)
{
    return fileDigest(path, QCryptographicHash::Sha1);
}

QString createUuid()
{
    // The 36-character form with hyphens, letters upper-cased.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString createUuidWithBrace()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

} // namespace hostos::hash
