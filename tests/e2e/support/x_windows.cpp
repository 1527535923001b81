/*
 * Finds the top-level windows of given processes by running xwininfo and xprop and parsing their
 * text. viewableWindows keeps the root's children that match the geometry pattern and are large
 * enough. It then asks xprop for each window's PID and xwininfo for its map state, so each window
 * kept costs two more tool runs. screenSize, isCentred and describe serve the test's checks and
 * failure messages.
 */
#include "support/x_windows.h"

#include "support/processes.h"

#include <QRegularExpression>
#include <QString>

#include <cstdlib>
#include <sstream>

namespace e2e {

namespace {

int numberAfter(const std::string& text, const std::string& label)
{
    const std::size_t at = text.find(label);
    // Returns -1 when the label is absent; atoi reads the digits after it, so "Width: 1920" gives
    // 1920.
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
}

pid_t windowPid(const std::string& id)
{
    const Processes::ToolRun run = Processes::runTool({ "xprop", "-id", id, "_NET_WM_PID" }, 5000);
    const std::size_t at = run.output.find(" = ");
    // xprop prints a line such as "_NET_WM_PID(CARDINAL) = 1234". A missing property or failed run
    // gives 0, which no process in the set has.
    return run.status == 0 && at != std::string::npos ? std::atoi(run.output.c_str() + at + 3) : 0;
}

bool isViewable(const std::string& id)
{
    const Processes::ToolRun run = Processes::runTool({ "xwininfo", "-id", id }, 5000);
    return run.status == 0 && run.output.find("Map State: IsViewable") != std::string::npos;
}

} // namespace

ScreenSize screenSize()
{
    const Processes::ToolRun run = Processes::runTool({ "xwininfo", "-root" }, 5000);
    return { numberAfter(run.output, "Width: "), numberAfter(run.output, "Height: ") };
}

std::vector<XWindow> viewableWindows(const std::set<pid_t>& pids)
{
    std::vector<XWindow> windows;
    if (pids.empty())
        return windows;
    const Processes::ToolRun run = Processes::runTool({ "xwininfo", "-root", "-children" }, 5000);
    // A child line: `0x400007 "title": ("name" "Class")  312x455+484+284  +484+284`.
    static const QRegularExpression line(QStringLiteral(
        R"(^\s*(0x[0-9a-f]+) .*\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+([+-]-?\d+)([+-]-?\d+)\s*$)"));
    std::istringstream lines(run.output);
    std::string text;
    while (std::getline(lines, text)) {
        const QRegularExpressionMatch match = line.match(QString::fromStdString(text));
        if (!match.hasMatch())
            continue;
        XWindow window;
        window.id = match.captured(1).toStdString();
        window.width = match.captured(2).toInt();
        window.height = match.captured(3).toInt();
        window.x = match.captured(4).toInt();
        window.y = match.captured(5).toInt();
        // Qt keeps small unmapped helper windows of its own; only real windows are looked at closely.
        if (window.width < 50 || window.height < 50)
            continue;
        window.pid = windowPid(window.id);
        // The PID is checked before the map state, so windows of other processes cost no xwininfo
        // run.
        if (pids.count(window.pid) == 0 || !isViewable(window.id))
            continue;
        windows.push_back(window);
    }
    return windows;
}

bool isCentred(const XWindow& window, const ScreenSize& screen)
{
    // Centred means 2x + w equals the screen size. A 312-wide window on 1920 needs x = 804. On
    // 1921, x = 804 gives 1920, within 1.
    return std::abs(2 * window.x + window.width - screen.width) <= 1
        && std::abs(2 * window.y + window.height - screen.height) <= 1;
}

std::string describe(const std::vector<XWindow>& windows)
{
    std::string text;
    for (const XWindow& window : windows) {
        text += window.id + " pid " + std::to_string(window.pid) + " " + std::to_string(window.width) + "x"
            + std::to_string(window.height) + "+" + std::to_string(window.x) + "+" + std::to_string(window.y)
            + "; ";
    }
    // Gives "none" when the list is empty.
    return text.empty() ? "none" : text;
}

} // namespace e2e
