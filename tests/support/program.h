#pragma once
// Starting the built game program from a test and finding its window from
// outside the process, as a player's desktop would.
#include <gtest/gtest.h> // before the X11 headers: they define None
#include <X11/Xlib.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Whether this build runs under AddressSanitizer, where a program runs
// several times slower: tests wait longer there, for the same things
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

// A time to wait in milliseconds, as long again several times over in the
// sanitizer build
constexpr int patience(int ms) { return SANITIZED ? ms * 4 : ms; }

namespace program {

inline std::string capture(const char* command) {
    std::string out;
    FILE* p = popen(command, "r");
    if (!p) return out;
    std::array<char, 256> buffer;
    while (fgets(buffer.data(), buffer.size(), p)) out += buffer.data();
    pclose(p);
    return out;
}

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
    pid_t pid;
    const int spawned = posix_spawn(&pid, path, nullptr, nullptr, (char**)argv, environ);
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    return spawned == 0 ? pid : -1;
}

// xwininfo's description of the window titled "Ostrane", once it exists;
// empty when none appears within 15 seconds (a minute under the sanitizers).
inline std::string findWindow() {
    for (int i = 0; i < patience(15000) / 50; ++i) {
        std::string info = capture("xwininfo -name Ostrane 2>/dev/null");
        if (info.find("Window id:") != std::string::npos) return info;
        usleep(50000);
    }
    return "";
}

inline ::Window windowId(const std::string& info) {
    return strtoul(info.c_str() + info.find("Window id:") + 10, nullptr, 0);
}

// The exit code once the program ends, killing it when it does not end
// within 15 seconds (-1).
inline int finish(pid_t pid) {
    const int code = waitExit(pid, 15000);
    if (code == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return code;
}

} // namespace program
