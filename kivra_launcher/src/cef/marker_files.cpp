/*
 * Creates, removes and tests empty marker files by name in the working directory through three
 * shared helpers, with one set of wrappers per flag. Creation and the existence test go through
 * toolbox::openOwnFile and toolbox::isOwnFile, while removal calls QFile::remove directly.
 */
#include "cef/marker_files.h"

#include <toolbox/own_file.h>

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace kivra_launcher {

namespace {

const char kDebugTag[] = "debug_launcher_tag";
const char kIgnoreCertificateErrorTag[] = "ignore_certificate_error_tag";
const char kAuthenticationSeenTag[] = "ignore_certicifate_tag";
const char kCertificateErrorSeenTag[] = "ignore_certicifate_error_tag";

bool create(const char* name)
{
    // The flags hold no O_TRUNC, so the ftruncate below is what empties a marker that already had
    // content.
    const int fd = toolbox::openOwnFile(QString::fromLatin1(name), O_WRONLY | O_CREAT);
    if (fd < 0)
        return false;
    // Success means the file was opened and emptied; the descriptor is closed in both cases.
    const bool emptied = ::ftruncate(fd, 0) == 0;
    ::close(fd);
    return emptied;
}

void remove(const char* name)
{
    QFile::remove(QString::fromLatin1(name));
}

bool exists(const char* name)
{
    return toolbox::isOwnFile(QString::fromLatin1(name));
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

// The result of create is dropped, so a failure leaves no marker and is not reported.
void createAuthenticationSeenTag()
{
    create(kAuthenticationSeenTag);
}

void createCertificateErrorSeenTag()
{
    create(kCertificateErrorSeenTag);
}

} // namespace kivra_launcher
