#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
#include "xevents.h"
#include "xserver.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#ifdef OSTRANE_PROGRAM
namespace {

std::string capture(const char* command) {
    std::string out;
    FILE* p = popen(command, "r");
    if (!p) return out;
    std::array<char, 256> buffer;
    while (fgets(buffer.data(), buffer.size(), p)) out += buffer.data();
    pclose(p);
    return out;
}

int waitExit(pid_t pid, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        usleep(20000);
    }
    return -1;
}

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
    // Leaks are the close test's concern (tests/game); under the address
    // sanitizer the drawing driver leaves unattributable ones behind.
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (asan + ":detect_leaks=0").c_str(), 1);
    const char* argv[] = {OSTRANE_PROGRAM, nullptr};
    pid_t pid;
    const int spawned = posix_spawn(&pid, OSTRANE_PROGRAM, nullptr, nullptr, (char**)argv, environ);
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    ASSERT_EQ(spawned, 0);

    std::string info;
    for (int i = 0; i < 300 && info.find("Window id:") == std::string::npos; ++i) {
        info = capture("xwininfo -name Ostrane 2>/dev/null");
        if (info.find("Window id:") == std::string::npos) usleep(50000);
    }
    ASSERT_NE(info.find("Window id:"), std::string::npos) << "no window titled Ostrane";
    ::Window id = strtoul(info.c_str() + info.find("Window id:") + 10, nullptr, 0);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);

    // Frames arrive at their own pace under a software renderer
    std::map<unsigned long, int> colours;
    for (int i = 0; i < 100 && !looksRendered(colours); ++i) {
        usleep(100000);
        colours = sampleColours(display, id, 1280, 1024);
    }
    EXPECT_TRUE(looksRendered(colours)) << "the window shows no rendered scene: " << colours.size() << " colours";

    xevents::sendProtocol(display, id, "WM_DELETE_WINDOW");
    XCloseDisplay(display);
    int code = waitExit(pid, 15000);
    if (code == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(code, 0);
}

} // namespace
#endif
