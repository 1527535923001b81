/*
 * Joins the map into key=value pairs separated by '&', in the map's key order; an empty map gives
 * an empty body.
 */
#include "form_body.h"

namespace transporter::detail {

QByteArray formBody(const QMap<QString, QString>& fields)
{
    QByteArray body;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (!body.isEmpty())
            body.append('&');
        body.append(it.key().toUtf8()).append('=').append(it.value().toUtf8());
    }
    return body;
}

} // namespace transporter::detail
