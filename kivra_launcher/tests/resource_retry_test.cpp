/*
 * Tests of getBinaryResource against the fake agent from AgentTest. A good reply comes back
 * decoded after one request. A refusal or a reply with the wrong number of results is a miss at
 * once, with no retry and no warning box. With the agent stopped, the call waits a bounded time
 * and opens a warning. Further failures while that warning is open add no second box. The box only
 * shows once the GUI thread's events run, which runEvents does.
 */
#include "support/launcher_test_process.h"

#include "ipc_interface/launcher_calls.h"
#include "ipc_interface/resource_warning.h"

#include <testsupport/hang_bound.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QMessageBox>
#include <QTimer>

namespace launcher_test {
namespace {

namespace calls = kivra_launcher::ipc_interface;
using testsupport::kHangBoundMs;

class ResourceRetryTest : public AgentTest
{
protected:
    // Runs the GUI thread's events for a while; what a posted box shows is read and the box closed.
    void runEvents(int ms)
    {
        QEventLoop loop;
        // The timer is tied to the loop, so it cannot fire after the loop is gone.
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

TEST_F(ResourceRetryTest, AResourceComesDecodedInOneCall)
{
    // The agent answers with the bytes in base64, as a one-element array.
    agent_.setReply(QStringLiteral("getBinaryResource"), true,
        QJsonArray { QString::fromLatin1(QByteArray("<html>").toBase64()) });
    EXPECT_EQ(calls::getBinaryResource(QStringLiteral("dist/index.html")), QByteArray("<html>"));
    EXPECT_EQ(agent_.requests(QStringLiteral("getBinaryResource")).size(), 1u);
}

TEST_F(ResourceRetryTest, AMissingResourceIsAMissAtOnceWithoutABox)
{
    // A refusal, a success without a result and a success with two results must each count as a
    // plain miss.
    const struct
    {
        const char* name;
        bool success;
        QJsonArray results;
    } cases[] = {
        { "refused", false, {} },
        { "no result", true, {} },
        { "two results", true, { "PGh0bWw+", "PGh0bWw+" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        agent_.clearRequests();
        agent_.setReply(QStringLiteral("getBinaryResource"), c.success, c.results);
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(calls::getBinaryResource(QStringLiteral("dist/missing.js")).isEmpty());
        // Staying under the hang bound shows that no retry wait was spent on a miss.
        EXPECT_LT(timer.elapsed(), kHangBoundMs);
        EXPECT_EQ(agent_.requests(QStringLiteral("getBinaryResource")).size(), 1u);
        EXPECT_FALSE(calls::isResourceWarningOpen());
    }
}

TEST_F(ResourceRetryTest, ADeadAgentCostsABoundedWaitAndOneBox)
{
    // With the agent stopped, no call is answered.
    agent_.stop();
    QElapsedTimer timer;
    timer.start();
    // With arguments 2 and 300, the call must take at least 2 × 300 = 600 ms, yet still end under
    // the hang bound.
    EXPECT_TRUE(calls::getBinaryResource(QStringLiteral("dist/index.html"), 2, 300).isEmpty());
    EXPECT_GE(timer.elapsed(), 600);
    EXPECT_LT(timer.elapsed(), kHangBoundMs);
    EXPECT_TRUE(calls::isResourceWarningOpen());
    // Every resource of the page fails alike: still one box.
    EXPECT_TRUE(calls::getBinaryResource(QStringLiteral("dist/app.js"), 1, 300).isEmpty());

    QString title;
    QString text;
    int boxes = 0;
    // The timer fires 300 ms into runEvents below. It counts the visible boxes, then records and
    // accepts the modal one.
    QTimer::singleShot(300, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(widget) && widget->isVisible())
                ++boxes;
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        }
    });
    runEvents(1500);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(title, QStringLiteral("警告"));
    EXPECT_EQ(text, QStringLiteral("资源文件加载失败,请稍后重试。"));
    // Accepting the box clears the open-warning state.
    EXPECT_FALSE(calls::isResourceWarningOpen());
}

} // namespace
} // namespace launcher_test
