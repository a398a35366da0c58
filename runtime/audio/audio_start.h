#pragma once
// Starting and stopping the mixer: the host hooks (the defaults of any the
// host has not set), the bus mixer, the output device with its context made
// current, and the engine with its workers. The library's own start-up
// calls these; so do the audio tests, through the same path.
#include "runtime/audio/mixer.h"

// False (and nothing changed) when the mixer is running already.
bool AudioMixer_Start();
void AudioMixer_Stop();
bool AudioMixer_Running();
// The output device (null when stopped).
ALCdevice_struct* AudioMixer_Device();
// Closes the output device and opens the default one again for the same
// context; sources, buffers and voices stay. Nothing when stopped.
void AudioMixer_ReopenDevice();
