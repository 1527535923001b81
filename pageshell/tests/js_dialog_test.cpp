/*
 * Tests the engine client's handling of JavaScript dialogs: confirm, prompt and alert boxes raised
 * by a page or asked for directly, plus the before-unload hook. The boxes are modal and would
 * block the test. A BoxAnswerer therefore polls every 20 ms for the active modal widget and runs a
 * scripted action on it. pageAnswer pairs such an answerer with a script that reports the dialog's
 * result through f('result', ...), which the fixture's recorder catches. The counting handler
 * wraps the real before-unload hook, so the last test can see that the hook ran even though no box
 * appeared.
 */
#include "support/engine_fixture.h"

#include "pageshell/js_dialog.h"
#include "pageshell/pageshell_client.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <atomic>
#include <thread>

using namespace pageshell_test;

namespace {

const QString dialogsPage = QStringLiteral("kivra://app/dialogs.html");

// Runs the action on the next modal box as soon as it shows (also inside the box's own event loop).
class BoxAnswerer : public QObject
{
public:
    // Polling starts at once, so the answerer must exist before the code that raises the box; it
    // acts only on the first modal widget it finds.
    explicit BoxAnswerer(std::function<void(QWidget*)> action)
        : action_(std::move(action))
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            // Null until a box is up; until then the timer keeps firing.
            if (QWidget* box = QApplication::activeModalWidget()) {
                // Stopped before the action, so a box that the action itself raises is not
                // answered by this object.
                timer_.stop();
                // Copied before the action, which may close and destroy the box.
                title = box->windowTitle();
                answered = true;
                action_(box);
            }
        });
        timer_.start(20);
    }
    QString title;
    // Also serves as the waitUntil condition in tests that must see the box handled.
    bool answered = false;

private:
    std::function<void(QWidget*)> action_;
    QTimer timer_;
};

// Clicks the first child button whose label matches exactly; if none matches, a failure is
// recorded and the test goes on.
void clickButton(QWidget* box, const QString& text)
{
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

// Counts before-unload calls and still returns the real handler's answer. The counter is atomic
// because the test polls it while the engine calls the hook.
class CountingDialogHandler : public pageshell::JSDialogHandler
{
public:
    bool OnBeforeUnloadDialog(const pageshell::BrowserRef& browser, const QString& message) override
    {
        ++beforeUnload;
        return JSDialogHandler::OnBeforeUnloadDialog(browser, message);
    }
    std::atomic<int> beforeUnload { 0 };
};

} // namespace

class JsDialogTest : public EngineFixture
{
protected:
    // Installs the counting handler for every test, so all dialogs here go through it and through
    // the real JSDialogHandler behaviour.
    void SetUp() override
    {
        EngineFixture::SetUp();
        handler_ = std::make_shared<CountingDialogHandler>();
        engine_.GetClient()->SetJsDialogHandler(handler_);
    }

    // Runs the page's expression under a box answerer; the text the page then sends with f('result', ...).
    QString pageAnswer(QWebEnginePage* page, const QString& expression, std::function<void(QWidget*)> action,
        QString* title = nullptr)
    {
        // Cleared so that the result waited for comes from this expression and not from an earlier
        // one.
        recorder_.clear();
        // The answerer lives only for this call, so its polling ends once the answer has been
        // read.
        BoxAnswerer answerer(std::move(action));
        // String() turns every result into text: a cancelled prompt reports the word null, and an
        // emptied one reports an empty string.
        runJs(page, QStringLiteral("f('result', String(%1))").arg(expression));
        CallRecorder::Call call;
        if (!recorder_.waitFor(QStringLiteral("l[s:result,"), &call))
            return QStringLiteral("no answer");
        if (title)
            *title = answerer.title;
        // Argument 0 is the 'result' tag; argument 1 is the expression's text.
        return call.arguments->GetString(1);
    }

    std::shared_ptr<CountingDialogHandler> handler_;
};

TEST_F(JsDialogTest, ConfirmAndPromptAnswers)
{
    ui::CefWgt* widget = openPage(dialogsPage);
    ASSERT_TRUE(widget);
    QWebEnginePage* page = pageOf(widget);
    QString title;

    // Closing the confirm box without a button counts as false.
    EXPECT_EQ(pageAnswer(
                  page, QStringLiteral("confirm('sure?')"), [](QWidget* box) { box->close(); }, &title),
        QStringLiteral("false"));
    EXPECT_EQ(title, QStringLiteral("确认"));
    // The button labelled 是 accepts (true), and 否 declines (false).
    EXPECT_EQ(
        pageAnswer(page, QStringLiteral("confirm('sure?')"), [](QWidget* box) { clickButton(box, "是"); }),
        QStringLiteral("true"));
    EXPECT_EQ(
        pageAnswer(page, QStringLiteral("confirm('sure?')"), [](QWidget* box) { clickButton(box, "否"); }),
        QStringLiteral("false"));

    // Builds an action that may type into the box's line edit and then clicks a button. A null
    // QString leaves the default text alone, while an empty one clears the field.
    const auto typeAndClick = [](const QString& typed, const QString& button) {
        return [typed, button](QWidget* box) {
            if (!typed.isNull())
                box->findChild<QLineEdit*>()->setText(typed);
            clickButton(box, button);
        };
    };
    // The untouched default text is accepted, so the page gets def.
    EXPECT_EQ(
        pageAnswer(page, QStringLiteral("prompt('name?', 'def')"), typeAndClick(QString(), "确定"), &title),
        QStringLiteral("def"));
    EXPECT_EQ(title, QStringLiteral("提示"));
    // An emptied field is accepted, so the page gets an empty string, not null.
    EXPECT_EQ(
        pageAnswer(page, QStringLiteral("prompt('name?', 'def')"), typeAndClick(QStringLiteral(""), "确定")),
        QString());
    // Cancel discards the typed text, and prompt returns null, which String() writes as null.
    EXPECT_EQ(pageAnswer(page, QStringLiteral("prompt('name?', 'def')"),
                  typeAndClick(QStringLiteral("abc"), "取消")),
        QStringLiteral("null"));

    // The answers as the callback sees them.
    bool ok = true;
    QString text = QStringLiteral("unset");
    {
        // Called directly, a cancel gives false with an empty string, and an emptied accept gives
        // true with an empty string, so only the flag tells them apart.
        BoxAnswerer answerer(typeAndClick(QStringLiteral("typed"), "取消"));
        // The checks after this block rely on the callback having run by the time ShowJsPromptDlg
        // returns.
        pageshell::JsPopupDlg::Get()->ShowJsPromptDlg(
            QStringLiteral("m"), QStringLiteral("d"), [&](bool a, QString t) {
                ok = a;
                text = t;
            });
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, QString());
    {
        BoxAnswerer answerer(typeAndClick(QStringLiteral(""), "确定"));
        pageshell::JsPopupDlg::Get()->ShowJsPromptDlg(
            QStringLiteral("m"), QStringLiteral("d"), [&](bool a, QString t) {
                ok = a;
                text = t;
            });
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, QString());
}

// A confirm or prompt asked on a thread other than the GUI thread: the box still shows on the GUI thread,
// and the asker gets the user's answer in its own locals before the call returns.
TEST_F(JsDialogTest, ConfirmAndPromptAskedFromAnotherThreadAnswerTheAsker)
{
    // One row per dialog kind and answer; ok and text are what OnJSDialog must write back to the
    // asker.
    struct Case
    {
        pageshell::JSDialogType type;
        std::function<void(QWidget*)> answer;
        bool ok;
        QString text;
    };
    const Case cases[] = {
        { pageshell::JSDIALOGTYPE_CONFIRM, [](QWidget* box) { clickButton(box, "是"); }, true, QString() },
        { pageshell::JSDIALOGTYPE_CONFIRM, [](QWidget* box) { box->close(); }, false, QString() },
        { pageshell::JSDIALOGTYPE_PROMPT,
            [](QWidget* box) {
                box->findChild<QLineEdit*>()->setText(QStringLiteral("面馆"));
                clickButton(box, "确定");
            },
            true, QStringLiteral("面馆") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        BoxAnswerer answerer(c.answer);
        std::atomic<bool> returned { false };
        // Set to the opposite of the expected answer, so a call that never writes ok fails the
        // check.
        bool answeredOk = !c.ok;
        QString answeredText = QStringLiteral("unset");
        std::thread asker([&] {
            // The asking thread's own locals, handed to OnJSDialog by reference and copied out
            // only after it returns.
            bool ok = !c.ok;
            QString text;
            handler_->OnJSDialog(pageshell::BrowserRef(), QUrl(dialogsPage), c.type, QStringLiteral("sure?"),
                QStringLiteral("def"), ok, text);
            answeredOk = ok;
            answeredText = text;
            returned = true;
        });
        // waitUntil keeps the GUI thread's events running, which lets the box show and the
        // answerer's timer fire.
        EXPECT_TRUE(waitUntil([&] { return returned.load(); }));
        // Answered by now when the call waited; else the late answer still gets its box closed.
        EXPECT_TRUE(waitUntil([&] { return answerer.answered; }));
        // Joined before the checks so the thread's writes are complete and visible.
        asker.join();
        EXPECT_EQ(answeredOk, c.ok);
        EXPECT_EQ(answeredText, c.text);
    }
}

TEST_F(JsDialogTest, AlertDoesNotHoldThePageAndBeforeUnloadShowsNothing)
{
    ui::CefWgt* widget = openPage(dialogsPage);
    ASSERT_TRUE(widget);
    QWebEnginePage* page = pageOf(widget);

    // The answerer closes the alert, but f('after-alert') is awaited first, because the page's
    // script continues without waiting for the box.
    BoxAnswerer alertBox([](QWidget* box) { box->close(); });
    runJs(page, QStringLiteral("alert('hello'); f('after-alert')"));
    ASSERT_TRUE(recorder_.waitFor(QStringLiteral("l[s:after-alert]")));
    ASSERT_TRUE(waitUntil([&] { return alertBox.answered; }));
    EXPECT_EQ(alertBox.title, QStringLiteral("警告"));

    // Before-unload only asks after the user has touched the page.
    runJs(page,
        QStringLiteral("window.onbeforeunload = function (e) { e.preventDefault(); e.returnValue = 'x'; };"));
    // The view's focus proxy takes the input, and a click on it counts as the user touching the
    // page.
    QWidget* input = widget->browser()->page()->view()->focusProxy();
    ASSERT_TRUE(input);
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    // Gives the click time to reach the page before the navigation starts.
    waitUntil([] { return false; }, 300);

    // Any box shown during the navigation would be closed here and marked as answered.
    BoxAnswerer unexpected([](QWidget* box) { box->close(); });
    page->load(QUrl(QStringLiteral("kivra://app/chinese.html")));
    // The hook must be called even though no box is shown.
    ASSERT_TRUE(waitUntil([&] { return handler_->beforeUnload > 0; }));
    waitUntil([] { return false; }, 500);
    EXPECT_FALSE(unexpected.answered) << "a box was shown";
    // The URL is still the dialogs page, so the load of the other page did not take place.
    EXPECT_EQ(page->url(), QUrl(dialogsPage)) << "the page stays, as a cancelled box would leave it";
}
