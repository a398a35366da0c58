#pragma once
// Output devices without hardware. The null device mixes on a thread of its
// own at real-time speed and throws the result away; the offline device
// (KELVANE_AUDIO_DEVICE=offline) mixes only when its owner asks, at the rate
// and layout the owner chose, on a timeline of its own.
#include <atomic>
#include <cstdint>

#include "runtime/audio/mixer.h"

struct ALCdevice_null : ALCdevice_struct {
    ~ALCdevice_null() override;
    int startPlayback() override;
    void stopPlayback() override;
    const char* Name() const override { return "Silent output (no audio device)"; }
    static void* ThreadFunc(void* device);

    vxal::thread mixingThread;
    void* scratch = nullptr;
    // Blocks mixed so far; none while nothing plays.
    std::atomic<uint64_t> mixedBlocks{0};
};

struct ALCdevice_offline : ALCdevice_struct {
    ALCdevice_offline();
    const char* Name() const override { return "Offline output"; }
    // A new rate, format (a float or 16-bit format of any layout) and block
    // size; the panning table is built again.
    void Configure(uint32_t rate, int format, uint32_t blockFrames);
    // Mixes `frames` frames in blocks of the block size into `out` (in the
    // device format) and advances the sources after each block.
    void Render(void* out, int frames);
    int64_t Now() const override { return m_now; }

private:
    int64_t m_start;
    int64_t m_now;
    uint64_t m_rendered = 0;
};
