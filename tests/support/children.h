#pragma once
// Processes that a test starts end with the test program, however it ends:
// an X server or a game left behind by a crash, an abort, a sanitizer's halt
// or a kill would hold its display, its files and a processor for good.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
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

} // namespace children
