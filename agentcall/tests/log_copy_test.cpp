#include <agentcall/log_copy.h>

#include <testsupport/small_address_space.h>
#include <toolbox/ipc_define/request_msg.h>

#include <gtest/gtest.h>

namespace {

const QString kSecret = QStringLiteral("KEY-IN-ORDER");

// A printOrder request as a page sends it, with a customer's note of "\u005C" and "u005C" repeated (a
// backslash spelled with one backslash, again at every reading of the escapes) after a login key.
QString orderWithEscapeChain(int size)
{
    const QString chain = QStringLiteral("\\u005C") + QStringLiteral("u005C").repeated(size / 5);
    const QString order
        = QStringLiteral(R"({"id": "12345", "notes": ["{\"ksid\": \"%1\"} %2", "%2"]})").arg(kSecret, chain);
    toolbox::ipc_define::RequestMsg request(QStringLiteral("printOrder"));
    for (const QVariant& argument :
        QVariantList { QStringLiteral("js-7"), QStringLiteral(R"({"name": "a"})"), order, 1, 3, 0 })
        request.addArgument(argument);
    return request.toString();
}

// Every request of the main program is logged through here: one a page sends must not swamp it.
TEST(RequestLogCopy, AnOrderHoldingAnEscapeChainIsCopiedInLittleMemory)
{
    for (const int size : { 1 << 10, 64 << 10, 1 << 20 }) {
        SCOPED_TRACE(size);
        const QString request = orderWithEscapeChain(size);
        EXPECT_TRUE(testsupport::ranInSmallAddressSpace(
            64 * static_cast<std::size_t>(request.size()) + (64 << 20), [&request] {
                const QString copy = agentcall::requestLogCopy(QStringLiteral("printOrder"), request);
                return copy.size() <= request.size() + 64 && !copy.contains(kSecret) ? 0 : 1;
            }));
    }
}

// Escaping the key once more at every level made the copy of a request of a few hundred characters
// millions of characters long.
TEST(RequestLogCopy, AKeyEscapedAtEveryLevelIsCopiedNoLonger)
{
    QString argument = QStringLiteral(R"("ksid":1)");
    for (int level = 1; level <= 40; ++level) {
        argument.replace(QLatin1Char('\\'), QStringLiteral("\\u005c"));
        argument.replace(QLatin1Char('"'), QStringLiteral("\\u0022"));
        toolbox::ipc_define::RequestMsg request(QStringLiteral("printOrder"));
        request.addArgument(argument);
        const QString text = request.toString();
        SCOPED_TRACE(level);
        EXPECT_TRUE(testsupport::ranInSmallAddressSpace(
            64 * static_cast<std::size_t>(text.size()) + (64 << 20), [&text] {
                return agentcall::requestLogCopy(QStringLiteral("printOrder"), text).size()
                        <= text.size() + 64
                    ? 0
                    : 1;
            }));
    }
}

} // namespace
