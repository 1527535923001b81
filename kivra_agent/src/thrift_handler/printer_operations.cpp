#include "thrift_handler/operation_groups.h"
#include "thrift_handler/operation_table.h"
#include "thrift_handler/reply_forms.h"
#include "thrift_handler/request_arguments.h"

#include <storeops/printer/printer_manager.h>
#include <storeops/profile/profile_manager.h>
#include <toolbox/stored_text_limits.h>
#include <toolbox/utility_structs/global_print_settings.h>
#include <toolbox/utility_structs/print_copies.h>
#include <toolbox/utility_structs/printer_info.h>
#include <toolbox/utility_structs/printer_settings.h>
#include <toolbox/utility_structs/utility_enum.h>

#include <QMap>

// The operations through which a main program shows and edits its profile's printers and print settings.
// They run on the IPC server thread; the printer registry takes its own lock inside each call.
namespace ThriftHandler {
namespace {

using storeops::PrinterManager;
using storeops::ProfileManager;
using toolbox::ipc_define::RequestMsg;
using toolbox::ipc_define::ResponseMsg;
using toolbox::utility_enum::PrinterSettingsMode;
using toolbox::utility_structs::GlobalPrintSettings;
using toolbox::utility_structs::PrintCopies;
using toolbox::utility_structs::PrinterInfo;
using toolbox::utility_structs::PrinterSettings;

PrintCopies copiesOf(const PrinterSettings& settings)
{
    PrintCopies copies;
    copies.copiesCountOfOrder = settings.copiesCountOfOrder;
    copies.copiesCountOfDineOrder = settings.copiesCountOfDineOrder;
    copies.copiesCountOfPhoneOrder = settings.copiesCountOfPhoneOrder;
    return copies;
}

// The profile and printer ids of the operations on one printer of one profile, both strict.
bool profileAndPrinterIds(const RequestMsg& request, int& profileId, int& printerId)
{
    return intArgument(request, 0, profileId) && intArgument(request, 1, printerId);
}

ResponseMsg getPrinterGlobalSettings(const RequestMsg& request)
{
    ResponseMsg response = reply(request);
    addRecord(response, PrinterManager::globalPrintSettings());
    return response;
}

ResponseMsg setPrinterGlobalSettings(const RequestMsg& request)
{
    const QString text = textArgument(request, 1);
    if (text.isEmpty())
        return reply(request, { false });
    const GlobalPrintSettings settings = GlobalPrintSettings::fromJson(text);
    const QString problem = toolbox::printSettingsProblem(settings);
    if (!problem.isEmpty())
        return refusal(request, problem);
    return reply(request, { PrinterManager::setGlobalPrintSettings(settings) });
}

// The first printer present (the queues as hasBasisPrinter takes them), in the profile's basis width and
// copy counts.
ResponseMsg getBasisPrinter(const RequestMsg& request)
{
    const int id = profileIdArgument(request);
    if (id == -1 || !ProfileManager::profileExist(id))
        return emptyReply();
    const QList<PrinterInfo> present = PrinterManager::knownPrinters();
    if (present.isEmpty())
        return emptyReply();
    PrinterInfo printer = present.first();
    const PrinterSettings basis = PrinterManager::basisPrinterSettings(id);
    printer.setWidth(basis.width);
    printer.setPrintCopies(copiesOf(basis));
    ResponseMsg response = reply(request);
    addRecord(response, printer);
    return response;
}

ResponseMsg setBasisPrinterSettings(const RequestMsg& request)
{
    const int id = lenientIntArgument(request, 0);
    if (!ProfileManager::profileExist(id))
        return emptyReply();
    const QString text = textArgument(request, 1);
    if (text.isEmpty())
        return emptyReply();
    const PrinterSettings settings = PrinterSettings::fromJson(text);
    const QString problem = toolbox::printSettingsProblem(settings);
    if (!problem.isEmpty())
        return refusal(request, problem);
    // The basis width belongs to printer 0; without a stored printer 0 only the copy counts are kept.
    PrinterManager::updatePrinterWidth(0, settings.width);
    return reply(request, { PrinterManager::setBasisPrintCopies(id, copiesOf(settings)) });
}

// Every stored printer, marked enabled with the profile's width and counts where the profile enabled it.
ResponseMsg getPrinterList(const RequestMsg& request)
{
    const int id = profileIdArgument(request);
    if (id == -1 || !ProfileManager::profileExist(id))
        return emptyReply();
    QMap<int, PrinterSettings> enabled;
    for (const PrinterInfo& printer : PrinterManager::enabledPrinterInfoList(id))
        enabled.insert(printer.id(), printer.printSettings());
    ResponseMsg response = reply(request);
    for (PrinterInfo printer : PrinterManager::printerInfoList()) {
        const auto found = enabled.constFind(printer.id());
        printer.setEnable(found != enabled.cend());
        if (found != enabled.cend())
            printer.setPrintSettings(found.value());
        addRecord(response, printer);
    }
    return response;
}

ResponseMsg getEnabledPrinterList(const RequestMsg& request)
{
    const int id = profileIdArgument(request);
    if (id == -1 || !ProfileManager::profileExist(id))
        return emptyReply();
    ResponseMsg response = reply(request);
    if (PrinterManager::printerSettingsMode(id) == PrinterSettingsMode::Advance) {
        addRecords(response, PrinterManager::enabledPrinterInfoList(id));
        return response;
    }
    const QList<PrinterInfo> stored = PrinterManager::printerInfoList();
    if (!stored.isEmpty()) {
        // The first stored printer keeps its own width; only the counts are the profile's basis counts.
        PrinterInfo printer = stored.first();
        printer.setPrintCopies(copiesOf(PrinterManager::basisPrinterSettings(id)));
        addRecord(response, printer);
    }
    return response;
}

ResponseMsg enablePrinter(const RequestMsg& request)
{
    int profileId = 0;
    int printerId = 0;
    if (!profileAndPrinterIds(request, profileId, printerId) || !ProfileManager::profileExist(profileId))
        return emptyReply();
    return reply(request, { PrinterManager::enablePrinter(profileId, printerId) });
}

ResponseMsg setPrinterSettings(const RequestMsg& request)
{
    int profileId = 0;
    int printerId = 0;
    if (!profileAndPrinterIds(request, profileId, printerId))
        return emptyReply();
    const QString text = textArgument(request, 2);
    if (text.isEmpty())
        return emptyReply();
    const PrinterSettings settings = PrinterSettings::fromJson(text);
    const QString problem = toolbox::printSettingsProblem(settings);
    if (!problem.isEmpty())
        return refusal(request, problem);
    return reply(request, { PrinterManager::updatePrinterSettings(profileId, printerId, settings) });
}

ResponseMsg getPrinter(const RequestMsg& request)
{
    int profileId = 0;
    int printerId = 0;
    if (!profileAndPrinterIds(request, profileId, printerId))
        return emptyReply();
    ResponseMsg response = reply(request);
    addRecord(response, PrinterManager::printerInfo(profileId, printerId));
    return response;
}

ResponseMsg disablePrinter(const RequestMsg& request)
{
    int profileId = 0;
    int printerId = 0;
    if (!profileAndPrinterIds(request, profileId, printerId) || !ProfileManager::profile(profileId))
        return emptyReply();
    return reply(request, { PrinterManager::disablePrinter(profileId, printerId) });
}

// Whether a printer is present: the USB printers as found now, the spooler's queues as the printer monitor
// last saw them. The calls are served one at a time, and a spooler that hangs must not hold every call
// behind this one.
ResponseMsg hasBasisPrinter(const RequestMsg& request)
{
    return reply(request, { !PrinterManager::knownPrinters().isEmpty() });
}

ResponseMsg getPrinterSettingsMode(const RequestMsg& request)
{
    const int id = profileIdArgument(request);
    if (id == -1)
        return emptyReply();
    return reply(
        request, { toolbox::utility_enum::printerSettingsModeText(PrinterManager::printerSettingsMode(id)) });
}

// Only the two mode texts, exactly: any other text stores nothing and disables nothing.
bool modeFromText(const QString& text, PrinterSettingsMode& mode)
{
    if (text == QLatin1String("basis"))
        mode = PrinterSettingsMode::Basis;
    else if (text == QLatin1String("advance"))
        mode = PrinterSettingsMode::Advance;
    else
        return false;
    return true;
}

ResponseMsg setPrinterSettingsMode(const RequestMsg& request)
{
    const int id = lenientIntArgument(request, 0);
    if (!ProfileManager::profileExist(id))
        return emptyReply();
    PrinterSettingsMode mode = PrinterSettingsMode::Basis;
    if (!modeFromText(textArgument(request, 1), mode))
        return reply(request, { false });
    const bool stored = PrinterManager::setPrinterSettingsMode(id, mode);
    // The basis mode prints on one printer only: the advance mode's choices would otherwise come back with
    // it.
    if (stored && mode == PrinterSettingsMode::Basis)
        PrinterManager::disableAllPrinter(id);
    return reply(request, { stored });
}

} // namespace

void registerPrinterOperations(OperationTable& table)
{
    const struct
    {
        const char* name;
        Operation operation;
    } operations[] = {
        { "getPrinterGlobalSettings", getPrinterGlobalSettings },
        { "setPrinterGlobalSettings", setPrinterGlobalSettings },
        { "getBasisPrinter", getBasisPrinter },
        { "setBasisPrinterSettings", setBasisPrinterSettings },
        { "getPrinterList", getPrinterList },
        { "getEnabledPrinterList", getEnabledPrinterList },
        { "enablePrinter", enablePrinter },
        { "setPrinterSettings", setPrinterSettings },
        { "getPrinter", getPrinter },
        { "disablePrinter", disablePrinter },
        { "hasBasisPrinter", hasBasisPrinter },
        { "getPrinterSettingsMode", getPrinterSettingsMode },
        { "setPrinterSettingsMode", setPrinterSettingsMode },
    };
    for (const auto& entry : operations)
        table.add(QString::fromLatin1(entry.name), entry.operation);
}

} // namespace ThriftHandler
