#include "support/agent_test_support.h"

#include "startup/run_environment.h"

#include <toolbox/process.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using kivra_agent::checkNet;

namespace {

// Answers each network box as it appears, with the buttons given in turn, and records what the boxes said.
class BoxAnswerer
{
public:
    explicit BoxAnswerer(QStringList answers)
        : answers_(std::move(answers))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start(20);
    }

    QStringList texts;
    QStringList titles;
    QStringList buttons;
    // Runs while each box shows, before it is answered.
    std::function<void()> whileShown;

private:
    void answer()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || answers_.isEmpty())
            return;
        texts << box->text();
        titles << box->windowTitle();
        QStringList labels;
        for (QAbstractButton* button : box->buttons())
            labels << button->text();
        buttons = labels;
        if (whileShown)
            whileShown();
        const QString choice = answers_.takeFirst();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == choice) {
                button->click();
                return;
            }
        }
        box->reject(); // no such button: the box ended otherwise
    }

    QStringList answers_;
    QTimer timer_;
};

class CheckNetTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(agent_test::guiApplication(), nullptr); }
};

TEST_F(CheckNetTest, ConnectedShowsNoBox)
{
    BoxAnswerer answerer({ QStringLiteral("退出") });
    EXPECT_TRUE(checkNet([] { return true; }));
    EXPECT_TRUE(answerer.texts.isEmpty());
}

// One box per failed look; each "重试" looks again after a pause of at least 500 ms.
TEST_F(CheckNetTest, RetryLooksAgainUntilConnected)
{
    int looks = 0;
    QList<qint64> lookTimes;
    QElapsedTimer clock;
    clock.start();
    BoxAnswerer answerer({ QStringLiteral("重试"), QStringLiteral("重试") });
    EXPECT_TRUE(checkNet([&] {
        lookTimes << clock.elapsed();
        return ++looks == 3;
    }));
    EXPECT_EQ(looks, 3);
    EXPECT_EQ(answerer.texts, (QStringList { "网络错误：网络未连接。", "网络错误：网络未连接。" }));
    EXPECT_EQ(answerer.titles, (QStringList { "错误", "错误" }));
    EXPECT_EQ(answerer.buttons, (QStringList { "重试", "退出" }));
    ASSERT_EQ(lookTimes.size(), 3);
    EXPECT_GE(lookTimes[1] - lookTimes[0], 500);
    EXPECT_GE(lookTimes[2] - lookTimes[1], 500);
}

TEST_F(CheckNetTest, ExitOrClosingTheBoxGivesUp)
{
    for (const QString& answer : { QStringLiteral("退出"), QStringLiteral("ended otherwise") }) {
        SCOPED_TRACE(answer.toStdString());
        int looks = 0;
        BoxAnswerer answerer({ answer });
        EXPECT_FALSE(checkNet([&] {
            ++looks;
            return false;
        }));
        EXPECT_EQ(looks, 1);
        EXPECT_EQ(answerer.texts.size(), 1);
    }
}

// The agent cannot run: it says so in a box and lets go of its lock only once the box is closed, so that
// no second agent starts meanwhile; its exit code is 1.
TEST_F(CheckNetTest, WithoutRunEnvironmentABoxThenTheLockIsReleased)
{
    ASSERT_TRUE(toolbox::process::createServiceMutex());
    BoxAnswerer answerer({ QStringLiteral("OK") });
    bool heldWhileShown = false;
    answerer.whileShown = [&] { heldWhileShown = toolbox::process::hasServiceRunning(); };
    EXPECT_EQ(kivra_agent::endWithoutRunEnvironment(), 1);
    EXPECT_EQ(answerer.texts, (QStringList { "运行环境初始化失败！" }));
    EXPECT_EQ(answerer.titles, (QStringList { "错误" }));
    EXPECT_TRUE(heldWhileShown);
    EXPECT_FALSE(toolbox::process::hasServiceRunning());
}

} // namespace
