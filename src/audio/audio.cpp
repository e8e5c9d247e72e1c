/*
 * Callers' requests become Command records in a mutex-guarded queue, which processCommands empties
 * and carries out against the shared AudioData and OpenAL. It runs either on a polling audio
 * thread or, in synchronous mode, on the caller's thread. After the queue, each pass handles due
 * voice timers and then deletes destroyed objects, in that order, because a timer may still point
 * at such an object. createObject and destroyObject skip the queue and take the object mutex
 * instead. initialise must come first, and shutdown ends the system with a last queued command
 * before the shared state is deleted.
 */
#include "audio/audiodata.h"
#include "thread.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <unistd.h>

namespace audio {

namespace {
// Commands still queued when the program ends (nothing ever processed them)
// give back the texts they copied.
struct CommandQueue : std::deque<Command> {
    ~CommandQueue() {
        for (Command& c : *this) free(c.text);
    }
};
CommandQueue g_queue;
// Held only while a command is pushed or popped, so a caller does not wait for a running command.
base::Mutex g_queueMutex;
// Guards the object table and pending deletes against createObject and
// destroyObject, which run on the caller's thread while the processor may run
// on the audio thread.
base::Mutex g_objectMutex;
base::Thread g_thread;
// Kept from a successful thread start until shutdown has joined the thread, and deleted there.
base::Thread::ThreadData* g_threadData = nullptr;
bool g_synchronous = false;
ALCdevice* g_device = nullptr;
ALCcontext* g_context = nullptr;
AudioData* g_data = nullptr;
uint64_t (*g_clock)() = nullptr;

// strdup allocates with malloc, which is why these texts are released with free and not delete.
char* copyText(const char* text) { return text ? strdup(text) : nullptr; }
// Passing null to printf for %s is undefined, so messages go through this.
const char* textOf(const char* text) { return text ? text : "(null)"; }

// Each failure undoes the earlier steps in reverse and leaves both globals null, so closeDevice
// later has nothing to do.
void openDevice() {
    g_device = alcOpenDevice(nullptr);
    if (!g_device) {
        log("Failed to open audio device\n");
        return;
    }
    g_context = alcCreateContext(g_device, nullptr);
    if (!g_context) {
        alcCloseDevice(g_device);
        g_device = nullptr;
        log("Failed to create context\n");
        return;
    }
    if (!alcMakeContextCurrent(g_context)) {
        alcDestroyContext(g_context);
        alcCloseDevice(g_device);
        g_context = nullptr;
        g_device = nullptr;
        log("Failed to initialise audio\n");
        return;
    }
    // alGetError also clears the stored error, so later queries start fresh.
    printf("E: %#x\n", alGetError());
    const float zero[3] = {0, 0, 0};
    // The first three numbers are the facing direction (+z), the last three the up direction (+y).
    const float orientation[6] = {0, 0, 1, 0, 1, 0};
    alListenerfv(AL_POSITION, zero);
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerfv(AL_VELOCITY, zero);
}

void closeDevice() {
    if (g_context) {
        // A context has to stop being current before it is destroyed, and the device can be closed
        // only once its context is gone.
        if (alcGetCurrentContext() == g_context) alcMakeContextCurrent(nullptr);
        alcDestroyContext(g_context);
    }
    if (g_device) alcCloseDevice(g_device);
    g_context = nullptr;
    g_device = nullptr;
}

// The device is opened and closed on this same thread, around the whole life of the command loop.
void threadMain(int) {
    openDevice();
    while (processCommands()) usleep(1);
    closeDevice();
}

Object* findObject(AudioData* data, unsigned id) {
    Object* object = data->getObject(id);
    if (!object) printf("Error: Object %d does not exist\n", (int)id);
    return object;
}

// Carries out one command; false for the shutdown command.
bool execute(AudioData* data, const Command& c) {
    switch (c.kind) {
    case LOAD_BANK:
        // A request made with a null name arrives with null text and is dropped here.
        if (c.text) data->loadBank(c.text);
        break;
    case UNLOAD_BANK:
        if (c.text) data->unloadBank(c.text);
        break;
    case LOAD_SOUND:
        printf("LOAD_SOUND not implemented\n");
        break;
    case SET_VARIABLE: {
        const int variable = findName(c.text, data->m_variableNames);
        if (variable < 0)
            printf("Error: variable %s not found\n", textOf(c.text));
        else
            data->setVariable(variable, c.payload.f);
        break;
    }
    case SET_OBJECT_VARIABLE: {
        Object* object = findObject(data, c.object);
        const int variable = findName(c.text, data->m_variableNames);
        // Object and variable are looked up before either is acted on, so a command wrong in both
        // respects reports both.
        if (variable < 0) printf("Error: variable %s not found\n", textOf(c.text));
        if (object && variable >= 0) object->setVariable(variable, c.payload.f);
        break;
    }
    case SET_OBJECT_ENUM: {
        Object* object = findObject(data, c.object);
        const int index = findName(c.text, data->m_enumNames);
        if (index < 0) printf("Error: variable %s not found\n", textOf(c.text));
        // The index has to be known good before it selects the enum's member table below.
        if (!object || index < 0) break;
        int member = c.payload.i;
        // With the flag set the payload is a name to look up in this enum's own members. Otherwise
        // it is already the member number and is stored unchecked; resolve checks the range when a
        // switch group uses it.
        if (c.memberFlag) {
            member = findName(c.payload.member, data->m_enums[index].members);
            if (member < 0) {
                printf("Error: Enum %s has no member %s\n", textOf(c.text), textOf(c.payload.member));
                break;
            }
        }
        object->setEnum(index, member);
        break;
    }
    case SET_OBJECT_POSITION:
        if (Object* object = findObject(data, c.object))
            object->setPosition(vec3(c.payload.v[0], c.payload.v[1], c.payload.v[2]));
        break;
    case PLAY_SOUND:
    case STOP_SOUND: {
        Object* object = findObject(data, c.object);
        int id = c.value;
        // A name, when given, wins over the number. A name that is not in the table gives -1,
        // which is reported for play but ignored for stop.
        if (c.text) id = findName(c.text, data->m_soundNames);
        if (id == -1) {
            if (c.kind == PLAY_SOUND) printf("Error: Sound %s not found\n", textOf(c.text));
            break;
        }
        if (!object) break;
        if (c.kind == PLAY_SOUND)
            object->play(id);
        else
            object->stop(id);
        break;
    }
    case SET_LISTENER_POSITION:
        alListenerfv(AL_POSITION, c.payload.v);
        break;
    case STOP_ALL:
        if (Object* object = findObject(data, c.object)) object->stopAll();
        break;
    case TRIGGER_EVENT: {
        Object* object = findObject(data, c.object);
        if (!c.text) break;
        const int event = findName(c.text, data->m_eventNames);
        if (event < 0) {
            printf("Error: Event %s not found\n", c.text);
            break;
        }
        if (!object) break;
        // The actions run in their stored order, all on the one object; action numbers other than
        // 1 and 2 are passed over.
        for (const EventAction& action : data->m_events[event]) {
            if (action.action == 1)
                object->play(action.soundId);
            else if (action.action == 2)
                object->stop(action.soundId);
        }
        break;
    }
    case SHUTDOWN:
        // Objects go before the banks, because stopping their voices still reads the sounds the
        // banks own. Doing this here, and not just in ~AudioData, gets the OpenAL work done before
        // the audio thread closes its device.
        for (Object*& object : data->m_objects) {
            delete object;
            object = nullptr;
        }
        // Timers would name the objects just deleted
        data->m_timers.clear();
        for (SoundBank* bank : data->m_banks)
            if (bank) data->freeBank(bank);
        return false;
    // NOTHING and SET_LISTENER_ORIENTATION have no case and end here without effect.
    default:
        break;
    }
    return true;
}
} // namespace

void log(const char* text) { printf("Audio: %s\n", text); }

AudioData* getData() { return g_data; }

void setClock(uint64_t (*clock)()) { g_clock = clock; }

uint64_t nowMicroseconds() {
    if (g_clock) return g_clock();
    // A monotonic clock: a wall clock set back would hold every voice timer
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // For example, 2 s and 500000 ns give 2000000 + 500 = 2000500.
    return (uint64_t)t.tv_sec * 1000000u + (uint64_t)t.tv_nsec / 1000u;
}

// Only the struct is copied, so the heap texts it points to now belong to the queue and the caller
// must not free them.
void pushCommand(const Command& command) {
    base::MutexLock lock(g_queueMutex);
    g_queue.push_back(command);
}

bool processCommands() {
    AudioData* data = g_data;
    // True keeps the audio thread polling when there is no state to work on.
    if (!data) return true;
    bool result = true;
    while (result) {
        Command c;
        {
            // The lock covers just the pop; the command itself runs without it, so pushCommand
            // stays quick even during a bank load.
            base::MutexLock lock(g_queueMutex);
            if (g_queue.empty()) break;
            c = g_queue.front();
            g_queue.pop_front();
        }
        {
            base::MutexLock lock(g_objectMutex);
            result = execute(data, c);
        }
        free(c.text);
        // The payload is a union, so it may be freed as a pointer only when the flag says it holds
        // one.
        if (c.memberFlag) free(c.payload.member);
    }

    base::MutexLock lock(g_objectMutex);
    const uint64_t now = nowMicroseconds();
    // addTimer keeps the list sorted by time, so the first timer that is not yet due ends the
    // loop.
    while (!data->m_timers.empty() && data->m_timers.front().time <= now) {
        // The timer is copied and erased first because onVoiceTimer may insert a new one, which
        // can move the vector's contents.
        const Timer timer = data->m_timers.front();
        data->m_timers.erase(data->m_timers.begin());
        if (timer.object) timer.object->onVoiceTimer(timer);
    }

    if (!data->m_pendingDeletes.empty()) {
        for (Object* object : data->m_pendingDeletes) {
            // Timers that still name the object are blanked, not erased, which keeps the order;
            // the loop above skips them once they come due.
            for (Timer& timer : data->m_timers)
                if (timer.object == object) timer.object = nullptr;
            delete object;
        }
        data->m_pendingDeletes.clear();
    }
    return result;
}

AudioData::AudioData() {
    // Mixer 0 has to exist from the start, since a Sound targets mixer 0 by default.
    m_mixers.emplace_back(this);
    m_mixers[0].m_volume = Parameter{1.0f, 0, 0};
    m_mixerNames["master"] = 0;
}

AudioData::~AudioData() {
    // Objects are deleted before the banks: their destructors stop voices, which reads each
    // voice's sound and mixer.
    for (Object* object : m_objects) delete object;
    m_objects.clear();
    for (Object* object : m_pendingDeletes) delete object;
    m_pendingDeletes.clear();
    m_timers.clear();
    for (SoundBank* bank : m_banks) {
        if (!bank) continue;
        // After a shutdown command this is the second freeBank for the same bank, because that
        // command leaves the bank pointers in the table.
        freeBank(bank);
        delete bank;
    }
}

int initialise(bool threaded) {
    // A second start would leave the first state and device behind
    if (g_thread.isRunning() || g_data) return -1;
    // The state is created before the thread starts, because the thread's loop reads it.
    g_data = new AudioData();
    if (threaded) {
        g_threadData = new base::Thread::ThreadDataSA<int>(threadMain, 0);
        if (!g_thread.start(g_threadData)) {
            // The payload is gone with the failed start; carry on without a thread
            g_threadData = nullptr;
            threaded = false;
        }
    }
    // This also covers a thread that failed to start: the system then runs in synchronous mode. A
    // device that cannot be opened does not change the result, which is still 0.
    if (!threaded) openDevice();
    g_synchronous = !threaded;
    log("Audio systems initialised\n");
    return 0;
}

int shutdown() {
    // Without a running system a queued shutdown would end the next one
    if (!g_data) return -1;
    Command c;
    c.kind = SHUTDOWN;
    pushCommand(c);
    if (g_synchronous) processCommands();
    // The thread uses the state until its loop ends, so nothing may be deleted before this join.
    g_thread.join();
    delete g_threadData;
    g_threadData = nullptr;
    delete g_data;
    g_data = nullptr;
    // In threaded mode the audio thread has already closed the device; here it must stay open
    // until the state's sources are gone.
    if (g_synchronous) closeDevice();
    g_synchronous = false;
    log("Audio systems shut down\n");
    return 0;
}

namespace {
void push(int kind, unsigned object, int value, const char* text) {
    Command c;
    c.kind = kind;
    c.object = object;
    c.value = value;
    // The caller's string may be gone by the time the command runs, so the queue gets its own
    // copy.
    c.text = copyText(text);
    pushCommand(c);
}

void pushFloat(int kind, unsigned object, const char* text, float value) {
    Command c;
    c.kind = kind;
    c.object = object;
    c.text = copyText(text);
    c.payload.f = value;
    pushCommand(c);
}

void pushVector(int kind, unsigned object, const vec3& v) {
    Command c;
    c.kind = kind;
    c.object = object;
    c.payload.v[0] = v.x;
    c.payload.v[1] = v.y;
    c.payload.v[2] = v.z;
    pushCommand(c);
}
} // namespace

void loadSoundBank(const char* file) { push(LOAD_BANK, 0, 0, file); }
void unloadSoundBank(const char* name) { push(UNLOAD_BANK, 0, 0, name); }
void setVariable(const char* name, float value) { pushFloat(SET_VARIABLE, 0, name, value); }
void setObjectVariable(unsigned object, const char* name, float value) {
    pushFloat(SET_OBJECT_VARIABLE, object, name, value);
}

void setObjectEnum(unsigned object, const char* enumName, const char* member) {
    Command c;
    c.kind = SET_OBJECT_ENUM;
    c.object = object;
    c.text = copyText(enumName);
    // The flag makes the processor both look the payload up as a name and free it.
    c.memberFlag = true;
    c.payload.member = copyText(member);
    pushCommand(c);
}

void setObjectEnum(unsigned object, const char* enumName, int value) {
    Command c;
    c.kind = SET_OBJECT_ENUM;
    c.object = object;
    c.text = copyText(enumName);
    c.payload.i = value;
    pushCommand(c);
}

void setObjectPosition(unsigned object, const vec3& position) { pushVector(SET_OBJECT_POSITION, object, position); }
void setObjectPosition(unsigned object, const vec3& position, const vec3&) {
    pushVector(SET_OBJECT_POSITION, object, position);
}

void playSound(unsigned object, int soundId) { push(PLAY_SOUND, object, soundId, nullptr); }
void playSound(unsigned object, const char* name) { push(PLAY_SOUND, object, 0, name); }
void stopSound(unsigned object, int soundId) { push(STOP_SOUND, object, soundId, nullptr); }
void stopSound(unsigned object, const char* name) { push(STOP_SOUND, object, 0, name); }
void stopAll(unsigned object) { push(STOP_ALL, object, 0, nullptr); }
void triggerEvent(unsigned object, const char* event) { push(TRIGGER_EVENT, object, 0, event); }

void setListenerPosition(const vec3& position) {
    pushVector(SET_LISTENER_POSITION, 0, position);
    // In threaded mode the audio thread alone empties the queue.
    if (g_synchronous) processCommands();
}

unsigned createObject() {
    AudioData* data = g_data;
    if (!data) return ~0u;
    base::MutexLock lock(g_objectMutex);
    Object* object = new Object(data);
    // The search for a free slot begins at 1, but an empty table gives the first object id 0. With
    // slots 0 to 2 in use and 1 destroyed, the next object takes 1; with no gap it is appended as
    // 3.
    unsigned id = 1;
    while (id < data->m_objects.size() && data->m_objects[id]) ++id;
    if (id >= data->m_objects.size()) {
        id = (unsigned)data->m_objects.size();
        data->m_objects.push_back(object);
    } else {
        data->m_objects[id] = object;
    }
    // The mixers record voices under this id, so it is set before the lock is released and any
    // command can reach the object.
    object->m_id = id;
    printf("Created audio object %u\n", id);
    return id;
}

void destroyObject(unsigned id) {
    AudioData* data = g_data;
    if (!data) return;
    base::MutexLock lock(g_objectMutex);
    Object* object = data->getObject(id);
    if (!object) return;
    printf("Destroyed audio object %u\n", id);
    object->stopAll();
    // The voices stop at once, but timers may still point at the object, so processCommands
    // deletes it after clearing them. Its id is free for reuse immediately.
    data->m_pendingDeletes.push_back(object);
    data->m_objects[id] = nullptr;
}

} // namespace audio
