// The browser side of the call bridge without a page: the tagged text a page posts, decoded into
// values, and the message names. A page can post any text, so what a text may cost is tested here.
#include "support/call_recorder.h"

#include "pageshell/js_bridge.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using pageshell::decodeJsArguments;
using pageshell::jsapi::MessageId;
using pageshell_test::describe;

namespace {

// A list that names a high index carries one null at it; `depth` lists around it, each at index 0.
QByteArray nestedHighIndex(int depth)
{
    return "[" + QByteArray("[\"l\",[[0,").repeated(depth) + "[\"l\",[[16777216,[\"n\"]]]]"
        + QByteArray("]]]").repeated(depth) + "]";
}

} // namespace

// Calls as the main program's pages send them: the envelope of "pc." operations, arrays inside it
// keyed "0", "1", ..., and top-level arguments of every type.
TEST(JsBridgeDecoding, PageCallsDecodeToTheirValues)
{
    struct Case
    {
        const char* typed;
        const char* decoded;
    };
    const Case cases[] = {
        { "[]", "l[]" },
        { R"([["o",[["kvx",["s","1.0.0"]],["id",["s","q7"]],["method",["s","pc.print.printOrder"]],)"
          R"(["params",["o",[["restaurant",["s","{\"name\":\"店\"}"]],["order",["s","{\"id\":\"1\"}"]],)"
          R"(["printerId",["i",2]]]]]]]])",
            "l[o{id=s:q7,kvx=s:1.0.0,method=s:pc.print.printOrder,"
            "params=o{order=s:{\"id\":\"1\"},printerId=i:2,restaurant=s:{\"name\":\"店\"}}}]" },
        { R"([["o",[["kvx",["s","1.0.0"]],["id",["s","q8"]],["method",["s","pc.print.setPrinterSettings"]],)"
          R"(["params",["o",[["printerId",["i",0]],["settings",["o",[["width",["s","80mm"]],)"
          R"(["copiesCountOfOrder",["i",2]],["isPrintBarcodeEnabled",["b",false]]]]]]]]]]])",
            "l[o{id=s:q8,kvx=s:1.0.0,method=s:pc.print.setPrinterSettings,"
            "params=o{printerId=i:0,settings=o{copiesCountOfOrder=i:2,isPrintBarcodeEnabled=b:false,"
            "width=s:80mm}}}]" },
        { R"([["o",[["method",["s","pc.profile.addProfile"]],["params",["o",[["addInfo",["o",[)"
          R"(["restaurantNames",["o",[["0",["s","A"]],["1",["s","B"]]]]],["mobile",["n"]]]]]]]]]]])",
            "l[o{method=s:pc.profile.addProfile,params=o{addInfo=o{mobile=n,restaurantNames=o{0=s:A,1=s:B}}}}"
            "]" },
        { R"([["i",1],["s","x"],["b",true],["d",2.5],["d","-0"],["d","NaN"]])",
            "l[i:1,s:x,b:true,d:2.5,d:-0,d:nan]" },
        { R"([["l",[[0,["i",1]],[1,["o",[["0",["i",2]],["1",["i",3]]]]]]]])", "l[l[i:1,o{0=i:2,1=i:3}]]" },
        // [1, Symbol(), 3]: the element the page could not send stays a null.
        { R"([["l",[[0,["i",1]],[2,["i",3]]]]])", "l[l[i:1,n,i:3]]" },
        // Two values carried: an index of 1 is within them.
        { R"([["l",[[1,["n"]]]]])", "l[l[n,n]]" },
        // The page writes U+FEFF as it stands, also where it opens a text or a name: it stays.
        { "[[\"s\",\"\xEF\xBB\xBFshop\"],[\"o\",[[\"\xEF\xBB\xBFk\",[\"s\",\"\xEF\xBB\xBF\"]]]]]",
            "l[s:\xEF\xBB\xBFshop,o{\xEF\xBB\xBFk=s:\xEF\xBB\xBF}]" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(decodeJsArguments(c.typed)), QString::fromUtf8(c.decoded)) << c.typed;
}

// A few bytes naming a high list index once made every list pad itself to that index and every level
// copy it: gigabytes and minutes on the GUI thread, before any origin check.
TEST(JsBridgeDecoding, ListsCostingMoreThanTheMessageCarriesAreRefusedQuickly)
{
    const QByteArray highIndex = R"([["l",[[16777216,["n"]]]]])";
    const QByteArray fourLists = "[" + (highIndex.mid(1, highIndex.size() - 2) + ",").repeated(3)
        + highIndex.mid(1, highIndex.size() - 2) + "]";
    struct Case
    {
        const char* name;
        QByteArray typed;
    };
    const Case cases[] = {
        { "one list, 26 bytes", highIndex },
        { "four lists, 101 bytes", fourLists },
        { "nested 50 deep, 626 bytes", nestedHighIndex(50) },
        { "index equal to the values carried", R"([["l",[[2,["n"]]]]])" },
        // Each index is below the 8 values carried, but together they pad 28 nulls.
        { "padding of all lists past the values carried",
            R"([["l",[[7,["n"]]]],["l",[[7,["n"]]]],["l",[[7,["n"]]]],["l",[[7,["n"]]]]])" },
    };
    EXPECT_EQ(cases[0].typed.size(), 26);
    EXPECT_EQ(cases[1].typed.size(), 101);
    EXPECT_EQ(cases[2].typed.size(), 626);
    for (const Case& c : cases) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(decodeJsArguments(c.typed), nullptr) << c.name;
        // Refusing takes microseconds; the fault took seconds for each.
        EXPECT_LT(clock.elapsed(), 1000) << c.name;
    }
}

// The name is built in one pass: a function name holding "%2" once came back with the browser id in it.
TEST(JsBridgeDecoding, MessageNamesKeepPercentSignsOfTheFunctionName)
{
    for (const char* name : { "%2", "%1", "%3x", "EV_%2", "a%99%1" }) {
        const MessageId id(QString::fromUtf8(name), 5, 7);
        const QString text = id.toString();
        EXPECT_EQ(text, QStringLiteral("EV_") + QString::fromUtf8(name) + QStringLiteral("@5@7"));
        MessageId read;
        ASSERT_TRUE(read.fromString(text)) << name;
        EXPECT_EQ(read.functionName(), QString::fromUtf8(name));
        EXPECT_EQ(read.broserID(), 5);
        EXPECT_EQ(read.frameID(), 7);
    }
}
