#pragma once
// The offline output device of the audio tests and benchmarks: it mixes only
// when its owner asks, at the rate and layout the owner chose. It takes the
// place of the system's output in the platform's device factory
// (g_AudioDeviceFactory), so the mixer opens it, and opens it again after a
// device change, as it opens any output; the factory's capture side stays
// whatever was installed.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "runtime/audio/mixer.h"

struct ALCdevice_offline : ALCdevice_struct {
    ALCdevice_offline() {
        format = AL_FORMAT_STEREO_FLOAT32;
        updateSize = 1024;
    }
    // A new rate, format (a float or 16-bit format of any layout) and block
    // size; the panning table is built again.
    void Configure(uint32_t rate, int newFormat, uint32_t blockFrames) {
        frequency = rate;
        format = newFormat;
        updateSize = blockFrames > 0 ? blockFrames : 1;
        initPanning();
    }
    // Mixes `frames` frames in blocks of the block size into `out` (in the
    // device format) and advances the sources after each block.
    void Render(void* out, int frames) {
        const size_t frameBytes = size_t(bytesFromFormat(format)) * size_t(channelsFromFormat(format));
        auto* bytes = static_cast<uint8_t*>(out);
        int done = 0;
        while (done < frames) {
            const int n = std::min<int>(int(updateSize), frames - done);
            aluMixData(this, bytes + size_t(done) * frameBytes, n, true);
            aluAdvanceSource(this, n);
            done += n;
        }
    }
};

namespace kvtest {

inline ALCdevice_struct* OpenOfflineOutput() { return new ALCdevice_offline; }

// The factory's output before the offline device took its place.
inline ALCdevice_struct* (*&OutputBeforeOffline())() {
    static ALCdevice_struct* (*previous)() = nullptr;
    return previous;
}

// Makes the offline device the factory's output; again after an
// installation of the platform's services put the system's output back.
inline void InstallOfflineOutput() {
    if (g_AudioDeviceFactory.openOutput == OpenOfflineOutput) return;
    OutputBeforeOffline() = g_AudioDeviceFactory.openOutput;
    g_AudioDeviceFactory.openOutput = OpenOfflineOutput;
}

// Gives the factory back the output it had before the offline device.
inline void RemoveOfflineOutput() {
    if (g_AudioDeviceFactory.openOutput != OpenOfflineOutput) return;
    g_AudioDeviceFactory.openOutput = OutputBeforeOffline();
    OutputBeforeOffline() = nullptr;
}

}  // namespace kvtest
