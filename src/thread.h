#pragma once

#include <atomic>
#include <memory>
#include <pthread.h>

namespace base {

// Runs one payload object on a detached thread. The running flag lives in a
// block shared with the worker, so destroying a Thread whose payload is still
// running cannot make the worker write into freed memory.
class Thread {
public:
    class ThreadData {
    public:
        ThreadData() = default;
        virtual void run() = 0;
        virtual ~ThreadData() = default;
        Thread* thread = nullptr;
    };

    // Payload calling a callable object with an argument.
    template<class F, class A> class ThreadDataLambda : public ThreadData {
    public:
        ThreadDataLambda(F func, A arg) : m_func(func), m_arg(arg) {}
        void run() override { m_func(m_arg); }

    private:
        F m_func;
        A m_arg;
    };

    // Payload calling a member function on an object.
    template<class T, class A> class ThreadDataMA : public ThreadData {
    public:
        ThreadDataMA(T* object, void (T::*func)(A), A arg) : m_object(object), m_func(func), m_arg(arg) {}
        void run() override { (m_object->*m_func)(m_arg); }

    private:
        T* m_object;
        void (T::*m_func)(A);
        A m_arg;
    };

    // Payload calling a plain function.
    template<class A> class ThreadDataSA : public ThreadData {
    public:
        ThreadDataSA(void (*func)(A), A arg) : m_func(func), m_arg(arg) {}
        void run() override { m_func(m_arg); }

    private:
        void (*m_func)(A);
        A m_arg;
    };

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the payload on a new thread. The payload stays owned by the
    // caller, except when the thread cannot be created: then it is deleted.
    bool start(ThreadData* data);
    bool isRunning() const { return m_running->load(std::memory_order_acquire); }
    // Waits until the payload has returned.
    void join();
    static void sleep(int microseconds);

private:
    static void* threadMain(void* arg);
    std::shared_ptr<std::atomic<bool>> m_running;
    pthread_t m_id = 0;
    pthread_attr_t m_attributes;
};

class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    void unlock();
    bool tryLock();

private:
    pthread_mutex_t m_mutex;
};

// Holds a mutex for a scope; without wait it holds it only if it was free.
class MutexLock {
public:
    MutexLock(Mutex& m, bool wait = true);
    ~MutexLock();
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
    bool isLocked() const { return m_locked; }

private:
    Mutex* m_mutex;
    bool m_locked;
};

} // namespace base
