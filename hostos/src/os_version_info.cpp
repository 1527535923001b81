/*
 * Collects the kernel version and machine architecture from uname, the distribution's display name
 * from os-release, and the effective user's name from the password database, all in the
 * constructor. A system root can prefix the os-release paths so that another root tree is read;
 * the default constructor reads the running system. oSVersionInfo hands out one shared instance
 * built on first use.
 */
#include "hostos/os_version_info.h"

#include <QFile>
#include <QRegularExpression>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <vector>

namespace hostos {
namespace {

// One value of an os-release file: KEY=VALUE, the value optionally in single or double quotes,
// with shell-style backslash escapes inside double quotes.
QString unquoteOsReleaseValue(const QString& raw)
{
    // Single-quoted values lose their quotes with no escape handling.
    if (raw.size() >= 2 && raw.front() == QLatin1Char('\'') && raw.back() == QLatin1Char('\''))
        return raw.mid(1, raw.size() - 2);
    if (raw.size() < 2 || raw.front() != QLatin1Char('"') || raw.back() != QLatin1Char('"'))
        return raw;
    const QString inner = raw.mid(1, raw.size() - 2);
    QString value;
    for (int i = 0; i < inner.size(); ++i) {
        // A backslash takes the next character literally, so "a\"b" becomes a"b; a lone backslash
        // at the very end is kept.
        if (inner[i] == QLatin1Char('\\') && i + 1 < inner.size())
            ++i;
        value += inner[i];
    }
    return value;
}

QString osReleaseValue(const QString& systemRoot, const QString& key)
{
    // /etc/os-release is tried first and /usr/lib/os-release only when the first cannot be opened.
    for (const char* relative : { "/etc/os-release", "/usr/lib/os-release" }) {
        QFile file(systemRoot + QLatin1String(relative));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const QString prefix = key + QLatin1Char('=');
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(prefix))
                return unquoteOsReleaseValue(line.mid(prefix.size()));
        }
        // Once a file opens, its answer is final: a key missing from it does not fall back to the
        // second file.
        return QString();
    }
    return QString();
}

QString effectiveUserName()
{
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when there is no fixed limit, and 16384 bytes is used then.
    std::vector<char> buffer(bufferSize > 0 ? static_cast<size_t>(bufferSize) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    // Either a lookup error or no entry for the user gives an empty name.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString();
    return QString::fromLocal8Bit(found->pw_name);
}

} // namespace

OSVersionInfo::OSVersionInfo()
    : OSVersionInfo(QString())
{
}

OSVersionInfo::OSVersionInfo(const QString& systemRoot)
{
    utsname system {};
    if (uname(&system) == 0) {
        // Only the leading major.minor of the release is parsed, so "6.5.0-14-generic" gives 6 and
        // 5; a release that does not match leaves both fields untouched.
        const QRegularExpressionMatch version = QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)"))
                                                    .match(QString::fromLatin1(system.release));
        if (version.hasMatch()) {
            majorVersion_ = version.captured(1).toInt();
            minorVersion_ = version.captured(2).toInt();
        }
        const QString machine = QString::fromLatin1(system.machine);
        // x86_64 is reported as x64; every other machine name passes through as uname gives it.
        architecture_ = machine == QLatin1String("x86_64") ? QStringLiteral("x64") : machine;
    }
    caption_ = osReleaseValue(systemRoot, QStringLiteral("PRETTY_NAME"));
    currentUserName_ = effectiveUserName();
}

common::RefPtr<OSVersionInfo> oSVersionInfo()
{
    // Built on the first call, thread-safely, and shared by every later caller.
    static const common::RefPtr<OSVersionInfo> instance = common::makeRef<OSVersionInfo>();
    return instance;
}

} // namespace hostos
