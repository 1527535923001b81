#pragma once

#include "toolbox/utility_structs/global_print_settings.h"
#include "toolbox/utility_structs/printer_settings.h"
#include "toolbox/utility_structs/profile_info.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// The bounds of every text a page stores through the agent. The agent keeps them in its settings files,
// rewrites a whole file at every change on the one thread that answers every program's calls, and hands
// them back whole (a profile list holds every profile). Each bound counts the bytes the text takes in
// its file: UTF-8, with a quote, a backslash or a control character written as its JSON escape (two or
// six bytes) and an unpaired surrogate as six. The browser programs refuse a text above its bound before
// they call the agent, with an error that names the bound; the agent's handlers and its store refuse it
// too. A file stored larger by an earlier version loads whole: only a change that adds to it is refused.
namespace toolbox {

// A name or a value a page keeps under names of its own (pc.config.setEnv, "Settings-Env.json"):
// settings, flags, tokens and small records.
constexpr qint64 maxEnvTextBytes = 1024 * 1024;
// "Settings-Env.json" as written, every name and value with the file's layout around it.
constexpr qint64 maxEnvBytes = 8 * 1024 * 1024;
// One text of a profile (user name, login key, picture address, mobile number, one restaurant name) or of
// the print settings (paper width, spacing between copies, font style): far above any real one (a login
// token of some kilobytes, an address of a few), small enough that a profile list stays small.
constexpr qint64 maxFieldTextBytes = 64 * 1024;
// A profile's restaurant names together, each with its place in the list as its file writes it: some
// ten thousand names of a usual length.
constexpr qint64 maxRestaurantNamesBytes = 1024 * 1024;
// Every stored profile's texts together, each counted as its own bound counts it. The profile list hands
// them all back in one reply, which must reach the programs well within the bus's 30 s however loaded the
// machine: some thousand profiles of real texts, three at every bound above.
constexpr qint64 maxProfilesBytes = 4 * 1024 * 1024;

// The UTF-8 bytes of the character at `i`, stepping `i` onto the second half of a surrogate pair; an
// unpaired surrogate counts as the three bytes of a character, at least what any writer makes of it.
inline int utf8CharSize(QStringView text, qsizetype& i)
{
    const char16_t unit = text.at(i).unicode();
    if (unit < 0x80)
        return 1;
    if (unit < 0x800)
        return 2;
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        ++i;
        return 4;
    }
    return 3;
}

// The bytes of the text in UTF-8, counted without converting it.
inline qint64 utf8Size(QStringView text)
{
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes += utf8CharSize(text, i);
    return bytes;
}

// The bytes the text takes between its quotes in a settings file, as Qt's JSON writer writes it: an
// unpaired surrogate as a six-byte escape.
inline qint64 jsonTextSize(QStringView text)
{
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit == u'"' || unit == u'\\' || unit == u'\b' || unit == u'\f' || unit == u'\n' || unit == u'\r'
            || unit == u'\t') {
            bytes += 2;
        } else if (unit < 0x20) {
            bytes += 6;
        } else {
            const qsizetype at = i;
            const int size = utf8CharSize(text, i);
            bytes += (i == at && QChar::isSurrogate(unit)) ? 6 : size;
        }
    }
    return bytes;
}

// Whether the text fits the bound. A text of more units than the bound is too large whatever it holds
// (no unit takes less than a byte): a text of megabytes is not read through.
inline bool fitsStoredText(QStringView text, qint64 limit)
{
    return text.size() <= limit && jsonTextSize(text) <= limit;
}

inline bool fitsEnvText(const QString& text)
{
    return fitsStoredText(text, maxEnvTextBytes);
}

// The bound as the errors name it: "1 MiB", "64 KiB", else its bytes.
inline QString limitText(qint64 limit)
{
    if (limit % (1024 * 1024) == 0)
        return QStringLiteral("%1 MiB").arg(limit / (1024 * 1024));
    if (limit % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(limit / 1024);
    return QStringLiteral("%1 bytes").arg(limit);
}

// The error of a text above its bound, named as the page names it: "username is larger than 64 KiB.".
inline QString tooLargeText(const QString& what, qint64 limit)
{
    return QStringLiteral("%1 is larger than %2.").arg(what, limitText(limit));
}

// A restaurant name's bytes in the list as a profile's file holds it: the text, its quotes, the comma and
// line feed after it and the indentation before it. The last name has no comma: the list takes one byte
// less than its names together.
inline qint64 restaurantNameBytes(QStringView name)
{
    return jsonTextSize(name) + 12;
}

inline qint64 restaurantNamesBytes(const QStringList& names)
{
    qint64 bytes = 0;
    for (const QString& name : names)
        bytes += restaurantNameBytes(name);
    return names.isEmpty() ? 0 : bytes - 1;
}

// The bytes of a profile's texts that count towards maxProfilesBytes.
inline qint64 profileTextsBytes(const utility_structs::ProfileInfo& profile)
{
    return jsonTextSize(profile.username) + jsonTextSize(profile.ksid) + jsonTextSize(profile.imageUrl)
        + jsonTextSize(profile.mobile) + restaurantNamesBytes(profile.restaurantNames);
}

// The error of a change that would bring the stored profiles above maxProfilesBytes.
inline QString profilesTooLargeText()
{
    return QStringLiteral("the stored profiles would be larger than %1.").arg(limitText(maxProfilesBytes));
}

// The error of the first text of the profile above its bound, keyed as the page sends it (imageKey names
// the picture address); empty when every text fits.
inline QString profileTextsProblem(
    const utility_structs::ProfileInfo& profile, const QString& imageKey = QStringLiteral("imageUrl"))
{
    const std::pair<QString, const QString*> fields[] = {
        { QStringLiteral("username"), &profile.username },
        { QStringLiteral("ksid"), &profile.ksid },
        { imageKey, &profile.imageUrl },
        { QStringLiteral("mobile"), &profile.mobile },
    };
    for (const auto& [key, text] : fields) {
        if (!fitsStoredText(*text, maxFieldTextBytes))
            return tooLargeText(key, maxFieldTextBytes);
    }
    qint64 names = 0;
    for (int i = 0; i < profile.restaurantNames.size(); ++i) {
        const QString& name = profile.restaurantNames.at(i);
        if (!fitsStoredText(name, maxFieldTextBytes))
            return tooLargeText(QStringLiteral("restaurantNames[%1]").arg(i), maxFieldTextBytes);
        names += restaurantNameBytes(name);
        // Taken as the last name, without its comma: the names after it only add.
        if (names - 1 > maxRestaurantNamesBytes)
            return tooLargeText(QStringLiteral("restaurantNames"), maxRestaurantNamesBytes);
    }
    return QString();
}

// The same for the texts of a printer's settings and of the global print settings.
inline QString printSettingsProblem(const utility_structs::PrinterSettings& settings)
{
    return fitsStoredText(settings.width, maxFieldTextBytes)
        ? QString()
        : tooLargeText(QStringLiteral("width"), maxFieldTextBytes);
}

inline QString printSettingsProblem(const utility_structs::GlobalPrintSettings& settings)
{
    if (!fitsStoredText(settings.spacingBetweenCopies, maxFieldTextBytes))
        return tooLargeText(QStringLiteral("spacingBetweenCopies"), maxFieldTextBytes);
    if (!fitsStoredText(settings.fontStyle, maxFieldTextBytes))
        return tooLargeText(QStringLiteral("fontStyle"), maxFieldTextBytes);
    return QString();
}

} // namespace toolbox
