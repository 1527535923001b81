#include "toolbox/user_config.h"

#include "record_document.h"

namespace toolbox::utility_structs {

UserConfig UserConfig::fromJson(const QString& text)
{
    UserConfig config;
    JsonDocument doc;
    if (!parseRecord(text, doc))
        return config;
    config.isLaunchAfterSystemStartupEnabled
        = doc.value(config.isLaunchAfterSystemStartupEnabled, 1, "isLaunchAfterSystemStartupEnabled");
    config.isDevelopModelEnable = doc.value(config.isDevelopModelEnable, 1, "isDevelopModelEnable");
    config.closeButtonAction = doc.value(config.closeButtonAction, 1, "closeButtonAction");
    config.printerSettingsMode = doc.value(config.printerSettingsMode, 1, "printerSettingsMode");
    return config;
}

QString UserConfig::toJson() const
{
    JsonDocument doc;
    doc.setValue(isLaunchAfterSystemStartupEnabled, 1, "isLaunchAfterSystemStartupEnabled");
    doc.setValue(isDevelopModelEnable, 1, "isDevelopModelEnable");
    doc.setValue(closeButtonAction, 1, "closeButtonAction");
    doc.setValue(printerSettingsMode, 1, "printerSettingsMode");
    return doc.toString();
}

} // namespace toolbox::utility_structs
