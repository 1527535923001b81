// The launcher's network check in a private network namespace with only the loopback interface up:
// the box says the network is missing; "重试" checks again, "退出" gives up. Skipped where namespaces
// cannot be made.
#include "worker.h"

#include <testsupport/private_network.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>

namespace launcher_test {
namespace {

struct BoxSeen
{
    QString title;
    QString text;
    QStringList buttons;
};

// Runs the check with a (new) application of the child; answer presses a button of each box shown.
std::string checkNetwork(bool expected, const std::function<QString(int boxNumber)>& answer,
    const std::function<std::string(const BoxSeen&)>& verify)
{
    if (!testsupport::setLinkUp("lo", true))
        return "lo did not come up";
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "network_box";
    char* argv[] = { name, nullptr };
    QApplication application(argc, argv);
    kivra_launcher::Worker worker(nullptr);
    BoxSeen first;
    int boxes = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        ++boxes;
        BoxSeen seen { box->windowTitle(), box->text(), {} };
        for (QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        if (boxes == 1)
            first = seen;
        const QString press = answer(boxes);
        for (QAbstractButton* button : box->buttons())
            if (button->text() == press)
                button->click();
    });
    poll.start(100);
    const bool result = worker.checkNetwork();
    poll.stop();
    if (result != expected)
        return std::string("checkNetwork gave ") + (result ? "true" : "false");
    return verify(first);
}

std::string verifyMissingNetworkBox(const BoxSeen& box)
{
    if (box.title != QStringLiteral("错误"))
        return "title " + box.title.toStdString();
    if (box.text != QStringLiteral("网络错误：网络未连接。"))
        return "text " + box.text.toStdString();
    if (box.buttons != QStringList { QStringLiteral("重试"), QStringLiteral("退出") })
        return "buttons " + box.buttons.join(',').toStdString();
    return std::string();
}

TEST(NetworkBoxTest, ExitGivesUp)
{
    testsupport::expectPassedInPrivateNetwork(testsupport::runInPrivateNetwork([] {
        return checkNetwork(
            false, [](int) { return QStringLiteral("退出"); }, verifyMissingNetworkBox);
    }));
}

TEST(NetworkBoxTest, RetryGoesOnOnceTheNetworkIsThere)
{
    testsupport::expectPassedInPrivateNetwork(testsupport::runInPrivateNetwork([] {
        int retries = 0;
        const std::string failure = checkNetwork(
            true,
            [&retries](int boxNumber) {
                // The first retry still finds no network; before the second the link comes up.
                if (boxNumber == 2)
                    testsupport::bringUpIsolatedNetwork();
                ++retries;
                return QStringLiteral("重试");
            },
            verifyMissingNetworkBox);
        if (!failure.empty())
            return failure;
        return retries == 2 ? std::string() : "retries " + std::to_string(retries);
    }));
}

} // namespace
} // namespace launcher_test
