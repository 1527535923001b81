#include "toolbox/global_print_settings.h"

#include "record_document.h"

namespace toolbox::utility_structs {

GlobalPrintSettings GlobalPrintSettings::fromJson(const QString& text)
{
    GlobalPrintSettings settings;
    JsonDocument doc;
    if (!parseRecord(text, doc))
        return settings;
    settings.isConvertToPinyinEnabled
        = doc.value(settings.isConvertToPinyinEnabled, 1, "isConvertToPinyinEnabled");
    settings.isPrintBarcodeEnabled = doc.value(settings.isPrintBarcodeEnabled, 1, "isPrintBarcodeEnabled");
    settings.isSimplifyChineseEnabled
        = doc.value(settings.isSimplifyChineseEnabled, 1, "isSimplifyChineseEnabled");
    settings.spacingBetweenCopies = doc.value(settings.spacingBetweenCopies, 1, "spacingBetweenCopies");
    settings.fontStyle = doc.value(settings.fontStyle, 1, "fontStyle");
    return settings;
}

QString GlobalPrintSettings::toJson() const
{
    JsonDocument doc;
    doc.setValue(isConvertToPinyinEnabled, 1, "isConvertToPinyinEnabled");
    doc.setValue(isPrintBarcodeEnabled, 1, "isPrintBarcodeEnabled");
    doc.setValue(isSimplifyChineseEnabled, 1, "isSimplifyChineseEnabled");
    doc.setValue(spacingBetweenCopies, 1, "spacingBetweenCopies");
    doc.setValue(fontStyle, 1, "fontStyle");
    return doc.toString();
}

} // namespace toolbox::utility_structs
