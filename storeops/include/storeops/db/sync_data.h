#pragma once

#include <QString>

namespace transporter {
struct DownloaderReqInfo;
}

// The settings' side of talking to the maker's server. The server keeps no copies of the settings
// files yet: the fetch and send operations report false and do nothing. Any thread.
namespace storeops::data_manage::sync_data {

// The text of the reply's "data" object when the reply is a JSON object whose "success" is true;
// "" otherwise.
QString getDownloadJsonData(const QString& reply);

// The "data" object of the server's reply to the request (see getDownloadJsonData); "" for a null
// request, a failed transfer or data that is not a JSON object. Blocks while the transfer runs.
QString downloadJson(transporter::DownloaderReqInfo* request);

bool downloadAppSetting();
bool downloadBasis();
bool downloadEnvSettingFile();
bool downloadLocal(int profileId);
bool uploadAppSetting();
bool uploadProfileSetting(int profileId);

} // namespace storeops::data_manage::sync_data
