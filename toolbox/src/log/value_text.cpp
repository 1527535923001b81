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
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray().constData());
    default:
        return QStringLiteral("unSupportedType");
    }
}

QString boundedText(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    int kept = limit;
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + QStringLiteral("\u2026<%1 chars in all>").arg(text.size());
}

} // namespace toolbox::log
