// The library's bus, effect and device functions and the decibel
// conversions.
#include <cmath>

#include "runtime/audio/audio_mixer.h"
#include "runtime/audio/effect_filters.h"
#include "runtime/audio/mixer.h"
#include "runtime/audio/vxal_device.h"
#include "runtime/audio/vxal_main.h"

namespace {
// Each call turns a handle or id into a live object, acts on it through the mixer, and returns a
// result code, setting the library error when it refuses. Bus calls go through FindBus, which also
// reports a mixer that does not exist yet, while effects are looked up in the mixer directly and
// held by shared pointer. Emitters come from the shared emitter table and point at their bus, so a
// bus's emitters are found by walking that table. The device calls work on the current context,
// and the decibel conversions are plain arithmetic.
vxal_result_t NullParam() { return vxal::error::set(VXAL_ERR_NULL_PARAM, "A given parameter was nullptr\n"); }
vxal_result_t NoMixer() { return vxal::error::set(VXAL_ERR_UNINITIALISED, "Audio mixer has not been initialised\n"); }
vxal_result_t NoBus() {
    return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Handle did not map to an existing audio bus\n");
}
vxal_result_t NoEffect() {
    return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Handle did not map to an existing audio effect\n");
}
vxal_result_t NoEmitter() {
    return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Index did not map to an existing audio emitter\n");
}

// The bus of a handle, with the mixer check first; null with the error set.
AudioBus* FindBus(int handle, vxal_result_t* result) {
    // The result is written on every path, so callers can return it as it is whenever the bus
    // comes back null.
    if (g_pAudioMixer == nullptr) {
        *result = NoMixer();
        return nullptr;
    }
    AudioBus* bus = g_pAudioMixer.load()->GetBusWithHandle(handle);
    *result = bus != nullptr ? VXAL_SUCCESS : NoBus();
    return bus;
}

CEmitter* FindEmitter(int id) {
    // An id is an index into the table, and a freed emitter can keep its slot, so the active flag
    // decides whether the id is live.
    if (id < 0 || size_t(id) >= mEmitters.size() || !mEmitters[size_t(id)]->active) return nullptr;
    return mEmitters[size_t(id)];
}

// The live emitters routed to a bus, in id order: the one walk behind both
// the count and the ids, so they always agree.
template <typename Fn>
int ForEachEmitterOnBus(const AudioBus* bus, Fn fn) {
    int count = 0;
    for (size_t id = 0; id < mEmitters.size(); ++id) {
        const CEmitter* emitter = mEmitters[id];
        // Compares bus pointers, not handles. With emitters 0, 1 and 2 on the bus and 1 inactive,
        // fn gets 0 and 2 and the count is 2.
        if (emitter->active && emitter->GetBus() == bus) {
            fn(int(id));
            ++count;
        }
    }
    return count;
}
}  // namespace

vxal_result_t VXAL_BusCreate(int* out) {
    if (out == nullptr) return NullParam();
    if (g_pAudioMixer == nullptr) return NoMixer();
    *out = g_pAudioMixer.load()->CreateBus();
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_BusFree(int handle) {
    // Handle 0 is the main bus, which has to outlive the others because cleared emitters are sent
    // back to it. This is refused even when there is no mixer.
    if (handle == 0) return vxal::error::set(VXAL_ERR_INVALID_OPERATION, "Cannot free main audio bus\n");
    // With no mixer there is no bus left to free, so this counts as done, where the other bus
    // calls report an uninitialised mixer.
    if (g_pAudioMixer == nullptr) return VXAL_SUCCESS;
    vxal_result_t result;
    AudioBus* bus = FindBus(handle, &result);
    if (bus == nullptr) return result;
    g_pAudioMixer.load()->DestroyBus(bus);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_BusGetParameter(int handle, int parameter, double* out) {
    if (out == nullptr) return NullParam();
    vxal_result_t result;
    AudioBus* bus = FindBus(handle, &result);
    if (bus == nullptr) return result;
    switch (parameter) {
    case VXAL_BUS_BYPASS:
        *out = bus->GetBypassState() ? 1.0 : 0.0;
        return VXAL_SUCCESS;
    case VXAL_BUS_GAIN:
        *out = bus->GetGain();
        return VXAL_SUCCESS;
    default:
        // The output is left untouched for an unknown parameter.
        return vxal::error::set(VXAL_ERR_INVALID_OPERATION, "Attempted to get unknown bus parameter\n");
    }
}

vxal_result_t VXAL_BusSetParameter(int handle, int parameter, double value) {
    vxal_result_t result;
    AudioBus* bus = FindBus(handle, &result);
    if (bus == nullptr) return result;
    switch (parameter) {
    case VXAL_BUS_BYPASS:
        // Any nonzero value turns bypass on, including negative ones.
        bus->SetBypassState(value != 0.0);
        return VXAL_SUCCESS;
    case VXAL_BUS_GAIN:
        // The gain is rounded to float precision first, so 0.1 reaches the bus as about
        // 0.1000000015.
        bus->SetGain(double(float(value)));
        return VXAL_SUCCESS;
    default:
        return vxal::error::set(VXAL_ERR_INVALID_OPERATION, "Attempted to set unknown bus parameter\n");
    }
}

vxal_result_t VXAL_BusGetEffect(int handle, int slot, int* out) {
    if (out == nullptr) return NullParam();
    vxal_result_t result;
    AudioBus* bus = FindBus(handle, &result);
    if (bus == nullptr) return result;
    // The shared pointer keeps the effect alive while its handle is read. An empty slot gives -1
    // and is not an error.
    const std::shared_ptr<AudioEffect> effect = bus->GetEffect(slot);
    *out = effect != nullptr ? effect->GetHandle() : -1;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_BusSetEffect(int handle, int slot, int effectHandle) {
    vxal_result_t result;
    AudioBus* bus = FindBus(handle, &result);
    if (bus == nullptr) return result;
    std::shared_ptr<AudioEffect> effect = g_pAudioMixer.load()->GetFxWithHandle(effectHandle);
    // An unknown effect handle is refused and the slot keeps what it had. Emptying a slot goes
    // through VXAL_BusClearEffect.
    if (effect == nullptr) return NoEffect();
    bus->SetEffect(slot, std::move(effect));
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_BusClearEffect(int handle, int slot) {
    // Slot 7 is the highest accepted. This is tested before the bus lookup, so slot 8 gives this
    // error whatever the handle.
    if (slot > 7) return vxal::error::set(VXAL_ERR_INVALID_VALUE, "Attempted to clear a non-existent effect slot\n");
    vxal_result_t result;
    AudioBus* bus = FindBus(handle, &result);
    if (bus == nullptr) return result;
    // Clearing the same slot twice in a row therefore succeeds once and then fails.
    if (bus->GetEffect(slot) == nullptr)
        return vxal::error::set(VXAL_ERR_INVALID_OPERATION, "Attempted to clear an empty bus slot\n");
    bus->SetEffect(slot, nullptr);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_BusGetNumEmitters(int handle, int* out) {
    if (out == nullptr) return NullParam();
    vxal_result_t result;
    AudioBus* bus = FindBus(handle, &result);
    if (bus == nullptr) return result;
    *out = ForEachEmitterOnBus(bus, [](int) {});
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_BusGetEmitterIds(int handle, int* out) {
    if (out == nullptr) return NullParam();
    vxal_result_t result;
    AudioBus* bus = FindBus(handle, &result);
    if (bus == nullptr) return result;
    int* next = out;
    // No length is passed in, so the array must have room for the count from
    // VXAL_BusGetNumEmitters, with no emitter added to the bus in between. The pointer is captured
    // by reference so that it moves on with each id.
    ForEachEmitterOnBus(bus, [&next](int id) { *next++ = id; });
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_BusClearEmitters(int handle) {
    vxal_result_t result;
    AudioBus* bus = FindBus(handle, &result);
    if (bus == nullptr) return result;
    // The main bus is where cleared emitters go, so its own emitters have nowhere to be moved.
    if (bus == g_pAudioMixer.load()->GetMainBus())
        return vxal::error::set(VXAL_ERR_INVALID_OPERATION, "Cannot clear emitters on the main audio bus\n");
    // Unlike ForEachEmitterOnBus this does not test the active flag, so inactive emitters still
    // pointing at the bus are moved off it too.
    for (CEmitter* emitter : mEmitters)
        if (emitter->GetBus() == bus) g_pAudioMixer.load()->LinkEmitterToMainBus(emitter);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EffectCreate(int type, const double* parameters, int* out) {
    if (out == nullptr || parameters == nullptr) return NullParam();
    if (g_pAudioMixer == nullptr) return NoMixer();
    *out = g_pAudioMixer.load()->CreateEffect(type, parameters);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EffectFree(int handle) {
    // Freeing reports success with or without a mixer, so effects can be released after the mixer
    // is gone.
    if (g_pAudioMixer != nullptr) g_pAudioMixer.load()->DestroyEffect(handle);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EffectSetParam(int handle, int index, double value) {
    if (g_pAudioMixer == nullptr) return NoMixer();
    const std::shared_ptr<AudioEffect> effect = g_pAudioMixer.load()->GetFxWithHandle(handle);
    if (effect == nullptr) return NoEffect();
    effect->UpdateParam(index, value);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EQRegisterBand(int handle, int band, int bandHandle) {
    if (g_pAudioMixer == nullptr) return NoMixer();
    const std::shared_ptr<AudioEffect> effect = g_pAudioMixer.load()->GetFxWithHandle(handle);
    // Only an equaliser has bands.
    auto* eq = dynamic_cast<EQEffect*>(effect.get());
    // The cast gives null both for an unknown handle and for an effect of another type, so both
    // end in the same error.
    if (eq == nullptr) return NoEffect();
    eq->RegisterBand(band, g_pAudioMixer.load()->GetFxWithHandle(bandHandle));
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EmitterSetBus(int id, int handle) {
    vxal_result_t result;
    // The bus is checked before the emitter, so when both are wrong the bus error is the one
    // reported.
    AudioBus* bus = FindBus(handle, &result);
    if (bus == nullptr) return result;
    CEmitter* emitter = FindEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    g_pAudioMixer.load()->LinkEmitterToBus(emitter, bus);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EmitterGetBus(int id, int* out) {
    if (out == nullptr) return NullParam();
    CEmitter* emitter = FindEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    // A live emitter that is not linked to a bus is reported with the bus error, and the output is
    // not written.
    if (emitter->GetBus() == nullptr) return NoBus();
    *out = emitter->GetBus()->GetHandle();
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_DeviceGetSampleRate(int* out) {
    if (out == nullptr) return NullParam();
    ALCcontext_struct* context = vxalcGetCurrentContext();
    if (context == nullptr || context->device == nullptr)
        return vxal::error::set(VXAL_ERR_UNINITIALISED, "Audio output device has not been initialised\n");
    *out = int(context->device->frequency);
    return VXAL_SUCCESS;
}

int VXAL_DeviceGetNumChannels() {
    ALCcontext_struct* context = vxalcGetCurrentContext();
    // Returns a plain number with no error set; 0 means there is no current context or no device.
    return context != nullptr && context->device != nullptr ? context->device->outputChannels : 0;
}

ALCdevice_struct* VXAL_DeviceGetPtr() {
    ALCcontext_struct* context = vxalcGetCurrentContext();
    return context != nullptr ? context->device : nullptr;
}

const char* Audio_GetDeviceName() {
    ALCcontext_struct* context = vxalcGetCurrentContext();
    // With no current context the name is asked for with a null device.
    return vxalcGetString(context != nullptr ? context->device : nullptr, ALC_DEVICE_SPECIFIER);
}

vxal_result_t VXAL_DevicePause() {
    // Acts on the current device and reports success in every case.
    alcPauseCurrentDevice();
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_DeviceResume() {
    alcResumeCurrentDevice();
    return VXAL_SUCCESS;
}

// Amplitude decibels: 1 gives 0, 0.5 gives about -6.02 and 10 gives 20. An input of 0 gives minus
// infinity and a negative one gives NaN, both returned as success.
vxal_result_t VXAL_LinToDb(double* out, double x) {
    if (out == nullptr) return NullParam();
    *out = 20.0 * std::log10(x);
    return VXAL_SUCCESS;
}

// The inverse of VXAL_LinToDb: 20 gives 10, 0 gives 1 and -6 gives about 0.501. Minus infinity
// gives 0, so silence survives the round trip.
vxal_result_t VXAL_DbToLin(double* out, double x) {
    if (out == nullptr) return NullParam();
    *out = std::pow(10.0, x / 20.0);
    return VXAL_SUCCESS;
}
