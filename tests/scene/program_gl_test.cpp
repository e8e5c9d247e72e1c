#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
#include "program.h"
#include "xevents.h"
#include "xserver.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <map>
#include <unistd.h>
#include <string>

#ifdef OSTRANE_PROGRAM
namespace {

// How often each colour turns up in a grid of samples over the window
std::map<unsigned long, int> sampleColours(Display* display, ::Window id, int width, int height) {
    std::map<unsigned long, int> colours;
    XImage* image = XGetImage(display, id, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return colours;
    for (int y = 0; y < height; y += 8)
        for (int x = 0; x < width; x += 8) ++colours[XGetPixel(image, x, y) & 0xffffff];
    XDestroyImage(image);
    return colours;
}

// A cleared window is one colour; a scene shows several, none of them
// covering nearly everything
bool looksRendered(const std::map<unsigned long, int>& colours) {
    int total = 0, most = 0;
    for (const auto& [colour, count] : colours) {
        total += count;
        most = std::max(most, count);
    }
    return colours.size() >= 4 && most < total * 9 / 10;
}

TEST(ProgramGL, ShowsARenderedSceneAndClosesOnRequest) {
    xserver::PrivateServer server(false);
    ASSERT_TRUE(server.ok());
    // Under the sanitizers a leak at exit makes the exit status non-zero
    const pid_t pid = program::spawn(OSTRANE_PROGRAM, "detect_leaks=1");
    ASSERT_NE(pid, -1);

    const std::string info = program::findWindow(pid);
    ASSERT_NE(info, "") << "no window titled Ostrane";
    ::Window id = program::windowId(info);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);

    // Frames arrive at their own pace under a software renderer, slower
    // under the sanitizers and on a busy machine
    std::map<unsigned long, int> colours;
    program::waitWhileRunning(
        pid,
        [&] {
            // The window goes with the program
            if (program::exited(pid)) return false;
            colours = sampleColours(display, id, 1280, 1024);
            return looksRendered(colours);
        },
        "a rendered scene in the window");
    EXPECT_TRUE(looksRendered(colours)) << "the window shows no rendered scene: " << colours.size() << " colours";

    xevents::sendProtocol(display, id, "WM_DELETE_WINDOW");
    XCloseDisplay(display);
    const int code = program::finish(pid);
    EXPECT_EQ(code, 0);
}

} // namespace
#endif
