/*
 * Tests pageshell::Origin, which reduces an address, or the engine's text form of an origin, to
 * scheme, host and port for same-origin checks. A parameterized suite builds one Origin from a
 * stored address with of() and one from reported text with fromText(), then compares them in both
 * directions. Further tests cover opaque origins and the exact text that toString() writes.
 */
#include "pageshell/origin.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace {

using pageshell::Origin;

// One parameter row; same says whether the two origins must compare equal.
struct SameOriginCase
{
    const char* address;
    const char* origin; // as the engine writes a document's origin
    bool same;
};

// Lets gtest print each parameter readably in failure output and test names.
void PrintTo(const SameOriginCase& c, std::ostream* os)
{
    *os << c.address << " / " << c.origin;
}

class SameOriginTest : public testing::TestWithParam<SameOriginCase>
{
};

// A stored address and the origin the engine reports for its document's calls.
TEST_P(SameOriginTest, ComparesSchemeHostAndPortWithTheDefaultFilledIn)
{
    const SameOriginCase c = GetParam();
    const Origin address = Origin::of(QUrl(QString::fromUtf8(c.address)));
    const Origin reported = Origin::fromText(QString::fromUtf8(c.origin));
    EXPECT_EQ(address == reported, c.same)
        << address.toString().toStdString() << " vs " << reported.toString().toStdString();
    EXPECT_EQ(reported == address, c.same);
}

// Equal rows: default ports 443 and 80 are filled in, case is folded, Unicode hosts match their
// punycode form either way, path, query, fragment and user info are ignored, and a blob address
// takes its inner origin. Unequal rows: a different port, scheme or host, port 80 on https, an IP
// against localhost, opaque addresses, and reported text carrying a path, a query or nothing at
// all.
INSTANTIATE_TEST_SUITE_P(Origins, SameOriginTest,
    testing::Values(SameOriginCase { "https://shop.example:443/", "https://shop.example", true },
        SameOriginCase { "http://shop.example:80/menu?a=1#x", "http://shop.example", true },
        SameOriginCase { "https://shop.example/", "https://shop.example:443", true },
        SameOriginCase { "HTTPS://Shop.EXAMPLE/Menu", "https://shop.example", true },
        SameOriginCase { "https://shop.example/", "HTTPS://SHOP.example", true },
        SameOriginCase { "http://商店.cn/", "http://xn--czrs0t.cn", true },
        SameOriginCase { "http://bücher.example/", "http://xn--bcher-kva.example", true },
        SameOriginCase { "http://xn--bcher-kva.example/", "http://bücher.example", true },
        SameOriginCase { "kivra://dist/index.html", "kivra://dist", true },
        SameOriginCase { "http://[::1]:8080/", "http://[::1]:8080", true },
        SameOriginCase { "http://user:pw@shop.example/", "http://shop.example", true },
        SameOriginCase { "blob:https://shop.example/0b5c", "https://shop.example", true },
        SameOriginCase { "https://shop.example:8443/", "https://shop.example", false },
        SameOriginCase { "http://shop.example/", "https://shop.example", false },
        SameOriginCase { "https://shop.example:80/", "https://shop.example", false },
        SameOriginCase { "http://127.0.0.1:18081/", "http://localhost:18081", false },
        SameOriginCase { "http://127.0.0.1:18081/", "http://127.0.0.1:18082", false },
        SameOriginCase { "kivra://dist/", "kivra://elsewhere", false },
        SameOriginCase { "https://shop.example.evil/", "https://shop.example", false },
        SameOriginCase { "data:text/html,<p>x</p>", "null", false },
        SameOriginCase { "about:blank", "null", false },
        SameOriginCase { "file:///etc/passwd", "file://", false },
        SameOriginCase { "https://shop.example/", "https://shop.example/", false },
        SameOriginCase { "https://shop.example/", "https://shop.example?x", false },
        SameOriginCase { "https://shop.example/", "", false }));

// An opaque origin is unequal even to itself, so an address without a real origin never matches a
// stored one.
TEST(Origin, OpaqueOriginsEqualNothingNotEvenThemselves)
{
    // file, mailto, an empty address and a doubly nested blob are all opaque, just like about and
    // data.
    for (const char* address : { "about:blank", "about:srcdoc", "data:text/html,x", "javascript:1",
             "file:///tmp/x.html", "mailto:a@b.c", "", "blob:blob:https://a.example/x" }) {
        const Origin origin = Origin::of(QUrl(QString::fromLatin1(address)));
        EXPECT_TRUE(origin.isOpaque()) << address;
        EXPECT_FALSE(origin == origin) << address;
        EXPECT_EQ(origin.toString(), QStringLiteral("null")) << address;
    }
    // The text null and a default-built Origin are opaque as well.
    EXPECT_TRUE(Origin::fromText(QStringLiteral("null")).isOpaque());
    EXPECT_TRUE(Origin().isOpaque());
}

TEST(Origin, WritesTheFormPagesUse)
{
    const struct
    {
        const char* address;
        const char* text;
    } cases[] = {
        { "HTTPS://Shop.Example:443/menu", "https://shop.example" },
        { "http://127.0.0.1:18081/x?ksid=1", "http://127.0.0.1:18081" },
        { "http://商店.cn/", "http://xn--czrs0t.cn" },
        { "kivra://dist/index.html#/home", "kivra://dist" },
        { "http://[::1]:8080/", "http://[::1]:8080" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            Origin::of(QUrl(QString::fromUtf8(c.address))).toString().toStdString(), std::string(c.text))
            << c.address;
}

} // namespace
