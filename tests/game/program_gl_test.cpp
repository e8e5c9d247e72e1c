#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
#include "children.h"
#include "program.h"
#include "xevents.h"
#include "xserver.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

#ifdef OSTRANE_PROGRAM
namespace {

int field(const std::string& text, const std::string& name) {
    size_t at = text.find(name);
    return at == std::string::npos ? -1 : atoi(text.c_str() + at + name.size());
}

TEST(ProgramGL, OpensTitledWindowAndExitsCleanlyOnCloseRequest) {
    // A server of its own: no other test's window can answer to the name.
    xserver::PrivateServer server(false);
    ASSERT_TRUE(server.ok());
    // Under the sanitizers a leak at exit makes the exit status non-zero
    const pid_t pid = program::spawn(OSTRANE_PROGRAM, "detect_leaks=1");
    ASSERT_NE(pid, -1);

    const std::string info = program::findWindow(pid);
    ASSERT_NE(info, "") << "no window titled Ostrane";
    EXPECT_EQ(field(info, "Width:"), 1280);
    EXPECT_EQ(field(info, "Height:"), 1024);
    EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos);

    ::Window id = program::windowId(info);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // A focus offer is not a close request.
    xevents::sendProtocol(display, id, "WM_TAKE_FOCUS");
    EXPECT_EQ(program::waitExit(pid, 300), -1) << "the program ended on WM_TAKE_FOCUS";
    xevents::sendProtocol(display, id, "WM_DELETE_WINDOW");
    XCloseDisplay(display);
    const int code = program::finish(pid);
    EXPECT_EQ(code, 0);
}

struct Finished {
    int status;
    std::string output;
};

// Runs the program to its end with the given variables set on top of ours,
// collecting what it prints.
Finished runProgram(const std::vector<std::string>& variables) {
    std::vector<std::string> env(variables);
    for (char** e = environ; *e; ++e) {
        std::string name = std::string(*e).substr(0, std::string(*e).find('='));
        bool replaced = false;
        for (const std::string& v : variables) replaced = replaced || v.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) env.push_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) return {-1, ""};
    children::Options options;
    options.output = out[1];
    options.close = out[0];
    const char* argv[] = {OSTRANE_PROGRAM, nullptr};
    const pid_t pid = children::start(OSTRANE_PROGRAM, argv, envp.data(), options);
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return {-1, ""};
    }
    Finished run = {0, ""};
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof(buffer))) > 0) run.output.append(buffer, n);
    close(out[0]);
    waitpid(pid, &run.status, 0);
    return run;
}

TEST(Program, WithoutDisplayExitsWithAMessage) {
    Finished run = runProgram({"DISPLAY=:4093"});
    ASSERT_TRUE(WIFEXITED(run.status)) << "the program crashed";
    EXPECT_NE(WEXITSTATUS(run.status), 0);
    EXPECT_NE(run.output.find("Cannot open X11 display"), std::string::npos) << run.output;
}

TEST(ProgramGL, WithoutOpenGL4ExitsWithAMessage) {
    // The driver then offers no 4.0 core context.
    Finished run = runProgram({"MESA_GL_VERSION_OVERRIDE=3.3", "LIBGL_ALWAYS_SOFTWARE=1"});
    ASSERT_TRUE(WIFEXITED(run.status)) << "the program crashed";
    EXPECT_NE(WEXITSTATUS(run.status), 0);
    EXPECT_NE(run.output.find("Failed to create an OpenGL 4.0 core context"), std::string::npos) << run.output;
}

} // namespace
#endif
