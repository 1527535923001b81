/*
 * Checks isAllowedScheme against a table of schemes, with devtools pages refused and allowed.
 */
#include "cefapp/page_policy.h"

#include <gtest/gtest.h>

#include <QString>

TEST(PagePolicy, OnlyWebAndOwnSchemesAreAllowed)
{
    using cefapp::DevToolsPages;
    const struct
    {
        const char* scheme;
        bool allowed;
        bool allowedWithDevTools;
    } cases[] = {
        { "http", true, true },
        { "HTTPS", true, true },
        { "kivra", true, true },
        { "about", true, true },
        { "data", true, true },
        { "blob", true, true },
        { "devtools", false, true },
        { "file", false, false },
        { "javascript", false, false },
        { "mailto", false, false },
        { "ftp", false, false },
        { "", false, false },
    };
    for (const auto& c : cases) {
        const QString scheme = QString::fromLatin1(c.scheme);
        EXPECT_EQ(cefapp::isAllowedScheme(scheme, DevToolsPages::Refused), c.allowed) << c.scheme;
        EXPECT_EQ(cefapp::isAllowedScheme(scheme, DevToolsPages::Allowed), c.allowedWithDevTools) << c.scheme;
    }
}
