#include "toolbox/summary_print_settings.h"

#include "record_document.h"

namespace toolbox::utility_structs {

SummaryPrintSettings SummaryPrintSettings::fromJson(const QString& text)
{
    SummaryPrintSettings settings;
    JsonDocument doc;
    if (!parseRecord(text, doc))
        return settings;
    settings.width = doc.value(QString(), 1, "width");
    settings.copiesCountOfOrder = doc.value(1, 1, "copiesCountOfOrder");
    settings.copiesCountOfDineOrder = doc.value(1, 1, "copiesCountOfDineOrder");
    settings.isPrintBarcodeEnabled = doc.value(true, 1, "isPrintBarcodeEnabled");
    settings.spacingBetweenCopies = doc.value(QStringLiteral("middle"), 1, "spacingBetweenCopies");
    settings.fontStyle = doc.value(QString(), 1, "fontStyle");
    return settings;
}

QString SummaryPrintSettings::toJson() const
{
    JsonDocument doc;
    doc.setValue(width, 1, "width");
    doc.setValue(copiesCountOfOrder, 1, "copiesCountOfOrder");
    doc.setValue(copiesCountOfDineOrder, 1, "copiesCountOfDineOrder");
    doc.setValue(isPrintBarcodeEnabled, 1, "isPrintBarcodeEnabled");
    doc.setValue(spacingBetweenCopies, 1, "spacingBetweenCopies");
    doc.setValue(fontStyle, 1, "fontStyle");
    return doc.toString();
}

} // namespace toolbox::utility_structs
