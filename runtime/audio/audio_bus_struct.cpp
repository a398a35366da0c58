/*
 * Gives scripts an object for a mixer bus and finds that object again from the bus handle. A
 * property write goes through a kind check and a clamp, is stored in the struct and is then sent
 * on to the mixer; effects follow a similar path into eight slots, with one mixer instance per
 * placement. Structs may end on the collector's thread, so destructors only queue handles under
 * the registry lock, and Audio_ReleaseEndedStructs frees them later. Each queued handle carries
 * the number of the library run that made it, and a handle from an older run is dropped.
 */
#include "runtime/audio/audio_bus_struct.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <mutex>

#include "runtime/audio/audio_effect_struct.h"
#include "runtime/audio/audio_mixer.h"
#include "runtime/audio/runner_audio.h"
#include "runtime/audio/runner_audio_functions.h"
#include "runtime/audio/vxal_main.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/shared_prototype.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"

namespace {

// Rows are in index order, and SetParam casts the same index to VXAL_BusParameter, so the two
// orders have to agree. Gain is bounded below by 0 and above only by the largest double: -3 is
// stored as 0, and infinity as DBL_MAX.
const AudioParamDescriptor kBusParams[AudioBusStruct::kNumParams] = {
    {"bypass", 0, 1, 0, 1},
    {"gain", 0, DBL_MAX, 1, 0},
};

VXObjectBase* g_busPrototype = nullptr;
// Guarded by RegistryLock. The main bus is held here and not entered in BusMap, so lookups have to
// test it separately.
AudioBusStruct* g_mainBusStruct = nullptr;

// The registry and the release list: the free thread ends structs too (B1).
std::mutex& RegistryLock() {
    // A function-local static is built on first use, and C++ makes that construction thread-safe,
    // so either thread may be the first to ask.
    static std::mutex lock;
    return lock;
}
std::unordered_map<int, AudioBusStruct*>& BusMap() {
    static std::unordered_map<int, AudioBusStruct*> map;
    return map;
}
// A handle has meaning only within the run that issued it, hence the pair.
struct Release {
    int life;
    int handle;
};
std::vector<Release> g_busesToFree, g_effectsToFree;
std::atomic<int> g_libraryLife{0};
// Set with every queued release, so that a tick with nothing to release
// takes no lock.
std::atomic<bool> g_releasesQueued{false};

// The kind tag is tested before the downcast. For a null self or another kind of object the
// accessors do nothing, and a getter leaves its result as it was.
AudioBusStruct* BusOf(CInstance* self) {
    auto* o = reinterpret_cast<VXObjectBase*>(self);
    return o != nullptr && o->m_kind == OBJECT_KIND_AUDIO_BUS ? static_cast<AudioBusStruct*>(o) : nullptr;
}

int32_t IndexOf(const RValue* v) { return int32_t(INT64_RValue(v)); }
double RealOf(const RValue* v) { return KindOf(v) == VALUE_REAL ? v->val : REAL_RValue_Ex(v); }

void AudioBus_prop_GetBypass(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    if (AudioBusStruct* bus = BusOf(self)) VXSetBool(&result, Audio_BusGetParameter(bus, VXAL_BUS_BYPASS) != 0);
}
void AudioBus_prop_SetBypass(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    if (AudioBusStruct* bus = BusOf(self)) bus->SetParam(VXAL_BUS_BYPASS, BOOL_RValue(&args[0]) ? 1.0 : 0.0);
}
void AudioBus_prop_GetGain(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    if (AudioBusStruct* bus = BusOf(self)) VXSetReal(&result, Audio_BusGetParameter(bus, VXAL_BUS_GAIN));
}
void AudioBus_prop_SetGain(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    if (AudioBusStruct* bus = BusOf(self)) bus->SetParam(VXAL_BUS_GAIN, RealOf(&args[0]));
}

// A read without an index builds a fresh array of all eight slots, so a script that alters this
// array does not alter the bus. The getter receives its index in args[0]; the setter has the value
// there and the index in args[1].
void AudioBus_prop_GetEffects(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    AudioBusStruct* bus = BusOf(self);
    if (bus == nullptr) return;
    const int32_t i = IndexOf(&args[0]);
    if (i == ARRAY_INDEX_NO_INDEX) {
        RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
        ARRAY_SetCapacity(array, AudioBusStruct::kNumSlots);
        for (int s = 0; s < AudioBusStruct::kNumSlots; ++s) {
            RValue& cell = array->m_Array[s];
            // Each cell becomes a valid undefined value first, so that empty slots read as
            // undefined and VXSetObject does not meet raw memory.
            cell.v64 = 0;
            cell.flags = 0;
            cell.kind = VALUE_UNDEFINED;
            if (AudioEffectStruct* fx = bus->GetEffect(s)) VXSetObject(&cell, fx);
        }
        array->length = AudioBusStruct::kNumSlots;
        VXSetArray(&result, array);
        return;
    }
    // A negative index other than ARRAY_INDEX_NO_INDEX passes this test; GetEffect then reports an
    // empty slot and the result stays untouched.
    if (i >= AudioBusStruct::kNumSlots)
        return VXError("Invalid index %d for array of size %d.", i, AudioBusStruct::kNumSlots);
    if (AudioEffectStruct* fx = bus->GetEffect(i)) VXSetObject(&result, fx);
}

void AudioBus_prop_SetEffects(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    AudioBusStruct* bus = BusOf(self);
    if (bus == nullptr) return;
    const int32_t i = IndexOf(&args[1]);
    if (i == ARRAY_INDEX_NO_INDEX)
        return VXError("Cannot overwrite Struct.AudioBus.effects - access elements by index.");
    if (i >= AudioBusStruct::kNumSlots)
        return VXError("Invalid index %d for array of size %d.", i, AudioBusStruct::kNumSlots);
    const RValue& x = args[0];
    // Undefined is the script's way to empty a slot. Any other value must carry the audio effect
    // kind before it is cast.
    if (KindOf(&x) == VALUE_UNDEFINED) return bus->SetEffect(i, nullptr);
    if (KindOf(&x) == VALUE_OBJECT && x.pObj != nullptr && x.pObj->m_kind == OBJECT_KIND_AUDIO_EFFECT)
        return bus->SetEffect(i, static_cast<AudioEffectStruct*>(x.pObj));
    VXError("Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined.");
}

const PropListEntry kBusProps[] = {
    {"bypass", AudioBus_prop_GetBypass, AudioBus_prop_SetBypass},
    {"gain", AudioBus_prop_GetGain, AudioBus_prop_SetGain},
    {"effects", AudioBus_prop_GetEffects, AudioBus_prop_SetEffects},
};

}  // namespace

// With the bypass row (0 to 1, integer) 0.9 gives 0, and 7 gives 1. Flooring comes last and cannot
// fall below a whole-numbered minimum.
double AudioParam_Clamp(const AudioParamDescriptor& d, double v) {
    // std::min(maximum, NaN) is the maximum, so a NaN is caught first.
    v = std::isnan(v) ? d.minimum : std::max(std::min(d.maximum, v), d.minimum);
    return d.integer != 0 ? std::floor(v) : v;
}

// ---- The struct.

AudioBusStruct::AudioBusStruct(int handle)
    : VXObjectBase(3, int(VALUE_UNSET)), m_handle(handle), m_life(Audio_LibraryLife()), m_params{0.0, 1.0} {
    // BusOf recognises the struct by this tag. The parameters start as 0 and 1, the defaults in
    // kBusParams, without a call to the mixer.
    m_kind = OBJECT_KIND_AUDIO_BUS;
    RegisterNew();
    JS_SharedPrototypeObjectConstructor(this, &g_busPrototype, "AudioBus", "AudioBusPrototype", kBusProps,
                                        int(std::size(kBusProps)));
}

// Both Free and ThreadFree end here through delete, so this may run on either thread and must not
// call the library.
AudioBusStruct::~AudioBusStruct() { Audio_BusDestroy(this); }

// Handle 0 is excluded as well as the current main bus, because Init may already have put another
// struct in the place of the one that stands for handle 0.
void Audio_BusDestroy(AudioBusStruct* bus) {
    bool main = false;
    {
        // The inner block ends the lock before the release is queued: Audio_QueueBusRelease takes
        // the same mutex, which is not recursive.
        std::lock_guard<std::mutex> hold(RegistryLock());
        if (g_mainBusStruct == bus) {
            g_mainBusStruct = nullptr;
            main = true;
        } else {
            auto& map = BusMap();
            // The pointer is compared too, so a struct removes only its own entry and not one that
            // another struct holds under the same number.
            if (auto it = map.find(bus->GetHandle()); it != map.end() && it->second == bus) map.erase(it);
        }
    }
    // A main bus is the mixer's own, never freed through its struct. The
    // library frees the others on the next tick (VXAL_BusFree, its emitters
    // back to the main bus), and not at all once the run that made them has
    // ended: silent after quit or with audio off.
    if (!main && bus->GetHandle() != 0) Audio_QueueBusRelease(bus->LibraryLife(), bus->GetHandle());
}

const AudioParamDescriptor* AudioBusStruct::GetParamDescriptors() { return kBusParams; }

// The clamped value is stored before it is sent, so m_params is up to date whatever the mixer does
// with it. SetParam(1, -0.5) stores and sends 0.
void AudioBusStruct::SetParam(int index, double value) {
    if (index < 0 || index >= kNumParams) return;
    const double v = AudioParam_Clamp(kBusParams[index], value);
    m_params[size_t(index)] = v;
    Audio_BusSetParameter(this, VXAL_BusParameter(index), v);
}

// The unsigned comparison covers both ends: -1 becomes 4294967295, which is not below 8.
AudioEffectStruct* AudioBusStruct::GetEffect(int slot) const {
    return unsigned(slot) < unsigned(kNumSlots) ? m_effects[slot] : nullptr;
}

void AudioBusStruct::SetEffect(int slot, AudioEffectStruct* effect) {
    if (unsigned(slot) >= unsigned(kNumSlots)) return;
    // Without the library (or with another run of it than the one that made
    // this bus) the slot only records the struct.
    const bool live = !g_fNoAudio && g_AudioState == 1 && m_life == Audio_LibraryLife();
    if (live) {
        // -1 stands for an empty mixer slot.
        int current = -1;
        CheckVXAL(VXAL_BusGetEffect(m_handle, slot, &current));
        if (current != -1) {
            // The mixer lets go of the instance before it is destroyed below. All this has to come
            // before m_effects[slot] is overwritten, since the old struct is the one that lists
            // the instance.
            CheckVXAL(VXAL_BusClearEffect(m_handle, slot));
            // The struct's slots and the mixer's change together.
            AudioEffectStruct* currentFxStruct = m_effects[slot];
            assert(currentFxStruct != nullptr);
            // Tested again because the assert vanishes in builds with NDEBUG.
            if (currentFxStruct != nullptr) currentFxStruct->DestroyInstance(current);
        }
    }
    // Recorded even when the library is not running, so the slot reads back what the script put
    // there.
    m_effects[slot] = effect;
    if (effect == nullptr) return;
    DeterminePotentialRoot(this, effect);
    // Placing one effect in two slots makes two instances, both listed by the same effect struct.
    if (live) VXAL_BusSetEffect(m_handle, slot, effect->CreateInstance());
}

bool AudioBusStruct::Mark4GC(uint32_t* bits, int count) {
    // If the base answers false, the held effects are not visited.
    if (!VXObjectBase::Mark4GC(bits, count)) return false;
    Audio_MarkHeldStructs(this, m_effects);
    return true;
}

void AudioBusStruct::MarkOnlyChildren4GC(uint32_t* bits, int count) {
    VXObjectBase::MarkOnlyChildren4GC(bits, count);
    Audio_MarkHeldStructsOnly(m_effects, bits, count);
}

void AudioBusStruct::Free(bool keepMap) {
    // Variables are released while the object still exists; after the delete no member may be
    // touched.
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void AudioBusStruct::ThreadFree(bool keepMap, GCContext* batch) {
    FreeVars(this, keepMap, batch);
    delete this;
}

// ---- The registry.

void AudioBusStructManager::Init() {
    // The mixer's main bus: handle 0 in the first run of the library, a new
    // handle in each later one (bus handles are never reused).
    AudioBusStruct* bus = new AudioBusStruct(g_pAudioMixer != nullptr ? g_pAudioMixer.load()->GetMainBus()->GetHandle() : 0);
    // The new struct takes over before the old one loses its root. Were the old one to end while
    // still registered as main, Audio_BusDestroy would clear g_mainBusStruct.
    AudioBusStruct* old = nullptr;
    {
        std::lock_guard<std::mutex> hold(RegistryLock());
        old = g_mainBusStruct;
        g_mainBusStruct = bus;
    }
    // The last run's main bus becomes an ordinary struct.
    if (old != nullptr) RemoveGlobalObject(old);
    // The registry keeps nothing alive, so the main bus needs this root.
    AddGlobalObject(bus);
}

AudioBusStruct* AudioBusStructManager::CreateStruct() {
    int handle = -1;
    // The mixer bus comes first, so a refusal leaves no struct behind.
    if (CheckVXAL(VXAL_BusCreate(&handle)) != VXAL_SUCCESS) return nullptr;
    auto* bus = new AudioBusStruct(handle);
    std::lock_guard<std::mutex> hold(RegistryLock());
    // The library never hands out a bus handle twice.
    auto& map = BusMap();
    assert(map.find(handle) == map.end());
    map[handle] = bus;
    return bus;
}

// A swept struct can still be in the map until its destructor runs. Reading it here is possible
// because that destructor needs this same lock before the memory goes.
AudioBusStruct* AudioBusStructManager::GetStruct(int handle) {
    std::lock_guard<std::mutex> hold(RegistryLock());
    if (g_mainBusStruct != nullptr && handle == g_mainBusStruct->GetHandle()) return g_mainBusStruct;
    auto& map = BusMap();
    const auto it = map.find(handle);
    return it != map.end() && Audio_StructIsLive(it->second) ? it->second : nullptr;
}

AudioBusStruct* AudioBusStructManager::GetMainBusStruct() {
    std::lock_guard<std::mutex> hold(RegistryLock());
    return g_mainBusStruct;
}

// An unknown handle changes nothing, and the main bus is not in this map. The struct's destructor
// still queues the mixer bus afterwards.
void AudioBusStructManager::DestroyStruct(int handle) {
    std::lock_guard<std::mutex> hold(RegistryLock());
    BusMap().erase(handle);
}

// ---- Ended structs.

int Audio_LibraryLife() { return g_libraryLife.load(std::memory_order_acquire); }
// From here on older structs no longer match the current run: SetEffect just records, and their
// queued handles are dropped.
void Audio_NextLibraryLife() { g_libraryLife.fetch_add(1, std::memory_order_acq_rel); }

bool Audio_StructIsLive(const VXObjectBase* obj) {
    const int slot = obj->m_slot;
    // The slot may have passed to another object, so the entry must be this very pointer and not
    // merely occupied.
    return slot >= 0 && slot < g_slotObjects.m_capacity && g_slotObjects.m_ppSlots[slot] == obj;
}

void Audio_QueueBusRelease(int life, int handle) {
    std::lock_guard<std::mutex> hold(RegistryLock());
    g_busesToFree.push_back({life, handle});
    // Set after the push and under the lock, so a tick that sees the flag also finds the entry.
    g_releasesQueued.store(true, std::memory_order_release);
}

void Audio_QueueEffectRelease(int life, const std::vector<int32_t>& handles) {
    // An effect that was not placed in any slot costs neither a lock nor a flag.
    if (handles.empty()) return;
    std::lock_guard<std::mutex> hold(RegistryLock());
    for (int32_t h : handles) g_effectsToFree.push_back({life, h});
    g_releasesQueued.store(true, std::memory_order_release);
}

void Audio_ReleaseEndedStructs() {
    // The flag is cleared before the lists are taken. A release queued in between sets it again,
    // and at worst the next tick finds empty lists.
    if (!g_releasesQueued.exchange(false, std::memory_order_acq_rel)) return;
    std::vector<Release> buses, effects;
    {
        std::lock_guard<std::mutex> hold(RegistryLock());
        // Swapping keeps the lock short and leaves the library calls outside it. The entries are
        // discarded if the test below returns.
        buses.swap(g_busesToFree);
        effects.swap(g_effectsToFree);
    }
    // Handles of a library run that has ended are gone with it.
    if (g_fNoAudio || g_AudioState != 1) return;
    const int life = Audio_LibraryLife();
    for (const Release& r : effects)
        if (r.life == life) VXAL_EffectFree(r.handle);
    // The handles are the structs' own: nothing to report (and no script
    // error in the middle of a frame's tick).
    for (const Release& r : buses)
        if (r.life == life) VXAL_BusFree(r.handle);
}
