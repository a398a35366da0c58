#include "runtime/audio/null_device.h"

#include <chrono>

#include "runtime/audio/decoding.h"
#include "runtime/audio/engine.h"

namespace {

// True while no source of the current context plays, fades, waits or is
// paused (a mix would only run the buses over silence, which this device
// throws away), unless the debugger takes the mixed signal.
bool Silent() {
    ALCcontext_struct* context = g_pCurrentContext;
    if (context == nullptr) return true;
    const Engine* engine = Engine::Get();
    if (engine != nullptr && engine->GetDebugMode()) return false;
    ContextLock hold(context);
    if (!context->playing.empty()) return false;
    for (const ALsource* s : context->sources)
        if (s->state != AL_INITIAL && s->state != AL_STOPPED) return false;
    return true;
}

}  // namespace

ALCdevice_null::~ALCdevice_null() {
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
            start += period;
            if (Silent()) {
                // Nothing to hear and nothing to advance: the mixer's clock
                // moves on alone.
                const int64_t now = device->Now();
                g_mixerTimestamp = now;
                DeviceListener::FinishedMix(now, int(update), int(rate));
            } else {
                aluMixData(device, device->scratch, int(update), true);
                aluAdvanceSource(device, int(update));
                device->mixedBlocks += 1;
            }
            due -= update;
        }
    }
    return nullptr;
}
