/*
 * Runs each operation a page can call through the fixture's dispatch, then checks the reply the
 * page gets and the agent operations the call set off, row by row from tables. Before each
 * dispatch, the fake agent in agent_ is primed with replies, responders, empty answers or not-run
 * markers. Its request log is then cleared, so only that row's calls remain in it. Replies pile up
 * on the page across rows, so each loop counts them and reads the newest by index. Further tests
 * cover refusals that carry the agent's reason, texts that open with a byte-order mark, and calls
 * the agent never answers.
 */
#include "jsapi_fixture.h"

#include "app_global/profile_id.h"

#include <testsupport/page_wait.h>
#include <toolbox/config.h>
#include <toolbox/ipc_define/response_msg.h>
#include <toolbox/receipt_text_limit.h>
#include <toolbox/stored_text_limits.h>
#include <toolbox/utility_structs/printer_info.h>
#include <toolbox/utility_structs/profile_info.h>
#include <toolbox/utility_structs/tone_info.h>
#include <toolbox/utility_structs/user_config.h>

#include <QJsonDocument>
#include <QStringList>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

using namespace jsapi_test;

namespace {

// Parses the text as a JSON document and takes its top-level object; text that is not a JSON
// object yields an empty object rather than a failure.
QJsonObject objectOf(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Record texts as the fake agent hands them over; the expected results further down are built from
// them.
const QString kPrinter = QStringLiteral(R"({"id":2,"isEnabled":true,"properties":{"name":"P"}})");
const QString kTone = QStringLiteral(R"({"id":1,"name":"ding","filepath":"/t/ding.wav"})");
const QString kProfileOwn = QStringLiteral(R"({"id":3,"username":"own","ksid":"secret-own"})");
const QString kProfileOther = QStringLiteral(R"({"id":4,"username":"other","ksid":"secret-other"})");

// The expected result is the record after a fromJson/toJson round trip through its struct, so rows
// compare against the form the struct emits rather than the raw text.
QJsonObject printerObject()
{
    return objectOf(toolbox::utility_structs::PrinterInfo::fromJson(kPrinter).toJson());
}

// The page's profile list marks which profile is current: the getProfiles row expects true for
// kProfileOwn and false for kProfileOther, and getCurrentProfile expects kProfileOwn with true.
QJsonObject profileObject(const QString& text, bool current)
{
    QJsonObject object = objectOf(toolbox::utility_structs::ProfileInfo::fromJson(text).toJson());
    object.insert("isCurrent", current);
    return object;
}

QJsonObject toneObject()
{
    return objectOf(toolbox::utility_structs::ToneInfo::fromJson(kTone).toJson());
}

// The error object a refused or failed call carries; rows compare it field by field, so code and
// message must match exactly.
QJsonObject fatal(const QString& code, const QString& message)
{
    return QJsonObject { { "type", "FATAL" }, { "code", code }, { "message", message } };
}

// One call the page makes and everything the test expects from it.
struct Row
{
    // The name as the page sends it; lookup is exact, as the lower-case "pc.print.getprinters" row
    // answered with UNKOWN_METHOD shows.
    QString method;
    // Parameters of the page's call. A needed key that is absent or of the wrong type makes the
    // call answer false, null or a Param Error without asking the agent, as the rows show.
    QJsonObject params;
    // What the agent answers (success true with these results), by operation.
    std::vector<std::pair<QString, QJsonArray>> agent;
    // Undefined: the reply has no "result".
    QJsonValue result;
    // Left empty, the reply's error must be null; when result is undefined, the reply must hold no
    // error key at all.
    QJsonObject error;
    // The agent requests the call made, in order, as method and parameters.
    std::vector<std::pair<QString, QJsonArray>> requests;
};

} // namespace

// Each row primes only the agent operations it lists, clears the request log and dispatches. It
// then waits for its reply and compares id, protocol fields, result, error and, in order, the
// agent requests.
TEST_F(JsApiTest, EveryOperationAnswersAndAsksTheAgentAsDocumented)
{
    // QJsonObject::value gives Undefined for an absent key, so a row holding this as result checks
    // that the reply has no result key, as enablePrinter does when the agent answers false.
    const QJsonValue none(QJsonValue::Undefined);
    // Texts passed through untouched: printOrder receives them as given, after the envelope's "7"
    // that every reply also carries as its id.
    const QString rest = QStringLiteral(R"({"name":"R"})");
    // A missing order or an empty restaurant is refused as empty, yet printSummary accepts an
    // empty restaurant string and refuses only a missing one, as the rows show.
    const QString order = QStringLiteral(R"({"no":1})");
    // The agent makes no receipt of a text above 1 MiB of UTF-8: the page is told so, the agent not asked.
    const QString atLimit(toolbox::maxReceiptTextBytes, QLatin1Char('x'));
    // One byte past the bound, so dineOrder, summary and restaurant are each refused before any
    // agent request.
    const QString overLimit = atLimit + QLatin1Char('x');
    // U+9762 takes three bytes in UTF-8. With the 1 MiB bound of 1,048,576 bytes, this is 349,526
    // characters and 1,048,578 bytes: under the bound counted in characters, over it in bytes. The
    // restaurant row's refusal shows that bytes are what count.
    const QString overLimitInUtf8(toolbox::maxReceiptTextBytes / 3 + 1, QChar(0x9762));
    // ASCII, so exactly at the bound for stored values: the setEnv row using it reaches
    // setEnvVaule whole.
    const QString envAtLimit(toolbox::maxEnvTextBytes, QLatin1Char('e'));
    // U+83DC also takes three bytes in UTF-8, so this passes the bound in bytes though not in
    // characters; as either name or value it is refused before the agent is asked.
    const QString envOverLimit(toolbox::maxEnvTextBytes / 3 + 1, QChar(0x83DC));
    // Texts of a profile and of the print settings above their bounds, as a page stored them before.
    const QString twoMebibytes(2 * 1024 * 1024, QLatin1Char('u'));
    // A page's array comes through the bridge keyed "0", "1", ...
    QJsonObject tenMegabytesOfNames;
    // 1000 names of 3500 characters of U+9910, three bytes each: 10,500 bytes per name, which is
    // under the 64 KiB field bound. Together they come to 10,500,000 bytes, past the 1 MiB bound
    // on restaurantNames, so only the total can trip the refusal.
    for (int i = 0; i < 1000; ++i)
        tenMegabytesOfNames.insert(QString::number(i), QString(3500, QChar(0x9910)));
    const QString overField = QString(toolbox::maxFieldTextBytes / 6, QChar(0x01)) + QStringLiteral("abcde");
    // Patterns the rows fix. printOrder gets 1 for dine and 2 for phone orders, and -1 without a
    // printerId. getPrinters drops the empty entry listed after the printer. A successful
    // enablePrinter reads the printer back through getPrinter. disablePrinter takes "id", and
    // "printerId" is a Param Error. getConfig renames isDevelopModelEnable to
    // isDevelopModeEnabled. getClientVersion and getAvailableLocalPortNames ask the agent nothing.
    const std::vector<Row> rows {
        { "pc.print.printDineOrder", { { "restaurant", rest }, { "dineOrder", order }, { "printerId", 2 } },
            { { "printOrder", { true } } }, true, {},
            { { "printOrder", { "7", rest, order, 1, kProfileId, 2 } } } },
        { "pc.print.printPhoneOrder", { { "restaurant", rest }, { "phoneOrder", order } },
            { { "printOrder", { false } } }, false, {},
            { { "printOrder", { "7", rest, order, 2, kProfileId, -1 } } } },
        { "pc.print.printDineOrder", { { "restaurant", "" }, { "dineOrder", order } }, {}, QJsonValue::Null,
            fatal("INVALID_PARAMETER ", "restaurant is empty."), {} },
        { "pc.print.printPhoneOrder", { { "restaurant", rest } }, {}, QJsonValue::Null,
            fatal("INVALID_PARAMETER ", "phoneOrder is empty."), {} },
        { "pc.print.printDineOrder", { { "restaurant", rest }, { "dineOrder", overLimit } }, {},
            QJsonValue::Null, fatal("INVALID_PARAMETER ", "dineOrder is larger than 1 MiB."), {} },
        { "pc.print.printPhoneOrder", { { "restaurant", overLimitInUtf8 }, { "phoneOrder", order } }, {},
            QJsonValue::Null, fatal("INVALID_PARAMETER ", "restaurant is larger than 1 MiB."), {} },
        { "pc.print.printPhoneOrder", { { "restaurant", rest }, { "phoneOrder", atLimit } },
            { { "printOrder", { true } } }, true, {},
            { { "printOrder", { "7", rest, atLimit, 2, kProfileId, -1 } } } },
        { "pc.print.printSummary", { { "restaurant", rest }, { "summary", overLimit } }, {}, QJsonValue::Null,
            fatal("Param Error", "Summary info is larger than 1 MiB"), {} },
        { "pc.print.printSummary", { { "restaurant", overLimit }, { "summary", "S" } }, {}, QJsonValue::Null,
            fatal("Param Error", "Restaurant info is larger than 1 MiB"), {} },
        { "pc.print.printSummary", { { "restaurant", "" }, { "summary", "S" }, { "printerId", 5 } },
            { { "printSummary", { true } } }, true, {},
            { { "printSummary", { "7", "", "S", kProfileId, 5 } } } },
        { "pc.print.printSummary", { { "summary", "S" } }, {}, QJsonValue::Null,
            fatal("Param Error", "Restaurant info is invalid"), {} },
        { "pc.print.printSummary", { { "restaurant", rest } }, {}, QJsonValue::Null,
            fatal("Param Error", "Summary info is invalid"), {} },
        { "pc.print.getPrinters", {}, { { "getPrinterList", { kPrinter, "" } } },
            QJsonArray { printerObject() }, {}, { { "getPrinterList", { kProfileId } } } },
        { "pc.print.enablePrinter", { { "printerId", 2 } },
            { { "enablePrinter", { true } }, { "getPrinter", { kPrinter } } }, printerObject(), {},
            { { "enablePrinter", { kProfileId, 2 } }, { "getPrinter", { kProfileId, 2 } } } },
        { "pc.print.enablePrinter", { { "printerId", 999 } }, { { "enablePrinter", { false } } }, none, {},
            { { "enablePrinter", { kProfileId, 999 } } } },
        { "pc.print.enablePrinter", {}, {}, QJsonValue::Null, fatal("Param Error", ""), {} },
        { "pc.print.disablePrinter", { { "id", 2 } }, { { "disablePrinter", { true } } }, true, {},
            { { "disablePrinter", { kProfileId, 2 } } } },
        { "pc.print.disablePrinter", { { "printerId", 2 } }, {}, QJsonValue::Null, fatal("Param Error", ""),
            {} },
        { "pc.print.getBasisPrinter", {}, { { "getBasisPrinter", { kPrinter } } }, printerObject(), {},
            { { "getBasisPrinter", { kProfileId } } } },
        { "pc.print.hasBasisPrinter", {}, { { "hasBasisPrinter", { true } } }, true, {},
            { { "hasBasisPrinter", {} } } },
        { "pc.print.updateBasisPrinter", {}, {}, QJsonValue::Null, fatal("Param Error", ""), {} },
        { "pc.print.updatePrinter", { { "id", 2 } }, {}, QJsonValue::Null, fatal("Param Error", ""), {} },
        { "pc.print.getGlobalPrintSettings", {},
            { { "getPrinterGlobalSettings", { R"({"fontStyle":"big"})" } } },
            objectOf(
                toolbox::utility_structs::GlobalPrintSettings::fromJson(R"({"fontStyle":"big"})").toJson()),
            {}, { { "getPrinterGlobalSettings", {} } } },
        { "pc.print.updateGlobalPrintSettings", {}, {}, QJsonValue::Null, fatal("Param Error", ""), {} },
        { "pc.print.getPrinterSettingsMode", {}, { { "getPrinterSettingsMode", { "advance" } } }, "advance",
            {}, { { "getPrinterSettingsMode", { kProfileId } } } },
        { "pc.print.setPrinterSettingsMode", { { "printerSettingsMode", "basis" } },
            { { "setPrinterSettingsMode", { true } } }, true, {},
            { { "setPrinterSettingsMode", { kProfileId, "basis" } } } },
        { "pc.print.setPrinterSettingsMode", { { "printerSettingsMode", 1 } }, {}, QJsonValue::Null,
            fatal("Param Error", ""), {} },
        { "pc.print.getAvailableLocalPortNames", {}, {}, none, {}, {} },
        { "pc.profile.getProfiles", {}, { { "getProfileList", { kProfileOwn, kProfileOther } } },
            QJsonArray { profileObject(kProfileOwn, true), profileObject(kProfileOther, false) }, {},
            { { "getProfileList", {} } } },
        { "pc.profile.addProfile", { { "addInfo", QJsonObject { { "username", "u" }, { "ksid", "k" } } } },
            { { "addProfile", { 9 } } }, 9, {}, {} },
        { "pc.profile.addProfile", { { "addInfo", QJsonObject { { "ksid", "k" } } } },
            { { "addProfile", { -1 } } }, QJsonValue::Null, fatal("Param Error", "add profile failed:-1"),
            {} },
        { "pc.profile.addProfile", {}, {}, QJsonValue::Null, fatal("Param Error", "parse parameteres failed"),
            {} },
        // A text the agent would not store reaches neither the agent nor its log: the page hears its bound.
        { "pc.profile.addProfile",
            { { "addInfo", QJsonObject { { "username", twoMebibytes }, { "ksid", "k" } } } }, {},
            QJsonValue::Null, fatal("Param Error", "username is larger than 64 KiB."), {} },
        { "pc.profile.addProfile",
            { { "addInfo",
                QJsonObject {
                    { "username", "u" }, { "ksid", "k" }, { "restaurantNames", tenMegabytesOfNames } } } },
            {}, QJsonValue::Null, fatal("Param Error", "restaurantNames is larger than 1 MiB."), {} },
        { "pc.profile.updateCurrentProfile",
            { { "updateInfo",
                QJsonObject { { "username", "u" }, { "restaurantNames", tenMegabytesOfNames } } } },
            {}, QJsonValue::Null, fatal("Param Error", "restaurantNames is larger than 1 MiB."), {} },
        { "pc.profile.updateCurrentProfile", { { "updateInfo", QJsonObject { { "mobile", overField } } } },
            {}, QJsonValue::Null, fatal("Param Error", "mobile is larger than 64 KiB."), {} },
        { "pc.print.updatePrinter",
            { { "id", 2 }, { "printSettings", QJsonObject { { "width", overField } } } }, {},
            QJsonValue::Null, fatal("Param Error", "width is larger than 64 KiB."), {} },
        { "pc.print.updateBasisPrinter", { { "printSettings", QJsonObject { { "width", twoMebibytes } } } },
            {}, QJsonValue::Null, fatal("Param Error", "width is larger than 64 KiB."), {} },
        { "pc.print.updateGlobalPrintSettings",
            { { "updateInfo", QJsonObject { { "fontStyle", twoMebibytes } } } }, {}, QJsonValue::Null,
            fatal("Param Error", "fontStyle is larger than 64 KiB."), {} },
        { "pc.print.updateGlobalPrintSettings",
            { { "updateInfo", QJsonObject { { "spacingBetweenCopies", overField } } } }, {}, QJsonValue::Null,
            fatal("Param Error", "spacingBetweenCopies is larger than 64 KiB."), {} },
        { "pc.profile.getCurrentProfile", {}, { { "getProfile", { kProfileOwn } } },
            profileObject(kProfileOwn, true), {}, { { "getProfile", { kProfileId } } } },
        { "pc.profile.updateCurrentProfile", {}, {}, QJsonValue::Null, fatal("Param Error", ""), {} },
        { "pc.profile.removeProfile", { { "id", 4 } }, { { "removeProfile", { true } } }, true, {},
            { { "removeProfile", { 4 } } } },
        { "pc.profile.removeProfile", {}, {}, false, {}, {} },
        { "pc.profile.removeCurrentProfile", {}, { { "removeProfile", { true } } }, true, {},
            { { "removeProfile", { kProfileId } } } },
        { "pc.config.getConfig", {},
            { { "getUserConfig",
                { R"({"isDevelopModelEnable":true,"closeButtonAction":"close","isLaunchAfterSystemStartupEnabled":false})" } } },
            QJsonObject { { "isLaunchAfterSystemStartupEnabled", false }, { "closeButtonAction", "close" },
                { "isDevelopModeEnabled", true } },
            {}, { { "getUserConfig", { kProfileId } } } },
        { "pc.config.setConfig", {}, {}, false, {}, {} },
        { "pc.config.getClientVersion", {}, {}, toolbox::Config::get()->version(), {}, {} },
        { "pc.config.getEnv", { { "name", "ENV" } }, { { "getEnvVaule", { "prod" } } }, "prod", {},
            { { "getEnvVaule", { "ENV" } } } },
        { "pc.config.getEnv", {}, {}, "", {}, {} },
        { "pc.config.setEnv", { { "name", "ENV" }, { "value", "dev" } }, { { "setEnvVaule", { true } } },
            true, {}, { { "setEnvVaule", { "ENV", "dev" } } } },
        { "pc.config.setEnv", { { "name", "ENV" } }, {}, false, {}, {} },
        // A value the agent would not store reaches neither the agent nor its log: the page hears why.
        { "pc.config.setEnv", { { "name", "menu" }, { "value", envOverLimit } }, {}, QJsonValue::Null,
            fatal("Param Error", "value is larger than 1 MiB."), {} },
        { "pc.config.setEnv", { { "name", envOverLimit }, { "value", "v" } }, {}, QJsonValue::Null,
            fatal("Param Error", "name is larger than 1 MiB."), {} },
        { "pc.config.setEnv", { { "name", "menu" }, { "value", envAtLimit } },
            { { "setEnvVaule", { true } } }, true, {}, { { "setEnvVaule", { "menu", envAtLimit } } } },
        { "pc.notify.getAvailableTones", {}, { { "getAvailableTones", { kTone } } },
            QJsonArray { toneObject() }, {}, { { "getAvailableTones", {} } } },
        { "pc.notify.getCurrentTone", {}, { { "getCurrentTone", { kTone } } }, toneObject(), {},
            { { "getCurrentTone", {} } } },
        { "pc.notify.setCurrentTone", { { "id", 1 } }, { { "setCurrentTone", { true } } }, true, {},
            { { "setCurrentTone", { 1 } } } },
        { "pc.notify.setCurrentTone", {}, {}, false, {}, {} },
        { "pc.notify.playToneOnce", { { "id", 1 } }, { { "playToneOnce", { true } } }, true, {},
            { { "playToneOnce", { 1 } } } },
        { "pc.notify.startPlayTone", {}, { { "startPlayTone", { false } } }, false, {},
            { { "startPlayTone", { kProfileId } } } },
        { "pc.notify.stopPlayTone", {}, { { "stopPlayTone", { false } } }, false, {},
            { { "stopPlayTone", { kProfileId } } } },
        { "pc.window.setStatusBarMaskVisible", { { "visible", "true" } }, {}, false, {}, {} },
        { "pc.window.setStatusBarMaskVisible", { { "visible", true } }, {}, true, {}, {} },
        { "pc.window.openCEFDialog", { { "url", "kivra://dist/index.html" } }, {}, false, {}, {} },
        { "pc.window.openCEFDialog", { { "url", "http://127.0.0.1:9/x" }, { "windowInfo", "{}" } }, {}, false,
            {}, {} },
        { "pc.system.launchDefaultBrowser", { { "url", "https://example.com/" } },
            { { "launchDefaultBrowser", { true } } }, true, {},
            { { "launchDefaultBrowser", { "https://example.com/" } } } },
        { "pc.system.launchDefaultBrowser", {}, {}, false, {}, {} },
        { "pc.system.launchDeviceManager", {}, { { "launchDeviceManager", { true } } }, true, {},
            { { "launchDeviceManager", {} } } },
        { "pc.system.launchPrinterPanel", {}, { { "launchPrinterPanel", { true } } }, true, {},
            { { "launchPrinterPanel", {} } } },
        { "pc.clipboard.get", {}, { { "getClipboardData", { "copied" } } }, "copied", {},
            { { "getClipboardData", {} } } },
        { "pc.clipboard.set", { { "data", "x" } }, { { "setClipboardData", { true } } }, true, {},
            { { "setClipboardData", { "x" } } } },
        { "pc.clipboard.set", {}, {}, false, {}, {} },
        { "pc.print.getprinters", {}, {}, QJsonValue::Null, fatal("UNKOWN_METHOD", ""), {} },
    };

    // The page keeps every reply, so the nth row's reply sits at index n-1. The count must rise
    // for each dispatch, refused ones included, or later rows would read the wrong reply.
    int expectedReplies = 0;
    for (const Row& row : rows) {
        // Names the method and its compact parameters in any failure, since many rows share a
        // method.
        SCOPED_TRACE(row.method.toStdString() + " "
            + QJsonDocument(row.params).toJson(QJsonDocument::Compact).toStdString());
        // Only the operations a row lists get a reply; a row listing none expects the agent not to
        // be asked.
        for (const auto& [method, results] : row.agent)
            agent_.setReply(method, true, results);
        // Clearing after priming and before the dispatch leaves exactly this row's requests in the
        // log.
        agent_.clearRequests();
        dispatch(envelope(row.method, row.params));
        ++expectedReplies;
        // ASSERT ends the whole table at the first missing reply, since every later index would be
        // off by one.
        ASSERT_TRUE(waitForReplies(expectedReplies));
        const QJsonObject reply = replies().at(expectedReplies - 1).toObject();
        // Every reply echoes the envelope's id and carries the same protocol fields, whatever the
        // outcome.
        EXPECT_EQ(reply.value("id"), QJsonValue("7"));
        EXPECT_EQ(reply.value("kvx"), QJsonValue("1.0.0"));
        EXPECT_EQ(reply.value("type"), QJsonValue("invoke.response"));
        // Null, used for refusals, and Undefined, for a missing key, compare unequal, so each row
        // must name the one its reply uses.
        EXPECT_EQ(reply.value("result"), row.result);
        // Three outcomes: no result means no error key either; a result with an empty expected
        // error means an explicit null error; otherwise the error object must match.
        if (row.result.isUndefined())
            EXPECT_FALSE(reply.contains("error"));
        else if (row.error.isEmpty())
            EXPECT_TRUE(reply.value("error").isNull()) << QJsonDocument(reply).toJson().toStdString();
        else
            EXPECT_EQ(reply.value("error").toObject(), row.error);
        std::vector<std::pair<QString, QJsonArray>> asked;
        for (const auto& request : agent_.requests()) {
            // Resource fetches for the page itself go through the same agent; they are left out so
            // that only the operation's own calls are compared.
            if (request.method != QLatin1String("getBinaryResource"))
                asked.emplace_back(request.method, request.parameters);
        }
        // For addProfile only the count is checked: one request when the row primed an agent
        // reply, none when validation refused the call first.
        if (row.method == QLatin1String("pc.profile.addProfile")) {
            // The record travels as its JSON text; its own tests cover its form.
            EXPECT_EQ(asked.size(), row.agent.empty() ? 0u : 1u);
            continue;
        }
        // Vector equality checks order, method names and every parameter, so an extra, missing or
        // reordered agent call fails the row.
        EXPECT_EQ(asked, row.requests);
    }
}

// Whether a value would bring the file of the values past its bound only the agent can tell: the page
// hears its reason, not a bare false. A refusal without a reason stays false.
TEST_F(JsApiTest, TheAgentsReasonForRefusingAValueReachesThePage)
{
    // Each case installs on setEnvVaule a refusal with or without a reason, then checks how the
    // page hears it.
    const struct
    {
        // Empty means a refusal without a reason; the page then gets false and a null error rather
        // than a Param Error.
        QString reason;
        QJsonValue result;
        // Compared as a value, so Null requires the reply's error to be an explicit null.
        QJsonValue error;
    } cases[] = {
        { QStringLiteral("the stored values would be larger than 8 MiB."), QJsonValue::Null,
            fatal("Param Error", "the stored values would be larger than 8 MiB.") },
        { QString(), false, QJsonValue::Null },
    };
    // Counts replies across cases, as in the table test, since the page keeps them all.
    int expectedReplies = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        // The responder replaces any earlier one for setEnvVaule, so each case sees only its own
        // refusal; it runs when the request arrives.
        agent_.setResponder(QStringLiteral("setEnvVaule"), [reason = c.reason](const auto& request) {
            // The reply is keyed to the request's id so the caller can match it to its call;
            // setErrMsg puts the reason into it.
            toolbox::ipc_define::ResponseMsg refusal(request.id);
            refusal.setErrMsg(reason);
            return refusal.toStdString();
        });
        // A short name and value, far below any bound, so only the agent's refusal can make the
        // call fail.
        dispatch(envelope(QStringLiteral("pc.config.setEnv"), { { "name", "menu" }, { "value", "v" } }));
        // Pre-increment waits for this case's reply and makes the index below point at it.
        ASSERT_TRUE(waitForReplies(++expectedReplies));
        const QJsonObject reply = replies().at(expectedReplies - 1).toObject();
        EXPECT_EQ(reply.value("result"), c.result);
        EXPECT_EQ(reply.value("error"), c.error);
    }
}

// Whether a profile would bring every stored profile's texts past their total only the agent can tell: the
// page hears its reason, not a bare failure.
TEST_F(JsApiTest, TheAgentsReasonForRefusingAProfileReachesThePage)
{
    // The reason both operations refuse with; the page must receive it verbatim as the Param Error
    // message.
    const QString reason = QStringLiteral("the stored profiles would be larger than 4 MiB.");
    const struct
    {
        // The agent operation the page method calls, where the refusal is installed.
        const char* operation;
        const char* method;
        QJsonObject params;
    } cases[] = {
        { "addProfile", "pc.profile.addProfile",
            { { "addInfo", QJsonObject { { "username", "u" }, { "ksid", "k" } } } } },
        { "modifyProfile", "pc.profile.updateCurrentProfile",
            { { "updateInfo", QJsonObject { { "username", "u" }, { "ksid", "k" } } } } },
    };
    int expectedReplies = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // The refusal goes on the exact operation the page method calls, so that method never sees
        // a success.
        agent_.setResponder(QString::fromLatin1(c.operation), [reason](const auto& request) {
            toolbox::ipc_define::ResponseMsg refusal(request.id);
            refusal.setErrMsg(reason);
            return refusal.toStdString();
        });
        dispatch(envelope(QString::fromLatin1(c.method), c.params));
        ASSERT_TRUE(waitForReplies(++expectedReplies));
        const QJsonObject reply = replies().at(expectedReplies - 1).toObject();
        // Unlike the setEnv case with an empty reason, these refusals carry a reason, so the
        // result is null and the error holds it.
        EXPECT_EQ(reply.value("result"), QJsonValue(QJsonValue::Null));
        EXPECT_EQ(reply.value("error"), QJsonValue(fatal("Param Error", reason)));
    }
}

// Qt's JSON parser drops a byte-order mark that opens a string: a user name "\ufeffown" reached the page as
// "own". The page reads what the agent stores.
TEST_F(JsApiTest, TextsOpeningWithAByteOrderMarkReachThePageAsStored)
{
    // U+FEFF, the byte-order mark, placed at the start of both texts.
    const QString mark(QChar(0xFEFF));
    toolbox::utility_structs::ProfileInfo stored;
    stored.id = 3;
    stored.username = mark + QStringLiteral("own");
    stored.restaurantNames = QStringList { mark + QStringLiteral("noodles") };
    // The agent hands the records over as JSON objects built from the struct, mark included, for
    // both the list and the current profile.
    agent_.setReply(QStringLiteral("getProfileList"), true, QJsonArray { stored.toJson() });
    agent_.setReply(QStringLiteral("getProfile"), true, QJsonArray { stored.toJson() });
    // Both calls go out before waiting, so their replies land at indexes 0 and 1 in this order,
    // which the script below relies on.
    dispatch(envelope(QStringLiteral("pc.profile.getProfiles"), {}));
    dispatch(envelope(QStringLiteral("pc.profile.getCurrentProfile"), {}));
    ASSERT_TRUE(waitForReplies(2));
    // The result of a script reaches the test as UTF-8 that Qt reads, which drops a mark opening it: '|'
    // first.
    const QString read = QStringLiteral("'|' + window.__replies[0].result[0].username + '|' "
                                        "+ window.__replies[0].result[0].restaurantNames[0] + '|' "
                                        "+ window.__replies[1].result.username");
    // The expected text is built from the stored values, so the test passes only if every mark
    // survives in both operations and both fields.
    EXPECT_EQ(testsupport::runJs(page(), read).toString(),
        QLatin1Char('|') + stored.username + QLatin1Char('|') + stored.restaurantNames[0] + QLatin1Char('|')
            + stored.username);
}

namespace {

// How each kind is produced below: Unreadable by an empty answer, NotRun by the agent's not-run
// marker, TooLate by a responder that sleeps past the caller's wait.
enum class Silence {
    // The agent's reply is no reply: the empty text it gives for a request it cannot read.
    Unreadable,
    // The agent takes the request and answers with a real value, only after the caller gave up.
    TooLate,
    // The agent says it ran nothing, as the caller had given up by the time it took the request.
    NotRun,
};

// What the agent answers too late, by operation: values a caller that waited past its bound would pass on.
QJsonArray lateResults(const QString& method)
{
    // Only the operations of TooLate rows appear here. at() throws std::out_of_range for any other
    // name, so a TooLate row for an operation missing from this map aborts the test.
    const std::map<QString, QJsonArray> results {
        { "getBasisPrinter", { kPrinter } },
        { "hasBasisPrinter", { true } },
        { "getPrinterGlobalSettings", { R"({"fontStyle":"big"})" } },
        { "getPrinterSettingsMode", { "advance" } },
        { "getUserConfig", { R"({"closeButtonAction":"close"})" } },
    };
    return results.at(method);
}

// One call whose agent operation goes silent, and what the test expects from it.
struct FailRow
{
    QString method;
    QJsonObject params;
    // The agent operations that do not answer.
    QStringList silent;
    // Applies to every operation listed in silent.
    Silence silence;
    // What the agent answers, by operation, before the silent one.
    std::vector<std::pair<QString, QJsonArray>> answered;
    // The agent operations the call asked, in order.
    QStringList asked;
};

} // namespace

// A settings page saves what it read: a call the agent did not answer must reach it as a failure, never
// as a value made up in its place.
TEST_F(JsApiTest, EveryOperationFailsWhenTheAgentDoesNotAnswer)
{
    // Small inputs well inside every bound, so only the agent's silence can make the calls fail.
    const QString rest = QStringLiteral(R"({"name":"R"})");
    const QString order = QStringLiteral(R"({"no":1})");
    const QJsonObject settings { { "width", "80mm" } };
    // Short names keep each table row compact.
    const auto unread = Silence::Unreadable;
    const auto late = Silence::TooLate;
    const auto notRun = Silence::NotRun;
    // The username and ksid that the valid addProfile rows need.
    const QJsonObject addInfo { { "username", "u" }, { "ksid", "k" } };
    // Rows with answered set fail at a later step. enablePrinter answered true still fails when
    // getPrinter is silent. setConfig fails when setUserConfig is silent after getUserConfig
    // answered. When getUserConfig itself is late, setUserConfig is never asked.
    const std::vector<FailRow> rows {
        { "pc.print.printOrder", { { "restaurant", rest }, { "order", order } }, { "printOrder" }, unread, {},
            { "printOrder" } },
        { "pc.print.printOrder", { { "restaurant", rest }, { "order", order } }, { "printOrder" }, notRun, {},
            { "printOrder" } },
        { "pc.print.printDineOrder", { { "restaurant", rest }, { "dineOrder", order } }, { "printOrder" },
            unread, {}, { "printOrder" } },
        { "pc.print.printPhoneOrder", { { "restaurant", rest }, { "phoneOrder", order } }, { "printOrder" },
            unread, {}, { "printOrder" } },
        { "pc.print.printSummary", { { "restaurant", rest }, { "summary", "S" } }, { "printSummary" }, unread,
            {}, { "printSummary" } },
        { "pc.print.getPrinters", {}, { "getPrinterList" }, unread, {}, { "getPrinterList" } },
        { "pc.print.enablePrinter", { { "printerId", 2 } }, { "enablePrinter" }, unread, {},
            { "enablePrinter" } },
        { "pc.print.enablePrinter", { { "printerId", 2 } }, { "getPrinter" }, unread,
            { { "enablePrinter", { true } } }, { "enablePrinter", "getPrinter" } },
        { "pc.print.disablePrinter", { { "id", 2 } }, { "disablePrinter" }, unread, {},
            { "disablePrinter" } },
        { "pc.print.getBasisPrinter", {}, { "getBasisPrinter" }, late, {}, { "getBasisPrinter" } },
        { "pc.print.getBasisPrinter", {}, { "getBasisPrinter" }, notRun, {}, { "getBasisPrinter" } },
        { "pc.print.hasBasisPrinter", {}, { "hasBasisPrinter" }, late, {}, { "hasBasisPrinter" } },
        { "pc.print.updateBasisPrinter", { { "printSettings", settings } }, { "setBasisPrinterSettings" },
            unread, {}, { "setBasisPrinterSettings" } },
        { "pc.print.updatePrinter", { { "id", 2 }, { "printSettings", settings } }, { "setPrinterSettings" },
            unread, {}, { "setPrinterSettings" } },
        { "pc.print.getGlobalPrintSettings", {}, { "getPrinterGlobalSettings" }, late, {},
            { "getPrinterGlobalSettings" } },
        { "pc.print.updateGlobalPrintSettings", { { "updateInfo", QJsonObject { { "fontStyle", "big" } } } },
            { "setPrinterGlobalSettings" }, unread, {}, { "setPrinterGlobalSettings" } },
        { "pc.print.getPrinterSettingsMode", {}, { "getPrinterSettingsMode" }, late, {},
            { "getPrinterSettingsMode" } },
        { "pc.print.setPrinterSettingsMode", { { "printerSettingsMode", "basis" } },
            { "setPrinterSettingsMode" }, unread, {}, { "setPrinterSettingsMode" } },
        { "pc.profile.getProfiles", {}, { "getProfileList" }, unread, {}, { "getProfileList" } },
        { "pc.profile.addProfile", { { "addInfo", addInfo } }, { "addProfile" }, unread, {},
            { "addProfile" } },
        { "pc.profile.addProfile", { { "addInfo", addInfo } }, { "addProfile" }, notRun, {},
            { "addProfile" } },
        { "pc.profile.getCurrentProfile", {}, { "getProfile" }, unread, {}, { "getProfile" } },
        { "pc.profile.updateCurrentProfile", { { "updateInfo", QJsonObject { { "username", "u" } } } },
            { "modifyProfile" }, unread, {}, { "modifyProfile" } },
        { "pc.profile.removeProfile", { { "id", 4 } }, { "removeProfile" }, unread, {}, { "removeProfile" } },
        { "pc.profile.removeCurrentProfile", {}, { "removeProfile" }, unread, {}, { "removeProfile" } },
        { "pc.config.getConfig", {}, { "getUserConfig" }, unread, {}, { "getUserConfig" } },
        // Without the stored options nothing is stored: the defaults would overwrite them.
        { "pc.config.setConfig", { { "updateInfo", QJsonObject { { "isDevelopModeEnabled", true } } } },
            { "getUserConfig" }, late, {}, { "getUserConfig" } },
        { "pc.config.setConfig", { { "updateInfo", QJsonObject { { "isDevelopModeEnabled", true } } } },
            { "setUserConfig" }, unread, { { "getUserConfig", { R"({"closeButtonAction":"close"})" } } },
            { "getUserConfig", "setUserConfig" } },
        { "pc.config.getEnv", { { "name", "ENV" } }, { "getEnvVaule" }, unread, {}, { "getEnvVaule" } },
        { "pc.config.setEnv", { { "name", "ENV" }, { "value", "dev" } }, { "setEnvVaule" }, unread, {},
            { "setEnvVaule" } },
        { "pc.config.setEnv", { { "name", "ENV" }, { "value", "dev" } }, { "setEnvVaule" }, notRun, {},
            { "setEnvVaule" } },
        { "pc.notify.getAvailableTones", {}, { "getAvailableTones" }, unread, {}, { "getAvailableTones" } },
        { "pc.notify.getCurrentTone", {}, { "getCurrentTone" }, unread, {}, { "getCurrentTone" } },
        { "pc.notify.setCurrentTone", { { "id", 1 } }, { "setCurrentTone" }, unread, {},
            { "setCurrentTone" } },
        { "pc.notify.playToneOnce", { { "id", 1 } }, { "playToneOnce" }, unread, {}, { "playToneOnce" } },
        { "pc.notify.startPlayTone", {}, { "startPlayTone" }, unread, {}, { "startPlayTone" } },
        { "pc.notify.stopPlayTone", {}, { "stopPlayTone" }, unread, {}, { "stopPlayTone" } },
        { "pc.system.launchDefaultBrowser", { { "url", "https://example.com/" } }, { "launchDefaultBrowser" },
            unread, {}, { "launchDefaultBrowser" } },
        { "pc.system.launchDeviceManager", {}, { "launchDeviceManager" }, unread, {},
            { "launchDeviceManager" } },
        { "pc.system.launchPrinterPanel", {}, { "launchPrinterPanel" }, unread, {},
            { "launchPrinterPanel" } },
        { "pc.clipboard.get", {}, { "getClipboardData" }, unread, {}, { "getClipboardData" } },
        { "pc.clipboard.set", { { "data", "x" } }, { "setClipboardData" }, unread, {},
            { "setClipboardData" } },
    };

    // The same cumulative count as above; here every row expects its reply to be the failure.
    int expectedReplies = 0;
    for (const FailRow& row : rows) {
        SCOPED_TRACE(row.method.toStdString() + " " + row.silent.join(' ').toStdString());
        // The steps before the silent one answer normally.
        for (const auto& [method, results] : row.answered)
            agent_.setReply(method, true, results);
        for (const QString& method : row.silent) {
            // An empty text stands for the agent's answer to a request it cannot read.
            if (row.silence == Silence::Unreadable)
                agent_.setAnswer(method, std::string());
            else if (row.silence == Silence::NotRun)
                agent_.setNotRun(method);
            else
                agent_.setResponder(method, [results = lateResults(method)](const auto& request) {
                    // Past the caller's 10 s; the serving thread then takes the next request.
                    std::this_thread::sleep_for(std::chrono::seconds(11));
                    // A real, successful reply: a caller that waited past its bound would pass
                    // these values on, and the row would fail.
                    return testsupport::FakeAgent::replyText(request.id, true, results);
                });
        }
        // Cleared after priming, so the asked list below holds only this row's calls.
        agent_.clearRequests();
        dispatch(envelope(row.method, row.params));
        ++expectedReplies;
        // Up to 60 s, because a late row takes the caller's 10 s wait and the responder's 11 s
        // sleep holds up the serving thread.
        ASSERT_TRUE(waitForReplies(expectedReplies, 60000));
        const QJsonObject reply = replies().at(expectedReplies - 1).toObject();
        // Every row, whatever the kind of silence, must end with a null result.
        EXPECT_EQ(reply.value("result"), QJsonValue(QJsonValue::Null))
            << QJsonDocument(reply).toJson().toStdString();
        // The same error for all three kinds of silence.
        EXPECT_EQ(reply.value("error").toObject(), fatal("AGENT_NO_ANSWER", "the agent did not answer"));
        // Only names are compared, in order; a later step missing from the list shows the call
        // stopped at the silence.
        QStringList asked;
        for (const auto& request : agent_.requests()) {
            if (request.method != QLatin1String("getBinaryResource"))
                asked << request.method;
        }
        EXPECT_EQ(asked, row.asked);
    }
}
