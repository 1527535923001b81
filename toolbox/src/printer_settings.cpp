#include "toolbox/printer_settings.h"

#include "record_document.h"

namespace toolbox::utility_structs {

PrinterSettings PrinterSettings::fromJson(const QString& text)
{
    PrinterSettings settings;
    JsonDocument doc;
    if (!parseRecord(text, doc))
        return settings;
    settings.width = doc.value(QStringLiteral("58mm"), 1, "width");
    settings.copiesCountOfOrder = doc.value(1, 1, "copiesCountOfOrder");
    settings.copiesCountOfDineOrder = doc.value(1, 1, "copiesCountOfDineOrder");
    settings.copiesCountOfPhoneOrder = doc.value(1, 1, "copiesCountOfPhoneOrder");
    return settings;
}

QString PrinterSettings::toJson() const
{
    JsonDocument doc;
    doc.setValue(width, 1, "width");
    doc.setValue(copiesCountOfOrder, 1, "copiesCountOfOrder");
    doc.setValue(copiesCountOfDineOrder, 1, "copiesCountOfDineOrder");
    doc.setValue(copiesCountOfPhoneOrder, 1, "copiesCountOfPhoneOrder");
    return doc.toString();
}

} // namespace toolbox::utility_structs
