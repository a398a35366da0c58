#pragma once
// The audio library's output and capture devices on SDL2's audio, and SDL's
// audio device events.
#include <SDL2/SDL.h>

#include <cstdint>

// Fills the audio library's device factory (start-up).
void InstallSdlAudio();

// SDL's output devices added or removed (from the event pump).
void SdlAudio_HandleEvent(const SDL_Event& event);

// The reduction of one capture callback's samples at `rate` Hz to 16 kHz:
// writes at most `capacity` samples to `out` and answers their count.
int SdlAudio_ReduceTo16k(const int16_t* in, int frames, double ratio, int16_t* out, int capacity);

// True when SDL's ALSA driver can only fail: no PCM device node in
// `devices` (the system's /dev/snd), no `systemConfig` (/etc/asound.conf)
// and no .asoundrc in `home`; SDL's audio then starts without it.
bool SdlAudio_SkipsAlsa(const char* devices, const char* systemConfig, const char* home);
