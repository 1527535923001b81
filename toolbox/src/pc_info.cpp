/*
 * Turns the six machine and version members into a JSON object, each under its short key.
 */
#include "toolbox/data_embedding/pc_info.h"

namespace toolbox::data_embedding {

QJsonObject PCInfo::toJsonObject() const
{
    return QJsonObject { { QStringLiteral("osv"), osv }, { QStringLiteral("appv"), appv },
        { QStringLiteral("sv"), sv }, { QStringLiteral("pu"), pu }, { QStringLiteral("sn"), sn },
        { QStringLiteral("cu"), cu } };
}

} // namespace toolbox::data_embedding
