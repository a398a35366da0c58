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

ALCdevice_offline::ALCdevice_offline() : m_start(SteadyNowNs()), m_now(m_start) {
    format = AL_FORMAT_STEREO_FLOAT32;
    updateSize = 1024;
}

void ALCdevice_offline::Configure(uint32_t rate, int newFormat, uint32_t blockFrames) {
    frequency = rate;
    format = newFormat;
    updateSize = blockFrames > 0 ? blockFrames : 1;
    initPanning();
}

void ALCdevice_offline::Render(void* out, int frames) {
    const size_t frameBytes = size_t(bytesFromFormat(format)) * size_t(channelsFromFormat(format));
    auto* bytes = static_cast<uint8_t*>(out);
    int done = 0;
    while (done < frames) {
        const int n = std::min<int>(int(updateSize), frames - done);
        aluMixData(this, bytes + size_t(done) * frameBytes, n, true);
        aluAdvanceSource(this, n);
        done += n;
        m_rendered += uint64_t(n);
        m_now = m_start + int64_t(double(m_rendered) * 1e9 / double(frequency));
    }
}
