#include "log/value_text.h"

#include <QByteArray>
#include <QChar>

namespace toolbox::log {

QString valueText(const QVariant& value)
{
    switch (static_cast<QMetaType::Type>(value.userType())) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    // long is 64 bits here, so sizes and counts often arrive as long rather than qlonglong.
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 6);
    case QMetaType::QChar:
        return QString(value.toChar());
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray: {
        // All of its bytes: a zero byte ends no item.
        const QByteArray bytes = value.toByteArray();
        return QString::fromUtf8(bytes.constData(), bytes.size());
    }
    default:
        return QStringLiteral("unSupportedType");
    }
}

QString boundedText(const QString& text, int limit)
{
    // No text has more characters than code units.
    const int size = static_cast<int>(text.size());
    if (size <= limit)
        return text;
    const auto pairAt = [&text, size](int at) {
        return at + 1 < size && text.at(at).isHighSurrogate() && text.at(at + 1).isLowSurrogate();
    };
    int kept = 0;
    int characters = 0;
    for (; kept < size && characters < limit; ++characters)
        kept += pairAt(kept) ? 2 : 1;
    if (kept == size)
        return text;
    int all = characters;
    for (int at = kept; at < size; ++all)
        at += pairAt(at) ? 2 : 1;
    return text.left(kept) + QStringLiteral("\u2026<%1 chars in all>").arg(all);
}

} // namespace toolbox::log
