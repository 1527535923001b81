/*
 * Serves canned answers to the page's desktop calls for tests, keeping a little state between
 * calls. `answer` turns the request's toolbox value tree into a `QJsonObject` with `objectOf` and
 * `jsonOf`. It then takes `mutex_` and hands over to `answerLocked`, which looks the method name
 * up in a table of lambdas and runs the one it finds. The stored fields `env_`, `clipboard_`,
 * `settingsMode_` and `profile_` are read and written only inside that locked call, so a value set
 * by one call is what a later call reads back. Any method missing from the table gets an error
 * answer, while `pc.browser.forceRefresh` gets no answer at all.
 */
#include "plain_desktop.h"

#include <toolbox/js/js_dictionary_value.h>
#include <toolbox/js/js_list_value.h>

#include <QJsonArray>

#include <functional>
#include <map>

namespace webapp_test {

namespace {

// Declared ahead because `objectOf` and `jsonOf` call each other to walk nested dictionaries and
// lists.
QJsonValue jsonOf(const toolbox::JsValue& value);

QJsonObject objectOf(const toolbox::JsDictionaryRef& dictionary)
{
    QJsonObject object;
    // A null dictionary gives an empty object, so a request sent without params is handled like
    // one sent with `{}`.
    if (!dictionary)
        return object;
    for (const QString& key : dictionary->GetKeys())
        object.insert(key, jsonOf(dictionary->GetValue(key)));
    return object;
}

QJsonValue jsonOf(const toolbox::JsValue& value)
{
    // Each toolbox type maps to the matching JSON type, and dictionaries and lists recurse. Any
    // type not listed here falls to the default and becomes JSON null.
    switch (value.GetType()) {
    case toolbox::VTYPE_BOOL:
        return value.GetBool();
    case toolbox::VTYPE_INT:
        return value.GetInt();
    case toolbox::VTYPE_DOUBLE:
        return value.GetDouble();
    case toolbox::VTYPE_STRING:
        return value.GetString();
    case toolbox::VTYPE_DICTIONARY:
        return objectOf(value.GetDictionary());
    case toolbox::VTYPE_LIST: {
        QJsonArray array;
        const toolbox::JsListRef list = value.GetList();
        // The `list &&` test makes a null list come out as an empty array instead of being
        // dereferenced.
        for (std::size_t i = 0; list && i < list->GetSize(); ++i)
            array.append(jsonOf(list->GetValue(i)));
        return array;
    }
    default:
        return QJsonValue(QJsonValue::Null);
    }
}

// The code is always "Param Error". The message is empty unless the caller gives one.
Answer paramError(const QString& message = QString())
{
    return Answer::error(QStringLiteral("Param Error"), message);
}

// The three order calls check the restaurant's text first, then the order's.
Answer orderRefusal(const QJsonObject& params, const QString& orderKey)
{
    // `restaurant` is checked before the order key, so when both are empty the error names
    // `restaurant`. Anything that is not a string reads as empty text. For example, `{restaurant:
    // 5, order: "x"}` gives "restaurant is empty.".
    for (const QString& key : { QStringLiteral("restaurant"), orderKey }) {
        if (params.value(key).toString().isEmpty())
            return Answer::error(QStringLiteral("INVALID_PARAMETER "), key + QStringLiteral(" is empty."));
    }
    // When both texts are present the answer is false: nothing here prints.
    return QJsonValue(false);
}

// A page's array inside an object reaches the program as an object keyed "0", "1", ...; the program
// reads the names back in that order.
QJsonArray namesOf(const QJsonValue& value)
{
    // A value that is not an object becomes an empty object, so a real JSON array here yields no
    // names.
    const QJsonObject indexed = value.toObject();
    QJsonArray names;
    // Reading stops at the first missing index. For example, `{"0":"A","2":"C"}` gives `["A"]`.
    for (int i = 0; indexed.contains(QString::number(i)); ++i)
        names.append(indexed.value(QString::number(i)));
    return names;
}

bool isInt(const QJsonValue& value)
{
    // A number passes only if `toInt` gives the same value back. So 3.0 passes, 3.5 fails, and a
    // string or bool fails because it is not a double.
    return value.isDouble() && value.toDouble() == value.toInt();
}

} // namespace

std::optional<Answer> PlainDesktop::answer(const Request& request)
{
    // A reload request gets no answer, and it is turned away before the lock is taken and before
    // its params are converted.
    if (request.method == QLatin1String("pc.browser.forceRefresh"))
        return std::nullopt;
    // The lock covers the whole dispatch, so the stored fields are changed by one call at a time.
    std::lock_guard<std::mutex> lock(mutex_);
    return answerLocked(request.method, objectOf(request.params));
}

Answer PlainDesktop::answerLocked(const QString& method, const QJsonObject& params)
{
    // The profile is built on the first call. Once built it is never empty again, so later updates
    // to it are kept.
    if (profile_.isEmpty()) {
        profile_ = { { "id", 1 }, { "username", "甲" }, { "ksid", "k" }, { "imageUrl", "" }, { "mobile", "" },
            { "restaurantNames", QJsonArray { "A" } }, { "isCurrent", true } };
    }
    // `has` checks only that the key is there. `text` gives "" for a missing key or a value that
    // is not a string.
    const auto has = [&params](const char* key) { return params.contains(QLatin1String(key)); };
    const auto text = [&params](const char* key) { return params.value(QLatin1String(key)).toString(); };
    // The table is rebuilt on every call. Its lambdas hold `params` and the stored fields by
    // reference, which is valid because the table is local and used before this function returns.
    const std::map<QString, std::function<Answer()>> answers {
        { "pc.config.getClientVersion", [] { return QJsonValue("4.2.3"); } },
        { "pc.config.getConfig",
            [] {
                // The config is fixed: `setConfig` only reports whether `updateInfo` was sent and
                // changes nothing that `getConfig` returns.
                return QJsonValue(QJsonObject { { "closeButtonAction", "ask" },
                    { "isLaunchAfterSystemStartupEnabled", false }, { "isDevelopModeEnabled", false } });
            } },
        { "pc.config.setConfig", [&] { return QJsonValue(has("updateInfo")); } },
        { "pc.config.getEnv", [&] { return QJsonValue(env_.value(text("name"))); } },
        { "pc.config.setEnv",
            [&] {
                // Both keys must be present. A value that is not a string is stored as "".
                if (!has("name") || !has("value"))
                    return QJsonValue(false);
                env_.insert(text("name"), text("value"));
                return QJsonValue(true);
            } },
        { "pc.profile.getProfiles", [&] { return QJsonValue(QJsonArray { profile_ }); } },
        { "pc.profile.getCurrentProfile", [&] { return QJsonValue(profile_); } },
        { "pc.profile.updateCurrentProfile",
            [&]() -> Answer {
                // Only `mobile` and `restaurantNames` are taken from `updateInfo`. Every other
                // field of the profile stays as it was.
                if (!has("updateInfo"))
                    return paramError();
                const QJsonObject update = params.value(QLatin1String("updateInfo")).toObject();
                // If `mobile` is missing, the value is Undefined, and inserting an Undefined value
                // removes the key from the profile.
                profile_.insert(QLatin1String("mobile"), update.value(QLatin1String("mobile")));
                // The names arrive as an indexed object, so they go through `namesOf`.
                profile_.insert(QLatin1String("restaurantNames"),
                    namesOf(update.value(QLatin1String("restaurantNames"))));
                return QJsonValue(profile_);
            } },
        { "pc.profile.addProfile",
            [&]() -> Answer {
                // A missing `addInfo` and an `addInfo` without `username` get different messages.
                if (!has("addInfo"))
                    return paramError(QStringLiteral("parse parameteres failed"));
                if (!params.value(QLatin1String("addInfo")).toObject().contains(QLatin1String("username")))
                    return paramError(QStringLiteral("add profile failed:-1"));
                // The new id is always 2, but nothing is stored, so `getProfiles` still lists only
                // the one profile.
                return QJsonValue(2);
            } },
        { "pc.profile.removeProfile", [&] { return QJsonValue(isInt(params.value(QLatin1String("id")))); } },
        { "pc.print.getPrinters", [] { return QJsonValue(QJsonArray()); } },
        { "pc.print.hasBasisPrinter", [] { return QJsonValue(false); } },
        { "pc.print.getBasisPrinter", [] { return Answer::undecided(); } },
        { "pc.print.enablePrinter",
            [&] {
                // An integer `printerId` leaves the answer undecided. Anything else, including a
                // missing id, is a param error.
                return isInt(params.value(QLatin1String("printerId"))) ? Answer::undecided() : paramError();
            } },
        { "pc.print.disablePrinter", [&] { return has("id") ? QJsonValue(false) : paramError(); } },
        { "pc.print.updatePrinter",
            [&] { return has("id") && has("printSettings") ? QJsonValue(false) : paramError(); } },
        { "pc.print.updateBasisPrinter",
            [&] { return has("printSettings") ? QJsonValue(false) : paramError(); } },
        { "pc.print.getGlobalPrintSettings", [] { return QJsonValue(QJsonObject()); } },
        { "pc.print.updateGlobalPrintSettings",
            [&] { return has("updateInfo") ? QJsonValue(true) : paramError(); } },
        { "pc.print.getPrinterSettingsMode", [&] { return QJsonValue(settingsMode_); } },
        { "pc.print.setPrinterSettingsMode",
            [&]() -> Answer {
                // The value must be a string. A number is refused rather than stored as "".
                if (!params.value(QLatin1String("printerSettingsMode")).isString())
                    return paramError();
                settingsMode_ = text("printerSettingsMode");
                return QJsonValue(true);
            } },
        { "pc.print.getAvailableLocalPortNames", [] { return Answer::undecided(); } },
        { "pc.print.printOrder", [&] { return orderRefusal(params, QStringLiteral("order")); } },
        { "pc.print.printDineOrder", [&] { return orderRefusal(params, QStringLiteral("dineOrder")); } },
        { "pc.print.printPhoneOrder", [&] { return orderRefusal(params, QStringLiteral("phoneOrder")); } },
        { "pc.print.printSummary",
            [&]() -> Answer {
                // Only the presence of each key is checked, and `restaurant` is checked before
                // `summary`.
                if (!has("restaurant"))
                    return paramError(QStringLiteral("Restaurant info is invalid"));
                if (!has("summary"))
                    return paramError(QStringLiteral("Summary info is invalid"));
                return QJsonValue(false);
            } },
        { "pc.notify.getAvailableTones",
            [] {
                // The two tones are fixed, with ids 0 and 1.
                return QJsonValue(QJsonArray { QJsonObject { { "id", 0 }, { "name", "叮咚" } },
                    QJsonObject { { "id", 1 }, { "name", "铃声" } } });
            } },
        { "pc.notify.getCurrentTone",
            [] {
                // The current tone is always id 0, whatever `setCurrentTone` was sent.
                return QJsonValue(QJsonObject { { "id", 0 }, { "name", "叮咚" } });
            } },
        { "pc.notify.setCurrentTone",
            [&] { return QJsonValue(has("id") && params.value("id").toInt(-1) == 0); } },
        { "pc.notify.playToneOnce", [&] { return QJsonValue(has("id")); } },
        { "pc.notify.startPlayTone", [] { return QJsonValue(false); } },
        { "pc.notify.stopPlayTone", [] { return QJsonValue(false); } },
        { "pc.notify.startFlashWindow", [] { return QJsonValue(true); } },
        { "pc.notify.stopFlashWindow", [] { return QJsonValue(false); } },
        { "pc.window.setStatusBarMaskVisible",
            [&] { return QJsonValue(params.value(QLatin1String("visible")).isBool()); } },
        { "pc.window.openCEFDialog",
            [&] {
                return QJsonValue(text("url").startsWith(QLatin1String("kivra://")) && has("windowInfo"));
            } },
        { "pc.system.launchDefaultBrowser", [] { return QJsonValue(false); } },
        { "pc.system.launchDeviceManager", [] { return QJsonValue(false); } },
        { "pc.system.launchPrinterPanel", [] { return QJsonValue(false); } },
        { "pc.clipboard.get", [&] { return QJsonValue(clipboard_); } },
        { "pc.clipboard.set",
            [&] {
                // Without `data` the clipboard keeps its old text. A `data` value that is not a
                // string is stored as "".
                if (!has("data"))
                    return QJsonValue(false);
                clipboard_ = text("data");
                return QJsonValue(true);
            } },
    };
    const auto found = answers.find(method);
    // The error code is spelled as the callers expect, and the message is empty.
    if (found == answers.end())
        return Answer::error(QStringLiteral("UNKOWN_METHOD"), QString());
    return found->second();
}

} // namespace webapp_test
