#include "support/core_application.h"

#include <storeops/db/json_db.h>
#include <storeops/db/json_db_updater.h>
#include <storeops/printer/printer.h>

#include <gtest/gtest.h>

using storeops::Printer;
using storeops::json_db::JsonDB;
using toolbox::utility_structs::PrinterInfo;
using toolbox::utility_structs::SummaryPrintSettings;

namespace {

PrinterInfo storedPrinter(int id, const QString& name, const QString& width)
{
    PrinterInfo printer;
    printer.setID(id);
    printer.setName(name);
    printer.setWidth(width);
    printer.setType(toolbox::utility_enum::Network);
    return printer;
}

QString summary(const SummaryPrintSettings& settings)
{
    return QStringLiteral("%1 %2/%3/%4 barcode %5 %6 %7")
        .arg(settings.width)
        .arg(settings.copiesCountOfOrder)
        .arg(settings.copiesCountOfDineOrder)
        .arg(settings.copiesCountOfPhoneOrder)
        .arg(settings.isPrintBarcodeEnabled)
        .arg(settings.spacingBetweenCopies, settings.fontStyle);
}

// The formatter's settings come from the agent's store: the printer's or the basis width and copy
// counts, and the global barcode, spacing and font choices.
TEST(PrinterSettingsTest, FormatterSettingsOfTheAdvanceAndBasisModes)
{
    ensureCoreApplication();
    storeops::json_db::Updater& updater = *JsonDB::updater();
    toolbox::utility_structs::ProfileInfo profile;
    profile.username = QStringLiteral("merchant");
    const int profileId = updater.addProfile(profile);
    ASSERT_GE(profileId, 0);
    ASSERT_TRUE(updater.addPrinter(storedPrinter(0, QStringLiteral("Alpha"), QStringLiteral("80mm"))));
    ASSERT_TRUE(updater.addPrinter(storedPrinter(3, QStringLiteral("Gamma"), QStringLiteral("58mm"))));
    toolbox::utility_structs::PrinterSettings gamma;
    gamma.copiesCountOfOrder = 2;
    gamma.copiesCountOfDineOrder = 3;
    gamma.copiesCountOfPhoneOrder = 4;
    ASSERT_TRUE(updater.enablePrinter(profileId, 3, gamma));
    toolbox::utility_structs::PrintCopies basis;
    basis.copiesCountOfOrder = 5;
    basis.copiesCountOfDineOrder = 0;
    basis.copiesCountOfPhoneOrder = 6;
    ASSERT_TRUE(updater.setBasisPrinterSettings(profileId, basis));
    toolbox::utility_structs::GlobalPrintSettings global;
    global.isPrintBarcodeEnabled = true;
    global.spacingBetweenCopies = QStringLiteral("large");
    global.fontStyle = QStringLiteral("small");
    ASSERT_TRUE(updater.setPrinterGlobalSettings(global));

    EXPECT_EQ(summary(Printer::getSummaryPrintSettings(profileId, 3)),
        QStringLiteral("58mm 2/3/4 barcode 1 large small"));
    EXPECT_EQ(summary(Printer::getBasisSummaryPrintSettings(profileId)),
        QStringLiteral("80mm 5/0/6 barcode 1 large small"))
        << "the basis width is printer 0's";
    EXPECT_EQ(summary(Printer::getSummaryPrintSettings(profileId, 9)),
        QStringLiteral("58mm 1/1/1 barcode 1 large small"))
        << "a printer the store does not know reads as the defaults";
}

} // namespace
