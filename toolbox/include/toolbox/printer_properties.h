#pragma once

#include <QString>

namespace toolbox::utility_structs {

// What a printer is and how it is reached.
// A plain value. fromJson gives the default record for a text that is not a JSON object, and each
// member's fallback for a member that is absent or of another JSON type.
struct PrinterProperties
{
    QString name;
    QString model;
    QString width = QStringLiteral("58mm");
    // The text of a utility_enum::PrinterType.
    QString type;
    QString localPort;
    QString networkAddress;
    QString networkPort;
    bool isConnected = false;

    static PrinterProperties fromJson(const QString& text);
    QString toJson() const;
};

} // namespace toolbox::utility_structs
