#pragma once
// Helpers for tests that drive a real X11 window from the outside.
#include <gtest/gtest.h> // before the X11 headers: they define None
#include "window/x11window.h"
#include <X11/Xatom.h>
#include <chrono>
#include <functional>
#include <thread>

namespace xevents {

// Sends a WM_PROTOCOLS client message (WM_DELETE_WINDOW, WM_TAKE_FOCUS, ...)
// to a window, as a window manager does.
inline void sendProtocol(Display* display, ::Window window, const char* protocol) {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = XInternAtom(display, protocol, False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &e);
    XFlush(display);
}

// Waits until the X server shows the window. A window manager maps it only
// once it gets to run: on a loaded machine that takes seconds, so the
// default wait is long, and a window that shows ends it at once.
inline bool waitViewable(Display* display, ::Window window, int timeoutMs = 60000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        XWindowAttributes a;
        if (XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

// Pumps the window's events into input until done() holds or time runs out
// (by default long, as above: what a test waits for ends the wait).
inline bool pumpUntil(base::X11Window* window, base::Input* input, const std::function<bool()>& done,
                      int timeoutMs = 60000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        XSync(window->getDisplay(), False);
        window->pumpEvents(input);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

// The window's top-left corner in root coordinates.
inline Point rootPosition(Display* display, ::Window window) {
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return Point(x, y);
}

} // namespace xevents
