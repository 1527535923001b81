#include "toolbox/printer_info.h"

#include "record_document.h"

namespace toolbox::utility_structs {

utility_enum::PrinterType PrinterInfo::type() const
{
    return utility_enum::printerTypeFromText(m_properties.type);
}

void PrinterInfo::setType(utility_enum::PrinterType type)
{
    m_properties.type = utility_enum::printerTypeText(type);
}

PrinterSettings PrinterInfo::printSettings() const
{
    PrinterSettings settings;
    settings.width = m_properties.width;
    settings.copiesCountOfOrder = m_printCopies.copiesCountOfOrder;
    settings.copiesCountOfDineOrder = m_printCopies.copiesCountOfDineOrder;
    settings.copiesCountOfPhoneOrder = m_printCopies.copiesCountOfPhoneOrder;
    return settings;
}

void PrinterInfo::setPrintSettings(const PrinterSettings& settings)
{
    m_properties.width = settings.width;
    m_printCopies.copiesCountOfOrder = settings.copiesCountOfOrder;
    m_printCopies.copiesCountOfDineOrder = settings.copiesCountOfDineOrder;
    m_printCopies.copiesCountOfPhoneOrder = settings.copiesCountOfPhoneOrder;
}

PrinterInfo PrinterInfo::fromJson(const QString& text)
{
    PrinterInfo printer;
    JsonDocument doc;
    if (!parseRecord(text, doc))
        return printer;
    printer.m_id = doc.value(-1, 1, "id");
    printer.m_isEnabled = doc.value(false, 1, "isEnabled");
    // An absent or non-object member reads as an empty object, whose properties have no width.
    printer.m_properties
        = PrinterProperties::fromJson(JsonDocument::nodeToString(doc.value(QJsonObject(), 1, "properties")));
    printer.m_printCopies
        = PrintCopies::fromJson(JsonDocument::nodeToString(doc.value(QJsonObject(), 1, "printSettings")));
    return printer;
}

QString PrinterInfo::toJson() const
{
    JsonDocument doc;
    doc.setValue(m_id, 1, "id");
    doc.setValue(m_isEnabled, 1, "isEnabled");
    doc.addNode(m_properties.toJson(), 1, "properties");
    doc.addNode(m_printCopies.toJson(), 1, "printSettings");
    return doc.toString();
}

} // namespace toolbox::utility_structs
