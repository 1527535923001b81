/*
 * Converts request arguments, held as QVariants, into integers and texts for the operations. toInt
 * is the one integer rule every reader shares: a JSON number must be whole and fit in int, and a
 * text must parse as a base-10 int. textArgument reuses it so that whole numbers print without a
 * fraction.
 */
#include "thrift_handler/request_arguments.h"

#include <QVariant>

#include <cmath>
#include <limits>

namespace ThriftHandler {
namespace {

bool toInt(const QVariant& argument, int& value)
{
    // Set first so that each failing path leaves 0, which lenientIntArgument relies on.
    value = 0;
    switch (static_cast<QMetaType::Type>(argument.type())) {
    case QMetaType::Double: {
        // JSON numbers arrive as doubles; a fraction or a value beyond int is no id and no count.
        const double number = argument.toDouble();
        // 7.0 gives 7; 7.5, 3e9 and NaN are refused.
        if (!std::isfinite(number) || std::trunc(number) != number
            || number < static_cast<double>(std::numeric_limits<int>::min())
            || number > static_cast<double>(std::numeric_limits<int>::max()))
            return false;
        value = static_cast<int>(number);
        return true;
    }
    case QMetaType::QString: {
        bool ok = false;
        // Base 10 only: "12" gives 12, while "1.5" and "abc" fail.
        const int parsed = argument.toString().toInt(&ok, 10);
        if (ok)
            value = parsed;
        return ok;
    }
    default:
        return false;
    }
}

} // namespace

int profileIdArgument(const toolbox::ipc_define::RequestMsg& request)
{
    int id = 0;
    if (request.argumentCount() != 1 || !toInt(request.argumentAt(0), id))
        return -1;
    return id;
}

bool intArgument(const toolbox::ipc_define::RequestMsg& request, int index, int& value)
{
    return toInt(request.argumentAt(index), value);
}

int lenientIntArgument(const toolbox::ipc_define::RequestMsg& request, int index)
{
    int value = 0;
    // The result flag is dropped because a failure has already left 0.
    toInt(request.argumentAt(index), value);
    return value;
}

QString textArgument(const toolbox::ipc_define::RequestMsg& request, int index)
{
    const QVariant argument = request.argumentAt(index);
    switch (static_cast<QMetaType::Type>(argument.type())) {
    case QMetaType::QString:
        return argument.toString();
    case QMetaType::Double: {
        // Integral numbers without a decimal point, so that an id sent as a number reads as "7".
        const double number = argument.toDouble();
        int whole = 0;
        // 7.0 becomes "7"; 7.5 fails toInt and prints as "7.5" with up to 17 significant digits.
        if (toInt(argument, whole))
            return QString::number(whole);
        return QString::number(number, 'g', 17);
    }
    case QMetaType::Bool:
        return argument.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

} // namespace ThriftHandler
