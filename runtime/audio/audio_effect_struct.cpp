/*
 * Gives scripts an object for each effect type and keeps its device instances in step with it.
 * Tables describe the parameters, properties and class names per type; accessors and creation both
 * pass values through SetParam, which clamps, stores and forwards them to the listed instances. A
 * bus slot asks for an instance through CreateInstance, which starts from the stored values, and
 * hands it back through DestroyInstance. The equaliser is a struct that holds eight other effect
 * structs as bands and makes instances of them together with its own. A struct that ends queues
 * its remaining handles for the main thread.
 */
#include "runtime/audio/audio_effect_struct.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

#include "runtime/audio/runner_audio.h"
#include "runtime/audio/runner_audio_functions.h"
#include "runtime/audio/vxal_main.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/shared_prototype.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/conversion.h"

namespace {

constexpr double kLargest = DBL_MAX;
// Shared first row of the tables, which makes index 0 bypass for each type.
constexpr AudioParamDescriptor kBypass = {"bypass", 0, 1, 0, 1};

// Columns are name, minimum, maximum, default and the integer flag. The name is also the property
// that InitParams looks up in a creation struct, and the row number is the index sent to the
// device effect, so rows cannot be reordered alone. A factor of 20.9 is stored as 20, and a
// resolution of 1 as 2.
const AudioParamDescriptor kBitcrusher[] = {kBypass,
                                            {"gain", 0, kLargest, 1, 0},
                                            {"factor", 1, 100, 20, 1},
                                            {"resolution", 2, 16, 8, 1},
                                            {"mix", 0, 1, 0.8, 0}};
const AudioParamDescriptor kDelay[] = {
    kBypass, {"time", 0, 5, 0.2, 0}, {"feedback", 0, 1, 0.5, 0}, {"mix", 0, 1, 0.35, 0}};
const AudioParamDescriptor kGain[] = {kBypass, {"gain", 0, kLargest, 0.5, 0}};
// 21600 is 0.45 x 48000. Writes to the cutoff take their upper bound from the device rate in
// PlainEffectStruct::SetParam, not from this row; the q row is used as it stands.
const AudioParamDescriptor kHPF2[] = {kBypass, {"cutoff", 10, 21600, 1500, 0}, {"q", 1, 100, 1.5, 0}};
const AudioParamDescriptor kLPF2[] = {kBypass, {"cutoff", 10, 21600, 500, 0}, {"q", 1, 100, 1.5, 0}};
const AudioParamDescriptor kReverb1[] = {
    kBypass, {"size", 0, 1, 0.7, 0}, {"damp", 0, 1, 0.1, 0}, {"mix", 0, 1, 0.35, 0}};
const AudioParamDescriptor kTremolo[] = {
    kBypass, {"rate", 0, 20, 5, 0}, {"intensity", 0, 1, 1, 0}, {"offset", 0, 1, 0, 0}, {"shape", 0, 4, 0, 1}};
const AudioParamDescriptor kPeakEQ[] = {
    kBypass, {"freq", 10, 21600, 1500, 0}, {"q", 1, 100, 1, 0}, {"gain", 0.000001, kLargest, 0.01, 0}};
const AudioParamDescriptor kHiShelf[] = {
    kBypass, {"freq", 10, 21600, 5000, 0}, {"q", 1, 100, 1, 0}, {"gain", 0.000001, kLargest, 0.01, 0}};
const AudioParamDescriptor kLoShelf[] = {
    kBypass, {"freq", 10, 21600, 500, 0}, {"q", 1, 100, 1, 0}, {"gain", 0.000001, kLargest, 0.01, 0}};
// Bypass alone: the sound of an equaliser is set on its bands, each a struct with a table of its
// own.
const AudioParamDescriptor kEQ[] = {kBypass};
const AudioParamDescriptor kCompressor[] = {kBypass,
                                            {"ingain", 0, kLargest, 1, 0},
                                            {"threshold", 0.001, 1, 0.125, 0},
                                            {"ratio", 1, kLargest, 4, 0},
                                            {"attack", 0.001, 0.1, 0.05, 0},
                                            {"release", 0.01, 1, 0.25, 0},
                                            {"outgain", 0, kLargest, 1, 0}};

// Checks the kind tag before the downcast, so an accessor called on some other object does
// nothing.
AudioEffectStruct* EffectOf(CInstance* self) {
    auto* o = reinterpret_cast<VXObjectBase*>(self);
    return o != nullptr && o->m_kind == OBJECT_KIND_AUDIO_EFFECT ? static_cast<AudioEffectStruct*>(o) : nullptr;
}
// Reals are read directly; other kinds go through the runtime's conversion.
double RealOf(const RValue* v) { return KindOf(v) == VALUE_REAL ? v->val : REAL_RValue_Ex(v); }

void AudioEffect_prop_GetType(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    if (AudioEffectStruct* fx = EffectOf(self)) VXSetInt32(&result, fx->GetType());
}
void AudioEffect_prop_GetBypass(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    // Answers from the stored parameter without asking the device, so it works with audio off.
    if (AudioEffectStruct* fx = EffectOf(self)) VXSetBool(&result, fx->GetParam(0) != 0);
}
void AudioEffect_prop_SetBypass(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    if (AudioEffectStruct* fx = EffectOf(self)) fx->SetParam(0, BOOL_RValue(&args[0]) ? 1.0 : 0.0);
}
// A numeric parameter: read as stored; written through single precision.
template <int I>
void AudioEffect_prop_GetParam(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    if (AudioEffectStruct* fx = EffectOf(self)) VXSetReal(&result, fx->GetParam(I));
}
template <int I>
void AudioEffect_prop_SetParam(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    // The detour through float means that 0.1 is stored as 0.10000000149011612, and a script reads
    // that back. Clamping happens after the rounding.
    if (AudioEffectStruct* fx = EffectOf(self)) fx->SetParam(I, double(float(RealOf(&args[0]))));
}
template <int B>
void EQ_prop_GetBand(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    AudioEffectStruct* fx = EffectOf(self);
    // The kind tag only says that this is some effect. The type must be checked as well before the
    // cast to EQEffectStruct, or a band would be read from an object that has none.
    if (fx != nullptr && fx->GetType() == VXAL_EFFECT_EQ)
        VXSetObject(&result, static_cast<EQEffectStruct*>(fx)->GetBand(B));
}

// Each property's accessors, named after the type and the property.
#define KV_FX_ACCESSORS(Type, Prop, i)                                                                   \
    void Type##_prop_Get##Prop(RValue& result, CInstance* self, CInstance* other, int n, RValue* args) { \
        AudioEffect_prop_GetParam<i>(result, self, other, n, args);                                      \
    }                                                                                                    \
    void Type##_prop_Set##Prop(RValue& result, CInstance* self, CInstance* other, int n, RValue* args) { \
        AudioEffect_prop_SetParam<i>(result, self, other, n, args);                                      \
    }
// Bands get a getter only. It returns the band struct itself, so setting a property on the result
// changes the equaliser's sound.
#define KV_FX_BAND(Prop, b)                                                                          \
    void EQ_prop_Get##Prop(RValue& result, CInstance* self, CInstance* other, int n, RValue* args) { \
        EQ_prop_GetBand<b>(result, self, other, n, args);                                            \
    }
// The number is the row in the type's descriptor table: Delay Mix is 3 because "mix" is row 3 of
// kDelay, counting bypass as 0. A wrong number would silently read and write a neighbouring
// parameter.
KV_FX_ACCESSORS(Bitcrusher, Gain, 1)
KV_FX_ACCESSORS(Bitcrusher, Factor, 2)
KV_FX_ACCESSORS(Bitcrusher, Resolution, 3)
KV_FX_ACCESSORS(Bitcrusher, Mix, 4)
KV_FX_ACCESSORS(Delay, Time, 1)
KV_FX_ACCESSORS(Delay, Feedback, 2)
KV_FX_ACCESSORS(Delay, Mix, 3)
KV_FX_ACCESSORS(Gain, Gain, 1)
KV_FX_ACCESSORS(HPF2, Cutoff, 1)
KV_FX_ACCESSORS(HPF2, Q, 2)
KV_FX_ACCESSORS(LPF2, Cutoff, 1)
KV_FX_ACCESSORS(LPF2, Q, 2)
KV_FX_ACCESSORS(Reverb1, Size, 1)
KV_FX_ACCESSORS(Reverb1, Damp, 2)
KV_FX_ACCESSORS(Reverb1, Mix, 3)
KV_FX_ACCESSORS(Tremolo, Rate, 1)
KV_FX_ACCESSORS(Tremolo, Intensity, 2)
KV_FX_ACCESSORS(Tremolo, Offset, 3)
KV_FX_ACCESSORS(Tremolo, Shape, 4)
KV_FX_ACCESSORS(PeakEQ, Freq, 1)
KV_FX_ACCESSORS(PeakEQ, Q, 2)
KV_FX_ACCESSORS(PeakEQ, Gain, 3)
KV_FX_ACCESSORS(HiShelf, Freq, 1)
KV_FX_ACCESSORS(HiShelf, Q, 2)
KV_FX_ACCESSORS(HiShelf, Gain, 3)
KV_FX_ACCESSORS(LoShelf, Freq, 1)
KV_FX_ACCESSORS(LoShelf, Q, 2)
KV_FX_ACCESSORS(LoShelf, Gain, 3)
KV_FX_BAND(Locut, 0)
KV_FX_BAND(Loshelf, 1)
KV_FX_BAND(Eq1, 2)
KV_FX_BAND(Eq2, 3)
KV_FX_BAND(Eq3, 4)
KV_FX_BAND(Eq4, 5)
KV_FX_BAND(Hishelf, 6)
KV_FX_BAND(Hicut, 7)
KV_FX_ACCESSORS(Compressor, InputGain, 1)
KV_FX_ACCESSORS(Compressor, Threshold, 2)
KV_FX_ACCESSORS(Compressor, Ratio, 3)
KV_FX_ACCESSORS(Compressor, Attack, 4)
KV_FX_ACCESSORS(Compressor, Release, 5)
KV_FX_ACCESSORS(Compressor, OutputGain, 6)
#undef KV_FX_ACCESSORS
#undef KV_FX_BAND

#define KV_FX_HEAD \
    {"type", AudioEffect_prop_GetType, nullptr}, { "bypass", AudioEffect_prop_GetBypass, AudioEffect_prop_SetBypass }
#define KV_FX_PROP(name, Type, Prop) \
    { name, Type##_prop_Get##Prop, Type##_prop_Set##Prop }
#define KV_FX_BAND_PROP(name, Prop) \
    { name, EQ_prop_Get##Prop, nullptr }

const PropListEntry kBitcrusherProps[] = {
    KV_FX_HEAD, KV_FX_PROP("gain", Bitcrusher, Gain), KV_FX_PROP("factor", Bitcrusher, Factor),
    KV_FX_PROP("resolution", Bitcrusher, Resolution), KV_FX_PROP("mix", Bitcrusher, Mix)};
const PropListEntry kDelayProps[] = {KV_FX_HEAD, KV_FX_PROP("time", Delay, Time),
                                     KV_FX_PROP("feedback", Delay, Feedback), KV_FX_PROP("mix", Delay, Mix)};
const PropListEntry kGainProps[] = {KV_FX_HEAD, KV_FX_PROP("gain", Gain, Gain)};
const PropListEntry kHPF2Props[] = {KV_FX_HEAD, KV_FX_PROP("cutoff", HPF2, Cutoff), KV_FX_PROP("q", HPF2, Q)};
const PropListEntry kLPF2Props[] = {KV_FX_HEAD, KV_FX_PROP("cutoff", LPF2, Cutoff), KV_FX_PROP("q", LPF2, Q)};
const PropListEntry kReverbProps[] = {KV_FX_HEAD, KV_FX_PROP("size", Reverb1, Size), KV_FX_PROP("damp", Reverb1, Damp),
                                      KV_FX_PROP("mix", Reverb1, Mix)};
const PropListEntry kTremoloProps[] = {KV_FX_HEAD, KV_FX_PROP("rate", Tremolo, Rate),
                                       KV_FX_PROP("intensity", Tremolo, Intensity),
                                       KV_FX_PROP("offset", Tremolo, Offset), KV_FX_PROP("shape", Tremolo, Shape)};
const PropListEntry kPeakEQProps[] = {KV_FX_HEAD, KV_FX_PROP("freq", PeakEQ, Freq), KV_FX_PROP("q", PeakEQ, Q),
                                      KV_FX_PROP("gain", PeakEQ, Gain)};
const PropListEntry kHiShelfProps[] = {KV_FX_HEAD, KV_FX_PROP("freq", HiShelf, Freq), KV_FX_PROP("q", HiShelf, Q),
                                       KV_FX_PROP("gain", HiShelf, Gain)};
const PropListEntry kLoShelfProps[] = {KV_FX_HEAD, KV_FX_PROP("freq", LoShelf, Freq), KV_FX_PROP("q", LoShelf, Q),
                                       KV_FX_PROP("gain", LoShelf, Gain)};
// The null setters mean that a band cannot be exchanged after creation, so the eight pointers in
// the struct stay those its constructor made.
const PropListEntry kEQProps[] = {KV_FX_HEAD,
                                  KV_FX_BAND_PROP("locut", Locut),
                                  KV_FX_BAND_PROP("loshelf", Loshelf),
                                  KV_FX_BAND_PROP("eq1", Eq1),
                                  KV_FX_BAND_PROP("eq2", Eq2),
                                  KV_FX_BAND_PROP("eq3", Eq3),
                                  KV_FX_BAND_PROP("eq4", Eq4),
                                  KV_FX_BAND_PROP("hishelf", Hishelf),
                                  KV_FX_BAND_PROP("hicut", Hicut)};
const PropListEntry kCompressorProps[] = {KV_FX_HEAD,
                                          KV_FX_PROP("ingain", Compressor, InputGain),
                                          KV_FX_PROP("threshold", Compressor, Threshold),
                                          KV_FX_PROP("ratio", Compressor, Ratio),
                                          KV_FX_PROP("attack", Compressor, Attack),
                                          KV_FX_PROP("release", Compressor, Release),
                                          KV_FX_PROP("outgain", Compressor, OutputGain)};
#undef KV_FX_HEAD
#undef KV_FX_PROP
#undef KV_FX_BAND_PROP

// What the generic code needs to know about one type: the constructor takes the class and its
// properties from here, SetParam the bounds.
struct TypeInfo {
    const char* className;
    const char* prototypeName;
    const AudioParamDescriptor* params;
    // Also the size of a plain effect's m_params, bypass included.
    int numParams;
    const PropListEntry* props;
    int numProps;
    bool frequency;  // index 1 bounded by the device rate (E2)
};

#define KV_FX_TYPE(cls, params, props, freq) \
    { cls, cls "Prototype", params, int(std::size(params)), props, int(std::size(props)), freq }
// Indexed directly by VXAL_EffectType, so the rows must keep the order of the enum. The array has
// a fixed size: a row left out at the end would be zeroed without a compile error.
const TypeInfo kTypes[VXAL_EFFECT_NUM_TYPES] = {
    KV_FX_TYPE("BitcrusherEffect", kBitcrusher, kBitcrusherProps, false),
    KV_FX_TYPE("DelayEffect", kDelay, kDelayProps, false),
    KV_FX_TYPE("GainEffect", kGain, kGainProps, false),
    KV_FX_TYPE("HPF2Effect", kHPF2, kHPF2Props, true),
    KV_FX_TYPE("LPF2Effect", kLPF2, kLPF2Props, true),
    KV_FX_TYPE("Reverb1Effect", kReverb1, kReverbProps, false),
    KV_FX_TYPE("TremoloEffect", kTremolo, kTremoloProps, false),
    KV_FX_TYPE("PeakEQEffect", kPeakEQ, kPeakEQProps, true),
    KV_FX_TYPE("HiShelfEffect", kHiShelf, kHiShelfProps, true),
    KV_FX_TYPE("LoShelfEffect", kLoShelf, kLoShelfProps, true),
    KV_FX_TYPE("EQEffect", kEQ, kEQProps, false),
    KV_FX_TYPE("CompressorEffect", kCompressor, kCompressorProps, false),
};
#undef KV_FX_TYPE

// One entry per type, passed by address to the shared prototype constructor, so effects of one
// type use the same entry.
VXObjectBase* g_prototypes[VXAL_EFFECT_NUM_TYPES] = {};

// Guards fx_structs, which the collector's thread changes when it ends a struct. An effect's
// destructor takes the registry lock and then this one, one after the other and not nested.
std::mutex& ListLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

// ---- The base.

AudioEffectStruct::AudioEffectStruct(VXAL_EffectType type, int numParams)
    : VXObjectBase(0, int(VALUE_UNSET)), m_type(type), m_life(Audio_LibraryLife()), m_params(size_t(numParams), 0.0) {
    // EffectOf relies on this tag. The parameters are all zero at this point, and zero is below
    // some minimums, so InitParams or the equaliser's constructor has to fill them before use.
    m_kind = OBJECT_KIND_AUDIO_EFFECT;
    RegisterNew();
    const TypeInfo& t = kTypes[type];
    JS_SharedPrototypeObjectConstructor(this, &g_prototypes[type], t.className, t.prototypeName, t.props, t.numProps);
}

// May run on the collector's thread, so the handles are copied to the release list and the library
// is not called. Leaving the list comes second; GetStruct can therefore still meet the struct
// until then, which is why it checks for swept objects.
AudioEffectStruct::~AudioEffectStruct() {
    Audio_QueueEffectRelease(m_life, m_instances);
    AudioEffectStructManager::DestroyStruct(this);
}

// Makes the struct without listing it. CreateStruct adds it to fx_structs, whereas equaliser bands
// come straight here and so are neither found by GetStruct nor counted by Count.
AudioEffectStruct* AudioEffectStruct::Create(int type, VXObjectBase* src) {
    AudioEffectStruct* fx = nullptr;
    switch (type) {
    case VXAL_EFFECT_BITCRUSHER:
        fx = new BitcrusherEffectStruct;
        break;
    case VXAL_EFFECT_DELAY:
        fx = new DelayEffectStruct;
        break;
    case VXAL_EFFECT_GAIN:
        fx = new GainEffectStruct;
        break;
    case VXAL_EFFECT_HPF2:
        fx = new HPF2EffectStruct;
        break;
    case VXAL_EFFECT_LPF2:
        fx = new LPF2EffectStruct;
        break;
    case VXAL_EFFECT_REVERB1:
        fx = new Reverb1EffectStruct;
        break;
    case VXAL_EFFECT_TREMOLO:
        fx = new TremoloEffectStruct;
        break;
    case VXAL_EFFECT_PEAKEQ:
        fx = new PeakEQEffectStruct;
        break;
    case VXAL_EFFECT_HISHELF:
        fx = new HiShelfEffectStruct;
        break;
    case VXAL_EFFECT_LOSHELF:
        fx = new LoShelfEffectStruct;
        break;
    case VXAL_EFFECT_EQ:
        // Returns at once because this constructor sets bypass and the bands itself; InitParams
        // below serves the other types.
        return new EQEffectStruct(src);
    case VXAL_EFFECT_COMPRESSOR:
        fx = new CompressorEffectStruct;
        break;
    default:
        return nullptr;
    }
    fx->InitParams(src);
    return fx;
}

// ---- The types but the equaliser.

PlainEffectStruct::PlainEffectStruct(VXAL_EffectType type) : AudioEffectStruct(type, kTypes[type].numParams) {}

// Replaces the table's bounds for index 1 of the filter types. At 44100 Hz the limit is 0.45 x
// 44100 = 19845, so 21600 is stored as 19845; at 48000 Hz it stays 21600. Other indices and types
// use the ordinary path.
void PlainEffectStruct::SetParam(int index, double value) {
    if (index != 1 || !kTypes[m_type].frequency) return AudioEffectStruct::SetParam(index, value);
    // Without a running library, or when the query fails, 48000 is assumed. It is assigned again
    // on failure so that nothing the call may have written is used.
    int rate = 48000;
    if (!g_fNoAudio && g_AudioState == 1 && CheckVXAL(VXAL_DeviceGetSampleRate(&rate)) != VXAL_SUCCESS) rate = 48000;
    // A NaN is handled first because std::min would return the rate's limit for it. The lower
    // bound is applied last, so it wins if the two ever cross.
    const double v = std::isnan(value) ? 10.0 : std::max(std::min(0.45 * double(rate), value), 10.0);
    m_params[1] = v;
    UpdateEffects(1, v);
}

const AudioParamDescriptor* AudioEffectStruct::GetParamDescriptors() const { return kTypes[m_type].params; }

// A null src or a missing property gives the default. The result is a float in both cases, so a
// default of 0.35 ends up as 0.3499999940395355.
float AudioEffectStruct::GetParamOrDefault(VXObjectBase* src, const char* name, float defaultValue) {
    if (src == nullptr || !JS_HasProperty(src, name)) return defaultValue;
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
    F_JS_Object_Get(src, &v, name);
    const float f = float(RealOf(&v));
    // The number has been copied out by now, so whatever the value held can be released.
    FREE_RValue(&v);
    return f;
}

// Going through SetParam clamps creation values like later writes: a delay made with time 9 gets
// 5, and its absent feedback gets 0.5. A new struct has no instances yet, so nothing is sent.
void AudioEffectStruct::InitParams(VXObjectBase* src) {
    const AudioParamDescriptor* d = GetParamDescriptors();
    for (int i = 0; i < NumParams(); ++i) SetParam(i, GetParamOrDefault(src, d[i].name, float(d[i].defaultValue)));
}

void AudioEffectStruct::SetParam(int index, double value) {
    if (index < 0 || index >= NumParams()) return;
    const double v = AudioParam_Clamp(GetParamDescriptors()[index], value);
    // Stored first, because CreateInstance hands this array to the library: an instance made later
    // starts with what was last set, even if it was set while audio was off.
    m_params[size_t(index)] = v;
    UpdateEffects(index, v);
}

void AudioEffectStruct::UpdateEffects(int index, double value) {
    // After a change of run the listed handles belong to the old library and must not be used in
    // the new one.
    if (g_fNoAudio || g_AudioState != 1 || m_life != Audio_LibraryLife()) return;
    // One struct may sit in several slots, so a change goes to each placement.
    for (int32_t h : m_instances) VXAL_EffectSetParam(h, index, value);
}

int32_t AudioEffectStruct::CreateInstance() {
    int handle = -1;
    // On failure nothing is recorded, and the handle goes back as it stands, -1 unless the call
    // changed it.
    if (CheckVXAL(VXAL_EffectCreate(m_type, m_params.data(), &handle)) != VXAL_SUCCESS) return handle;
    // A struct outliving a library run starts recording anew in the next.
    if (m_life != Audio_LibraryLife()) {
        // The old handles are forgotten without being freed, since they went with their run.
        // Moving m_life on lets UpdateEffects and DestroyInstance reach the new ones.
        m_instances.clear();
        m_life = Audio_LibraryLife();
    }
    m_instances.push_back(handle);
    return handle;
}

void AudioEffectStruct::DestroyInstance(int32_t handle) {
    const auto it = std::find(m_instances.begin(), m_instances.end(), handle);
    // A handle that this struct does not list is ignored, so it cannot free another effect's
    // instance.
    if (it == m_instances.end()) return;
    // Removed whether or not the library runs; otherwise the destructor would queue the same
    // handle for a second release.
    m_instances.erase(it);
    if (!g_fNoAudio && g_AudioState == 1 && m_life == Audio_LibraryLife()) VXAL_EffectFree(handle);
}

void AudioEffectStruct::Free(bool keepMap) {
    // Variables go while the object is still whole; the delete then runs the destructor, which
    // queues the remaining instances.
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void AudioEffectStruct::ThreadFree(bool keepMap, GCContext* batch) {
    FreeVars(this, keepMap, batch);
    delete this;
}

// ---- The equaliser.

EQEffectStruct::EQEffectStruct(VXObjectBase* src) : AudioEffectStruct(VXAL_EFFECT_EQ, 1) {
    // The equaliser has this single parameter of its own, and 0 leaves it switched on.
    AudioEffectStruct::SetParam(0, GetParamOrDefault(src, "bypass", 0.0f));
    // The position in these arrays is the band number, shared with the band accessors and with
    // VXAL_EQRegisterBand. The names, kinds, frequencies and curve must therefore keep the same
    // order.
    static const char* const kNames[kNumBands] = {"locut", "loshelf", "eq1", "eq2", "eq3", "eq4", "hishelf", "hicut"};
    // The low cut is a high-pass filter and the high cut a low-pass one.
    static const VXAL_EffectType kKinds[kNumBands] = {VXAL_EFFECT_HPF2,    VXAL_EFFECT_LOSHELF, VXAL_EFFECT_PEAKEQ,
                                                      VXAL_EFFECT_PEAKEQ,  VXAL_EFFECT_PEAKEQ,  VXAL_EFFECT_PEAKEQ,
                                                      VXAL_EFFECT_HISHELF, VXAL_EFFECT_LPF2};
    // Without any creation struct the bands make a gentle curve; with one,
    // a band it does not describe is flat.
    static const double kFreq[kNumBands] = {10, 200, 500, 1000, 2000, 3000, 5000, 21600};
    static const double kCurveDb[kNumBands] = {0, 12, -24, 0, 0, 0, 18, 0};
    for (int b = 0; b < kNumBands; ++b) {
        VXObjectBase* bandSrc = nullptr;
        if (src != nullptr) {
            RValue own;
            JS_GetOwnProperty(src, &own, kNames[b]);
            // A property that holds anything but an object counts as a band that is not described.
            if (KindOf(&own) == VALUE_OBJECT) bandSrc = own.pObj;
        }
        // A described band fills its gaps from the defaults of its type, not from the arrays here:
        // eq1 given only a freq gets q 1 and gain 0.01, so it is not flat.
        AudioEffectStruct* band = AudioEffectStruct::Create(kKinds[b], bandSrc);
        m_bands[b] = band;
        if (bandSrc == nullptr) {
            // Create has already filled the band with the type's defaults, and these calls
            // overwrite those that differ. The last band asks for 21600 and gets 19845 on a 44100
            // Hz device.
            band->SetParam(1, kFreq[b]);
            if (kKinds[b] == VXAL_EFFECT_HPF2 || kKinds[b] == VXAL_EFFECT_LPF2) {
                // The two cut filters have no gain, and index 2 is their q: 1 replaces the default
                // of 1.5. The other kinds already have a q of 1, so for them only the gain at
                // index 3 is set.
                band->SetParam(2, 1.0);
            } else {
                double gain = 1.0;
                // The curve applies only when no creation struct was given at all. An empty one
                // leaves the gain at 1, which makes all the shelves and peaks flat.
                if (src == nullptr) gain = Audio_DbToLin(kCurveDb[b]);
                band->SetParam(3, gain);
            }
        }
    }
    // Reported to the collector once all eight pointers are in place.
    for (AudioEffectStruct* band : m_bands) DeterminePotentialRoot(this, band);
}

int32_t EQEffectStruct::CreateInstance() {
    const size_t before = m_instances.size();
    const int32_t handle = AudioEffectStruct::CreateInstance();
    if (m_instances.size() == before) return handle;
    Placement placement{handle, {}};
    for (int b = 0; b < kNumBands; ++b) {
        // Each placement gets band instances of its own, as filter state cannot be shared between
        // two places in the graph. The band structs list them too, so a later change to a band
        // reaches them through its UpdateEffects.
        placement.bands[b] = m_bands[b]->CreateInstance();
        VXAL_EQRegisterBand(handle, b, placement.bands[b]);
    }
    // Remembers which band instances belong to this equaliser handle, so that DestroyInstance can
    // take down exactly those.
    m_placements.push_back(placement);
    return handle;
}

void EQEffectStruct::DestroyInstance(int32_t handle) {
    // The equaliser's instance goes before the bands registered with it. For a handle without a
    // placement, the work ends after this call.
    AudioEffectStruct::DestroyInstance(handle);
    const auto it = std::find_if(m_placements.begin(), m_placements.end(),
                                 [handle](const Placement& p) { return p.handle == handle; });
    if (it == m_placements.end()) return;
    // Removes one handle from each band struct and leaves the instances of other placements alone.
    for (int b = 0; b < kNumBands; ++b) m_bands[b]->DestroyInstance(it->bands[b]);
    m_placements.erase(it);
}

// A script may hold just the equaliser, and this is what keeps its bands alive. It does not work
// the other way: a band held by a script does not mark its equaliser.
bool EQEffectStruct::Mark4GC(uint32_t* bits, int count) {
    if (!VXObjectBase::Mark4GC(bits, count)) return false;
    Audio_MarkHeldStructs(this, m_bands);
    return true;
}

void EQEffectStruct::MarkOnlyChildren4GC(uint32_t* bits, int count) {
    // The base marks its own children first; the bands are plain members that it does not know of.
    VXObjectBase::MarkOnlyChildren4GC(bits, count);
    Audio_MarkHeldStructsOnly(m_bands, bits, count);
}

// ---- The list of effect structs.

std::vector<AudioEffectStruct*> AudioEffectStructManager::fx_structs;

AudioEffectStruct* AudioEffectStructManager::CreateStruct(int type, VXObjectBase* src) {
    // Built before the lock is taken, so the mutex is held just for the push. An unknown type
    // gives null and leaves the list unchanged.
    AudioEffectStruct* fx = AudioEffectStruct::Create(type, src);
    if (fx == nullptr) return nullptr;
    std::lock_guard<std::mutex> hold(ListLock());
    fx_structs.push_back(fx);
    return fx;
}

// The pointer is looked up by value and not followed until it is found in the list, so a stale one
// simply gives null. While the lock is held, a listed struct cannot finish its destructor, which
// has to pass through DestroyStruct.
AudioEffectStruct* AudioEffectStructManager::GetStruct(AudioEffectStruct* effect) {
    std::lock_guard<std::mutex> hold(ListLock());
    const std::vector<AudioEffectStruct*>& list = AudioEffectStructManager::fx_structs;
    const bool listed = std::find(list.begin(), list.end(), effect) != list.end();
    return listed && Audio_StructIsLive(effect) ? effect : nullptr;
}

// Takes the struct out of the list without ending it. Each effect's destructor calls this,
// including those of equaliser bands, which are not in the list; for them nothing happens.
void AudioEffectStructManager::DestroyStruct(AudioEffectStruct* effect) {
    std::lock_guard<std::mutex> hold(ListLock());
    std::vector<AudioEffectStruct*>& list = AudioEffectStructManager::fx_structs;
    if (const auto it = std::find(list.begin(), list.end(), effect); it != list.end()) list.erase(it);
}

// Counts listed structs, so bands are left out, while a struct that has been swept but whose
// destructor has not yet run is still included.
int AudioEffectStructManager::Count() {
    std::lock_guard<std::mutex> hold(ListLock());
    return int(AudioEffectStructManager::fx_structs.size());
}
