#pragma once
// A private X server (Xvfb, optionally with the openbox window manager) for
// tests that need the display to themselves: synthetic input moves the one
// pointer and keyboard focus of a server, and tests run in parallel. DISPLAY
// points at the private server while the object lives.
#include <gtest/gtest.h> // before the X11 headers: they define None
#include "children.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace xserver {

class PrivateServer {
public:
    // Starts the server; ok() tells whether it (and the manager) came up.
    explicit PrivateServer(bool windowManager) {
        const char* saved = getenv("DISPLAY");
        m_hadDisplay = saved != nullptr;
        m_savedDisplay = saved ? saved : "";
        int fds[2];
        if (pipe(fds) != 0) return;
        const pid_t parent = getpid();
        m_xvfb = fork();
        if (m_xvfb == 0) {
            children::endWithParent(parent);
            close(fds[0]);
            quiet();
            std::string fd = std::to_string(fds[1]);
            // -noreset: the server must not restart when its last client leaves.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   "-noreset", (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        // The number arrives as a line, not necessarily in one piece.
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return;
        m_display = ":" + number;
        setenv("DISPLAY", m_display.c_str(), 1);
        // The number is announced before the server takes connections; a
        // busy machine may take its time, a server that ended never will
        while (!m_ok && !exited(m_xvfb)) {
            if (Display* x = XOpenDisplay(nullptr)) {
                XCloseDisplay(x);
                m_ok = true;
            } else {
                usleep(10000);
            }
        }
        if (!m_ok || !windowManager) return;
        m_openbox = fork();
        if (m_openbox == 0) {
            children::endWithParent(parent);
            quiet();
            execlp("openbox", "openbox", "--sm-disable", (char*)nullptr);
            _exit(127);
        }
        m_ok = waitForWindowManager();
    }

    ~PrivateServer() {
        for (pid_t pid : {m_openbox, m_xvfb}) {
            if (pid > 0) stop(pid);
        }
        if (m_hadDisplay)
            setenv("DISPLAY", m_savedDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    // Asks a child to end and reaps it. A server seen to sit out a SIGTERM
    // on a loaded machine is asked again, then killed, so a test never hangs
    // in its teardown.
    static void stop(pid_t pid) {
        kill(pid, SIGTERM);
        for (int i = 0; i < 300; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) return;
            if (i % 50 == 49) kill(pid, SIGTERM);
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool ok() const { return m_ok; }

    // Takes the server away at once, as a crash would, under its clients
    void killServer() {
        if (m_xvfb <= 0) return;
        ::kill(m_xvfb, SIGKILL);
        waitpid(m_xvfb, nullptr, 0);
        m_xvfb = -1;
    }
    const std::string& display() const { return m_display; }
    // The processes, -1 for those not running
    pid_t serverPid() const { return m_xvfb; }
    pid_t windowManagerPid() const { return m_openbox; }

private:
    // Whether the child has ended, leaving it to be reaped by stop()
    static bool exited(pid_t pid) {
        siginfo_t info = {};
        return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
    }

    static void quiet() {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
    }

    // The manager names itself on the root window early in its start, before
    // it handles requests: a window mapped then can stay unmapped for good
    // (openbox drops what came in while it starts). So it counts as ready
    // once it has taken in a window of ours, asked again while it has not,
    // and let it go.
    bool waitForWindowManager() {
        Display* x = XOpenDisplay(nullptr);
        if (!x) return false;
        const bool ready = waitForName(x) && waitForManaging(x);
        XCloseDisplay(x);
        return ready;
    }

    bool waitForName(Display* x) {
        Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
        bool named = false;
        while (!named && !exited(m_openbox)) {
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                               &data);
            named = data && count == 1;
            if (data) XFree(data);
            if (!named) usleep(10000);
        }
        return named;
    }

    // The manager takes a window in by moving it into a frame of its own
    static bool framed(Display* x, ::Window window) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x, window, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        return parent != root;
    }

    bool waitForManaging(Display* x) {
        const ::Window probe = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
        bool managed = false;
        for (int tick = 0; !managed && !exited(m_openbox); ++tick) {
            if (tick % 100 == 0) XMapWindow(x, probe); // again each second while not taken in
            XSync(x, False);
            managed = framed(x, probe);
            if (!managed) usleep(10000);
        }
        XDestroyWindow(x, probe);
        XSync(x, False);
        return managed;
    }

    bool m_ok = false;
    bool m_hadDisplay = false;
    std::string m_savedDisplay, m_display;
    pid_t m_xvfb = -1, m_openbox = -1;
};

} // namespace xserver
