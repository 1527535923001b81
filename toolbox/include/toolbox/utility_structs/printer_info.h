#pragma once

#include "toolbox/utility_structs/global_print_settings.h"
#include "toolbox/utility_structs/print_copies.h"
#include "toolbox/utility_structs/printer_properties.h"
#include "toolbox/utility_structs/printer_settings.h"
#include "toolbox/utility_structs/utility_enum.h"

#include <QString>

namespace toolbox::utility_structs {

// One printer as the system keeps it. Its JSON form carries "id", "isEnabled", "properties" and
// "printSettings" (the copy counts); the global print settings ride along in memory only.
// A plain value; an id of -1 means the printer has none yet.
class PrinterInfo
{
public:
    int id() const { return id_; }
    void setID(int id) { id_ = id; }
    bool isEnable() const { return isEnabled_; }
    void setEnable(bool enabled) { isEnabled_ = enabled; }

    bool isConnected() const { return properties_.isConnected; }
    void setConnected(bool connected) { properties_.isConnected = connected; }
    QString name() const { return properties_.name; }
    void setName(const QString& name) { properties_.name = name; }
    QString model() const { return properties_.model; }
    void setModel(const QString& model) { properties_.model = model; }
    QString width() const { return properties_.width; }
    void setWidth(const QString& width) { properties_.width = width; }
    QString portName() const { return properties_.localPort; }
    void setPortName(const QString& port) { properties_.localPort = port; }
    QString hostAddress() const { return properties_.networkAddress; }
    QString stringType() const { return properties_.type; }
    void setType(const QString& type) { properties_.type = type; }
    utility_enum::PrinterType type() const;
    void setType(utility_enum::PrinterType type);

    int numOfWaimai() const { return printCopies_.copiesCountOfOrder; }
    void setNumOfWaimai(int copies) { printCopies_.copiesCountOfOrder = copies; }
    int numOfDine() const { return printCopies_.copiesCountOfDineOrder; }
    void setNumOfDine(int copies) { printCopies_.copiesCountOfDineOrder = copies; }

    PrinterProperties commonInfo() const { return properties_; }
    void setProperties(const PrinterProperties& properties) { properties_ = properties; }
    GlobalPrintSettings globalSetting() const { return globalPrintSettings_; }
    void setGlobalPrintSetting(const GlobalPrintSettings& settings) { globalPrintSettings_ = settings; }
    PrintCopies printCopies() const { return printCopies_; }
    void setPrintCopies(const PrintCopies& copies) { printCopies_ = copies; }

    // The width with the three copy counts.
    PrinterSettings printSettings() const;
    void setPrintSettings(const PrinterSettings& settings);

    static PrinterInfo fromJson(const QString& text);
    QString toJson() const;

private:
    // The keys of the JSON form.
    static const auto& fields();

    int id_ = -1;
    bool isEnabled_ = false;
    PrinterProperties properties_;
    GlobalPrintSettings globalPrintSettings_;
    PrintCopies printCopies_;
};

} // namespace toolbox::utility_structs
