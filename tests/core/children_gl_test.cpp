// What a test starts ends with the test program, however the program ends:
// this program runs itself as a test that starts a private X server with its
// window manager, a long-running program and a shell command that starts one
// of its own, then ends that run in each way a test program can end, and
// looks for the processes it had started.
#include "children.h"
#include "program.h"
#include "tempdir.h"
#include "xserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char* const ENDING_VARIABLE = "OSTRANE_CHILDREN_ENDING";

// Starts the server, its window manager, a program and a shell whose own
// child runs on, says their process ids, and ends as its variable asks once told to: only when this program
// was started by the test below; in any other run it has nothing to do.
TEST(ChildProcessesGL, StartedBeforeTheTestProgramEndsAsAsked) {
    const char* ending = getenv(ENDING_VARIABLE);
    if (!ending) return;
    xserver::PrivateServer server(true);
    if (!server.ok()) _exit(2);
    const char* argv[] = {"sleep", "3600", nullptr};
    const pid_t program = children::start("sleep", argv);
    // The shell says its own id and its child's, then waits for that child
    int said[2];
    if (pipe2(said, O_CLOEXEC) != 0) _exit(4);
    children::Options toPipe;
    toPipe.output = said[1];
    if (children::startShell("sleep 3600 & echo $$ $!; wait", toPipe) < 0) _exit(5);
    close(said[1]);
    std::string shell;
    char c;
    while (read(said[0], &c, 1) == 1 && c != '\n') shell += c;
    printf("\npids %d %d %d %s\n", (int)server.serverPid(), (int)server.windowManagerPid(), (int)program,
           shell.c_str());
    fflush(stdout);
    char told;
    if (read(0, &told, 1) != 1) _exit(3);
    prctl(PR_SET_DUMPABLE, 0); // no core file of an end on purpose
    const std::string how = ending;
    if (how == "abort") abort();
    if (how == "crash") raise(SIGSEGV);
    if (how == "_exit") _exit(66); // as a sanitizer halts a program, without unwinding
    for (;;) pause();              // "SIGKILL": the test kills it
}

struct Process {
    pid_t pid;
    std::string name;         // as /proc gives it
    unsigned long long start; // since boot: a later process of the same id is another one
};

// The name and start of a process that runs (not yet ended and unreaped);
// false when there is none of that id
bool running(pid_t pid, std::string& name, unsigned long long& start) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) return false;
    name = stat.substr(open + 1, close - open - 1);
    const char state = stat[close + 2];
    if (state == 'Z' || state == 'X') return false;
    // Field 22 is the start time; the state is field 3
    const char* p = stat.c_str() + close + 2;
    for (int field = 3; field < 22 && p; ++field) {
        p = strchr(p, ' ');
        if (p) ++p;
    }
    start = p ? strtoull(p, nullptr, 10) : 0;
    return true;
}

bool stillRunning(const Process& p) {
    std::string name;
    unsigned long long start = 0;
    return running(p.pid, name, start) && start == p.start;
}

TEST(ChildProcessesGL, EndWithTheTestProgramHoweverItEnds) {
    if (getenv(ENDING_VARIABLE)) return;
    const struct {
        const char* ending;
        const char* said;
    } endings[] = {
        {"abort", "aborted"},
        {"crash", "crashed"},
        {"_exit", "halted without unwinding"},
        {"SIGKILL", "killed"},
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(std::string("a test program ") + e.said);
        int in[2], out[2];
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        children::Options options;
        options.input = in[0];
        options.output = out[1];
        const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
        const char* argv[] = {self.c_str(), "--gtest_filter=ChildProcessesGL.StartedBeforeTheTestProgramEndsAsAsked",
                              nullptr};
        setenv(ENDING_VARIABLE, e.ending, 1);
        const pid_t test = children::start(self.c_str(), argv, nullptr, options);
        unsetenv(ENDING_VARIABLE);
        close(in[0]);
        close(out[1]);
        ASSERT_GT(test, 0) << strerror(errno);
        // A step that fails leaves it running no longer than the test
        struct Reaped {
            pid_t pid;
            ~Reaped() {
                if (pid <= 0) return;
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        } reaped{test};

        // Its processes, read while it waits to be told to end
        std::string said;
        char buffer[256];
        ssize_t n;
        const auto saidAll = [&] {
            const size_t at = said.find("\npids ");
            return at != std::string::npos && said.find('\n', at + 1) != std::string::npos;
        };
        while (!saidAll() && (n = read(out[0], buffer, sizeof buffer)) > 0) said.append(buffer, n);
        close(out[0]);
        const size_t at = said.find("\npids ");
        int ids[5] = {-1, -1, -1, -1, -1};
        ASSERT_NE(at, std::string::npos) << "the test program said no process ids:\n" << said;
        ASSERT_EQ(sscanf(said.c_str() + at, "\npids %d %d %d %d %d", &ids[0], &ids[1], &ids[2], &ids[3], &ids[4]), 5)
            << said;
        std::vector<Process> started;
        const char* names[] = {"Xvfb", "openbox", "sleep", "sh", "sleep"};
        // A forked child bears its parent's name until it has started its program
        const auto named = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience(30000));
        for (int i = 0; i < 5; ++i) {
            Process p = {ids[i], "", 0};
            bool ran;
            while ((ran = running(p.pid, p.name, p.start)) && p.name != names[i] &&
                   std::chrono::steady_clock::now() < named)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_TRUE(ran) << names[i] << " " << p.pid << " is not running";
            EXPECT_EQ(p.name, names[i]) << "process " << p.pid;
            if (p.name == names[i]) started.push_back(p);
        }

        if (std::string(e.ending) == "SIGKILL")
            kill(test, SIGKILL);
        else
            EXPECT_EQ(write(in[1], "x", 1), 1);
        close(in[1]);
        int status = 0;
        ASSERT_EQ(waitpid(test, &status, 0), test);
        reaped.pid = -1;
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0))
            << "the test program ended well: status " << status;

        // The kernel ends them at once; a loaded machine may take its time
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience(30000));
        std::vector<Process> left = started;
        while (!left.empty() && std::chrono::steady_clock::now() < until) {
            std::erase_if(left, [](const Process& p) { return !stillRunning(p); });
            if (!left.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (const Process& p : left) {
            ADD_FAILURE() << p.name << " (process " << p.pid << ") outlived the test program that started it";
            kill(p.pid, SIGKILL); // a failing run leaves nothing behind either
        }
    }
}

} // namespace
