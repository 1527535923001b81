#include "support/bus_listener.h"

#include <storeops/sender.h>

#include <toolbox/ipc_define/publish_msg.h>

#include <gtest/gtest.h>

using storeops::Sender;
using toolbox::ipc_define::PublishMsg;

TEST(Sender, PublishesTwoFramesToThePortTablesServerSendPort)
{
    BusListener bus;
    PublishMsg message(QStringLiteral("changeLauncherToForeground"));
    ASSERT_TRUE(Sender::publishData(QStringLiteral("KV_LAUNCHER_NAME"), message));
    EXPECT_EQ(bus.next(), (std::vector<std::string> { "KV_LAUNCHER_NAME", message.toStdString() }));

    ASSERT_TRUE(Sender::publishData(12, message));
    EXPECT_EQ(bus.next(), (std::vector<std::string> { "12", message.toStdString() }));
}

TEST(Sender, TargetsAndPayloadsTravelAsUtf8)
{
    BusListener bus;
    Sender sender(bus.port());
    ASSERT_TRUE(sender.sendData(std::string("面馆"), std::string("{\"名\":1}")));
    EXPECT_EQ(bus.next(), (std::vector<std::string> { "面馆", "{\"名\":1}" }));
}
