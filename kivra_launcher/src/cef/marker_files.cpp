#include "cef/marker_files.h"

#include <QFile>

namespace kivra_launcher {

namespace {

const char kDebugTag[] = "debug_launcher_tag";
const char kIgnoreCertificateErrorTag[] = "ignore_certificate_error_tag";
const char kAuthenticationSeenTag[] = "ignore_certicifate_tag";
const char kCertificateErrorSeenTag[] = "ignore_certicifate_error_tag";

bool create(const char* name)
{
    QFile file(QString::fromLatin1(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void remove(const char* name)
{
    QFile::remove(QString::fromLatin1(name));
}

bool exists(const char* name)
{
    return QFile::exists(QString::fromLatin1(name));
}

} // namespace

bool createDebugTag()
{
    return create(kDebugTag);
}

void removeDebugTag()
{
    remove(kDebugTag);
}

bool hasDebugTag()
{
    return exists(kDebugTag);
}

bool createIgnoreCertificateErrorTag()
{
    return create(kIgnoreCertificateErrorTag);
}

void removeIgnoreCertificateErrorTag()
{
    remove(kIgnoreCertificateErrorTag);
}

bool hasIgnoreCertificateErrorTag()
{
    return exists(kIgnoreCertificateErrorTag);
}

void createAuthenticationSeenTag()
{
    create(kAuthenticationSeenTag);
}

void createCertificateErrorSeenTag()
{
    create(kCertificateErrorSeenTag);
}

} // namespace kivra_launcher
