/*
 * Mixes blocks at the pace of the steady clock and discards them: the thread turns elapsed time
 * into frames due and mixes one block for each whole update that has come due.
 */
#include "runtime/audio/null_device.h"

#include <chrono>

#include "runtime/audio/decoding.h"
#include "runtime/audio/engine.h"

ALCdevice_null::~ALCdevice_null() {
    // The thread mixes into scratch, so it has to end before that memory is freed.
    mixingThread.join();
    if (scratch != nullptr) vxal::free(scratch);
}

int ALCdevice_null::startPlayback() {
    mixingThread.start(ThreadFunc, this);
    return 0;
}

void ALCdevice_null::stopPlayback() { mixingThread.join(); }

void* ALCdevice_null::ThreadFunc(void* argument) {
    auto* device = static_cast<ALCdevice_null*>(argument);
    const uint32_t update = device->updateSize;
    const uint32_t rate = device->frequency;
    if (device->scratch == nullptr)
        device->scratch =
            vxal::malloc(size_t(bytesFromFormat(device->format)) * size_t(channelsFromFormat(device->format)) * update);
    int64_t start = SteadyNowNs();
    const int64_t period = int64_t(double(update) / double(rate) * 1000000.0) * 1000;
    while (!device->mixingThread.stop_requested()) {
        int64_t due = int64_t(double(rate) * double(SteadyNowNs() - start) / 1e9);
        if (due < int64_t(update)) {
            vxal::thread::sleep(1);
            continue;
        }
        while (due >= int64_t(update)) {
            // Moves the origin on by one block's time, so a remainder short of a block carries
            // over: 1024 frames at 48000 Hz give a period of 21333000 ns.
            start += period;
            aluMixData(device, device->scratch, int(update), true);
            aluAdvanceSource(device, int(update));
            device->mixedBlocks += 1;
            due -= update;
        }
    }
    return nullptr;
}
