/*
 * Extracts the "data" object from a download reply and returns it as text. downloadJson fetches
 * the reply through the Downloader first.
 */
#include "storeops/db/sync_data.h"

#include <netfetch/downloader.h>
#include <toolbox/json_document.h>

namespace storeops::data_manage::sync_data {

QString getDownloadJsonData(const QString& reply)
{
    toolbox::JsonDocument document;
    QString errorText;
    // The reply must parse and carry "success" true; a missing "success" counts as false.
    if (!document.fromString(reply, errorText) || !document.value({ QStringLiteral("success") }, false))
        return QString();
    // "data" must be an object; an array or a scalar gives an empty text.
    if (!document.value(toolbox::JsonDocument::KeyPath { QStringLiteral("data") }, QJsonValue()).isObject())
        return QString();
    return document.toString({ QStringLiteral("data") });
}

QString downloadJson(transporter::DownloaderReqInfo* request)
{
    if (!request)
        return QString();
    const QString data = getDownloadJsonData(transporter::Downloader::downloadFileContent(*request));
    toolbox::JsonDocument document;
    QString errorText;
    // The data text is parsed once more, so only text that reads as JSON is returned; any failure
    // gives an empty text.
    return !data.isEmpty() && document.fromString(data, errorText) ? data : QString();
}

bool downloadAppSetting()
{
    return false;
}

bool downloadBasis()
{
    return false;
}

bool downloadEnvSettingFile()
{
    return false;
}

bool downloadLocal(int)
{
    return false;
}

bool uploadAppSetting()
{
    return false;
}

bool uploadProfileSetting(int)
{
    return false;
}

} // namespace storeops::data_manage::sync_data
