#include "toolbox/printer_properties.h"

#include "record_document.h"

namespace toolbox::utility_structs {

PrinterProperties PrinterProperties::fromJson(const QString& text)
{
    JsonDocument doc;
    if (!parseRecord(text, doc))
        return PrinterProperties();
    // Every text falls back to empty here, the width too: a printer read without a width has none.
    PrinterProperties properties;
    properties.name = doc.value(QString(), 1, "name");
    properties.model = doc.value(QString(), 1, "model");
    properties.width = doc.value(QString(), 1, "width");
    properties.type = doc.value(QString(), 1, "type");
    properties.localPort = doc.value(QString(), 1, "localPort");
    properties.networkAddress = doc.value(QString(), 1, "networkAddress");
    properties.networkPort = doc.value(QString(), 1, "networkPort");
    properties.isConnected = doc.value(false, 1, "isConnected");
    return properties;
}

QString PrinterProperties::toJson() const
{
    JsonDocument doc;
    doc.setValue(name, 1, "name");
    doc.setValue(model, 1, "model");
    doc.setValue(width, 1, "width");
    doc.setValue(type, 1, "type");
    doc.setValue(localPort, 1, "localPort");
    doc.setValue(networkAddress, 1, "networkAddress");
    doc.setValue(networkPort, 1, "networkPort");
    doc.setValue(isConnected, 1, "isConnected");
    return doc.toString();
}

} // namespace toolbox::utility_structs
