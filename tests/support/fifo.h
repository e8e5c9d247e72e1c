#pragma once

// A named pipe in place of a data file. A reader that opens it as a file
// waits for a writer that never comes; the checks below run the reader on a
// thread of its own and, when it has not returned within a generous time,
// open the pipe for writing and close it again, which ends the wait (the
// reader sees an empty file), so that a hang is a failure and not a test
// that never ends.

#include "program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class NamedPipe {
public:
    explicit NamedPipe(std::string path) : m_path(std::move(path)) { m_made = mkfifo(m_path.c_str(), 0600) == 0; }
    ~NamedPipe() { unlink(m_path.c_str()); }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    bool made() const { return m_made; }
    const std::string& path() const { return m_path; }

    // Runs read on a thread; true when it returned by itself within the time.
    bool returns(const std::function<void()>& read, int milliseconds = patience(10000)) const {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::thread reader([&] {
            read();
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            done.notify_all();
        });
        bool inTime;
        {
            std::unique_lock<std::mutex> lock(mutex);
            inTime = done.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return finished; });
        }
        // Release a reader that waits on the pipe: as many writers as it takes
        // (a reader may open the pipe more than once)
        while (!inTime) {
            const int fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
            std::unique_lock<std::mutex> lock(mutex);
            if (done.wait_for(lock, std::chrono::milliseconds(50), [&] { return finished; })) break;
        }
        reader.join();
        return inTime;
    }

private:
    std::string m_path;
    bool m_made = false;
};
