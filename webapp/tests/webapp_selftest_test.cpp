// The sample's self-test on a machine without the test printer "KT", a browser or a printer panel, on
// the real engine and bridge with the main program's answers: every row passes, the rows of the test
// printer are skipped with the reason, and the two rows that open a program of the desktop fail with
// their causes; the table closes with a summary whose columns stay on one line each, the
// run closes the web dialog it opened, and after the reload the passed rows are listed.
#include "pack_engine.h"
#include "plain_desktop.h"

#include <QWebEnginePage>

#include <map>
#include <memory>

using namespace webapp_test;
using pageshell_test::runJs;
using pageshell_test::waitUntil;

namespace {

// True when the script's value is true within the bound.
bool becomes(QWebEnginePage* page, const QString& script, int boundMs)
{
    return waitUntil([&] { return runJs(page, script, 2000).toBool(); }, boundMs);
}

} // namespace

class WebappSelfTest : public WebappFixture
{
protected:
    void SetUp() override
    {
        WebappFixture::SetUp();
        setResponder([desktop = std::make_shared<PlainDesktop>()](
                         const Request& request) { return desktop->answer(request); });
        widget_ = openPage(QStringLiteral("kivra://dist/index.html#/nowhere"));
        ASSERT_TRUE(widget_);
        page_ = pageOf(widget_);
        // As narrow as a small web dialog: long reasons must not squeeze the other columns.
        runJs(page_, QStringLiteral("document.body.style.width = '420px'"));
    }

    QVariant js(const QString& script) { return runJs(page_, script); }

    ui::CefWgt* widget_ = nullptr;
    QWebEnginePage* page_ = nullptr;
};

TEST_F(WebappSelfTest, EndsWithoutTheTestPrinterBrowserOrPanel)
{
    // The dialog the run asks for, as the desktop opens it: a page of its own.
    ui::CefWgt* dialog = openPage(QStringLiteral("kivra://dist/index.html#/dialog?from=selftest"));
    ASSERT_TRUE(dialog);
    bool dialogAskedToClose = false;
    QObject::connect(dialog, &ui::CefWgt::pageCloseRequested, [&] { dialogAskedToClose = true; });

    js(QStringLiteral("location.hash = '#/selftest'"));
    // Bounded by the raw rows that wait out their 2 s each, not by any row waiting for a printer.
    ASSERT_TRUE(becomes(page_, QStringLiteral("!!document.getElementById('selftest-summary')"), 120000))
        << js(QStringLiteral("document.getElementById('view').innerText")).toString().toStdString();

    const QString rowsScript = QStringLiteral(
        "Array.prototype.map.call(document.querySelectorAll('#results tr:not(.summary)'), function (tr) {"
        "  return [tr.cells[0].textContent, tr.cells[1].textContent, tr.cells[2].textContent]; })");
    const QVariantList rows = js(rowsScript).toList();
    const int mainRows = js(QStringLiteral("kivraSelfTest.mainRows().length")).toInt();
    const int ktRows
        = js(QStringLiteral("kivraSelfTest.mainRows().filter(function (r) { return r[3] === 'KT'; }).length"))
              .toInt();
    EXPECT_GT(ktRows, 0);
    EXPECT_GT(rows.size(), mainRows) << "the main rows and the raw envelopes";
    // Nothing tells a machine without a browser or a printer panel from one whose program failed to
    // start: their rows fail, with both causes beside the answer.
    const std::map<QString, QString> notOpened {
        { QStringLiteral("pc.system.launchDefaultBrowser"),
            QStringLiteral("no browser opened: none here, or it failed to start") },
        { QStringLiteral("pc.system.launchPrinterPanel"),
            QStringLiteral("no printer panel opened: none here, or it failed to start") },
    };

    QStringList passedNames;
    int failed = 0;
    int skipped = 0;
    for (const QVariant& row : rows) {
        const QStringList cells = row.toStringList();
        ASSERT_EQ(cells.size(), 3);
        EXPECT_NE(cells[0], QStringLiteral("(row)")) << "every row says what it calls";
        if (cells[1] == QStringLiteral("通过")) {
            passedNames << cells[0];
        } else if (cells[1] == QStringLiteral("失败")) {
            ++failed;
            const auto program = notOpened.find(cells[0]);
            if (program == notOpened.end())
                ADD_FAILURE() << cells[0].toStdString() << " failed: " << cells[2].toStdString();
            else
                EXPECT_TRUE(cells[2].endsWith(QStringLiteral(" (%1)").arg(program->second)))
                    << cells[0].toStdString() << ": " << cells[2].toStdString();
        } else {
            ASSERT_EQ(cells[1], QStringLiteral("跳过")) << cells[0].toStdString();
            ++skipped;
            EXPECT_EQ(cells[2], QStringLiteral("no printer named KT on this machine"))
                << cells[0].toStdString();
        }
        for (const char* thrown : { "no input", "Cannot read", "TypeError" })
            EXPECT_FALSE(cells[2].contains(QLatin1String(thrown))) << cells.join(" | ").toStdString();
    }
    EXPECT_EQ(skipped, ktRows) << "exactly the rows of the test printer are skipped";
    EXPECT_EQ(failed, int(notOpened.size())) << "the browser's address and the printer panel fail";
    const int passed = passedNames.size();
    EXPECT_EQ(js(QStringLiteral("document.getElementById('selftest-summary').textContent")).toString(),
        QStringLiteral("通过 %1，失败 %2，跳过 %3").arg(passed).arg(failed).arg(skipped));
    EXPECT_TRUE(waitUntil([&] { return dialogAskedToClose; })) << "the run's dialog stays open";
    EXPECT_NE(js(QStringLiteral("document.getElementById('selftest-status').textContent")).toString(),
        QStringLiteral("进行中…"));

    // Each name and verdict on one line: a wrapped cell's text has a box per line.
    EXPECT_TRUE(js(
        QStringLiteral(
            "Array.prototype.every.call(document.querySelectorAll('#results td.name, #results td.verdict'),"
            "  function (cell) { var range = document.createRange(); range.selectNodeContents(cell);"
            "    return range.getClientRects().length === 1; })"))
                    .toBool());

    // The page reloads itself at the end (the desktop's forceRefresh, done here by the page), and then
    // lists the passed rows under the others.
    ASSERT_TRUE(waitForRequests(QStringLiteral("pc.browser.forceRefresh"), 1));
    js(QStringLiteral("location.reload()"));
    ASSERT_TRUE(becomes(page_, QStringLiteral("!!document.getElementById('selftest-passed')"), 20000));
    EXPECT_EQ(js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#selftest-passed li'),"
                                "  function (li) { return li.textContent; })"))
                  .toStringList(),
        passedNames);
    EXPECT_EQ(js(QStringLiteral("document.querySelector('#selftest-passed summary').textContent")).toString(),
        QStringLiteral("通过的项（%1）").arg(passed));
    EXPECT_EQ(js(QStringLiteral("document.querySelectorAll('#results tr:not(.summary)').length")).toInt(),
        failed + skipped);
}

// A row whose own function throws (an earlier row found nothing to work on) fails with the error's
// text, and the rows after it still run.
TEST_F(WebappSelfTest, AThrowingRowFailsWithItsReasonAndTheRestRun)
{
    js(QStringLiteral("window.__table = document.createElement('table'); document.body.appendChild(__table);"
                      "kivraSelfTest.runRows(["
                      "  [function (ctx) { return ctx.printer.id; }, {}, function () { return true; }],"
                      "  ['pc.config.getEnv', {}, function () { throw new Error('check broke'); }],"
                      "  ['pc.config.getEnv', {}, function (reply) { return reply.result === '' || 'got ' + "
                      "reply.result; }]"
                      "], [], __table, false).then(function (outcome) { window.__outcome = outcome; });"));
    ASSERT_TRUE(becomes(page_, QStringLiteral("!!window.__outcome"), 20000));

    const QVariantList cells = js(QStringLiteral("Array.prototype.map.call(__table.querySelectorAll('td'), "
                                                 "function (td) { return td.textContent; })"))
                                   .toList();
    ASSERT_EQ(cells.size(), 3 * 3 + 1) << "three rows and the summary";
    EXPECT_EQ(cells[1].toString(), QStringLiteral("失败"));
    EXPECT_TRUE(cells[2].toString().contains(QLatin1String("Cannot read property 'id'")))
        << cells[2].toString().toStdString();
    EXPECT_EQ(cells[4].toString(), QStringLiteral("失败"));
    EXPECT_EQ(cells[5].toString(), QStringLiteral("check broke"));
    EXPECT_EQ(cells[7].toString(), QStringLiteral("通过"));
    EXPECT_EQ(cells[9].toString(), QStringLiteral("通过 1，失败 2，跳过 0"));
    EXPECT_EQ(js(QStringLiteral("__outcome.failures.length")).toInt(), 2);
}
