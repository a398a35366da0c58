#pragma once
// The output device without hardware: the null device mixes on a thread of
// its own at real-time speed and throws the result away.
#include <atomic>
#include <cstdint>

#include "runtime/audio/mixer.h"

struct ALCdevice_null : ALCdevice_struct {
    ~ALCdevice_null() override;
    int startPlayback() override;
    void stopPlayback() override;
    static void* ThreadFunc(void* device);

    vxal::thread mixingThread;
    void* scratch = nullptr;
    // Blocks mixed so far.
    std::atomic<uint64_t> mixedBlocks{0};
};
