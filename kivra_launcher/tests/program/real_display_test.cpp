// The launcher's windows on the real display of scripts/test.sh (no window manager, so a window stands
// where the launcher put it): measured with xwininfo, given key and pointer input through the X server.
// The launcher runs against a fake agent in a private network namespace, like the start-up tests;
// skipped where there is no display or namespaces cannot be made.
#include "program/launcher_program.h"
#include "program/x_input.h"

#include <testsupport/private_network.h>
#include <toolbox/utility_structs/profile_info.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSize>

#include <functional>
#include <ostream>
#include <string>

#include <X11/keysym.h>

namespace {

using namespace launcher_program;
using toolbox::utility_structs::ProfileInfo;

// What xwininfo tells of one window.
struct WindowInfo
{
    unsigned long id = 0;
    QString name;
    bool viewable = false;
    qint64 pid = 0;
    // The utility window that carries a launcher window's page view over its main area.
    bool pageCarrier = false;
    QRect geometry;
    bool modal = false;
};

QString xwininfo(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xwininfo"), arguments);
    process.waitForFinished(kHangBoundMs);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

int field(const QString& text, const QString& name)
{
    const QRegularExpression pattern(
        QStringLiteral("^\\s*%1:\\s*(-?\\d+)").arg(QRegularExpression::escape(name)),
        QRegularExpression::MultilineOption);
    return pattern.match(text).captured(1).toInt();
}

WindowInfo windowInfo(const QString& id)
{
    const QString text
        = xwininfo({ QStringLiteral("-id"), id, QStringLiteral("-stats"), QStringLiteral("-wm") });
    WindowInfo info;
    info.id = id.toULong(nullptr, 16);
    info.name = QRegularExpression(QStringLiteral("Window id: 0x[0-9a-f]+ \"(.*)\"")).match(text).captured(1);
    info.viewable = text.contains(QStringLiteral("Map State: IsViewable"));
    info.pid = QRegularExpression(QStringLiteral("Process id: (\\d+)")).match(text).captured(1).toLongLong();
    info.pageCarrier = text.contains(QStringLiteral("Utility"));
    info.geometry = QRect(field(text, QStringLiteral("Absolute upper-left X")),
        field(text, QStringLiteral("Absolute upper-left Y")), field(text, QStringLiteral("Width")),
        field(text, QStringLiteral("Height")));
    const int state = text.indexOf(QStringLiteral("Window state:"));
    info.modal = state >= 0 && text.indexOf(QStringLiteral("Modal"), state) > state;
    return info;
}

// The visible top-level windows of the launcher process, without its page carriers (other tests' launchers
// may share the display).
QList<WindowInfo> launcherWindows(qint64 pid)
{
    QList<WindowInfo> found;
    const QStringList lines = xwininfo({ QStringLiteral("-root"), QStringLiteral("-children") }).split('\n');
    for (const QString& line : lines) {
        if (!line.contains(QStringLiteral("(\"kivra_launcher\"")))
            continue;
        const WindowInfo info = windowInfo(line.trimmed().section(' ', 0, 0));
        if (info.viewable && info.pid == pid && !info.pageCarrier)
            found << info;
    }
    return found;
}

QSize rootSize()
{
    const QString text = xwininfo({ QStringLiteral("-root") });
    return QSize(field(text, QStringLiteral("Width")), field(text, QStringLiteral("Height")));
}

// Runs the body in a private network namespace, on the display scripts/test.sh starts; skipped where
// there is no display.
void onRealDisplay(const std::function<std::string()>& body)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display: scripts/test.sh starts the one these tests measure on";
    testsupport::expectPassedInPrivateNetwork(testsupport::runInPrivateNetwork(body));
}

// A profile another program instance has open: the launcher opens on its profile choice.
ProfileInfo busyProfile()
{
    ProfileInfo busy;
    busy.id = 2;
    busy.isUsing = true;
    return busy;
}

// Waits (bounded) for the launcher's first window to show; a failure unless it shows alone.
QList<WindowInfo> waitForOneWindow(const QProcess& launcher, Failures& failures)
{
    QList<WindowInfo> windows;
    waitFor([&] { return !(windows = launcherWindows(launcher.processId())).isEmpty(); }, kHangBoundMs);
    failures.check(windows.size() == 1, "windows: " + std::to_string(windows.size()));
    return windows;
}

struct WindowCase
{
    const char* name;
    bool oneBusyProfile;
    QSize size;
    bool modal;
    const char* address;
};

void PrintTo(const WindowCase& c, std::ostream* out)
{
    *out << c.name;
}

class WindowMeasureTest : public ::testing::TestWithParam<WindowCase>
{
};

TEST_P(WindowMeasureTest, TheFirstWindowHasItsSizeModalityAndPage)
{
    const WindowCase c = GetParam();
    onRealDisplay([c]() -> std::string {
        QList<ProfileInfo> profiles;
        if (c.oneBusyProfile)
            profiles << busyProfile();
        AgentSide side;
        if (const std::string failure = side.start(profiles); !failure.empty())
            return failure;
        side.servePage(addressReportingPage());
        ProgramFolder folder;
        QProcess launcher;
        startLauncher(launcher, folder, {}, QStringLiteral("xcb"));
        Failures failures;
        failures.check(
            side.waitForRequest(QStringLiteral("getEnvVaule"), kHangBoundMs), "the page never reported");
        const auto reported = side.agent().requests(QStringLiteral("getEnvVaule"));
        failures.check(
            !reported.empty() && reported[0].parameters == QJsonArray { QString::fromLatin1(c.address) },
            "page address " + (reported.empty() ? std::string("none") : reported[0].text));

        const QList<WindowInfo> windows = waitForOneWindow(launcher, failures);
        if (!windows.isEmpty()) {
            const WindowInfo window = windows.first();
            const QSize screen = rootSize();
            failures.check(window.geometry.size() == c.size,
                "size " + std::to_string(window.geometry.width()) + "x"
                    + std::to_string(window.geometry.height()));
            const QPoint offCentre = window.geometry.center() - QRect(QPoint(0, 0), screen).center();
            failures.check(offCentre.manhattanLength() <= 2,
                "off centre by " + std::to_string(offCentre.x()) + "," + std::to_string(offCentre.y()));
            failures.check(window.modal == c.modal, window.modal ? "modal" : "not modal");
        }
        failures.check(side.closeLauncher(launcher), "the launcher did not end with 0");
        return failures.text();
    });
}

INSTANTIATE_TEST_SUITE_P(Types, WindowMeasureTest,
    ::testing::Values(WindowCase { "NoProfile", false, QSize(312, 455), true, "#/login/add?init=true" },
        WindowCase { "OneBusyProfile", true, QSize(426, 497), false, "#/login/select" }),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// Real input through the X server: the title bar moves the window; Escape and drags on its edges leave
// it as it was.
TEST(WindowInputTest, EscapeAndEdgeDragsLeaveTheWindowAsItWas)
{
    onRealDisplay([]() -> std::string {
        AgentSide side;
        if (const std::string failure = side.start({ busyProfile() }); !failure.empty())
            return failure;
        side.servePage(addressReportingPage());
        ProgramFolder folder;
        QProcess launcher;
        startLauncher(launcher, folder, {}, QStringLiteral("xcb"));
        Failures failures;
        XInput input;
        failures.check(input.ok(), "no connection to the display");
        failures.check(
            side.waitForRequest(QStringLiteral("getEnvVaule"), kHangBoundMs), "the page never reported");
        const QList<WindowInfo> windows = waitForOneWindow(launcher, failures);
        if (input.ok() && windows.size() == 1) {
            const WindowInfo window = windows.first();
            const QRect start = window.geometry;
            const auto geometry = [&launcher] {
                const QList<WindowInfo> now = launcherWindows(launcher.processId());
                return now.size() == 1 ? now.first().geometry : QRect();
            };
            const auto describe = [](const QRect& r) {
                return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+"
                    + std::to_string(r.x()) + "+" + std::to_string(r.y());
            };

            // The title bar lies below the 7-pixel shadow edge.
            const QPoint title(start.center().x(), start.top() + 7 + 12);
            input.drag(window.id, start.topLeft(), title, title + QPoint(40, 30));
            const QRect moved = start.translated(40, 30);
            failures.check(waitFor([&] { return geometry() == moved; }, kHangBoundMs),
                "a title drag did not move the window: " + describe(geometry()));

            input.key(window.id, XK_Escape);
            const struct
            {
                const char* edge;
                QPoint from;
                QPoint by;
            } drags[] = {
                { "left", QPoint(moved.left() + 2, moved.center().y()), QPoint(-50, 0) },
                { "right", QPoint(moved.right() - 2, moved.center().y()), QPoint(50, 0) },
                { "bottom", QPoint(moved.center().x(), moved.bottom() - 2), QPoint(0, 50) },
                { "bottom-right", QPoint(moved.right() - 2, moved.bottom() - 2), QPoint(50, 50) },
            };
            for (const auto& drag : drags)
                input.drag(window.id, moved.topLeft(), drag.from, drag.from + drag.by);
            // Nothing to wait for but the events' being handled: a moment, then the window as it was.
            waitFor([] { return false; }, 1500);
            failures.check(
                geometry() == moved, "escape or an edge drag changed the window: " + describe(geometry()));
        }
        failures.check(side.closeLauncher(launcher), "the launcher did not end with 0");
        return failures.text();
    });
}

// "changeLauncherToForeground" gives the first window the input focus, taken from it before.
TEST(WindowInputTest, TheForegroundNoticeFocusesTheFirstWindow)
{
    onRealDisplay([]() -> std::string {
        AgentSide side;
        if (const std::string failure = side.start({ busyProfile() }); !failure.empty())
            return failure;
        side.servePage(addressReportingPage());
        ProgramFolder folder;
        XInput input;
        if (!input.ok())
            return "no connection to the display";
        QProcess launcher;
        startLauncher(launcher, folder, {}, QStringLiteral("xcb"));
        Failures failures;
        failures.check(
            side.waitForRequest(QStringLiteral("getEnvVaule"), kHangBoundMs), "the page never reported");
        const QList<WindowInfo> windows = waitForOneWindow(launcher, failures);
        const unsigned long window = windows.value(0).id;
        // The subscriber joins a moment after the window shows: the notice goes again until it is heard.
        input.clearFocus();
        failures.check(waitFor(
                           [&] {
                               side.notify(QStringLiteral("changeLauncherToForeground"));
                               return waitFor([&] { return input.focus() == window; }, 500);
                           },
                           kHangBoundMs),
            "the first window did not get the focus");
        failures.check(side.closeLauncher(launcher), "the launcher did not end with 0");
        return failures.text();
    });
}

// The network box on the real display, the launcher in a namespace with only the loopback interface up.
// Its default button "重试" goes on to the first window once the network card is up; "退出", the next
// button, ends the launcher with 255.
TEST(NetworkBoxProgramTest, RetryGoesOnOnceTheCardIsUpAndExitEndsWith255)
{
    onRealDisplay([]() -> std::string {
        AgentSide side;
        if (const std::string failure = side.start({}, false); !failure.empty())
            return failure;
        ProgramFolder folder;
        Failures failures;
        XInput input;
        if (!input.ok())
            return "no connection to the display";
        const auto waitForBox = [&failures](QProcess& launcher, const std::string& run) {
            QList<WindowInfo> windows;
            waitFor(
                [&] { return !(windows = launcherWindows(launcher.processId())).isEmpty(); }, kHangBoundMs);
            failures.check(windows.size() == 1, run + ": windows " + std::to_string(windows.size()));
            const WindowInfo box = windows.value(0);
            failures.check(box.name == QStringLiteral("错误"), run + ": box " + box.name.toStdString());
            return box;
        };

        QProcess retried;
        startLauncher(retried, folder, {}, QStringLiteral("xcb"));
        const WindowInfo first = waitForBox(retried, "retry");
        failures.check(
            side.agent().requests(QStringLiteral("getProfileList")).empty(), "went on without network");
        failures.check(testsupport::bringUpIsolatedNetwork().empty(), "no network card");
        input.key(first.id, XK_Return);
        failures.check(side.waitForRequest(QStringLiteral("getProfileList"), kHangBoundMs),
            "no first window after 重试");
        failures.check(side.closeLauncher(retried), "the launcher did not end with 0");

        failures.check(testsupport::runIp("link del kv0"), "the network card stayed");
        QProcess exited;
        startLauncher(exited, folder, {}, QStringLiteral("xcb"));
        const WindowInfo second = waitForBox(exited, "exit");
        input.key(second.id, XK_Tab);
        input.key(second.id, XK_Return);
        failures.check(exited.waitForFinished(kHangBoundMs), "the launcher did not end at 退出");
        failures.check(exited.exitStatus() == QProcess::NormalExit && exited.exitCode() == 255,
            "exit code " + std::to_string(exited.exitCode()));
        if (exited.state() != QProcess::NotRunning) {
            exited.kill();
            exited.waitForFinished(5000);
        }
        return failures.text();
    });
}

} // namespace
