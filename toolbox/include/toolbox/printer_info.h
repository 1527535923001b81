/*
 * Holds one printer's record as three parts, a PrinterProperties, a GlobalPrintSettings and a
 * PrintCopies, behind accessors. Most getters and setters read or write a single field of one
 * part, so a change made through setName or setWidth shows in what commonInfo returns.
 */
#pragma once

#include "toolbox/global_print_settings.h"
#include "toolbox/print_copies.h"
#include "toolbox/printer_properties.h"
#include "toolbox/printer_settings.h"
#include "toolbox/utility_enum.h"

#include <QString>

namespace toolbox::utility_structs {

// One printer as the system keeps it. Its JSON form carries "id", "isEnabled", "properties" and
// "printSettings" (the copy counts); the global print settings ride along in memory only.
// A plain value; an id of -1 means the printer has none yet.
class PrinterInfo
{
public:
    int id() const { return m_id; }
    void setID(int id) { m_id = id; }
    bool isEnable() const { return m_isEnabled; }
    void setEnable(bool enabled) { m_isEnabled = enabled; }

    // Connection state lives in m_properties, so setProperties replaces it along with the name and
    // addresses.
    bool isConnected() const { return m_properties.isConnected; }
    void setConnected(bool connected) { m_properties.isConnected = connected; }
    QString name() const { return m_properties.name; }
    void setName(const QString& name) { m_properties.name = name; }
    QString model() const { return m_properties.model; }
    void setModel(const QString& model) { m_properties.model = model; }
    QString width() const { return m_properties.width; }
    void setWidth(const QString& width) { m_properties.width = width; }
    // portName reads localPort; networkPort has no accessor of its own and is reached only through
    // commonInfo or setProperties.
    QString portName() const { return m_properties.localPort; }
    void setPortName(const QString& port) { m_properties.localPort = port; }
    // There is no matching setter: networkAddress changes only through setProperties.
    QString hostAddress() const { return m_properties.networkAddress; }
    // The stored text comes back as it is; setType(const QString&) assigns it unchecked.
    QString stringType() const { return m_properties.type; }
    void setType(const QString& type) { m_properties.type = type; }
    utility_enum::PrinterType type() const;
    void setType(utility_enum::PrinterType type);

    // Order copies map to copiesCountOfOrder and dine copies to copiesCountOfDineOrder. Neither
    // setter checks its range, so zero or a negative count is stored too.
    int numOfWaimai() const { return m_printCopies.copiesCountOfOrder; }
    void setNumOfWaimai(int copies) { m_printCopies.copiesCountOfOrder = copies; }
    int numOfDine() const { return m_printCopies.copiesCountOfDineOrder; }
    void setNumOfDine(int copies) { m_printCopies.copiesCountOfDineOrder = copies; }

    // Each getter returns a copy, so editing the result changes nothing until it goes back through
    // the matching setter.
    PrinterProperties commonInfo() const { return m_properties; }
    void setProperties(const PrinterProperties& properties) { m_properties = properties; }
    GlobalPrintSettings globalSetting() const { return m_globalPrintSettings; }
    void setGlobalPrintSetting(const GlobalPrintSettings& settings) { m_globalPrintSettings = settings; }
    PrintCopies printCopies() const { return m_printCopies; }
    void setPrintCopies(const PrintCopies& copies) { m_printCopies = copies; }

    // The width with the three copy counts.
    PrinterSettings printSettings() const;
    void setPrintSettings(const PrinterSettings& settings);

    static PrinterInfo fromJson(const QString& text);
    QString toJson() const;

private:
    // A default-made printer has no id and is disabled.
    int m_id = -1;
    bool m_isEnabled = false;
    PrinterProperties m_properties;
    GlobalPrintSettings m_globalPrintSettings;
    PrintCopies m_printCopies;
};

} // namespace toolbox::utility_structs
