/*
 * Tests the desktop helpers with a GUI application and an XDG sandbox, both required in SetUp.
 * Opening calls are observed through testsupport::FakeOpener, whose waitForOpened returns what
 * reached the desktop opener, so a refused input must never show up there. The printer panel test
 * sets PATH so that it can choose between the printer tool and the web-page fallback.
 */
#include "hostos/sys/desktop.h"
#include "hostos/win/shell.h"
#include "hostos/win/window.h"

#include "support/fake_program.h"
#include "support/gui_application.h"
#include "support/xdg_sandbox.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QWidget>

#include <testsupport/fake_opener.h>

#include <gtest/gtest.h>

using namespace hostos::sys;

namespace {

class DesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.isValid());
        ASSERT_TRUE(guiApplication());
    }

    XdgSandbox sandbox;
};

} // namespace

TEST_F(DesktopTest, ClipboardRoundTrip)
{
    // Non-Latin text and a newline check that the clipboard returns the text unchanged.
    const QString text = QStringLiteral("订单 #42\nline two");
    EXPECT_TRUE(setClipboardData(text));
    EXPECT_EQ(clipboardData(), text);
}

TEST_F(DesktopTest, PrimaryScreenHasAGeometry)
{
    const QRect screen = screenResolution();
    // Checks only that some screen size is reported, not a particular one.
    EXPECT_TRUE(screen.isValid());
    EXPECT_GT(screen.width(), 0);
}

TEST_F(DesktopTest, ForegroundNeedsAWidget)
{
    EXPECT_FALSE(changeWndToForeground(nullptr));
    QWidget first;
    QWidget second;
    first.show();
    second.show();
    // Making the second window active first means that a later switch to the first window can be
    // observed.
    second.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &second);

    EXPECT_TRUE(changeWndToForeground(&first));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &first);
    // A null window must return quietly.
    hostos::win::flashTaskbar(nullptr);
}

TEST_F(DesktopTest, BrowserOpensOnlyWebAddresses)
{
    testsupport::FakeOpener opener;
    ASSERT_TRUE(opener.isValid());
    // Each is refused for its own reason: a non-web scheme, no scheme at all, ftp or mailto, no
    // host, a space in the host, or the empty string.
    const QString refused[] = { QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"),
        QStringLiteral("/etc/passwd"), QStringLiteral("etc/passwd"), QStringLiteral("ftp://example.com/"),
        QStringLiteral("mailto:a@example.com"), QStringLiteral("https://"),
        QStringLiteral("http://exa mple.com/"), QString() };
    for (const QString& address : refused) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_FALSE(launchDefaultBrowser(address));
    }
    // A single-label host is accepted, since only the scheme and a non-empty host are checked.
    EXPECT_TRUE(launchDefaultBrowser(QStringLiteral("https://x")));
    EXPECT_TRUE(launchDefaultBrowser(QStringLiteral("http://example.com/menu?id=7#top")));
    QStringList opened = opener.waitForOpened(2);
    // Sorted because the two opens may be reported in either order.
    opened.sort();
    EXPECT_EQ(opened,
        (QStringList { QStringLiteral("http://example.com/menu?id=7#top"), QStringLiteral("https://x") }));
}

TEST_F(DesktopTest, FilesOpenOnlyInsideTheApplicationsFolders)
{
    const QString own = sandbox.path(QStringLiteral("data/Dumel/Kivra/report"));
    const QString inside = own + QStringLiteral("/summary.txt");
    const QString outside = sandbox.path(QStringLiteral("elsewhere")) + QStringLiteral("/secret.txt");
    for (const QString& path : { inside, outside }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A link inside the own folder that points at the file outside it.
    ASSERT_TRUE(QFile::link(outside, own + QStringLiteral("/link.txt")));

    testsupport::FakeOpener opener;
    ASSERT_TRUE(opener.isValid());
    // Refused here are a file outside, a link resolving outside, a .. path leaving the folder, a
    // missing file, the folder itself, and a system file.
    const QString refused[] = { outside, own + QStringLiteral("/link.txt"),
        own + QStringLiteral("/../../../elsewhere/secret.txt"), own + QStringLiteral("/missing.txt"), own,
        QStringLiteral("/etc/passwd") };
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(openFileByDefaultExe(path));
    }
    EXPECT_TRUE(openFileByDefaultExe(inside));
    // The opener receives the file URL of the path, not the plain path.
    EXPECT_EQ(opener.waitForOpened(1), QStringList { QUrl::fromLocalFile(inside).toString() });
}

TEST_F(DesktopTest, PrinterPanelPrefersThePrinterTool)
{
    testsupport::FakeOpener opener;
    ASSERT_TRUE(opener.isValid());
    const QString bin = sandbox.path(QStringLiteral("bin"));
    const QString record = sandbox.path(QStringLiteral("out")) + QStringLiteral("/argv");
    // Back to the old PATH with the opener.
    qputenv("PATH", QFile::encodeName(bin + QLatin1Char(':') + opener.folder()));

    EXPECT_TRUE(hostos::win::launchPrinterPanel());
    // With no system-config-printer on PATH, the CUPS web page is opened instead.
    EXPECT_EQ(opener.waitForOpened(1), QStringList { QStringLiteral("http://localhost:631/") });

    ASSERT_TRUE(writeArgvRecorder(bin + QStringLiteral("/system-config-printer"), record));
    EXPECT_TRUE(hostos::win::launchPrinterPanel());
    // A single line, the working folder, means that the tool was started with no arguments.
    EXPECT_EQ(waitForLines(record).size(), 1) << "started without arguments";
    // The opener still has only the first open, so the tool was preferred over the web page.
    EXPECT_EQ(opener.opened().size(), 1);
}
