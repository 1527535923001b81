/*
 * Checks the guards the program keeps around its embedded page. No credentials go to a server or a
 * proxy asking for a login. A failed load without an error page in the pack, or a missing or empty
 * dist page, stays blank with no loop of retries. The navigation hook refuses file: URLs.
 * Downloads go through a save dialog and report each step, and moving the mouse over the page
 * gives it the keyboard. PageGuards serves pack files from the test data directory through the
 * fake agent's getBinaryResource responder, lets a test make chosen paths empty or missing, and
 * counts the requests per path; Downloads builds on it.
 */
#include "jsapi_fixture.h"

#include "app_global/app_global.h"
#include "cefclient/cef_initializer.h"
#include "cefclient/download_handler.h"

#include "loopback_http_server.h"

#include <testsupport/page_wait.h>
#include <toolbox/log/logger.h>

#include <QApplication>
#include <QAuthenticator>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <vector>

using namespace jsapi_test;
using agentclient_test::LogSection;
using testsupport::runJs;
using testsupport::waitUntil;

namespace {

// A failed load sends the view to this route, as the test with a closed port shows; the check
// tells it apart from any other page.
bool isErrorRoute(const QUrl& url)
{
    return url.toString().startsWith(QStringLiteral("kivra://dist/index.html#/error/"));
}

// Empty both when the body is empty and when there is none yet, so a blank page compares equal to
// QString().
QString bodyOf(QWebEnginePage* page)
{
    return runJs(page, QStringLiteral("document.body ? document.body.innerHTML : ''")).toString();
}

class PageGuards : public JsApiTest
{
protected:
    // The pack as the agent serves it, but with these paths empty (true) or missing (false).
    void withPackFiles(const QMap<QString, bool>& emptyElseMissing)
    {
        // Replaces the getBinaryResource responder for the rest of the test.
        agent_.setResponder(QStringLiteral("getBinaryResource"),
            [emptyElseMissing](const testsupport::FakeAgent::Request& request) {
                const QString path = request.parameters.at(0).toString();
                // The reply must carry the id from the request's own text, read here from its raw
                // JSON.
                const QString id = QJsonDocument::fromJson(QByteArray::fromStdString(request.text))
                                       .object()
                                       .value("id")
                                       .toString();
                // Listed paths: true answers success with one empty string, an empty file; false
                // answers failure, a missing file.
                if (emptyElseMissing.contains(path)) {
                    return emptyElseMissing.value(path)
                        ? testsupport::FakeAgent::replyText(id, true, QJsonArray { QString() })
                        : testsupport::FakeAgent::replyText(id, false);
                }
                QFile file(QDir(QStringLiteral(KIVRA_TEST_DATA_DIR)).filePath(path));
                // A path containing ".." or a file that cannot be opened answers failure.
                if (path.contains(QLatin1String("..")) || !file.open(QIODevice::ReadOnly))
                    return testsupport::FakeAgent::replyText(id, false);
                // A found file goes back as one Base64 string of its bytes.
                return testsupport::FakeAgent::replyText(
                    id, true, QJsonArray { QString::fromLatin1(file.readAll().toBase64()) });
            });
    }

    // Counts requests since the log was last cleared whose first parameter is exactly this path.
    int resourceRequests(const QString& path) const
    {
        int n = 0;
        for (const auto& request : agent_.requests(QStringLiteral("getBinaryResource")))
            n += request.parameters.at(0).toString() == path ? 1 : 0;
        return n;
    }

    // Waits until the main view has finished loading whatever it shows.
    bool waitForLoadEnd()
    {
        // Both must hold: the browser no longer loading and the document complete; each script run
        // waits at most 2 s.
        return waitUntil([this] {
            return !browser()->IsLoading()
                && runJs(page(), QStringLiteral("document.readyState"), 2000).toString()
                == QLatin1String("complete");
        });
    }
};

using ProxiedPageGuards = ThroughLoopbackProxy<PageGuards>;

} // namespace

TEST_F(PageGuards, ServersAskingForALoginGetNoCredentials)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    LoopbackHttpServer::Response challenge;
    // A 401 with a Basic challenge; a client that answered it would retry with an Authorization
    // header.
    challenge.status = 401;
    challenge.body = "<html><body>login first</body></html>";
    challenge.headers = { { "Content-Type", "text/html" }, { "WWW-Authenticate", "Basic realm=\"kivra\"" } };
    server.setResponse("/secret", challenge);
    const QString address = server.url(QStringLiteral("/secret"));
    app_global::setStartURL(address);

    view_->loadUrl(address);
    // Waits for the challenge's own body to show at that address, meaning the page took the 401 as
    // final.
    ASSERT_TRUE(waitUntil([this, address] {
        return page()->url() == QUrl(address) && bodyOf(page()).contains(QLatin1String("login first"));
    })) << page()->url().toString().toStdString();
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // Every request, the first and any retry, must lack the header.
    for (const auto& request : requests)
        EXPECT_FALSE(request.headers.contains("authorization"))
            << request.headers.value("authorization").data();
}

TEST_F(ProxiedPageGuards, AProxyAskingForALoginGetsNoCredentials)
{
    ASSERT_TRUE(proxy_.isListening());
    LoopbackHttpServer::Response challenge;
    // The same kind of challenge from the proxy's side, with a 407 and Proxy-Authenticate.
    challenge.status = 407;
    challenge.body = "<html><body>proxy login first</body></html>";
    challenge.headers
        = { { "Content-Type", "text/html" }, { "Proxy-Authenticate", "Basic realm=\"kivra proxy\"" } };
    // The reserved .test name reaches no real host, so the load can only go through the proxy,
    // which answers for the full URL.
    const QString address = QStringLiteral("http://shop.test/menu");
    proxy_.setResponse(address.toUtf8(), challenge);
    app_global::setStartURL(address);
    // Connected after the program's own handler: it sees what that handler left in the authenticator.
    int asked = 0;
    // Stays true only while every call found the authenticator still null, with nothing filled in
    // by the earlier handler.
    bool refusedBeforeUs = true;
    QObject::connect(page(), &QWebEnginePage::proxyAuthenticationRequired, page(),
        [&](const QUrl&, QAuthenticator* authenticator, const QString&) {
            ++asked;
            refusedBeforeUs = refusedBeforeUs && authenticator->isNull();
        });

    view_->loadUrl(address);
    // Waits for at least one challenge and for the load to settle.
    ASSERT_TRUE(waitUntil([&] { return asked > 0 && !browser()->IsLoading(); }))
        << "proxy asked " << asked << " times, " << proxy_.requests().size() << " requests";
    EXPECT_TRUE(refusedBeforeUs);
    const auto requests = proxy_.requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests) {
        // The proxy sees the absolute URL as the path, which shows the request went through it.
        EXPECT_EQ(request.path, address.toUtf8());
        EXPECT_FALSE(request.headers.contains("proxy-authorization"))
            << request.headers.value("proxy-authorization").data();
    }
}

TEST_F(PageGuards, WithoutAnErrorPageInThePackAFailedLoadStaysBlank)
{
    // The pack has no index page, so the error route has nothing to show.
    withPackFiles({ { QStringLiteral("kivra/dist/index.html"), false } });
    agent_.clearRequests();
    // A port that refuses connections makes the load fail.
    agentclient_test::RefusingPort closed;
    const QString failed = QStringLiteral("http://127.0.0.1:%1/shop").arg(closed.port());
    app_global::setStartURL(failed);

    view_->loadUrl(failed);
    ASSERT_TRUE(waitUntil([this] { return isErrorRoute(page()->url()); }))
        << page()->url().toString().toStdString();
    ASSERT_TRUE(waitForLoadEnd());
    const QUrl route = page()->url();
    const int asked = resourceRequests(QStringLiteral("kivra/dist/index.html"));
    // At least one request for the index page shows the error route tried to load it.
    EXPECT_GE(asked, 1);
    // Nothing more follows: no second error route, no further request for the page.
    waitUntil([] { return false; }, 2000);
    EXPECT_EQ(page()->url(), route);
    // A count unchanged after the wait shows no retry.
    EXPECT_EQ(resourceRequests(QStringLiteral("kivra/dist/index.html")), asked);
    EXPECT_EQ(bodyOf(page()), QString());
}

TEST_F(PageGuards, AMissingOrEmptyDistPageStaysBlankWithoutErrorRoute)
{
    // Missing first, then empty.
    for (const bool empty : { false, true }) {
        SCOPED_TRACE(empty ? "empty" : "missing");
        withPackFiles({ { QStringLiteral("kivra/dist.html"), empty } });
        // Loading another page first makes the next load a fresh navigation; the log is cleared
        // only after it settles, so its own requests are not counted.
        view_->loadUrl(QStringLiteral("kivra://dist/frame.html"));
        ASSERT_TRUE(waitUntil([this] { return page()->url() == QUrl("kivra://dist/frame.html"); }));
        ASSERT_TRUE(waitForLoadEnd());
        agent_.clearRequests();

        view_->loadUrl(QStringLiteral("kivra://dist/"));
        ASSERT_TRUE(waitUntil([this] { return page()->url() == QUrl("kivra://dist/"); }));
        ASSERT_TRUE(waitForLoadEnd());
        waitUntil([] { return false; }, 1000);
        EXPECT_EQ(page()->url(), QUrl("kivra://dist/"));
        EXPECT_EQ(bodyOf(page()), QString());
        // One fetch of dist.html and none of index.html: no error route followed the blank page.
        EXPECT_EQ(resourceRequests(QStringLiteral("kivra/dist.html")), 1);
        EXPECT_EQ(resourceRequests(QStringLiteral("kivra/dist/index.html")), 0);
    }
}

TEST_F(PageGuards, OurNavigationHookRefusesFileFrames)
{
    toolbox::log::Logger::get()->loggerTypeManager() << QStringLiteral("warning");
    QTemporaryFile local(QDir::temp().filePath(QStringLiteral("kivra_local_XXXXXX.html")));
    ASSERT_TRUE(local.open());
    local.write("<html><body>local-secret</body></html>");
    local.flush();
    // A file: URL of a real local file with known contents.
    const QUrl target = QUrl::fromLocalFile(local.fileName());

    // The hook's own answer, in a frame and at top level.
    const auto client = app_global::cefInitializer()->GetClient();
    ASSERT_TRUE(client);
    // Refused with the third argument both false and true, while a pack page passes.
    EXPECT_TRUE(client->OnBeforeBrowse(browser(), target, false, false));
    EXPECT_TRUE(client->OnBeforeBrowse(browser(), target, true, false));
    EXPECT_FALSE(client->OnBeforeBrowse(browser(), QUrl("kivra://dist/frame.html"), false, false));

    // And in a real page: the engine hands the frame's navigation to the hook, which refuses it.
    LogSection log;
    // The frame's src is set from script, so the engine's own navigation reaches the hook.
    runJs(page(),
        QStringLiteral("var f = document.createElement('iframe'); f.id = 'local'; f.src = '%1';"
                       " document.body.appendChild(f); true")
            .arg(target.toString()));
    // The refusal shows up as the log line the hook writes, within 10 s.
    EXPECT_TRUE(waitUntil(
        [&log] { return log.text().contains(QLatin1String("blocked a navigation to scheme [file]")); },
        10000));
}

namespace {

// Answers the save dialog the first time it shows, by calling the answer with it.
class SaveDialogAnswer : public QObject
{
public:
    // Polls every 50 ms for the active modal widget. The first visible QFileDialog stops the poll,
    // so the answer runs only once. Its first selected file is kept as suggested before the answer
    // runs.
    explicit SaveDialogAnswer(std::function<void(QFileDialog*)> answer)
        : answer_(std::move(answer))
    {
        connect(&poll_, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            poll_.stop();
            suggested = dialog->selectedFiles().value(0);
            answer_(dialog);
        });
        poll_.start(50);
    }
    // The first selected file when the dialog showed, meaning the name the download offered.
    QString suggested;

private:
    std::function<void(QFileDialog*)> answer_;
    QTimer poll_;
};

class Downloads : public PageGuards
{
protected:
    void SetUp() override
    {
        PageGuards::SetUp();
        // Non-native dialogs make the save dialog a QFileDialog widget that the poll can find,
        // with its name field as a child.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
        ASSERT_TRUE(server_.isListening());
        LoopbackHttpServer::Response file;
        // 16 bytes repeated 64 times: a 1,024-byte body.
        file.body = QByteArray("id,total\n1,9.50\n").repeated(64);
        // An attachment disposition makes the browser treat the response as a download and offer
        // report.csv.
        file.headers = { { "Content-Type", "text/csv" },
            { "Content-Disposition", "attachment; filename=\"report.csv\"" } };
        server_.setResponse("/report", file);
        body_ = file.body;
        app_global::setStartURL(server_.url(QStringLiteral("/")));
        // Collects, in order, each download record the client posts under kDownloadMessage.
        QObject::connect(app_global::cefInitializer()->GetClient().get(),
            &pageshell::PageshellClient::postMessageSignal, page(), [this](int id, const QVariant& data) {
                if (id == static_cast<int>(cefclient::kDownloadMessage))
                    records_.push_back(data.value<cefclient::DownloadRecord>());
            });
    }

    void startDownload()
    {
        // Navigates the page itself to the file, as following a link would.
        runJs(
            page(), QStringLiteral("location.href = '%1'; true").arg(server_.url(QStringLiteral("/report"))));
    }

    LoopbackHttpServer server_;
    QByteArray body_;
    std::vector<cefclient::DownloadRecord> records_;
};

} // namespace

TEST_F(Downloads, TheUserPicksThePlaceAndEveryStepIsReported)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("saved.csv"));
    SaveDialogAnswer answer([target](QFileDialog* dialog) {
        // Typed as a user would: selectFile() races with the dialog's own directory listing, which can
        // bring back the suggested name.
        auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(nameField);
        nameField->setText(target);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
    });
    startDownload();
    // Waits until the newest record reaches state 2.
    ASSERT_TRUE(waitUntil([this] { return !records_.empty() && records_.back().state == 2; }))
        << "records: " << records_.size();
    // The dialog offered the file name the server sent.
    EXPECT_EQ(QFileInfo(answer.suggested).fileName(), QStringLiteral("report.csv"));
    const cefclient::DownloadRecord& last = records_.back();
    EXPECT_EQ(last.fullPath.toStdString(), target.toStdString());
    // Both counts equal the 1,024-byte body.
    EXPECT_EQ(last.receivedBytes, body_.size());
    EXPECT_EQ(last.totalBytes, body_.size());
    // Every record along the way is in state 1 or 2.
    for (const auto& record : records_)
        EXPECT_TRUE(record.state == 1 || record.state == 2) << record.state;
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), body_);
    // The page that started the download stays.
    EXPECT_EQ(page()->url(), QUrl("kivra://dist/index.html"));
}

TEST_F(Downloads, ACancelledSaveDialogSavesNothingAndReportsTheCancel)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SaveDialogAnswer answer([&folder](QFileDialog* dialog) {
        // Pointing the dialog at the empty folder first means any saved file would show up there.
        dialog->setDirectory(folder.path());
        dialog->reject();
    });
    startDownload();
    ASSERT_TRUE(waitUntil([this] { return !records_.empty(); }));
    EXPECT_EQ(records_.back().state, 3);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(page()->url(), QUrl("kivra://dist/index.html"));
}

namespace {

// A window like the main program's: something else holds the keyboard focus beside the page.
class FocusFollowsMouse : public JsApiTest
{
protected:
    void SetUp() override
    {
        JsApiTest::SetUp();
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        field_ = new QLineEdit(window_.get());
        layout->addWidget(field_);
        pageView_ = new ui::CefWgt(
            QStringLiteral("kivra://dist/frame.html"), app_global::cefInitializer(), window_.get());
        pageView_->setMinimumSize(400, 300);
        layout->addWidget(pageView_);
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        ASSERT_TRUE(waitUntil([this] {
            return pageView_->browser() && !pageView_->browser()->IsLoading()
                && pageView_->browser()->page()->url() == QUrl("kivra://dist/frame.html");
        }));
        // The line edit takes focus after the page has loaded, so the test starts with keys going
        // outside the page.
        field_->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(waitUntil([this] { return field_->hasFocus(); }));
    }

    void TearDown() override
    {
        // The window, with its page view, is destroyed before the fixture's own teardown runs.
        window_.reset();
        JsApiTest::TearDown();
    }

    QWidget* pageInput() const
    {
        // The engine view's focus proxy is the widget that takes keys; it is null until the view
        // exists.
        auto* view = qobject_cast<QWebEngineView*>(pageView_->browser()->page()->view());
        return view ? view->focusProxy() : nullptr;
    }

    void moveMouseTo(QWidget* widget, const QPoint& at)
    {
        // Moves the mouse in the window's coordinates and lets the resulting events run.
        QTest::mouseMove(window_->windowHandle(), widget->mapTo(window_.get(), at));
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window_;
    QLineEdit* field_ = nullptr;
    ui::CefWgt* pageView_ = nullptr;
};

} // namespace

TEST_F(FocusFollowsMouse, MovingOverThePageGivesItTheKeyboard)
{
    ASSERT_TRUE(waitUntil([this] { return pageInput() != nullptr; }));
    QWidget* input = pageInput();
    // A move over the line edit first shows that the move alone does not change focus.
    moveMouseTo(field_, field_->rect().center());
    EXPECT_TRUE(field_->hasFocus()) << "a move outside the page changes nothing";

    moveMouseTo(input, input->rect().center());
    EXPECT_TRUE(waitUntil([input] { return input->hasFocus(); }, 5000));
    EXPECT_FALSE(field_->hasFocus());

    // Keys now reach the page.
    runJs(pageView_->browser()->page(),
        QStringLiteral("window.__keys = ''; window.addEventListener('keypress',"
                       " function (e) { window.__keys += e.key; }); true"));
    QTest::keyClicks(nullptr, QStringLiteral("ok")); // to the focus widget
    // "ok" arriving in the page shows that the keys went there.
    EXPECT_TRUE(waitUntil([this] {
        return runJs(pageView_->browser()->page(), QStringLiteral("window.__keys"), 2000).toString()
            == QLatin1String("ok");
    }));
}
