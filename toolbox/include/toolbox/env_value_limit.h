#pragma once

#include <QString>
#include <QStringView>

namespace toolbox {

// What a page may keep under names of its own (pc.config.setEnv, "Settings-Env.json"). Pages keep
// settings, flags, tokens and small records there: bytes to some kilobytes each. The store rewrites the
// whole file at every change, on the agent's one request thread where every program's calls wait, so
// values of megabytes held them all for seconds at each change and the file grew by each. A name or a
// value of more than maxEnvTextBytes of UTF-8 is refused, and so is a change that would bring the names
// and values stored above maxEnvBytes in all; a change that adds nothing is taken, so that values stored
// before these limits can still be replaced by smaller ones. The programs refuse the first before calling
// the agent, so that the page learns why.
constexpr qint64 maxEnvTextBytes = 1024 * 1024;
constexpr qint64 maxEnvBytes = 8 * 1024 * 1024;

// The bytes of the text in UTF-8, counted without converting it; an unpaired surrogate counts as the
// three bytes of a character, at least what any writer makes of it.
inline qint64 utf8Size(QStringView text)
{
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

// Whether a name or a value is small enough to keep. A text of more units than the limit is too large
// whatever it holds: a text of megabytes is not read through.
inline bool fitsEnvText(const QString& text)
{
    return text.size() <= maxEnvTextBytes && utf8Size(text) <= maxEnvTextBytes;
}

} // namespace toolbox
