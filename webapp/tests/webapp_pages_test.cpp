// The sample application as packed: the shipped defaults the settings store installs, every page and
// asset byte-exact, each route rendered from the built pack through the engine.
#include "pack_engine.h"

#include <packreader/res_loader.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QVariantMap>
#include <QWebEnginePage>

#include <iterator>

using namespace webapp_test;
using pageshell_test::runJs;
using pageshell_test::waitUntil;

namespace {

// Reads a whole pack entry. It returns an empty array when the entry is missing, cannot be opened
// or reads short, so an empty entry and a failed read look the same.
QByteArray packEntry(const QString& name)
{
    common::RefPtr<resource::ResFileIF> file = resource::ResLoader::get(packPath())->getFile(name);
    if (!file || !file->open())
        return QByteArray();
    // The buffer is sized from the entry and zero-filled before reading.
    QByteArray data(static_cast<int>(file->size()), '\0');
    const int read = file->read(data.data(), data.size());
    file->close();
    // A short read is treated as a failure, not returned as partial data.
    return read == data.size() ? data : QByteArray();
}

QJsonObject packObject(const QString& name)
{
    // Bad JSON or a value that is not an object gives an empty object, so the checks below fail on
    // their defaults instead of crashing.
    const QJsonDocument document = QJsonDocument::fromJson(packEntry(name));
    return document.isObject() ? document.object() : QJsonObject();
}

} // namespace

TEST(WebappPack, HoldsTheDefaultSettingsTheStoreReads)
{
    const QJsonObject basis = packObject(QStringLiteral("setting/Settings-Basis.json"));
    // The default "x" makes a missing or non-string version fail rather than compare as text.
    EXPECT_EQ(basis.value("version").toString("x"), QStringLiteral("0"));
    // With the default "x", a missing key cannot pass as an empty string. The next line also
    // requires that the value be a string.
    EXPECT_EQ(basis.value("capi_url").toString("x"), QString()) << "the sample has no update server";
    EXPECT_TRUE(basis.value("capi_url").isString());
    EXPECT_EQ(basis.value("start_url").toString(), QStringLiteral("kivra://dist/index.html#/main"));
    const QJsonArray tones = basis.value("tones").toArray();
    ASSERT_EQ(tones.size(), 2);
    // Tone ids must run 0, 1 in array order. `toInt(-1)` makes a missing id fail.
    for (int i = 0; i < tones.size(); ++i) {
        const QJsonObject tone = tones.at(i).toObject();
        EXPECT_EQ(tone.value("id").toInt(-1), i);
        EXPECT_FALSE(tone.value("name").toString().isEmpty());
        EXPECT_TRUE(tone.value("filepath").isString());
    }

    const QJsonObject app = packObject(QStringLiteral("setting/Settings-App.json"));
    const QJsonObject general = app.value("general").toObject();
    EXPECT_EQ(general.value("tone").toObject().value("id").toInt(-1), 0);
    EXPECT_EQ(general.value("closeButtonAction").toString(), QStringLiteral("ask"));
    EXPECT_TRUE(app.value("profiles").isObject());
    EXPECT_TRUE(app.value("sn").isString());

    // The env file must parse as an object and must be empty.
    const QByteArray env = packEntry(QStringLiteral("setting/Settings-Env.json"));
    ASSERT_TRUE(QJsonDocument::fromJson(env).isObject());
    EXPECT_TRUE(QJsonDocument::fromJson(env).object().isEmpty());
}

TEST(WebappPack, HoldsEveryPageAndAssetByteExact)
{
    const QDir dist(QStringLiteral(WEBAPP_DIST_DIR));
    // Walks every file under the dist folder, subfolders included.
    QDirIterator it(dist.absolutePath(), QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray expected = file.readAll();
        // Maps a dist path to its pack name. For example, `css/app.css` becomes
        // `kivra/dist/css/app.css`.
        const QString entry = QStringLiteral("kivra/dist/") + dist.relativeFilePath(path);
        // An empty file can only be checked as reading empty, and it is not counted.
        if (expected.isEmpty()) {
            // The pack reader cannot tell an empty entry from a missing one; both serve as 404.
            EXPECT_TRUE(packEntry(entry).isEmpty()) << entry.toStdString();
            continue;
        }
        EXPECT_EQ(packEntry(entry), expected) << entry.toStdString();
        ++files;
    }
    // At least 11 non-empty files must have matched, so a dist folder that is almost empty fails.
    EXPECT_GT(files, 10);

    const QByteArray blob = packEntry(QStringLiteral("kivra/dist/test/blob.bin"));
    ASSERT_EQ(blob.size(), WEBAPP_BLOB_SIZE);
    QSet<char> values;
    // A `QSet` of char holds each distinct byte value once, so 256 entries means every value
    // appears.
    for (char byte : blob)
        values.insert(byte);
    EXPECT_EQ(values.size(), 256) << "every byte value, NUL included";

    // `kivra/dist.html` is its own entry, outside the dist folder.
    EXPECT_FALSE(packEntry(QStringLiteral("kivra/dist.html")).isEmpty());
    for (const QString& fixture : { QStringLiteral("online_58_normal_barcode/order.json"),
             QStringLiteral("dine_80_without_table/order.json"),
             QStringLiteral("phone_80_normal_barcode/order.json"),
             QStringLiteral("summary_58_discount_two_copies/summary.json"),
             QStringLiteral("summary_58_discount_two_copies/restaurant.json") })
        EXPECT_FALSE(packEntry(QStringLiteral("kivra/dist/fixtures/") + fixture).isEmpty())
            << fixture.toStdString();
}

// What reaches the page comes in as text only; the sources must not hold the ways around that.
TEST(WebappPack, SourcesUseNoMarkupSinksOrInlineCode)
{
    const QDir dist(QStringLiteral(WEBAPP_DIST_DIR));
    // These are plain substring checks, so a forbidden word fails the test even when it appears
    // inside a comment.
    const QStringList forbidden { QStringLiteral("innerHTML"), QStringLiteral("outerHTML"),
        QStringLiteral("insertAdjacentHTML"), QStringLiteral("document.write"), QStringLiteral("eval("),
        QStringLiteral("new Function"), QStringLiteral("setTimeout('"), QStringLiteral("setTimeout(\"") };
    // Matches an attribute starting with "on" inside a tag. For example, `<button onclick="x">`
    // matches.
    const QRegularExpression inlineHandler(QStringLiteral("<[^>]*\\son[a-z]+\\s*="));
    // Matches a script tag without a `src` attribute. `<script src="a.js">` passes and `<script>`
    // fails.
    const QRegularExpression inlineScript(QStringLiteral("<script(?![^>]*\\ssrc=)[^>]*>"));
    QDirIterator it(dist.absolutePath(), { QStringLiteral("*.js"), QStringLiteral("*.html") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const QString& word : forbidden)
            EXPECT_FALSE(text.contains(word)) << path.toStdString() << ": " << word.toStdString();
        // The inline handler and inline script checks apply only to HTML files.
        if (path.endsWith(QLatin1String(".html"))) {
            EXPECT_FALSE(inlineHandler.match(text).hasMatch()) << path.toStdString();
            EXPECT_FALSE(inlineScript.match(text).hasMatch()) << path.toStdString();
        }
    }
    QFile index(dist.filePath(QStringLiteral("index.html")));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(index.readAll());
    // `index.html` must declare UTF-8 and a `default-src 'self'` policy, with no `unsafe-` source
    // anywhere in it.
    EXPECT_TRUE(text.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    EXPECT_TRUE(text.contains(QStringLiteral("default-src 'self'")));
    EXPECT_FALSE(text.contains(QStringLiteral("unsafe-")));
}

class WebappPages : public WebappFixture
{
protected:
    void SetUp() override
    {
        WebappFixture::SetUp();
        // A desktop that answers what the pages ask on opening; everything else stays unanswered.
        setResponder([](const Request& request) -> std::optional<QJsonValue> {
            const QString& m = request.method;
            if (m == QLatin1String("pc.config.getEnv"))
                return QJsonValue(QString());
            // The usernames here and below carry markup, so that the routes can check it appears
            // as text and not as elements.
            if (m == QLatin1String("pc.profile.getCurrentProfile"))
                return QJsonObject { { "id", 3 }, { "username", "<b>kt-user</b>" }, { "isCurrent", true } };
            if (m == QLatin1String("pc.print.getPrinters"))
                return QJsonArray { QJsonObject { { "id", 0 }, { "isEnabled", true },
                    { "properties", QJsonObject { { "name", "KT" } } } } };
            if (m == QLatin1String("pc.profile.getProfiles"))
                return QJsonArray { QJsonObject { { "id", 3 }, { "username", "<i>甲</i>" },
                    { "restaurantNames", QJsonArray { "A", "B" } }, { "isCurrent", false } } };
            if (m == QLatin1String("pc.config.getConfig"))
                return QJsonObject { { "closeButtonAction", "minimize" },
                    { "isLaunchAfterSystemStartupEnabled", true }, { "isDevelopModeEnabled", false } };
            if (m == QLatin1String("pc.notify.getAvailableTones"))
                return QJsonArray { QJsonObject { { "id", 0 }, { "name", "叮咚" } },
                    QJsonObject { { "id", 1 }, { "name", "铃声" } } };
            if (m == QLatin1String("pc.notify.getCurrentTone"))
                return QJsonObject { { "id", 1 }, { "name", "铃声" } };
            if (m == QLatin1String("pc.print.getPrinterSettingsMode"))
                return QJsonValue(QStringLiteral("basis"));
            // Any other method stays unanswered, and the page's call waits.
            return std::nullopt;
        });
    }

    // Goes to the route and waits until the router has drawn it and the check holds.
    bool show(QWebEnginePage* page, const QString& hash, const QString& path, const QString& check)
    {
        // The hash is passed as a JSON string literal, so quotes in it cannot break the script.
        runJs(page, QStringLiteral("location.hash = %1").arg(quoted(hash)));
        return waitUntil([&] {
            // The route must be drawn and the check must hold in the same evaluation. Each try
            // waits at most 2000 ms for the script.
            return runJs(page,
                QStringLiteral("document.body.getAttribute('data-route') === %1 && (%2)")
                    .arg(quoted(path), check),
                2000)
                .toBool();
        });
    }

    static QString quoted(const QString& text)
    {
        // JSON-encodes a one-element array and strips the brackets, leaving a quoted, escaped JS
        // string. For example, `a'b` becomes `"a'b"`.
        return QString::fromUtf8(QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    }
};

// The main window's status bar starts with a dark head for a page with a side menu to continue; the
// sample has none, and its main page hides the head.
TEST_F(WebappPages, MainPageHidesTheStatusBarHead)
{
    ASSERT_TRUE(openPage(QStringLiteral("kivra://dist/index.html#/main")));
    ASSERT_TRUE(waitForRequests(QStringLiteral("pc.window.setStatusBarMaskVisible"), 1));
    const Request request = requestsOf(QStringLiteral("pc.window.setStatusBarMaskVisible")).front();
    ASSERT_TRUE(request.params);
    // `visible` must arrive as a real bool, not as 0 or a string.
    EXPECT_EQ(request.params->GetType(QStringLiteral("visible")), toolbox::VTYPE_BOOL);
    EXPECT_FALSE(request.params->GetBool(QStringLiteral("visible")));
}

TEST_F(WebappPages, EachRouteRendersFromThePack)
{
    ui::CefWgt* widget = openPage(QStringLiteral("kivra://dist/index.html#/main"));
    ASSERT_TRUE(widget);
    QWebEnginePage* page = pageOf(widget);
    EXPECT_EQ(runJs(page, QStringLiteral("document.title")).toString(), QStringLiteral("青禾桌商家版"));
    EXPECT_EQ(runJs(page, QStringLiteral("document.characterSet")).toString(), QStringLiteral("UTF-8"));
    // A computed `display` of `flex` holds only if the style sheet loaded.
    EXPECT_TRUE(
        runJs(page, QStringLiteral("getComputedStyle(document.getElementById('bar')).display === 'flex'"))
            .toBool())
        << "the style sheet came from the pack";

    struct Case
    {
        QString hash;
        QString path;
        QString check; // a script that is true once the route shows what it must
    };
    // Each check waits for the data the responder gives, and also proves that markup in names,
    // query values and URLs shows up as text.
    const Case cases[] = {
        { "#/main", "/main",
            "document.querySelector('#printers li') && document.querySelector('#printers li').textContent "
            "=== 'KT'"
            " && document.getElementById('profile').textContent.indexOf('<b>kt-user</b>') >= 0"
            " && !document.querySelector('#profile b')" },
        { "#/login/add?init=true", "/login/add",
            "document.querySelector('h1').textContent === '添加第一个账号'"
            " && document.body.classList.contains('launcher')" },
        { "#/login/add", "/login/add", "document.querySelector('h1').textContent === '添加账号'" },
        { "#/login/select", "/login/select",
            "document.querySelector('#profiles .name') && document.querySelector('#profiles "
            ".name').textContent"
            " === '<i>甲</i>' && !document.querySelector('#profiles i')" },
        { "#/general", "/general",
            "document.getElementById('close-action').value === 'minimize'"
            " && document.querySelectorAll('#tones li').length === 2"
            " && document.querySelector('#tones li.current span').textContent === '铃声'" },
        { "#/print", "/print",
            "document.getElementById('mode').textContent.indexOf('basis') >= 0"
            " && document.querySelectorAll('#printers li').length === 1" },
        { "#/dialog?from=%E4%B8%AD%3Cb%3E", "/dialog",
            "document.getElementById('from').textContent === '中<b>' && !document.querySelector('#from b')" },
        { "#/error/server?code=-102&message=ERR_CONNECTION_REFUSED&url="
          "http%3A%2F%2F127.0.0.1%3A18081%2Fx%3Fa%3D1%26b%3D2%23frag",
            "/error/server",
            "document.getElementById('url').textContent === 'http://127.0.0.1:18081/x?a=1&b=2#frag'"
            " && document.getElementById('code').textContent === '-102'"
            " && document.getElementById('message').textContent === 'ERR_CONNECTION_REFUSED'"
            " && !!document.getElementById('retry')" },
        { "#/error/net?code=-106&message=ERR_INTERNET_DISCONNECTED&url=kivra%3A%2F%2Fdist%2Findex.html",
            "/error/net", "!!document.getElementById('retry')" },
        { "#/error/unknow?code=-2&message=ERR_FAILED&url=file%3A%2F%2F%2Fetc%2Fpasswd", "/error/unknow",
            "document.getElementById('url').textContent === 'file:///etc/passwd' && "
            "!document.getElementById('retry')" },
        { "#/error/server?code=1&url=%3Cimg%20src%3Dx%20onerror%3Dwindow.__pwned%3D1%3E", "/error/server",
            "document.getElementById('url').textContent === '<img src=x onerror=window.__pwned=1>'"
            " && !document.querySelector('#view img') && !document.getElementById('retry')" },
        { "#/nowhere", "/nowhere", "document.getElementById('path').textContent === '/nowhere'" },
        { "#/selftest", "/selftest", "!!document.getElementById('results')" },
    };
    // The routes run in order on one page, each reached only by changing the hash.
    for (const Case& c : cases)
        EXPECT_TRUE(show(page, c.hash, c.path, c.check)) << c.hash.toStdString();
    // Checked after every route has run, so a handler from any URL case that had fired would show
    // here.
    EXPECT_TRUE(runJs(page, QStringLiteral("window.__pwned === undefined")).toBool());
}

// The add page says what became of the profile: refused, with the program's reason; not answered (the
// program stopped), that the outcome is unknown, for a profile added late must not read as failed.
TEST_F(WebappPages, AddingAProfileSaysWhatBecameOfIt)
{
    // Only the username "big" is refused. Any other name, such as "slow", gets no answer.
    setResponder([](const Request& request) -> std::optional<Answer> {
        if (request.method == QLatin1String("pc.config.getEnv"))
            return QJsonValue(QString());
        // Each step is checked before the next, so a request without params or without `addInfo`
        // is not dereferenced.
        if (request.method == QLatin1String("pc.profile.addProfile") && request.params
            && request.params->GetDictionary(QStringLiteral("addInfo"))
            && request.params->GetDictionary(QStringLiteral("addInfo"))->GetString(QStringLiteral("username"))
                == QLatin1String("big"))
            return Answer::error(
                QStringLiteral("INVALID_PARAMETER"), QStringLiteral("username is larger than 64 KiB."));
        return std::nullopt;
    });
    ui::CefWgt* widget = openPage(QStringLiteral("kivra://dist/index.html#/login/add"));
    ASSERT_TRUE(widget);
    QWebEnginePage* page = pageOf(widget);
    const auto statusBecomes = [&](const QString& text) {
        return waitUntil([&] {
            return runJs(page,
                QStringLiteral("document.querySelector('#view p.status').textContent === %1")
                    .arg(quoted(text)),
                2000)
                .toBool();
        });
    };
    ASSERT_TRUE(
        waitUntil([&] { return runJs(page, QStringLiteral("!!document.getElementById('add')")).toBool(); }));
    runJs(page,
        QStringLiteral("document.querySelector('input[type=text]').value = 'big';"
                       " document.getElementById('add').click();"));
    // The refusal shows the code and the message joined by ": ".
    EXPECT_TRUE(
        statusBecomes(QStringLiteral("添加失败：INVALID_PARAMETER: username is larger than 64 KiB.")));

    // The test's clock runs the wait out at once.
    runJs(page,
        QStringLiteral(
            "var realSetTimeout = window.setTimeout;"
            " window.setTimeout = function (f, ms) { window.__armed = ms; return realSetTimeout(f, 0); };"
            " document.querySelector('input[type=text]').value = 'slow';"
            " document.getElementById('add').click(); window.setTimeout = realSetTimeout;"));
    // The wait is run out at once and the status reports the outcome as unknown. The next line
    // checks that the wait armed was 35000 ms.
    EXPECT_TRUE(statusBecomes(QStringLiteral("桌面程序在 35 秒内没有回应，操作结果未知")));
    EXPECT_EQ(runJs(page, QStringLiteral("window.__armed")).toInt(), 35000);
}

TEST_F(WebappPages, RetryAddsACacheBusterAndKeepsTheFragment)
{
    ui::CefWgt* widget = openPage(QStringLiteral("kivra://dist/index.html#/nowhere"));
    ASSERT_TRUE(widget);
    QWebEnginePage* page = pageOf(widget);
    struct Case
    {
        QString failed;
        QString pattern; // what the retry address must match; empty: no retry
    };
    // Each case pairs a failed address with what its retry must look like. A stamp already in the
    // address is replaced, its fragment is kept, and `file:`, `javascript:` and addresses that
    // cannot be parsed get no retry.
    const Case cases[] = {
        { "http://127.0.0.1:18081/x?a=1&b=2", "^http://127\\.0\\.0\\.1:18081/x\\?a=1&b=2&_dc=\\d+$" },
        { "https://shop.example/", "^https://shop\\.example/\\?_dc=\\d+$" },
        { "kivra://dist/index.html#/main", "^kivra://dist/index\\.html\\?_dc=\\d+#/main$" },
        // The main program stamps the start address itself: a retry renews the stamp, never adds one.
        { "http://127.0.0.1:18081/x?a=1&b=2&_dc=1797296390",
            "^http://127\\.0\\.0\\.1:18081/x\\?a=1&b=2&_dc=\\d+$" },
        { "https://shop.example/?_dc=17&q=_dc#/m", "^https://shop\\.example/\\?q=_dc&_dc=\\d+#/m$" },
        { "file:///etc/passwd", "" },
        { "javascript:alert(1)", "" },
        { "not an address", "" },
    };
    for (const Case& c : cases) {
        // `String()` makes a null retry read as "null".
        const QString retry
            = runJs(page, QStringLiteral("String(kivraApp.retryAddress(%1))").arg(quoted(c.failed)))
                  .toString();
        if (c.pattern.isEmpty())
            EXPECT_EQ(retry, QStringLiteral("null")) << c.failed.toStdString();
        else
            EXPECT_TRUE(QRegularExpression(c.pattern).match(retry).hasMatch())
                << c.failed.toStdString() << " -> " << retry.toStdString();
    }
}

TEST_F(WebappPages, AssetsComeWithTheirTypesAndExactBytes)
{
    ui::CefWgt* widget = openPage(QStringLiteral("kivra://dist/index.html#/nowhere"));
    ASSERT_TRUE(widget);
    QWebEnginePage* page = pageOf(widget);
    struct Case
    {
        QString path;
        QString mime;
    };
    // The expected types, including `blob.bin` served as `text/html` and `.ttf` as `text/plain`.
    const Case cases[] = {
        { "index.html", "text/html" },
        { "css/app.css", "text/css" },
        { "js/app.js", "text/javascript" },
        { "assets/logo.png", "image/png" },
        { "assets/photo.jpg", "image/jpg" },
        { "assets/tone.mp3", "audio/mpeg" },
        { "assets/tone.ogg", "audio/ogg" },
        { "assets/font.ttf", "text/plain" },
        { "assets/icon.svg", "image/svg+xml" },
        { "assets/font.woff", "application/x-font-woff" },
        { "assets/font.eot", "application/octet-stream" },
        { "test/blob.bin", "text/html" },
        { "test/utf8.html", "text/html" },
    };
    // Each file fetched by the page itself; bytes kept as 0..255 codes.
    runJs(page,
        QStringLiteral(
            "window.__assets = {}; %1.forEach(function (path) {"
            "  var r = new XMLHttpRequest(); r.open('GET', path);"
            "  r.overrideMimeType('text/plain; charset=x-user-defined');"
            "  r.onload = function () { var sum = 0, t = r.responseText;"
            "    for (var i = 0; i < t.length; i++) sum = (sum * 31 + (t.charCodeAt(i) & 0xff)) % 1000000007;"
            "    __assets[path] = { status: r.status, type: r.getResponseHeader('Content-Type'),"
            "      length: t.length, sum: sum }; };"
            "  r.onerror = function () { __assets[path] = { status: -1 }; };"
            "  r.send(); });")
            .arg([&] {
                // The paths are passed to the page script as a compact JSON array literal.
                QJsonArray paths;
                for (const Case& c : cases)
                    paths.append(c.path);
                return QString::fromUtf8(QJsonDocument(paths).toJson(QJsonDocument::Compact));
            }()));
    // Waits until every fetch has either loaded or failed, since both add a key.
    ASSERT_TRUE(waitUntil([&] {
        return runJs(page, QStringLiteral("Object.keys(window.__assets).length"), 2000).toInt()
            == static_cast<int>(std::size(cases));
    }));
    for (const Case& c : cases) {
        QByteArray expected;
        // The blob's bytes come from the pack, the logo from the file built at build time, and the
        // rest from the dist folder.
        if (c.path == QLatin1String("test/blob.bin")) {
            expected = packEntry(QStringLiteral("kivra/dist/test/blob.bin"));
            ASSERT_EQ(expected.size(), WEBAPP_BLOB_SIZE);
        } else if (c.path == QLatin1String("assets/logo.png")) {
            // Rendered from its drawing at build time.
            QFile file(QStringLiteral(WEBAPP_LOGO));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            expected = file.readAll();
            ASSERT_GT(expected.size(), 100);
        } else {
            QFile file(QStringLiteral(WEBAPP_DIST_DIR "/") + c.path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.path.toStdString();
            expected = file.readAll();
        }
        qint64 sum = 0;
        // The same rolling sum the page computes. For example, bytes 1, 2 give 1, then 1×31+2 =
        // 33.
        for (char byte : expected)
            sum = (sum * 31 + static_cast<unsigned char>(byte)) % 1000000007;
        const QVariantMap got
            = runJs(page, QStringLiteral("__assets[%1]").arg(WebappPages::quoted(c.path))).toMap();
        EXPECT_EQ(got.value("status").toInt(), 200) << c.path.toStdString();
        // Only the part before `;` is compared, so a charset suffix does not matter.
        EXPECT_EQ(got.value("type").toString().section(QLatin1Char(';'), 0, 0), c.mime)
            << c.path.toStdString();
        // With `x-user-defined`, each byte becomes one character, so the text length equals the
        // byte count.
        EXPECT_EQ(got.value("length").toInt(), expected.size()) << c.path.toStdString();
        EXPECT_EQ(got.value("sum").toLongLong(), sum) << c.path.toStdString();
    }
}

TEST_F(WebappPages, PlainPagesOfThePackLoad)
{
    ui::CefWgt* utf8 = openPage(QStringLiteral("kivra://dist/test/utf8.html"));
    ASSERT_TRUE(utf8);
    EXPECT_EQ(runJs(pageOf(utf8), QStringLiteral("document.getElementById('text').textContent")).toString(),
        QStringLiteral("青禾桌：中文✓"))
        << "a page without a charset is read as UTF-8";
    ui::CefWgt* plain = openPage(QStringLiteral("kivra://dist/test/page.html"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(runJs(pageOf(plain), QStringLiteral("document.getElementById('text').textContent")).toString(),
        QStringLiteral("A plain page of the pack."));
    // Opening the bare dist address must serve the pack's `kivra/dist.html`, which holds the
    // `moved` element.
    ui::CefWgt* dist = openPage(QStringLiteral("kivra://dist/"));
    ASSERT_TRUE(dist);
    EXPECT_TRUE(runJs(pageOf(dist), QStringLiteral("!!document.getElementById('moved')")).toBool())
        << "kivra://dist/ is the pack's kivra/dist.html";
}
