#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace transporter::detail {

// key=value pairs in key order joined by '&', used as they stand (the server expects them unescaped).
QByteArray formBody(const QMap<QString, QString>& fields);

} // namespace transporter::detail
