#pragma once
// Starting the built game program from a test and finding its window from
// outside the process, as a player's desktop would.
#include <gtest/gtest.h> // before the X11 headers: they define None
#include "children.h"
#include "sanitized.h"

#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <unistd.h>

namespace program {

inline std::string capture(const char* command) { return children::capture(command); }

// Waits for the child to end; -1 when it is still running after the timeout.
inline int waitExit(pid_t pid, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        usleep(20000);
    }
    return -1;
}

// Starts the program with extra address-sanitizer options for it alone;
// -1 when it could not be started.
inline pid_t spawn(const char* path, const char* asanOptions) {
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (asan + ":" + asanOptions).c_str(), 1);
    const char* argv[] = {path, nullptr};
    const pid_t pid = children::start(path, argv);
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    return pid;
}

// Whether the child has ended, leaving it to be reaped by whoever waits for it
inline bool exited(pid_t pid) {
    siginfo_t info = {};
    return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

// A wait without a time limit says once a minute what it still waits for, so
// that a test that ctest stops at its timeout shows where it stood
class Reminder {
public:
    explicit Reminder(std::string what) : m_what(std::move(what)) {}
    void operator()() {
        const auto now = std::chrono::steady_clock::now();
        if (now < m_next) return;
        m_next += std::chrono::minutes(1);
        printf("[ waiting  ] %lld s for %s\n",
               (long long)std::chrono::duration_cast<std::chrono::seconds>(now - m_begin).count(), m_what.c_str());
        fflush(stdout);
    }
    const std::string& what() const { return m_what; }

private:
    std::string m_what;
    std::chrono::steady_clock::time_point m_begin = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_next = m_begin + std::chrono::minutes(1);
};

// Asks until() every 50 ms until it holds, however long a busy machine takes,
// or until the child has ended, when it can no longer come (then false, with
// a line that says so)
inline bool waitWhileRunning(pid_t pid, const std::function<bool()>& until, const char* what) {
    Reminder remind(what);
    for (;;) {
        const bool alive = !exited(pid);
        if (until()) return true;
        if (!alive) {
            printf("[ waiting  ] the program ended, waiting for %s\n", what);
            fflush(stdout);
            return false;
        }
        remind();
        usleep(50000);
    }
}

// xwininfo's description of the window titled "Ostrane"; empty when there is
// none (yet)
inline std::string lookForWindow() {
    std::string info = capture("xwininfo -name Ostrane 2>/dev/null");
    return info.find("Window id:") != std::string::npos ? info : "";
}

// The description of the child's window once it exists; empty when the child
// ended first
inline std::string findWindow(pid_t pid) {
    std::string info;
    waitWhileRunning(
        pid, [&] { return !(info = lookForWindow()).empty(); }, "a window titled Ostrane");
    return info;
}

inline ::Window windowId(const std::string& info) {
    return strtoul(info.c_str() + info.find("Window id:") + 10, nullptr, 0);
}

// The exit code once the program ends (128 for a signal), however long it
// takes to end
inline int finish(pid_t pid) {
    Reminder remind("the program to end");
    while (!exited(pid)) {
        remind();
        usleep(50000);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

} // namespace program
