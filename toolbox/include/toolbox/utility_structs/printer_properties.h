#pragma once

#include "toolbox/utility_structs/record_fields.h"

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

// The record's keys, for fromJson, toJson and the settings store.
// Every text falls back to empty, the width too: a printer read without a width has none.
inline const auto printerPropertiesFields = std::make_tuple(field("name", &PrinterProperties::name),
    field("model", &PrinterProperties::model), field("width", &PrinterProperties::width, QString()),
    field("type", &PrinterProperties::type), field("localPort", &PrinterProperties::localPort),
    field("networkAddress", &PrinterProperties::networkAddress),
    field("networkPort", &PrinterProperties::networkPort),
    field("isConnected", &PrinterProperties::isConnected));

} // namespace toolbox::utility_structs
