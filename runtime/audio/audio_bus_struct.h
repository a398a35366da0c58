#pragma once
// Script audio buses: the collected struct of class "AudioBus" that stands
// for one mixer bus (its bypass and gain, and eight effect slots), and the
// registry from mixer bus handles back to structs.
//
// Rules:
//  B1. Main thread for everything a script or the sequence player does; the
//      collector's free thread only ends structs: the library's part of that
//      (freeing the mixer bus, an effect's mixer instances) waits in the
//      release list until the main thread's next Audio_Tick (or Audio_Quit),
//      and is dropped when the library that made the handles has stopped.
//  B2. The registry holds plain pointers and keeps nothing alive; a struct
//      leaves it when it ends, and a struct the collector has already swept
//      is never handed out again.
//  B3. Every placement of an effect in a slot has its own mixer instance,
//      made by the effect struct and freed when the slot is cleared or
//      replaced (the old instance goes before the new one is made).
//  B4. params hold the values last set through the struct (clamped by the
//      descriptors); the property getters ask the mixer.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "runtime/script/gc/gc.h"
#include "runtime/script/object/object.h"

class AudioEffectStruct;

// One numeric parameter of a bus or effect struct, in index order.
struct AudioParamDescriptor {
    const char* name;
    double minimum;
    double maximum;
    double defaultValue;
    uint8_t integer;  // 1: stored values are floored
};

// The clamp of a descriptor: the smaller of maximum and v, then the larger of
// that and minimum (a NaN ends at the minimum), floored for integer ones.
double AudioParam_Clamp(const AudioParamDescriptor& d, double v);

class AudioBusStruct : public VXObjectBase {
public:
    explicit AudioBusStruct(int handle);
    ~AudioBusStruct() override;

    int GetHandle() const { return m_handle; }
    std::vector<double>& GetParams() { return m_params; }
    static const AudioParamDescriptor* GetParamDescriptors();
    static constexpr int kNumParams = 2;
    static constexpr int kNumSlots = 8;
    // Clamps, stores and sends the value as bus parameter `index` (0 or 1).
    void SetParam(int index, double value);
    // Null for an empty slot or one outside 0..7.
    AudioEffectStruct* GetEffect(int slot) const;
    // An effect (or null) into a slot; slots outside 0..7 are ignored (B3).
    void SetEffect(int slot, AudioEffectStruct* effect);

    bool Mark4GC(uint32_t* bits, int count) override;
    void MarkOnlyChildren4GC(uint32_t* bits, int count) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* batch) override;

    // The library run the struct was made in (B1).
    int LibraryLife() const { return m_life; }

private:
    int32_t m_handle;
    int32_t m_life;
    std::vector<double> m_params;
    AudioEffectStruct* m_effects[kNumSlots] = {};
};

namespace AudioBusStructManager {
// The main bus struct (the mixer's main bus: handle 0 in the first run of the
// library; no library call), a global root.
void Init();
// A new mixer bus and its struct; null when the library refuses one.
AudioBusStruct* CreateStruct();
// The main bus struct for its handle, else the registered struct, else null.
AudioBusStruct* GetStruct(int handle);
AudioBusStruct* GetMainBusStruct();
// The handle leaves the registry; the struct itself is not touched.
void DestroyStruct(int handle);
}  // namespace AudioBusStructManager

// Marking of the structs a bus or an equaliser keeps alive: recorded as
// reachable from `container` (Mark4GC), or marked alone (the children pass).
template <class T, size_t N>
void Audio_MarkHeldStructs(VXObjectBase* container, T* const (&held)[N]) {
    for (T* s : held)
        if (s != nullptr) AddGCRefObj(s, false, container);
}
template <class T, size_t N>
void Audio_MarkHeldStructsOnly(T* const (&held)[N], uint32_t* bits, int count) {
    for (T* s : held)
        if (s != nullptr) s->MarkThisOnly4GC(bits, count);
}

// The library's share of the structs that have ended (B1): buses freed,
// effect instances freed. Main thread; the tick and quit call it.
void Audio_ReleaseEndedStructs();
// Queues the library objects of an ended struct (any thread).
void Audio_QueueBusRelease(int life, int handle);
// The end of a bus struct (its destructor): out of the registry, and its
// mixer bus freed unless it is the main one (on the game thread's tick, as
// the collector may end a struct on its own thread).
void Audio_BusDestroy(AudioBusStruct* bus);
void Audio_QueueEffectRelease(int life, const std::vector<int32_t>& handles);
// The current library run: it changes with every start of the library.
int Audio_LibraryLife();
void Audio_NextLibraryLife();
// Whether the object still holds its slot (it has not been swept).
bool Audio_StructIsLive(const VXObjectBase* obj);
