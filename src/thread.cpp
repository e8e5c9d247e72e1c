/*
 * Runs a payload on a detached POSIX thread and wraps a pthread mutex with a scoped lock. start()
 * raises a shared flag and hands a small heap block to threadMain, which runs the payload and then
 * lowers the flag. Since a detached thread cannot be joined through pthreads, join() watches that
 * flag instead.
 */
#include "thread.h"

#include <cstdio>
#include <unistd.h>

namespace base {

namespace {
// Holds a second reference to the flag, which keeps it alive for the worker after the Thread
// object is gone.
struct ThreadStart {
    Thread::ThreadData* data;
    std::shared_ptr<std::atomic<bool>> running;
};
} // namespace

Thread::Thread() : m_running(std::make_shared<std::atomic<bool>>(false)) {}

Thread::~Thread() {
    if (isRunning()) printf("Warning: Thread still running\n");
}

bool Thread::start(ThreadData* data) {
    data->thread = this;
    pthread_attr_init(&m_attributes);
    pthread_attr_setscope(&m_attributes, PTHREAD_SCOPE_SYSTEM);
    pthread_attr_setdetachstate(&m_attributes, PTHREAD_CREATE_DETACHED);
    // Set before the thread exists so isRunning and join right after start
    // already see the payload as running.
    m_running->store(true, std::memory_order_release);
    auto startData = std::make_unique<ThreadStart>(ThreadStart{data, m_running});
    int result = pthread_create(&m_id, &m_attributes, &Thread::threadMain, startData.get());
    pthread_attr_destroy(&m_attributes);
    if (result != 0) {
        m_running->store(false, std::memory_order_release);
        printf("Failed to create thread\n");
        delete data;
        return false;
    }
    startData.release(); // the thread's own now
    return true;
}

void* Thread::threadMain(void* arg) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
    std::shared_ptr<std::atomic<bool>> running = std::move(start->running);
    ThreadData* data = start->data;
    start.reset();
    data->run();
    // Pairs with the acquire load in isRunning: whoever reads false also sees what the payload
    // wrote.
    running->store(false, std::memory_order_release);
    return nullptr;
}

void Thread::join() {
    while (isRunning()) usleep(10);
}

void Thread::sleep(int microseconds) { usleep(microseconds); }

Mutex::Mutex() { pthread_mutex_init(&m_mutex, nullptr); }
Mutex::~Mutex() { pthread_mutex_destroy(&m_mutex); }
void Mutex::lock() { pthread_mutex_lock(&m_mutex); }
void Mutex::unlock() { pthread_mutex_unlock(&m_mutex); }
bool Mutex::tryLock() { return pthread_mutex_trylock(&m_mutex) == 0; }

MutexLock::MutexLock(Mutex& m, bool wait) : m_mutex(&m) {
    if (wait) {
        m.lock();
        m_locked = true;
    } else {
        // After a failed try m_locked is false, and the destructor then leaves the mutex alone.
        m_locked = m.tryLock();
    }
}

MutexLock::~MutexLock() {
    if (m_locked) m_mutex->unlock();
}

} // namespace base
