/*
 * Points a host name at an IPv4 address in a hosts file. Both are validated first, then the whole
 * file is read, every existing mapping of that name is stripped line by line, and one new
 * address-name line is appended. The result goes through QSaveFile, so a failed write leaves the
 * old file in place.
 */
#include "hostos/network.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <arpa/inet.h>

namespace hostos::network {
namespace {

// RFC 1123 host name: dot-separated labels of letters, digits and inner hyphens.
bool isValidHostName(const QString& host)
{
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    // 253 characters is the longest full name allowed. Each label must be 1 to 63 characters and
    // start and end with a letter or digit, so a leading, trailing or doubled dot creates an empty
    // label that fails.
    if (host.isEmpty() || host.size() > 253)
        return false;
    const QStringList labels = host.split(QLatin1Char('.'));
    for (const QString& part : labels) {
        if (!label.match(part).hasMatch())
            return false;
    }
    return true;
}

bool isValidIPv4(const std::string& address)
{
    in_addr parsed {};
    // inet_pton returns 1 only for IPv4 dotted-decimal text; anything else, IPv6 included, is
    // rejected.
    return inet_pton(AF_INET, address.c_str(), &parsed) == 1;
}

// The line without `host` among its names; empty when no name is left. Lines that don't name the
// host come back unchanged, so the rest of the file keeps its layout.
QString withoutHost(const QString& line, const QString& host)
{
    // Text from '#' onwards is a trailing comment, kept word for word and put back after the
    // rebuilt entry.
    const int hash = line.indexOf(QLatin1Char('#'));
    const QString entry = hash < 0 ? line : line.left(hash);
    const QString comment = hash < 0 ? QString() : line.mid(hash);
    QStringList fields = entry.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // A line without at least an address and one name is not a mapping and is copied as it stands.
    if (fields.size() < 2)
        return line;
    const QString address = fields.takeFirst();
    const int before = fields.size();
    fields.erase(std::remove_if(fields.begin(), fields.end(),
                     [&host](const QString& name) { return name.compare(host, Qt::CaseInsensitive) == 0; }),
        fields.end());
    if (fields.size() == before)
        return line;
    // A null string tells the caller to drop the line, because its only name was the host.
    if (fields.isEmpty())
        return QString();
    QString kept = address + QLatin1Char('\t') + fields.join(QLatin1Char(' '));
    return comment.isEmpty() ? kept : kept + QLatin1Char(' ') + comment;
}

} // namespace

bool writeOrUpdateHostFile(const std::string& host, const std::string& address, const QString& hostsPath)
{
    const QString name = QString::fromStdString(host);
    if (!isValidHostName(name) || !isValidIPv4(address))
        return false;
    QFile current(hostsPath);
    if (!current.open(QIODevice::ReadOnly))
        return false;
    const QString content = QString::fromUtf8(current.readAll());
    current.close();

    QStringList lines = content.split(QLatin1Char('\n'));
    // Splitting text that ends in a newline leaves an empty last element; dropping it stops every
    // rewrite from adding a blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QByteArray updated;
    for (const QString& line : lines) {
        // Whole-line comments are copied untouched, even if they mention the host.
        const QString kept = line.trimmed().startsWith(QLatin1Char('#')) ? line : withoutHost(line, name);
        // Only a line whose last name was removed comes back null and is left out.
        if (!kept.isNull())
            updated += kept.toUtf8() + '\n';
    }
    // The new mapping always goes last, after every earlier mention of the name has been stripped.
    updated += QByteArray::fromStdString(address) + '\t' + name.toUtf8() + '\n';

    QSaveFile replacement(hostsPath);
    if (!replacement.open(QIODevice::WriteOnly))
        return false;
    replacement.write(updated);
    // commit replaces the original file with the written one and returns false if any step failed.
    return replacement.commit();
}

} // namespace hostos::network
