/*
 * Unit tests of the scheme handler and of App's command-line switches, run without an engine.
 * serve() drives a handler through ProcessRequest, GetResponseHeaders and ReadResponse, in that
 * order. It records the pack paths asked, the status, the MIME type, the length and each chunk
 * read. GpuDevices fakes a device folder, so the tests can choose whether App finds a render node.
 */
#include "cefapp/app.h"
#include "cefapp/scheme_handler.h"

#include <pageshell/command_line.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

using cefapp::scheme::KivraSchemeHandler;
using cefapp::scheme::SchemeHandlerFactory;

namespace {

// length starts at -1 so an unset length is told apart from 0; chunks holds the byte count of each
// read that returned true.
struct Served
{
    QStringList asked;
    int status = 0;
    QString mimeType;
    qint64 length = -1;
    QByteArray body;
    std::vector<int> chunks;
};

// Runs one request through the factory's handler as the engine does, reading in pieces of chunkSize.
Served serve(const QString& url, const QByteArray& data, int chunkSize = 4096)
{
    Served served;
    // data is captured by value and served for any path; served is captured by reference to log
    // each path asked.
    SchemeHandlerFactory factory([&served, data](const QString& path) {
        served.asked << path;
        return data;
    });
    std::unique_ptr<pageshell::PageshellSchemeHandler> handler = factory.Create(QStringLiteral("kivra"), url);
    // With no handler, status stays 0 and asked stays empty.
    if (!handler)
        return served;
    handler->ProcessRequest(url);
    pageshell::SchemeResponse response;
    handler->GetResponseHeaders(response, served.length);
    served.status = response.status;
    served.mimeType = response.mimeType;
    std::vector<char> buffer(static_cast<size_t>(chunkSize));
    int read = 0;
    // Reads until ReadResponse returns false; read holds the byte count of that piece.
    while (handler->ReadResponse(buffer.data(), chunkSize, read)) {
        served.chunks.push_back(read);
        served.body.append(buffer.data(), read);
    }
    return served;
}

} // namespace

TEST(KivraScheme, AsksThePackUnderTheSchemeFolder)
{
    struct Case
    {
        QString url;
        QString packPath;
    };
    // Query and fragment are dropped from the pack path, and "dist/" becomes "dist.html".
    const std::vector<Case> cases {
        { "kivra://dist/index.html#/error/net?code=-106", "kivra/dist/index.html" },
        { "kivra://dist/", "kivra/dist.html" },
        { "kivra://dist/js/app.js?v=3", "kivra/dist/js/app.js" },
        { "kivra://dist/static/logo.png", "kivra/dist/static/logo.png" },
    };
    for (const Case& c : cases) {
        const Served served = serve(c.url, "<html></html>");
        EXPECT_EQ(served.asked, QStringList { c.packPath }) << c.url.toStdString();
        EXPECT_EQ(served.status, 200) << c.url.toStdString();
        EXPECT_EQ(served.body, QByteArray("<html></html>")) << c.url.toStdString();
    }
    // An .html address is answered as text/html.
    EXPECT_EQ(serve("kivra://dist/index.html#/login", "x").mimeType, QStringLiteral("text/html"));
}

TEST(KivraScheme, MissingAndEmptyFilesAnswer404WithoutBody)
{
    // A null and an empty non-null QByteArray both count as empty: each gives 404, length 0 and
    // not a single chunk.
    for (const QByteArray& data : { QByteArray(), QByteArray("") }) {
        const Served served = serve("kivra://dist/missing.js", data);
        EXPECT_EQ(served.status, 404);
        EXPECT_EQ(served.length, 0);
        EXPECT_TRUE(served.body.isEmpty());
        EXPECT_TRUE(served.chunks.empty());
    }
}

TEST(KivraScheme, ReadsOutInTheEnginesChunksAndNoFurther)
{
    QByteArray data(10000, '\0');
    // The pattern repeats every 251 bytes, out of step with 4096, so a misplaced piece would show.
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i % 251);
    const Served served = serve("kivra://dist/big.bin", data, 4096);
    // 10000 = 4096 + 4096 + 1808: the last read is short, and nothing more is read after it.
    EXPECT_EQ(served.chunks, (std::vector<int> { 4096, 4096, 1808 }));
    EXPECT_EQ(served.body, data);
    EXPECT_EQ(served.length, 10000);
}

TEST(KivraScheme, OnlyTheExactSchemeNameGetsAHandler)
{
    SchemeHandlerFactory factory([](const QString&) { return QByteArray("x"); });
    EXPECT_NE(factory.Create(QStringLiteral("kivra"), QStringLiteral("kivra://dist/")), nullptr);
    // Case and extra characters matter; the empty name and other schemes get no handler either.
    for (const char* other : { "Kivra", "KIVRA", "kivra2", "", "http" })
        EXPECT_EQ(factory.Create(QString::fromLatin1(other), QStringLiteral("kivra://dist/")), nullptr)
            << other;
}

TEST(KivraScheme, AHandlerWithoutSourceServes404)
{
    // A null source still yields a handler, whose LoadData then answers 404.
    SchemeHandlerFactory factory(nullptr);
    auto handler = factory.Create(QStringLiteral("kivra"), QStringLiteral("kivra://dist/"));
    ASSERT_NE(handler, nullptr);
    handler->ProcessRequest(QStringLiteral("kivra://dist/"));
    pageshell::SchemeResponse response;
    qint64 length = -1;
    handler->GetResponseHeaders(response, length);
    EXPECT_EQ(response.status, 404);
}

// A machine's graphics devices, as /dev/dri lists them: with a render node or without any.
class GpuDevices
{
public:
    // With renderNode, an empty file named renderD128 goes into the temporary folder; otherwise
    // the folder stays empty.
    explicit GpuDevices(bool renderNode)
    {
        if (renderNode) {
            QFile node(folder_.filePath(QStringLiteral("renderD128")));
            node.open(QIODevice::WriteOnly);
        }
    }
    QString path() const { return folder_.path(); }

private:
    // QTemporaryDir removes the folder and its contents when the object is destroyed.
    QTemporaryDir folder_;
};

TEST(CefApp, OnlyTheMainProgramsApplicationDisablesWebSecurity)
{
    const GpuDevices gpu(true);
    pageshell::CommandLine mainProgram;
    // An empty process type stands for the main program; the render node keeps --disable-gpu off.
    cefapp::App(cefapp::App::WebSecurity::Disabled, gpu.path())
        .OnBeforeCommandLineProcessing(QString(), mainProgram);
    EXPECT_EQ(mainProgram.GetSwitches(), QStringList { "--disable-web-security" });

    pageshell::CommandLine renderer;
    cefapp::App(cefapp::App::WebSecurity::Disabled, gpu.path())
        .OnBeforeCommandLineProcessing(QStringLiteral("renderer"), renderer);
    // The switch follows the App's mode, not the process type: a renderer gets it as well.
    EXPECT_EQ(renderer.GetSwitches(), QStringList { "--disable-web-security" });

    pageshell::CommandLine launcher;
    cefapp::App(cefapp::App::WebSecurity::Kept, gpu.path())
        .OnBeforeCommandLineProcessing(QString(), launcher);
    // With web security kept and a render node present, no switch is added.
    EXPECT_TRUE(launcher.GetSwitches().isEmpty());
}

// Without a graphics device (a headless X server, a virtual machine) the engine does without the GPU
// rather than failing to start its GPU process and printing so at every start.
TEST(CefApp, NoGraphicsDeviceNoGpu)
{
    const GpuDevices none(false);
    pageshell::CommandLine launcher;
    cefapp::App(cefapp::App::WebSecurity::Kept, none.path())
        .OnBeforeCommandLineProcessing(QString(), launcher);
    EXPECT_EQ(launcher.GetSwitches(), QStringList { "--disable-gpu" });

    pageshell::CommandLine missingFolder;
    // A folder that does not exist counts like an empty one.
    cefapp::App(cefapp::App::WebSecurity::Kept, none.path() + QStringLiteral("/absent"))
        .OnBeforeCommandLineProcessing(QString(), missingFolder);
    EXPECT_EQ(missingFolder.GetSwitches(), QStringList { "--disable-gpu" });
}
