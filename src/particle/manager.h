#pragma once

// Advances every running particle instance once per frame, optionally with
// worker threads that share the per-particle work.

#include "maths.h"
#include "thread.h"

#include <atomic>
#include <pthread.h>
#include <vector>

namespace particle {

class Instance;

class Manager {
public:
    Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
    ~Manager();

    void addInstance(Instance* instance, bool emitting);
    void removeInstance(Instance* instance);
    void update(const Matrix& view, float dt);

    // Starts as many workers as it can, up to count; the per-particle pass is
    // shared among those that started, or stays on the calling thread.
    void startThreads(int count);
    void stopThreads();
    void workerMain(int index);

    // Starts one worker thread; like base::Thread::start it deletes the
    // payload when it fails. Replaceable so a failed start can be staged.
    using StartFunction = bool (*)(base::Thread& thread, base::Thread::ThreadData* payload);
    void setStartFunction(StartFunction start) { m_start = start; }

    uint64_t getParticleCount() const;
    int getThreadCount() const { return m_workerCount; }
    const std::vector<Instance*>& getInstances() const { return m_instances; }

private:
    using Payload = base::Thread::ThreadDataMA<Manager, int>;

    std::vector<base::Thread*> m_workers;
    std::vector<Payload*> m_payloads;
    pthread_barrier_t m_barrier;
    bool m_barrierReady = false;
    std::atomic<bool> m_running{false};
    // Held closed until the number of workers that really started is known,
    // so none of them meets the barrier before it counts the right parties.
    std::atomic<bool> m_gate{false};
    StartFunction m_start;
    int m_workerCount = 0; // fixed before the workers start, so they can read it
    float m_dt = 0;
    Matrix m_view;
    std::vector<Instance*> m_instances;
};

} // namespace particle
