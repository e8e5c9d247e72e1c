#pragma once
// Processes that a test starts end with the test program, however it ends:
// an X server or a game left behind by a crash, an abort, a sanitizer's halt
// or a kill would hold its display, its files and a processor for good.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace children {

// Called first thing in a child just forked from parent. The kernel kills
// the child when the thread that forked it ends: the tests start children
// from their main thread, which ends only with the program. A parent that
// ended before the call has left the child to another parent, and nothing
// would kill it then: it ends at once.
inline void endWithParent(pid_t parent) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
}

struct Options {
    int input = -1;               // standard input, when not -1
    int output = -1;              // standard output, when not -1
    int close = -1;               // a descriptor the child must not hold (the other end of a pipe)
    const char* folder = nullptr; // the working folder, when not null
};

// Starts a program as posix_spawnp would (a path without a slash is looked
// up in PATH), ending with the test program. envp null: ours. The process
// id, or -1 with errno set when the program could not be started.
inline pid_t start(const char* path, const char* const argv[], char* const envp[] = nullptr,
                   const Options& options = {}) {
    // The child says through this pipe why exec failed; it closes unread on
    // a successful exec
    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0) return -1;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe in the child of a threaded program
        endWithParent(parent);
        close(status[0]);
        bool ready = (options.input < 0 || dup2(options.input, 0) == 0) &&
                     (options.output < 0 || dup2(options.output, 1) == 1) &&
                     (!options.folder || chdir(options.folder) == 0);
        if (ready && options.close >= 0) close(options.close);
        if (ready) execvpe(path, (char* const*)argv, envp ? envp : environ);
        const int error = errno;
        ssize_t ignored = write(status[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    close(status[1]);
    if (pid < 0) {
        close(status[0]);
        return -1;
    }
    int error = 0;
    ssize_t n;
    while ((n = read(status[0], &error, sizeof error)) < 0 && errno == EINTR) {}
    close(status[0]);
    if (n <= 0) return pid;
    waitpid(pid, nullptr, 0);
    errno = error;
    return -1;
}

// Starts a shell command (/bin/sh -c) that ends, with every process it
// starts in turn, when the test program ends. A shell does not hand its
// death on to its own children, so the shell runs in a process group of its
// own under a keeper: a fork of this program that ends with the test
// program, as start's children do, and kills the whole group as it goes.
// The keeper ends when the shell does, with the shell's exit status (128 and
// the signal's number when a signal ended it). The keeper's process id, or
// -1 with errno set.
inline pid_t startShell(const char* command, const Options& options = {}) {
    const char* argv[] = {"sh", "-c", command, nullptr};
    const pid_t parent = getpid();
    const pid_t keeper = fork();
    if (keeper != 0) return keeper;
    // Only calls that are safe in the child of a threaded program
    struct sigaction end = {};
    end.sa_handler = [](int) { kill(0, SIGKILL); }; // the group: the keeper, the shell and theirs
    if (setpgid(0, 0) != 0 || sigaction(SIGTERM, &end, nullptr) != 0 || prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 ||
        getppid() != parent)
        _exit(127);
    if ((options.input >= 0 && dup2(options.input, 0) != 0) || (options.output >= 0 && dup2(options.output, 1) != 1) ||
        (options.folder && chdir(options.folder) != 0))
        _exit(127);
    if (options.close >= 0) close(options.close);
    const pid_t shell = fork();
    if (shell == 0) {
        struct sigaction plain = {};
        plain.sa_handler = SIG_DFL;
        sigaction(SIGTERM, &plain, nullptr);
        execv("/bin/sh", (char* const*)argv);
        _exit(127);
    }
    if (shell < 0) _exit(127);
    int status = 0;
    while (waitpid(shell, &status, 0) < 0)
        if (errno != EINTR) _exit(127);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// Runs a shell command to its end, as system() does, but ending with the
// test program (startShell): the wait status, or -1 when no shell started.
inline int run(const std::string& command) {
    const pid_t keeper = startShell(command.c_str());
    if (keeper < 0) return -1;
    int status = 0;
    while (waitpid(keeper, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

// Runs a shell command to its end and gives what it wrote to its standard
// output, as popen() would read it, ending with the test program; status, when
// given, gets the wait status (-1 when no shell started).
inline std::string capture(const std::string& command, int* status = nullptr) {
    std::string out;
    if (status) *status = -1;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return out;
    Options options;
    options.output = ends[1];
    const pid_t keeper = startShell(command.c_str(), options);
    close(ends[1]);
    if (keeper < 0) {
        close(ends[0]);
        return out;
    }
    char buffer[4096];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            out.append(buffer, (size_t)n);
        else if (errno != EINTR)
            break;
    close(ends[0]);
    int waited = 0;
    while (waitpid(keeper, &waited, 0) < 0)
        if (errno != EINTR) return out;
    if (status) *status = waited;
    return out;
}

} // namespace children
