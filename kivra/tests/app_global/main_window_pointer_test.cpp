// The main window pointer of the program's state: set on the GUI thread as the window opens and closes,
// tested on the page-call thread before it posts work to the window. scripts/tsan.sh runs this under
// ThreadSanitizer, which reports the two threads' accesses unless they are synchronised.
#include "app_global/app_global.h"
#include "ui/main_window_i.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class IdleWindow : public ui::MainWindowI
{
public:
    void startFlashIcon() override { }
    void stopFlashIcon() override { }
    void flashTaskbar() override { }
    void exitApp() override { }
    bool isMinimized() override { return false; }
    void showNormal() override { }
    void showMinimized() override { }
    void raise() override { }
};

TEST(AppGlobalTest, ThePageCallThreadSeesTheMainWindowOpenAndCloseSafely)
{
    IdleWindow window;
    std::atomic<bool> calling { true };
    std::atomic<long> seenOpen { 0 };
    std::atomic<long> seenClosed { 0 };
    std::thread pageCalls([&] {
        while (calling) {
            if (app_global::mainWindow() == &window)
                ++seenOpen;
            else
                ++seenClosed;
        }
    });
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((seenOpen == 0 || seenClosed == 0) && std::chrono::steady_clock::now() < giveUpAt) {
        for (int i = 0; i < 1000; ++i) {
            app_global::setMainWindow(&window);
            app_global::setMainWindow(nullptr);
        }
        app_global::setMainWindow(&window);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        app_global::setMainWindow(nullptr);
    }
    calling = false;
    pageCalls.join();
    EXPECT_GT(seenOpen.load(), 0);
    EXPECT_GT(seenClosed.load(), 0);
    EXPECT_EQ(app_global::mainWindow(), nullptr);
}

} // namespace
