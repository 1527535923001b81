/*
 * These tests check how the printer records are read from and written to JSON text. They cover the
 * defaults for text that is not an object and for members that are missing. They also show that a
 * member of the wrong JSON type falls back alone, without disturbing its neighbours. Round trips
 * show which fields reach the JSON and which stay only in memory. The type and settings-mode texts
 * are checked for exact, case-sensitive matching and for out-of-range enum values.
 */
#include "toolbox/utility_structs/printer_info.h"
#include "toolbox/utility_structs/summary_print_settings.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace toolbox::utility_structs;
using namespace toolbox::utility_enum;

// Text that is not a valid JSON object yields an empty QJsonObject, so a size check against it
// fails instead of crashing.
QJsonObject objectOf(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// An empty object and a failed parse give different widths: "{}" clears every text to empty, while
// empty, array or broken text keeps the "58mm" default.
TEST(PrinterProperties, EmptyObjectEmptiesEveryTextButNonObjectsGiveDefaults)
{
    const PrinterProperties fromEmpty = PrinterProperties::fromJson(QStringLiteral("{}"));
    EXPECT_EQ(fromEmpty.width, QString());
    EXPECT_EQ(fromEmpty.name, QString());
    EXPECT_FALSE(fromEmpty.isConnected);
    for (const char* text : { "", "[1]", "{broken" })
        EXPECT_EQ(PrinterProperties::fromJson(QString::fromUtf8(text)).width, QStringLiteral("58mm")) << text;
}

TEST(PrinterInfo, WithoutPropertiesHasNoWidth)
{
    // Only the id is present, so every other field shows its default: disabled, no width because
    // there is no properties object, one copy of each order kind, and the global settings'
    // defaults.
    const PrinterInfo printer = PrinterInfo::fromJson(QStringLiteral(R"({"id": 3})"));
    EXPECT_EQ(printer.id(), 3);
    EXPECT_FALSE(printer.isEnable());
    EXPECT_EQ(printer.width(), QString());
    EXPECT_EQ(printer.numOfWaimai(), 1);
    EXPECT_EQ(printer.numOfDine(), 1);
    EXPECT_EQ(printer.printCopies().copiesCountOfPhoneOrder, 1);
    const GlobalPrintSettings global = printer.globalSetting();
    EXPECT_TRUE(global.isConvertToPinyinEnabled);
    EXPECT_FALSE(global.isPrintBarcodeEnabled);
    EXPECT_TRUE(global.isSimplifyChineseEnabled);
    EXPECT_EQ(global.spacingBetweenCopies, QStringLiteral("middle"));
    EXPECT_EQ(global.fontStyle, QStringLiteral("normal"));

    // A properties member that is a string, not an object, also leaves the width empty.
    EXPECT_EQ(PrinterInfo::fromJson(QStringLiteral(R"({"properties": "x"})")).width(), QString());
}

TEST(PrinterInfo, DefaultJsonCarriesNoGlobalSettings)
{
    // QJsonObject lists its keys sorted, so the comparison also shows that no key for the global
    // settings is written.
    const QJsonObject json = objectOf(PrinterInfo().toJson());
    EXPECT_EQ(json.keys(), (QStringList { "id", "isEnabled", "printSettings", "properties" }));
    EXPECT_EQ(json.value("id"), QJsonValue(-1));
    EXPECT_EQ(json.value("isEnabled"), QJsonValue(false));
    const QJsonObject properties = json.value("properties").toObject();
    // The default properties object has eight members, including the width "58mm" and an empty
    // type.
    EXPECT_EQ(properties.size(), 8);
    EXPECT_EQ(properties.value("width"), QJsonValue("58mm"));
    EXPECT_EQ(properties.value("type"), QJsonValue(""));
    EXPECT_EQ(json.value("printSettings").toObject(),
        (QJsonObject { { "copiesCountOfOrder", 1 }, { "copiesCountOfDineOrder", 1 },
            { "copiesCountOfPhoneOrder", 1 } }));
}

// The second toJson must equal the first, so every field the JSON carries survives the round trip.
// The global settings set here are not written, so the copy read back has the default fontStyle.
TEST(PrinterInfo, RoundTripKeepsEverythingTheJsonCarries)
{
    PrinterInfo printer;
    printer.setID(4);
    printer.setEnable(true);
    // The name is given as UTF-8 bytes so that text outside ASCII goes through the round trip.
    printer.setName(QString::fromUtf8("\xe5\x8e\xa8\xe6\x88\xbf"));
    printer.setModel(QStringLiteral("TM-T20"));
    printer.setPortName(QStringLiteral("USB001"));
    printer.setConnected(true);
    printer.setType(Network);
    // The width given with these settings, "80mm", is what width() reports after reading back.
    printer.setPrintSettings(PrinterSettings { QStringLiteral("80mm"), 2, 3, 4 });
    GlobalPrintSettings global;
    global.fontStyle = QStringLiteral("small");
    printer.setGlobalPrintSetting(global);

    const PrinterInfo back = PrinterInfo::fromJson(printer.toJson());
    EXPECT_EQ(back.toJson(), printer.toJson());
    EXPECT_EQ(back.stringType(), QStringLiteral("network"));
    EXPECT_EQ(back.printSettings().copiesCountOfPhoneOrder, 4);
    EXPECT_EQ(back.width(), QStringLiteral("80mm"));
    EXPECT_EQ(back.globalSetting().fontStyle, QStringLiteral("normal")) << "global settings stay in memory";
}

// Matching is exact: "Local" with a capital letter, an empty text and "unsupported" all read as
// Unsupported.
TEST(PrinterInfo, TypeTextsAreExact)
{
    const std::pair<const char*, PrinterType> texts[] = {
        { "libusb", Libusb },
        { "local", Local },
        { "network", Network },
        { "usb_print_support", UsbPrintSupport },
        { "Local", Unsupported },
        { "", Unsupported },
        { "unsupported", Unsupported },
    };
    PrinterInfo printer;
    for (const auto& [text, type] : texts) {
        printer.setType(QString::fromUtf8(text));
        EXPECT_EQ(printer.type(), type) << text;
    }
    // An enum value outside the named ones is written as "unsupported" and read back as
    // Unsupported.
    printer.setType(static_cast<PrinterType>(7));
    EXPECT_EQ(printer.stringType(), QStringLiteral("unsupported"));
    EXPECT_EQ(printer.type(), Unsupported);
    printer.setType(UsbPrintSupport);
    EXPECT_EQ(printer.stringType(), QStringLiteral("usb_print_support"));
}

// Any text but the exact "basis" reads as Advance, including "Basis" and an empty one.
// Out-of-range enum values are written as "advance".
TEST(PrinterSettingsMode, OnlyBasisReadsAsBasis)
{
    EXPECT_EQ(printerSettingsModeFromText(QStringLiteral("basis")), Basis);
    for (const char* text : { "advance", "Basis", "" })
        EXPECT_EQ(printerSettingsModeFromText(QString::fromUtf8(text)), Advance) << text;
    EXPECT_EQ(printerSettingsModeText(Basis), QStringLiteral("basis"));
    EXPECT_EQ(printerSettingsModeText(static_cast<PrinterSettingsMode>(5)), QStringLiteral("advance"));
}

// From "{}", width and fontStyle come back empty, while spacing, barcode and the counts keep their
// defaults ("middle", true and 1).
TEST(SummaryPrintSettings, FallbacksAndNoPhoneOrderCount)
{
    const SummaryPrintSettings empty = SummaryPrintSettings::fromJson(QStringLiteral("{}"));
    EXPECT_EQ(empty.width, QString());
    EXPECT_EQ(empty.fontStyle, QString());
    EXPECT_EQ(empty.spacingBetweenCopies, QStringLiteral("middle"));
    EXPECT_TRUE(empty.isPrintBarcodeEnabled);
    EXPECT_EQ(empty.copiesCountOfOrder, 1);
    EXPECT_EQ(empty.copiesCountOfDineOrder, 1);
    EXPECT_EQ(empty.copiesCountOfPhoneOrder, 1);

    SummaryPrintSettings settings;
    settings.copiesCountOfPhoneOrder = 5;
    // The phone-order count is never written: the JSON has six members and no such key. It is not
    // read either, so 3 in the input still gives 1.
    EXPECT_FALSE(settings.toJson().contains(QLatin1String("copiesCountOfPhoneOrder")));
    EXPECT_EQ(objectOf(settings.toJson()).size(), 6);
    EXPECT_EQ(SummaryPrintSettings::fromJson(QStringLiteral(R"({"copiesCountOfPhoneOrder": 3})"))
                  .copiesCountOfPhoneOrder,
        1);
}

// 2.5 and "2" are not whole JSON integers, so those two counts fall back to 1, while the
// well-typed 3 is kept.
TEST(PrinterRecords, IllTypedMembersFallBackOneByOne)
{
    const PrintCopies copies = PrintCopies::fromJson(QStringLiteral(
        R"({"copiesCountOfOrder": 2.5, "copiesCountOfDineOrder": "2", "copiesCountOfPhoneOrder": 3})"));
    EXPECT_EQ(copies.copiesCountOfOrder, 1);
    EXPECT_EQ(copies.copiesCountOfDineOrder, 1);
    EXPECT_EQ(copies.copiesCountOfPhoneOrder, 3);

    // The number 1 is not a JSON bool, so the barcode flag keeps its default of false. The
    // explicit false for pinyin is read.
    const GlobalPrintSettings global = GlobalPrintSettings::fromJson(
        QStringLiteral(R"({"isPrintBarcodeEnabled": 1, "isConvertToPinyinEnabled": false})"));
    EXPECT_FALSE(global.isPrintBarcodeEnabled);
    EXPECT_FALSE(global.isConvertToPinyinEnabled);
    EXPECT_TRUE(GlobalPrintSettings::fromJson(QStringLiteral("{}")).isSimplifyChineseEnabled);

    // A numeric width falls back to "58mm", but the count next to it is still read and survives
    // another round trip.
    const PrinterSettings settings
        = PrinterSettings::fromJson(QStringLiteral(R"({"width": 80, "copiesCountOfOrder": 2})"));
    EXPECT_EQ(settings.width, QStringLiteral("58mm"));
    EXPECT_EQ(settings.copiesCountOfOrder, 2);
    EXPECT_EQ(PrinterSettings::fromJson(settings.toJson()).copiesCountOfOrder, 2);
}

} // namespace
