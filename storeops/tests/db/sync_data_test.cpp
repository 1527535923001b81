/*
 * Checks that a sync server reply yields its data only when success is the boolean true and data
 * is a JSON object. It also checks that downloadJson fetches a path from a loopback HTTP server
 * and returns that data, or an empty string when the reply is refused or the request is null.
 */
#include "loopback_http_server.h"

#include <netfetch/downloader_req_info.h>
#include <storeops/db/sync_data.h>
#include <toolbox/json_document.h>

#include <gtest/gtest.h>

namespace sync_data = storeops::data_manage::sync_data;

namespace {

TEST(SyncData, ReplyDataNeedsSuccessTrueAndAnObject)
{
    struct Case
    {
        const char* reply;
        const char* data; // nullptr: ""
    };
    // Each rejected reply breaks one rule: success as a string or false, data as an array, data
    // missing, or a body that is not JSON.
    const Case cases[] = {
        { R"({"success": true, "data": {"a": 1}})", R"({"a": 1})" },
        { R"({"success": "true", "data": {"a": 1}})", nullptr },
        { R"({"success": false, "data": {"a": 1}})", nullptr },
        { R"({"success": true, "data": [1]})", nullptr },
        { R"({"success": true})", nullptr },
        { "not json", nullptr },
    };
    for (const Case& c : cases) {
        // The expected object is serialized through JsonDocument so it compares in the same form
        // as the result; a null entry expects an empty QString.
        const QString expected = c.data ? toolbox::JsonDocument(c.data).toString() : QString();
        EXPECT_EQ(sync_data::getDownloadJsonData(c.reply), expected) << c.reply;
    }
}

TEST(SyncData, DownloadJsonReadsTheServersData)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    LoopbackHttpServer::Response ok;
    ok.body = R"({"success": true, "data": {"version": "2"}})";
    server.setResponse("/settings", ok);
    LoopbackHttpServer::Response refused;
    refused.body = R"({"success": false})";
    server.setResponse("/refused", refused);

    transporter::DownloaderReqInfo request(server.url("/settings"));
    EXPECT_EQ(toolbox::JsonDocument(sync_data::downloadJson(&request)).value(QString(), 1, "version"), "2");
    transporter::DownloaderReqInfo refusedRequest(server.url("/refused"));
    // A reply with success false gives an empty string, the same result as a null request.
    EXPECT_EQ(sync_data::downloadJson(&refusedRequest), "");
    EXPECT_EQ(sync_data::downloadJson(nullptr), "");
}

} // namespace
