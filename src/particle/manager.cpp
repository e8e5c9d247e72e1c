/*
 * Advances particle instances frame by frame: instances update on the calling thread, their
 * particles are then processed in shares, and their buffers are refreshed last. With workers
 * running, two barrier waits bracket the shared pass and the caller does no particle work itself;
 * without workers it takes share 0 of 1. The instance list has no lock, so adding, removing,
 * starting and stopping must not overlap an update.
 */
#include "particle/manager.h"

#include "particle/system.h"

#include <memory>

namespace particle {

namespace {
bool startThread(base::Thread& thread, base::Thread::ThreadData* payload) { return thread.start(payload); }
} // namespace

Manager::Manager() : m_start(&startThread) {}

Manager::~Manager() {
    stopThreads();
    // The manager does not own its instances, so it only clears their back pointers, which would
    // otherwise dangle.
    for (Instance* i : m_instances) i->m_manager = nullptr;
    m_instances.clear();
    if (m_barrierReady) pthread_barrier_destroy(&m_barrier);
}

void Manager::addInstance(Instance* instance, bool emitting) {
    instance->reset();
    instance->setThreadCount(m_running ? m_workerCount : 1);
    m_instances.push_back(instance);
    instance->setEmitting(emitting);
    instance->m_manager = this;
}

void Manager::removeInstance(Instance* instance) {
    for (size_t i = 0; i < m_instances.size();) {
        if (m_instances[i] == instance) {
            // The last entry fills the gap, so order is not kept. The index stays put to test the
            // moved entry too, and repeated entries all go.
            m_instances[i] = m_instances.back();
            m_instances.pop_back();
        } else {
            ++i;
        }
    }
    instance->m_manager = nullptr;
}

void Manager::update(const Matrix& view, float dt) {
    for (Instance* i : m_instances) i->update(dt);
    if (m_running) {
        // Plain members are enough here: workers read them only after the first wait, which they
        // cannot pass before these writes.
        m_view = view;
        m_dt = dt;
        pthread_barrier_wait(&m_barrier); // workers start their share
        pthread_barrier_wait(&m_barrier); // every worker has finished
    } else {
        for (Instance* i : m_instances) i->updateParticles(0, 1, view, dt);
    }
    for (Instance* i : m_instances) i->updateBuffers();
}

void Manager::startThreads(int count) {
    // A new worker count needs a new barrier, so any running workers stop first.
    stopThreads();
    if (count <= 0) return;
    m_gate = false;
    m_running = true;
    for (int i = 0; i < count; ++i) {
        auto thread = std::make_unique<base::Thread>();
        auto* payload = new Payload(this, &Manager::workerMain, i);
        // Indices stay contiguous: the first failure ends the starting.
        if (!m_start(*thread, payload)) break;
        // The manager takes ownership only after a successful start. On failure m_start has
        // already deleted the payload and the unique_ptr frees the thread.
        m_workers.push_back(thread.release());
        m_payloads.push_back(payload);
    }
    const int started = static_cast<int>(m_workers.size());
    m_workerCount = started;
    if (started == 0) {
        m_running = false;
    } else {
        if (m_barrierReady) pthread_barrier_destroy(&m_barrier);
        // The extra party is the thread calling update: three workers need four arrivals.
        pthread_barrier_init(&m_barrier, nullptr, static_cast<unsigned>(started + 1));
        m_barrierReady = true;
    }
    for (Instance* i : m_instances) i->setThreadCount(started ? started : 1);
    m_gate = true;
    m_gate.notify_all();
}

void Manager::stopThreads() {
    if (!m_running) return;
    // Workers park at the first wait of a frame; one more round lets them see
    // the cleared flag and leave.
    m_running = false;
    pthread_barrier_wait(&m_barrier);
    for (base::Thread* t : m_workers) {
        t->join();
        delete t;
    }
    for (Payload* p : m_payloads) delete p;
    m_workers.clear();
    m_payloads.clear();
    m_workerCount = 0;
    for (Instance* i : m_instances) i->setThreadCount(1);
}

void Manager::workerMain(int index) {
    m_gate.wait(false);
    // Read only once the gate is open, because startThreads sets the count after its starting
    // loop.
    const int count = m_workerCount;
    while (true) {
        pthread_barrier_wait(&m_barrier);
        if (!m_running) break;
        for (Instance* i : m_instances) i->updateParticles(index, count, m_view, m_dt);
        pthread_barrier_wait(&m_barrier);
    }
}

uint64_t Manager::getParticleCount() const {
    uint64_t total = 0;
    for (const Instance* i : m_instances) total += i->getParticleCount();
    return total;
}

} // namespace particle
