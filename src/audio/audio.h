#pragma once

#include "maths.h"

// The sound system, driven through a command queue. Every call except object
// creation and destruction only queues a request; the queue is carried out by
// the audio thread, or in synchronous mode inside setListenerPosition.
namespace audio {

// Returns 0, or -1 when the system is already running.
int initialise(bool threaded);
// Carries out everything queued before it, frees all state and closes the device.
int shutdown();

void loadSoundBank(const char* file);
void unloadSoundBank(const char* name);

void setVariable(const char* name, float value);
void setObjectVariable(unsigned object, const char* name, float value);
void setObjectEnum(unsigned object, const char* enumName, const char* member);
void setObjectEnum(unsigned object, const char* enumName, int value);
void setObjectPosition(unsigned object, const vec3& position);
// The velocity is not passed on: voices start with the object's zero velocity.
void setObjectPosition(unsigned object, const vec3& position, const vec3& velocity);

void playSound(unsigned object, int soundId);
void playSound(unsigned object, const char* name);
void stopSound(unsigned object, int soundId);
void stopSound(unsigned object, const char* name);
void stopAll(unsigned object);
void triggerEvent(unsigned object, const char* event);

// In synchronous mode this also runs the command queue.
void setListenerPosition(const vec3& position);

// These two run at once on the caller's thread.
unsigned createObject();
void destroyObject(unsigned object);

} // namespace audio
