#include "output.h"
#include "thread.h"
#include <gtest/gtest.h>

#include <atomic>

namespace {

using base::Mutex;
using base::MutexLock;
using base::Thread;

TEST(Thread, JoinRightAfterStartWaitsForThePayload) {
    // The payload sleeps before it writes, so a join that returned early
    // would see the old value.
    for (int i = 0; i < 20; ++i) {
        int value = 0;
        std::atomic<bool> go{false};
        auto work = [&value, &go](int v) {
            while (!go) Thread::sleep(100);
            Thread::sleep(2000);
            value = v;
        };
        Thread thread;
        Thread::ThreadDataLambda<decltype(work), int> payload(work, 42);
        ASSERT_TRUE(thread.start(&payload));
        // Held back by the flag, so it cannot have finished yet however
        // loaded the machine is.
        EXPECT_TRUE(thread.isRunning());
        go = true;
        thread.join();
        EXPECT_FALSE(thread.isRunning());
        EXPECT_EQ(value, 42);
    }
}

struct Counter {
    std::atomic<int> total{0};
    void add(int n) { total += n; }
};
std::atomic<int> s_plain{0};
void addPlain(int n) { s_plain += n; }

TEST(Thread, MemberAndPlainFunctionPayloads) {
    Counter counter;
    Thread a, b;
    Thread::ThreadDataMA<Counter, int> member(&counter, &Counter::add, 5);
    Thread::ThreadDataSA<int> plain(addPlain, 7);
    ASSERT_TRUE(a.start(&member));
    ASSERT_TRUE(b.start(&plain));
    a.join();
    b.join();
    EXPECT_EQ(counter.total, 5);
    EXPECT_EQ(s_plain, 7);
    EXPECT_EQ(member.thread, &a);
}

TEST(Thread, JoinWithoutStartReturnsAtOnce) {
    Thread thread;
    EXPECT_FALSE(thread.isRunning());
    thread.join();
}

TEST(Thread, DestroyingARunningThreadWarnsAndLeavesTheWorkerSafe) {
    std::atomic<bool> release{false}, done{false};
    auto work = [&](int) {
        while (!release) Thread::sleep(100);
        done = true;
    };
    using Payload = Thread::ThreadDataLambda<decltype(work), int>;
    auto* payload = new Payload(work, 0);
    OutputCapture capture;
    {
        Thread thread;
        ASSERT_TRUE(thread.start(payload));
    }
    EXPECT_EQ(capture.text(), "Warning: Thread still running\n");
    release = true;
    while (!done) Thread::sleep(100);
    Thread::sleep(2000); // the worker clears its flag after the payload returns
    delete payload;
}

TEST(Mutex, TryLockAndNonWaitingLockRespectAnotherHolder) {
    Mutex mutex;
    std::atomic<int> phase{0};
    bool triedWhileHeld = true, lockHeld = true, freedAfter = false;
    auto other = [&](int) {
        while (phase != 1) Thread::sleep(50);
        triedWhileHeld = mutex.tryLock();
        {
            MutexLock lock(mutex, false);
            lockHeld = lock.isLocked();
        } // must not unlock what it does not hold
        phase = 2;
        while (phase != 3) Thread::sleep(50);
        freedAfter = mutex.tryLock();
        if (freedAfter) mutex.unlock();
        phase = 4;
    };
    Thread thread;
    Thread::ThreadDataLambda<decltype(other), int> payload(other, 0);
    mutex.lock();
    ASSERT_TRUE(thread.start(&payload));
    phase = 1;
    while (phase != 2) Thread::sleep(50);
    EXPECT_FALSE(triedWhileHeld);
    EXPECT_FALSE(lockHeld);
    // Still ours: a second non-waiting attempt from this thread fails too
    // (default mutexes are not recursive).
    EXPECT_FALSE(mutex.tryLock());
    mutex.unlock();
    phase = 3;
    thread.join();
    EXPECT_TRUE(freedAfter);
    {
        MutexLock lock(mutex);
        EXPECT_TRUE(lock.isLocked());
    }
    EXPECT_TRUE(mutex.tryLock());
    mutex.unlock();
}

} // namespace
