#pragma once
// Starting and stopping the mixer: the host hooks (the defaults of any the
// host has not set), the bus mixer, the output device with its context made
// current, and the engine with its workers. The library's own start-up
// calls these; so do the audio tests, through the same path.
#include "runtime/audio/mixer.h"

// False (and nothing changed) when the mixer is running already.
// In order: the default output device, a context on it made current, the
// engine with its workers, then the bus mixer unless there is one.
bool AudioMixer_Start();
// The whole stop in the order of the library's shutdown: every source
// stopped, then the four steps below.
void AudioMixer_Stop();
// The steps of a stop: the current context's device closed (the context
// stays, without a device); the engine ended; the context's sources and
// buffers deleted and the context destroyed (none current); the bus mixer
// deleted.
void AudioMixer_CloseDevice();
void AudioMixer_EndEngine();
void AudioMixer_EndContext();
void AudioMixer_DeleteBusMixer();
bool AudioMixer_Running();
// The output device (null when stopped).
ALCdevice_struct* AudioMixer_Device();
// Closes the output device and opens the default one again for the same
// context; sources, buffers and voices stay. Nothing when stopped.
void AudioMixer_ReopenDevice();
