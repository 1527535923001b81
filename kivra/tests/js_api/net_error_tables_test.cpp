/*
 * Checks that netErrorFromName turns the error name the engine shows into a NetError of category,
 * code and name, and that errorPageUrl builds the app's error route from one.
 */
#include "cefclient/net_error_tables.h"

#include <gtest/gtest.h>

#include <vector>

using cefclient::NetError;

TEST(NetErrorTables, NamesMapBackToTheirCategoryAndCode)
{
    struct Case
    {
        // Text as the engine shows it; surrounding whitespace still matches, but lower case does
        // not.
        QString shown;
        // False when netErrorFromName refuses the name, and then no fields are compared.
        bool routed;
        QString category;
        int code;
        QString name;
    };
    // An unlisted ERR_ name still routes, as "unknow", -2, "UNKNOWN_ERROR";
    // ERR_HTTP2_PROTOCOL_ERROR comes back under the SPDY name with -337.
    const std::vector<Case> cases {
        { "ERR_INTERNET_DISCONNECTED", true, "net", -106, "ERR_INTERNET_DISCONNECTED" },
        { "ERR_NAME_NOT_RESOLVED", true, "dns", -105, "ERR_NAME_NOT_RESOLVED" },
        { " ERR_CERT_DATE_INVALID\n", true, "server", -201, "ERR_CERT_DATE_INVALID" },
        { "ERR_CERT_AUTHORITY_INVALID", true, "server", -202, "ERR_CERT_AUTHORITY_INVALID" },
        { "ERR_FAILED", true, "unknow", -2, "ERR_FAILED" },
        { "ERR_HTTP2_PROTOCOL_ERROR", true, "server", -337, "ERR_SPDY_PROTOCOL_ERROR" },
        { "ERR_SOMETHING_NEW", true, "unknow", -2, "UNKNOWN_ERROR" },
        { "ERR_ABORTED", false, {}, 0, {} },
        { "ERR_NO_ERROR", false, {}, 0, {} },
        { "", false, {}, 0, {} },
        { "HTTP ERROR 500", false, {}, 0, {} },
        { "err_name_not_resolved", false, {}, 0, {} },
    };
    for (const Case& c : cases) {
        NetError error;
        EXPECT_EQ(cefclient::netErrorFromName(c.shown, error), c.routed) << c.shown.toStdString();
        if (!c.routed)
            continue;
        EXPECT_EQ(error.category, c.category) << c.shown.toStdString();
        EXPECT_EQ(error.code, c.code) << c.shown.toStdString();
        EXPECT_EQ(error.name, c.name) << c.shown.toStdString();
    }
}

TEST(NetErrorTables, TheRouteCarriesTheExactAddress)
{
    const NetError error { "net", -106, "ERR_INTERNET_DISCONNECTED" };
    // The page address goes in percent-encoded (":" as %3A, "&" as %26, "#" as %23), so it cannot
    // end the route's own query or fragment.
    EXPECT_EQ(cefclient::errorPageUrl(error, "http://a.test/x?b=1&c=2#d"),
        QStringLiteral("kivra://dist/index.html#/error/net?code=-106&message=ERR_INTERNET_DISCONNECTED"
                       "&url=http%3A%2F%2Fa.test%2Fx%3Fb%3D1%26c%3D2%23d"));
}
