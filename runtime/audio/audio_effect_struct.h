#pragma once
// Script audio effects: one collected struct per effect description (twelve
// types, each with its parameters clamped to the type's ranges), from which
// a mixer instance is made for every placement in a bus slot; every
// parameter change goes to all of them.
//
// Rules:
//  E1. Values reach a struct through single precision (creation values,
//      property writes); then they are clamped by the descriptor (integer
//      ones floored) and sent to every recorded instance in creation order.
//  E2. The frequency of the filters (cutoff, freq: index 1) is bounded by
//      10 and 0.45 times the output device's rate (48000 when it cannot be
//      read), not by the descriptor.
//  E3. An equaliser instance owns eight band instances, one recorded in
//      each band struct; freeing the equaliser's instance frees its bands'
//      with it. When the equaliser struct ends it frees only its own
//      instances: its bands, ending with it, free theirs.
//  E4. Main thread, as for bus structs (audio_bus_struct.h B1).
#include <cstdint>
#include <vector>

#include "runtime/audio/audio_bus_struct.h"
#include "runtime/audio/audio_effect.h"
#include "runtime/script/object/object.h"

class AudioEffectStruct : public VXObjectBase {
public:
    ~AudioEffectStruct() override;

    // A new struct of the type, its parameters from `src` (a struct whose
    // properties, along its prototype chain, name parameters) or the type's
    // defaults; null for a type outside 0..11.
    static AudioEffectStruct* Create(int type, VXObjectBase* src);

    VXAL_EffectType GetType() const { return m_type; }
    double GetParam(int index) const { return m_params[size_t(index)]; }
    std::vector<double>& GetParams() { return m_params; }
    const std::vector<int32_t>& GetInstances() const { return m_instances; }
    virtual const AudioParamDescriptor* GetParamDescriptors() const;
    int NumParams() const { return int(m_params.size()); }
    // Clamps, stores and forwards (E1, E2).
    virtual void SetParam(int index, double value);
    // Sends a value to every instance without storing it.
    void UpdateEffects(int index, double value);
    // A new mixer instance, recorded; -1 (not recorded) when refused.
    virtual int32_t CreateInstance();
    // Frees a recorded instance; nothing for one that is not recorded.
    virtual void DestroyInstance(int32_t handle);

    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* batch) override;

protected:
    AudioEffectStruct(VXAL_EffectType type, int numParams);
    // The named value of the creation struct as single precision, else the
    // default.
    static float GetParamOrDefault(VXObjectBase* src, const char* name, float defaultValue);
    // Sets every parameter from src or the defaults, in index order.
    void InitParams(VXObjectBase* src);

    VXAL_EffectType m_type;
    int32_t m_life;
    std::vector<double> m_params;
    std::vector<int32_t> m_instances;
};

// Every type but the equaliser: the type's parameters; the five filters
// with a frequency bound it by the device's rate (E2).
class PlainEffectStruct : public AudioEffectStruct {
public:
    void SetParam(int index, double value) override;

protected:
    explicit PlainEffectStruct(VXAL_EffectType type);
};

class BitcrusherEffectStruct final : public PlainEffectStruct {
public:
    BitcrusherEffectStruct() : PlainEffectStruct(VXAL_EFFECT_BITCRUSHER) {}
};

class DelayEffectStruct final : public PlainEffectStruct {
public:
    DelayEffectStruct() : PlainEffectStruct(VXAL_EFFECT_DELAY) {}
};

class GainEffectStruct final : public PlainEffectStruct {
public:
    GainEffectStruct() : PlainEffectStruct(VXAL_EFFECT_GAIN) {}
};

class HPF2EffectStruct final : public PlainEffectStruct {
public:
    HPF2EffectStruct() : PlainEffectStruct(VXAL_EFFECT_HPF2) {}
    // The frequency (parameter 1), bounded as E2 says.
    void SetCutoff(double value) { SetParam(1, value); }
};

class LPF2EffectStruct final : public PlainEffectStruct {
public:
    LPF2EffectStruct() : PlainEffectStruct(VXAL_EFFECT_LPF2) {}
    // The frequency (parameter 1), bounded as E2 says.
    void SetCutoff(double value) { SetParam(1, value); }
};

class Reverb1EffectStruct final : public PlainEffectStruct {
public:
    Reverb1EffectStruct() : PlainEffectStruct(VXAL_EFFECT_REVERB1) {}
};

class TremoloEffectStruct final : public PlainEffectStruct {
public:
    TremoloEffectStruct() : PlainEffectStruct(VXAL_EFFECT_TREMOLO) {}
};

class PeakEQEffectStruct final : public PlainEffectStruct {
public:
    PeakEQEffectStruct() : PlainEffectStruct(VXAL_EFFECT_PEAKEQ) {}
    // The frequency (parameter 1), bounded as E2 says.
    void SetFreq(double value) { SetParam(1, value); }
};

class HiShelfEffectStruct final : public PlainEffectStruct {
public:
    HiShelfEffectStruct() : PlainEffectStruct(VXAL_EFFECT_HISHELF) {}
    // The frequency (parameter 1), bounded as E2 says.
    void SetFreq(double value) { SetParam(1, value); }
};

class LoShelfEffectStruct final : public PlainEffectStruct {
public:
    LoShelfEffectStruct() : PlainEffectStruct(VXAL_EFFECT_LOSHELF) {}
    // The frequency (parameter 1), bounded as E2 says.
    void SetFreq(double value) { SetParam(1, value); }
};

class CompressorEffectStruct final : public PlainEffectStruct {
public:
    CompressorEffectStruct() : PlainEffectStruct(VXAL_EFFECT_COMPRESSOR) {}
};

// The equaliser: bypass only, and eight band structs in band order
// (locut, loshelf, eq1..eq4, hishelf, hicut).
class EQEffectStruct : public AudioEffectStruct {
public:
    static constexpr int kNumBands = 8;
    explicit EQEffectStruct(VXObjectBase* src);
    AudioEffectStruct* GetBand(int band) const { return m_bands[band]; }
    int32_t CreateInstance() override;
    void DestroyInstance(int32_t handle) override;
    bool Mark4GC(uint32_t* bits, int count) override;
    void MarkOnlyChildren4GC(uint32_t* bits, int count) override;

private:
    struct Placement {
        int32_t handle;
        int32_t bands[kNumBands];
    };
    AudioEffectStruct* m_bands[kNumBands] = {};
    std::vector<Placement> m_placements;
};

namespace AudioEffectStructManager {
// Every live effect struct, in creation order; owns nothing.
extern std::vector<AudioEffectStruct*> fx_structs;
AudioEffectStruct* CreateStruct(int type, VXObjectBase* src);
// The same struct when it is live and listed, else null.
AudioEffectStruct* GetStruct(AudioEffectStruct* effect);
void DestroyStruct(AudioEffectStruct* effect);
// Live effect structs, in creation order.
int Count();
}  // namespace AudioEffectStructManager
