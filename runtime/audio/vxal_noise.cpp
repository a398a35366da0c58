// The listener, emitters, play requests, voices and the choice of a voice,
// and the playback control of sounds and voices.
#include <cfloat>
#include <cmath>
#include <limits>

#include "runtime/audio/audio_mixer.h"
#include "runtime/audio/decoding.h"
#include "runtime/audio/end_of_playback.h"
#include "runtime/audio/engine.h"
#include "runtime/audio/mixer.h"
#include "runtime/audio/vxal_groups.h"
#include "runtime/audio/vxal_main.h"
#include "runtime/audio/vxal_sync.h"

namespace {

// Passed with the function name and line to each __CheckAL call, so an error report points back to
// the step that failed.
constexpr const char* kFile = "runtime/audio/vxal_noise.cpp";
// The lowest finite float. Audio_StopSoundNoise gives it to a voice that is fading out, so a new
// request of ordinary priority can take that slot ahead of the voices still in use.
constexpr float kFadingPriority = -3.4028235e+38f;

vxal_result_t NullParam() { return vxal::error::set(VXAL_ERR_NULL_PARAM, "A given parameter was nullptr\n"); }
vxal_result_t NoInstance() {
    return vxal::error::set(VXAL_ERR_INVALID_INSTANCE, "Index did not map to an existing sound instance\n");
}
vxal_result_t NoAsset() {
    return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Index did not map to an existing audio asset\n");
}
vxal_result_t NoRecord() {
    return vxal::error::set(VXAL_ERR_FAILED, "Sound instance did not map to a valid audio asset\n");
}
vxal_result_t NoEmitter() {
    return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Index did not map to an existing audio emitter\n");
}
vxal_result_t NoEngine() {
    return vxal::error::set(VXAL_ERR_UNINITIALISED, "Audio engine is in an uninitialised state\n");
}
vxal_result_t NoLoopingQueue() {
    return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Audio queues do not support looping operations\n");
}

// Queue ids fill the half-open range from 200000 up to 300000: 200000 and 299999 are queues,
// 300000 is not. Many branches below depend on this test, because queues don't loop, aren't
// registered with the end-of-playback manager and may own a voice before they play.
bool IsQueueId(int id) { return id >= 200000 && id < 300000; }

int SourceState(uint32_t source) {
    int state = 0;
    vxalGetSourcei(source, AL_SOURCE_STATE, &state);
    // A failed query gives 0 instead of whatever the call left in the variable.
    if (__CheckAL("Getting source state", kFile, "SourceState", __LINE__) != 0) return 0;
    return state;
}

// Paused and pending sources count as live here, so a paused voice still reports that it is
// playing and still blocks a second instance of its queue.
bool SoundsLive(int state) { return state == AL_PLAYING || state == AL_PAUSED || state == AL_PENDING; }

// The comparison is written so that NaN fails it too. Zero, negative and NaN pitches all become
// the smallest positive normal float, which keeps a stored pitch above zero; CalcPitch later
// raises the final product to at least 0.00390625.
float AtLeastTinyPitch(double pitch) {
    const float smallest = std::numeric_limits<float>::min();
    return pitch >= double(smallest) ? float(pitch) : smallest;
}

// NaN fails the comparison as well, so it becomes 0 just like a negative gain.
float NonNegative(double gain) { return gain >= 0.0 ? float(gain) : 0.0f; }

// Reaches the decoding task through the voice's handle, the same number Audio_StartDecoding stores
// as voiceId. The kinds sent by this code are 0 for loop on or off, 1 for loop start, 2 for loop
// end, 3 for a seek in seconds and 4 for a stop. Without an engine the message is dropped.
void PushDecodingMessage(const CNoise* voice, int kind, double value) {
    if (Engine::Get() != nullptr) Engine::Get()->PushDecodingTaskMessage(voice->handle, {kind, value});
}

// Recomputes the full product of gains instead of sending one factor, so it has to be called after
// the changed factor has been stored.
void SendGain(CNoise* voice) {
    vxalSourcef(voice->Source(), AL_GAIN, AudioPropsCalc::CalcGain(voice));
    __CheckAL("Setting source gain", kFile, "SendGain", __LINE__);
}

// Like SendGain, this reads the stored factors again, so store the new pitch before calling it.
// CalcPitch may clip the result and log a warning.
void SendPitch(CNoise* voice) {
    vxalSourcef(voice->Source(), AL_PITCH, AudioPropsCalc::CalcPitch(voice));
    __CheckAL("Setting source pitch", kFile, "SendPitch", __LINE__);
}

template <typename Fn>
void ForEachLiveVoiceOfSound(int soundId, Fn fn) {
    // Fading voices are passed over, so changes to a sound don't reach a voice that has already
    // been told to stop. The callback must not add to or remove from playingsounds while this loop
    // runs.
    for (CNoise* voice : playingsounds)
        if (voice->active && !voice->fading && voice->soundId == soundId) fn(voice);
}

}  // namespace

// Null until a listener exists; CheckListener turns that state into an error before the functions
// that need the object use it.
CListener* g_pAudioListener = nullptr;
// Copied into an emitter by Reset and into a voice by its constructor. Setting a new value later
// changes neither the emitters nor the voices that already hold a copy.
uint32_t g_GlobalListenerMask = 1;
// The next handle to give out. It starts above BASE_SOUND_INDEX, which is how functions taking one
// id tell a voice handle from a sound id.
int g_NoiseHandleIndex = BASE_SOUND_INDEX + 1;
// Holds the VXAL_FALLOFF value, not the mixer's constant; Audio_GetFallOffModel translates it when
// a positioned source is set up.
int g_falloffmodel = 0;
// Voice slots, reused from one playback to the next. A new voice takes the vector's size as its
// sourceIndex, so erasing a slot would make a later voice share a source with an existing one.
// Inactive voices stay in the list, which is why loops here test their state.
std::vector<CNoise*> playingsounds;
// An emitter's id is its index in this vector. Freed emitters stay in place with active set to
// false, so the ids of the others don't shift.
std::vector<CEmitter*> mEmitters;
// The one listener's name.
const char* const g_ListenerInfo = "default";

// ---- Listener.

void CListener::SetGain(float gain) {
    // Gain goes to the mixer at once, unlike position, velocity and orientation, which wait for
    // Update. Update doesn't send the gain.
    m_gain = gain;
    vxalListenerf(AL_GAIN, gain);
    __CheckAL("Setting listener gain", kFile, "CListener::SetGain", __LINE__);
}

void CListener::SetPosition(float x, float y, float z) {
    m_position[0] = x, m_position[1] = y, m_position[2] = z;
    // Marks the stored values as newer than the mixer's. The setters below do the same, so several
    // changes can be gathered and sent by one Update.
    m_changed = true;
}

void CListener::SetVelocity(float x, float y, float z) {
    m_velocity[0] = x, m_velocity[1] = y, m_velocity[2] = z;
    m_changed = true;
}

// The first three values are the look-at vector and the last three the up vector, which is the
// layout AL_ORIENTATION expects and GetData splits again.
void CListener::SetOrientation(float ax, float ay, float az, float ux, float uy, float uz) {
    const float values[6] = {ax, ay, az, ux, uy, uz};
    for (int i = 0; i < 6; ++i) m_orientation[i] = values[i];
    m_changed = true;
}

int CListener::Update() {
    // Without a current context nothing can be sent. Returning before m_changed is cleared keeps
    // the stored values marked as unsent, so a later call can still deliver them.
    if (vxalcGetCurrentContext() == nullptr) return 0;
    // Sends all three properties whether or not they changed; m_changed isn't tested here, so a
    // caller that wants to skip needless work must look at it first.
    vxalListener3f(AL_POSITION, m_position[0], m_position[1], m_position[2]);
    __CheckAL("Setting listener position", kFile, "CListener::Update", __LINE__);
    vxalListener3f(AL_VELOCITY, m_velocity[0], m_velocity[1], m_velocity[2]);
    __CheckAL("Setting listener velocity", kFile, "CListener::Update", __LINE__);
    vxalListenerfv(AL_ORIENTATION, m_orientation);
    __CheckAL("Setting listener orientation", kFile, "CListener::Update", __LINE__);
    m_changed = false;
    return 0;
}

void CListener::Reset() { *this = CListener(); }

void CListener::GetData(VXAL_ListenerData* out) const {
    for (int i = 0; i < 3; ++i) {
        out->position[i] = m_position[i];
        out->velocity[i] = m_velocity[i];
        out->lookAt[i] = m_orientation[i];
        // The up vector starts at index 3 of the six orientation values.
        out->up[i] = m_orientation[3 + i];
    }
}

namespace {
// Callers write "if (r = CheckListener(index)) return r", so success has to convert to false and
// every error to true. A missing listener is reported before a bad index, and index 0 is the
// single valid one.
vxal_result_t CheckListener(int index) {
    if (g_pAudioListener == nullptr)
        return vxal::error::set(VXAL_ERR_UNINITIALISED, "Audio listener has not been initialised\n");
    if (index != 0)
        return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Index did not map to an existing audio listener\n");
    return VXAL_SUCCESS;
}
}  // namespace

vxal_result_t VXAL_ListenerSetPosition(int index, double x, double y, double z) {
    if (vxal_result_t r = CheckListener(index)) return r;
    // The API takes doubles, while the listener and the mixer calls use floats, so precision is
    // lost here for large coordinates.
    g_pAudioListener->SetPosition(float(x), float(y), float(z));
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_ListenerSetVelocity(int index, double x, double y, double z) {
    if (vxal_result_t r = CheckListener(index)) return r;
    g_pAudioListener->SetVelocity(float(x), float(y), float(z));
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_ListenerSetOrientation(int index, double ax, double ay, double az, double ux, double uy, double uz) {
    if (vxal_result_t r = CheckListener(index)) return r;
    g_pAudioListener->SetOrientation(float(ax), float(ay), float(az), float(ux), float(uy), float(uz));
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_ListenerGetData(int index, VXAL_ListenerData* out) {
    if (out == nullptr) return NullParam();
    if (vxal_result_t r = CheckListener(index)) return r;
    g_pAudioListener->GetData(out);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_ListenerSetGain(int index, float gain) {
    if (vxal_result_t r = CheckListener(index)) return r;
    // Negative gains become 0, and so does NaN, because it fails the comparison.
    g_pAudioListener->SetGain(gain >= 0.0f ? gain : 0.0f);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_ListenerGetGain(int index, float* out) {
    if (out == nullptr) return NullParam();
    if (vxal_result_t r = CheckListener(index)) return r;
    *out = g_pAudioListener->GetGain();
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_ListenerGetGlobalMask(unsigned* out) {
    if (out == nullptr) return NullParam();
    *out = g_GlobalListenerMask;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_ListenerSetGlobalMask(unsigned mask) {
    // Affects emitters and voices created or reset afterwards; those already made keep the mask
    // they copied.
    g_GlobalListenerMask = mask;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_ListenerGetInfo(int index, VXAL_ListenerInfo* out) {
    if (index != 0)
        return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Index did not map to an existing audio listener\n");
    out->name = g_ListenerInfo;
    out->mask = 1;
    out->index = 0;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_ListenerGetCount(unsigned* out) {
    if (out == nullptr) return NullParam();
    *out = 1;
    return VXAL_SUCCESS;
}

// ---- Emitters.

CEmitter::CEmitter() { Reset(); }

// Run by the constructor and again when VXAL_EmitterCreate reuses a slot, so a recycled emitter
// starts with the same values as a new one. It leaves active false, and the creator must set it to
// true afterwards.
void CEmitter::Reset() {
    for (int i = 0; i < 3; ++i) position[i] = velocity[i] = 0.0f;
    active = false;
    referenceDistance = 100.0f;
    maxDistance = 100000.0f;
    falloffFactor = 1.0f;
    gain.Set(1.0f, 0);
    pitch = 1.0f;
    listenerMask = g_GlobalListenerMask;
    // Drops the pointers without stopping the voices, which playingsounds still holds.
    // VXAL_EmitterFree therefore stops the live ones before the slot can be reused.
    voices.clear();
    // Every emitter feeds the main bus until routed elsewhere.
    if (g_pAudioMixer != nullptr) g_pAudioMixer.load()->LinkEmitterToMainBus(this);
}

// Fills the first empty or inactive entry before growing the list, so repeated plays on one
// emitter don't lengthen it without end. The new voice isn't active yet, so its entry counts as
// free until Audio_StartSoundNoise succeeds; Audio_SoundPlay runs the two steps one after the
// other.
void CEmitter::AddNoiseToEmitter(CNoise* voice) {
    for (CNoise*& entry : voices)
        if (entry == nullptr || !entry->active) {
            entry = voice;
            return;
        }
    voices.push_back(voice);
}

void CEmitter::RemoveNoiseFromEmitter(CNoise* voice) {
    for (CNoise*& entry : voices)
        if (entry == voice) {
            // The entry is emptied instead of erased, so a loop over the voices that stops them,
            // as in VXAL_EmitterFree, keeps its iterators valid. Other loops must expect null
            // entries.
            entry = nullptr;
            // Both sides of the link are cut together, so a voice that has left the list no longer
            // takes gain, pitch or bus from the emitter.
            voice->emitter = nullptr;
            return;
        }
}

void CEmitter::SetBus(AudioBus* target) {
    // Stored for voices that start later, which read it through GetBus; the loop then moves the
    // sources of voices already in the list.
    bus = target;
    for (CNoise* voice : voices)
        if (voice != nullptr) {
            vxalSourcePtr(voice->Source(), AL_SOURCE_BUS, target);
            __CheckAL("Setting source bus", kFile, "CEmitter::SetBus", __LINE__);
        }
}

CEmitter* GetEmitter(int id) {
    // The negative test comes before the cast, since -1 would turn into a huge size_t. A freed
    // emitter gives null like an id that was never created, and requests without an emitter pass
    // -1 and rely on this.
    if (id < 0 || size_t(id) >= mEmitters.size() || !mEmitters[size_t(id)]->active) return nullptr;
    return mEmitters[size_t(id)];
}

namespace {
// Maps the public falloff values to the mixer's constants. No falloff maps to 0, a valid result,
// so unknown values use -1 and callers must test for less than 0, not for zero.
int MixerModelOf(int model) {
    switch (model) {
    case VXAL_FALLOFF_NONE:
        return 0;
    case VXAL_FALLOFF_INVERSE_DISTANCE:
        return AL_INVERSE_DISTANCE;
    case VXAL_FALLOFF_INVERSE_DISTANCE_CLAMPED:
        return AL_INVERSE_DISTANCE_CLAMPED;
    case VXAL_FALLOFF_LINEAR_DISTANCE:
        return AL_LINEAR_DISTANCE;
    case VXAL_FALLOFF_LINEAR_DISTANCE_CLAMPED:
        return AL_LINEAR_DISTANCE_CLAMPED;
    case VXAL_FALLOFF_EXPONENT_DISTANCE:
        return AL_EXPONENT_DISTANCE;
    case VXAL_FALLOFF_EXPONENT_DISTANCE_CLAMPED:
        return AL_EXPONENT_DISTANCE_CLAMPED;
    case VXAL_FALLOFF_INVERSE_DISTANCE_SCALED:
        return AL_INVERSE_DISTANCE_SCALED;
    case VXAL_FALLOFF_EXPONENT_DISTANCE_SCALED:
        return AL_EXPONENT_DISTANCE_SCALED;
    default:
        return -1;
    }
}
}  // namespace

int Audio_GetFallOffModel() {
    const int model = MixerModelOf(g_falloffmodel);
    if (model < 0) vxal::log::_prelog(vxal::kLogError, "Audio falloff is an unknown model\n");
    return model;
}

namespace {
template <typename Fn>
void ForEachLiveVoiceOfEmitter(CEmitter* emitter, Fn fn) {
    // Entries can be null after RemoveNoiseFromEmitter, so the pointer is tested before the state.
    for (CNoise* voice : emitter->voices)
        if (voice != nullptr && voice->IsLive()) fn(voice);
}
}  // namespace

// Reuses the lowest inactive slot before allocating. With emitters 0, 1 and 2 and only 1 freed,
// the next create returns 1 and the one after that returns 3. An id kept after its emitter was
// freed may therefore come to name a different emitter.
vxal_result_t VXAL_EmitterCreate(int* out) {
    if (out == nullptr) return NullParam();
    for (size_t i = 0; i < mEmitters.size(); ++i)
        if (!mEmitters[i]->active) {
            mEmitters[i]->Reset();
            // Has to follow Reset, which sets active to false.
            mEmitters[i]->active = true;
            *out = int(i);
            return VXAL_SUCCESS;
        }
    auto* emitter = new CEmitter;
    emitter->active = true;
    mEmitters.push_back(emitter);
    *out = int(mEmitters.size() - 1);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EmitterFree(int id) {
    CEmitter* emitter = GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    // Stops at once instead of fading, so these voices drop their link to the emitter before its
    // slot is offered for reuse. The stop ends in RemoveNoiseFromEmitter, which empties entries in
    // the list being walked but doesn't resize it.
    ForEachLiveVoiceOfEmitter(emitter, [](CNoise* voice) { Audio_StopSoundNoise(voice, true); });
    if (g_pAudioMixer != nullptr) g_pAudioMixer.load()->LinkEmitterToMainBus(emitter);
    emitter->active = false;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EmitterExists(int id, bool* out) {
    if (out == nullptr) return NullParam();
    *out = GetEmitter(id) != nullptr;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EmitterSetPosition(int id, double x, double y, double z) {
    CEmitter* emitter = GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    // Changes the stored position and sends nothing to a source here; ConfigureSource reads it
    // when a voice starts on this emitter.
    emitter->position[0] = float(x), emitter->position[1] = float(y), emitter->position[2] = float(z);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EmitterGetPosition(int id, float (*out)[3]) {
    CEmitter* emitter = GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    for (int i = 0; i < 3; ++i) (*out)[i] = emitter->position[i];
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EmitterSetVelocity(int id, double x, double y, double z) {
    CEmitter* emitter = GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    emitter->velocity[0] = float(x), emitter->velocity[1] = float(y), emitter->velocity[2] = float(z);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EmitterGetVelocity(int id, float (*out)[3]) {
    CEmitter* emitter = GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    for (int i = 0; i < 3; ++i) (*out)[i] = emitter->velocity[i];
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EmitterSetFalloff(int id, double reference, double maximum, double factor) {
    CEmitter* emitter = GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    emitter->referenceDistance = float(reference);
    emitter->maxDistance = float(maximum);
    emitter->falloffFactor = float(factor);
    // Sources received copies of these distances when they started, so live voices have to be
    // updated one by one. Voices started later read the emitter's fields.
    ForEachLiveVoiceOfEmitter(emitter, [emitter](CNoise* voice) {
        vxalSourcef(voice->Source(), AL_REFERENCE_DISTANCE, emitter->referenceDistance);
        __CheckAL("Setting source reference distance", kFile, "VXAL_EmitterSetFalloff", __LINE__);
        vxalSourcef(voice->Source(), AL_MAX_DISTANCE, emitter->maxDistance);
        __CheckAL("Setting source max distance", kFile, "VXAL_EmitterSetFalloff", __LINE__);
        vxalSourcef(voice->Source(), AL_ROLLOFF_FACTOR, emitter->falloffFactor);
        __CheckAL("Setting source rolloff factor", kFile, "VXAL_EmitterSetFalloff", __LINE__);
    });
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EmitterSetGain(int id, int milliseconds, double gain) {
    CEmitter* emitter = GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    // The new gain is stored before SendGain runs, because SendGain rebuilds the product from
    // emitter, voice, sound and group. With a nonzero time it sends whatever gain.Get() returns at
    // this moment.
    emitter->gain.Set(NonNegative(gain), milliseconds);
    ForEachLiveVoiceOfEmitter(emitter, SendGain);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EmitterGetGain(int id, float* out) {
    CEmitter* emitter = GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    *out = emitter->gain.Get();
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EmitterSetPitch(int id, double pitch) {
    CEmitter* emitter = GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    // The stored pitch is kept above zero, and the product is limited later in CalcPitch, so
    // VXAL_EmitterGetPitch can return a value lower than the one a source receives.
    emitter->pitch = AtLeastTinyPitch(pitch);
    ForEachLiveVoiceOfEmitter(emitter, SendPitch);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EmitterGetPitch(int id, float* out) {
    CEmitter* emitter = GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    *out = emitter->pitch;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EmitterSetListenerMask(int id, unsigned mask) {
    CEmitter* emitter = GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    emitter->listenerMask = mask;
    ForEachLiveVoiceOfEmitter(emitter, [mask](CNoise* voice) {
        // Replaces the mask of every live voice on the emitter, including one set for a single
        // voice with VXAL_AudioSetListenerMask.
        voice->listenerMask = mask;
        vxalSourceSetListenerMask(voice->Source(), mask);
        __CheckAL("Setting source listener mask", kFile, "VXAL_EmitterSetListenerMask", __LINE__);
    });
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EmitterGetListenerMask(int id, unsigned* out) {
    if (out == nullptr) return NullParam();
    CEmitter* emitter = GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    *out = emitter->listenerMask;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EngineSetFalloffModel(unsigned model) {
    // The parameter is unsigned, so a negative number passed in becomes very large and is refused
    // here. The test treats the exponent-scaled model as the highest value; a new model beyond it
    // needs this limit and the switch in MixerModelOf changed together.
    if (model > VXAL_FALLOFF_EXPONENT_DISTANCE_SCALED)
        return vxal::error::set(VXAL_ERR_INVALID_VALUE, "Value does not map to an audio falloff model\n");
    vxalDistanceModel(MixerModelOf(int(model)));
    __CheckAL("Setting distance model", kFile, "VXAL_EngineSetFalloffModel", __LINE__);
    g_falloffmodel = int(model);
    return VXAL_SUCCESS;
}

// ---- Play requests.

AudioPlaybackProperties::AudioPlaybackProperties(const VXAL_PlaybackProperties& r)
    : positionKind(r.positionKind),
      x(r.x),
      y(r.y),
      z(r.z),
      falloffRef(r.falloffRef),
      falloffMax(r.falloffMax),
      falloffFactor(r.falloffFactor),
      sound(Audio_GetSound(r.sound)),
      soundId(r.sound),
      emitter(GetEmitter(r.emitter)),
      emitterIndex(r.emitter),
      priority(float(r.priority)),
      loop(r.loop),
      gain(float(r.gain)),
      offset(float(r.offset)),
      pitch(float(r.pitch)),
      listenerMask(r.listenerMask) {}

AudioPlaybackProperties::AudioPlaybackProperties(int id) : AudioPlaybackProperties(id, 0.0f, false) {}

// Delegates to Init with emitter id -1, which GetEmitter resolves to null.
AudioPlaybackProperties::AudioPlaybackProperties(int id, float priorityValue, bool looping) {
    Init(id, -1, priorityValue, looping);
}

AudioPlaybackProperties::AudioPlaybackProperties(int emitterId, int id, bool looping, float priorityValue)
    : positionKind(2) {
    // Kind 2 means that the position and falloff come from an emitter. If the id finds none, the
    // request is still built, and Invalid refuses it later.
    Init(id, emitterId, priorityValue, looping);
}

AudioPlaybackProperties::AudioPlaybackProperties(int id, bool looping, float priorityValue, const AudioPosition& at)
    : positionKind(1),
      x(at.x),
      y(at.y),
      z(at.z),
      falloffRef(at.falloffRef),
      falloffMax(at.falloffMax),
      falloffFactor(at.falloffFactor) {
    // Kind 1 means a fixed point carried by the request itself, with its own falloff distances and
    // no emitter.
    Init(id, -1, priorityValue, looping);
}

// Fills what the shorter constructors share; positionKind and the coordinates are left to them.
// Gain and pitch of 1 don't change the product, and the offset of -1 tells CalcOffset to use the
// sound's own start position.
void AudioPlaybackProperties::Init(int id, int emitterId, float priorityValue, bool looping) {
    sound = Audio_GetSound(id);
    soundId = id;
    emitter = GetEmitter(emitterId);
    emitterIndex = emitterId;
    priority = priorityValue;
    loop = looping;
    gain = 1.0f;
    offset = -1.0f;
    pitch = 1.0f;
    // Reads the emitter resolved a few lines above, so that assignment has to come first. Without
    // an emitter the mask is 1.
    listenerMask = emitter != nullptr ? emitter->listenerMask : 1u;
}

// The gate that Audio_SoundPlay passes first. The sound is tested before its group is read, and a
// missing sound is refused without a log line. After a false result, the sound pointer is not
// null, and neither is the emitter of a kind 2 request.
bool AudioPlaybackProperties::Invalid() const {
    if (sound == nullptr) return true;
    if (!Audio_GroupLoaded(sound->group)) {
        // The name may stay null when the sound has none, so the log call puts an empty string in
        // its place.
        const char* name = nullptr;
        VXAL_AudioGetName(soundId, &name);
        vxal::log::_prelog(vxal::kLogError, "Error: Audio group for %s (%d) is not loaded\n",
                           name != nullptr ? name : "", sound->group);
        return true;
    }
    if (positionKind == 2 && emitter == nullptr) {
        vxal::log::_prelog(vxal::kLogError, "Error: No emitter found for index %d\n", emitterIndex);
        return true;
    }
    return false;
}

AudioPropsCalc::AssetProps AudioPropsCalc::GetAssetProps(int soundId) {
    const cAudio_Sound* sound = Audio_GetSound(soundId);
    // Neutral values for a missing sound: gain and pitch of 1 and a start position of 0, so
    // products built from them are unchanged.
    if (sound == nullptr) return {nullptr, 1.0f, 0.0f, 1.0f};
    return {sound, sound->gain.Get(), sound->startPosition, sound->pitch};
}

AudioPropsCalc::EmitterProps AudioPropsCalc::GetEmitterProps(const CEmitter* emitter) {
    // Without an emitter the voice plays through the main bus, or has no bus at all while there is
    // no mixer.
    if (emitter == nullptr)
        return {nullptr, 1.0f, 1.0f, 1u, g_pAudioMixer != nullptr ? g_pAudioMixer.load()->GetMainBus() : nullptr};
    return {emitter, emitter->gain.Get(), emitter->pitch, emitter->listenerMask, emitter->GetBus()};
}

AudioPropsCalc::GroupProps AudioPropsCalc::GetGroupProps(int soundId) {
    const cAudio_Sound* sound = Audio_GetSound(soundId);
    const CAudioGroup* group = sound != nullptr ? g_AudioGroups.GetGroup(sound->group) : nullptr;
    return {group, group != nullptr ? group->GetGain() : 1.0f};
}

// Multiplies the gains of the voice, its sound, its emitter and the sound's group, with 1 for a
// missing part. For example, a voice at 0.5, a sound at 0.8, no emitter and a group at 0.5 give
// 0.5 * 0.8 * 1 * 0.5 = 0.2. A 0 in one place mutes the voice.
float AudioPropsCalc::CalcGain(const CNoise* voice) {
    const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    float gain = voice->gain.Get();
    gain *= sound != nullptr ? sound->gain.Get() : 1.0f;
    gain *= voice->emitter != nullptr ? voice->emitter->gain.Get() : 1.0f;
    gain *= sound != nullptr ? Audio_GroupGain(sound->group) : 1.0f;
    return gain;
}

float AudioPropsCalc::CalcPitch(const CNoise* voice) {
    const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    float p = sound != nullptr ? sound->pitch : 1.0f;
    p *= voice->pitch;
    p *= voice->emitter != nullptr ? voice->emitter->pitch : 1.0f;
    const float upper = voice->compressed ? 4.0f : 256.0f;
    const float lower = 0.00390625f;
    // NaN is tested separately because std::max and std::min, called in this order, would pass it
    // through.
    const float result = std::isnan(p) ? lower : std::min(std::max(p, lower), upper);
    // Written as a negated equality so that a NaN product, which equals nothing, is also reported
    // as clipped.
    if (!(result == p)) {
        vxal::log::_prelog(vxal::kLogWarning, "Warning: Source pitch was clipped to %f\n", double(result));
        if (result == 4.0f && voice->compressed)
            vxal::log::_prelog(vxal::kLogNote,
                               "Note: Compressed sounds have a lower pitch limit than uncompressed sounds\n");
    }
    return result;
}

float AudioPropsCalc::CalcOffset(const CNoise* voice) {
    // Exactly -1 means that no offset was asked for. VXAL_AudioSetPlaybackPosition stores values
    // of 0 or more, so a seek can't be mistaken for it.
    if (voice->offset != -1.0f) return voice->offset;
    const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    return sound != nullptr ? sound->startPosition : 0.0f;
}

uint32_t AudioPropsCalc::CalcListenerMask(const CNoise* voice) { return voice->listenerMask; }

AudioBus* AudioPropsCalc::CalcBus(const CNoise* voice) {
    // An emitter's bus takes priority, so changing the route of an emitter also decides where its
    // later voices play.
    if (voice->emitter != nullptr) return voice->emitter->GetBus();
    return g_pAudioMixer != nullptr ? g_pAudioMixer.load()->GetMainBus() : nullptr;
}

// ---- Voices.

CNoise::CNoise() : listenerMask(g_GlobalListenerMask) {}

// Looks the name up on each call, and gives 0 when there is no source table or the index lies
// outside it. sourceIndex stays with the slot, so playbacks that reuse a slot share its source.
uint32_t CNoise::Source() const {
    const uint32_t* sources = Audio_SourceNames();
    if (sources == nullptr || sourceIndex < 0 || sourceIndex >= Audio_SourceCount()) return 0;
    return sources[sourceIndex];
}

// Turns a slot into a new playback. The fields are filled before ConfigureSource runs because the
// Calc functions read them from the voice. decoding and active are not set here;
// Audio_StartSoundNoise does that once the start has succeeded.
int CNoise::LoadProps(const AudioPlaybackProperties& request) {
    fading = false;
    // A new number for each playback, so a handle from the slot's earlier sound no longer finds
    // this voice. The number is used up even if the start then fails.
    handle = g_NoiseHandleIndex++;
    soundId = request.soundId;
    priority = request.priority;
    // Queues can't loop, so a loop request for one is silently ignored.
    loop = IsQueueId(request.soundId) ? false : request.loop;
    gain.Set(request.gain, 0);
    offset = request.offset;
    pitch = request.pitch;
    listenerMask = request.listenerMask;
    // Cleared for other kinds of position, so a reused slot doesn't keep an earlier emitter.
    emitter = request.positionKind == 2 ? request.emitter : nullptr;
    const cAudio_Sound* sound = request.sound;
    // The voice gets its own copy of the loop points, so they can be changed for one playback
    // without touching the sound.
    loopStart = sound != nullptr ? sound->loopStart : 0.0;
    loopEnd = sound != nullptr ? sound->loopEnd : 0.0;
    compressed = sound != nullptr && sound->compressed;
    // Must come before ConfigureSource fails or succeeds in starting anything; when the start is
    // refused, Audio_StartSoundNoise takes the voice off the emitter again.
    if (request.positionKind == 2 && emitter != nullptr) emitter->AddNoiseToEmitter(this);
    return ConfigureSource(request);
}

int CNoise::ConfigureSource(const AudioPlaybackProperties& request) {
    const uint32_t source = Source();
    const cAudio_Sound* sound = request.sound;
    bool notifications = false;
    // Sources are reused across sounds, so each branch resets what an earlier sound may have left
    // behind. Decoded sounds are tested first and get no buffer here; their data comes from the
    // decoding task.
    if (sound != nullptr && (sound->streamed || sound->compressed)) {
        vxalSourcei(source, AL_SOURCE_TYPE, AL_STREAMING);
        __CheckAL("Setting source type", kFile, "CNoise::ConfigureSource", __LINE__);
        // Looping stays off on the source because the decoding task receives the loop flag and
        // loop points and does the looping itself.
        vxalSourcei(source, AL_LOOPING, 0);
        __CheckAL("Setting source loop state", kFile, "CNoise::ConfigureSource", __LINE__);
        vxalSourcei(source, AL_BUFFER, 0);
        __CheckAL("Setting source buffer", kFile, "CNoise::ConfigureSource", __LINE__);
    } else if (sound != nullptr && sound->isQueue) {
        // The attached buffers are left alone here. In OpenAL, setting AL_BUFFER to 0 releases a
        // source's queue, which would discard audio queued before playing.
        vxalSourcei(source, AL_SOURCE_TYPE, AL_STREAMING);
        __CheckAL("Setting source type", kFile, "CNoise::ConfigureSource", __LINE__);
        notifications = true;
    } else {
        vxalSourcei(source, AL_SOURCE_TYPE, AL_STATIC);
        __CheckAL("Setting source type", kFile, "CNoise::ConfigureSource", __LINE__);
        // The buffer is attached before the offset and loop points, since those refer to positions
        // in it. A sound without a buffer attaches 0, and Audio_StartSoundNoise then refuses to
        // play it.
        vxalSourcei(source, AL_BUFFER, sound != nullptr && sound->HasBuffer() ? int(sound->buffer) : 0);
        __CheckAL("Setting source buffer", kFile, "CNoise::ConfigureSource", __LINE__);
        vxalSourcef(source, AL_SEC_OFFSET, AudioPropsCalc::CalcOffset(this));
        __CheckAL("Setting source offset", kFile, "CNoise::ConfigureSource", __LINE__);
        vxalSourcei(source, AL_LOOPING, loop ? 1 : 0);
        __CheckAL("Setting source loop state", kFile, "CNoise::ConfigureSource", __LINE__);
        vxalSourced(source, AL_LOOP_START, loopStart);
        __CheckAL("Setting source loop start", kFile, "CNoise::ConfigureSource", __LINE__);
        vxalSourced(source, AL_LOOP_END, loopEnd);
        __CheckAL("Setting source loop end", kFile, "CNoise::ConfigureSource", __LINE__);
    }
    // A source that followed another in a sync group follows none now.
    vxalSourcei(source, AL_SYNC_TARGET, int(source));
    __CheckAL("Setting source sync target", kFile, "CNoise::ConfigureSource", __LINE__);
    // Turned off explicitly for the other kinds, because the source may have served a queue
    // before.
    vxalSourcei(source, AL_BUFFER_NOTIFICATIONS, notifications ? 1 : 0);
    __CheckAL("Setting buffer notifications", kFile, "CNoise::ConfigureSource", __LINE__);
    vxalSourcef(source, AL_GAIN, AudioPropsCalc::CalcGain(this));
    __CheckAL("Setting source gain", kFile, "CNoise::ConfigureSource", __LINE__);
    vxalSourcef(source, AL_PITCH, AudioPropsCalc::CalcPitch(this));
    __CheckAL("Setting source pitch", kFile, "CNoise::ConfigureSource", __LINE__);
    vxalSourcePtr(source, AL_SOURCE_BUS, AudioPropsCalc::CalcBus(this));
    __CheckAL("Setting source bus", kFile, "CNoise::ConfigureSource", __LINE__);
    vxalcSetListenerMask(listenerMask);
    const char* function = "CNoise::ConfigureSource";
    // Both positioned kinds share this branch. An emitter supplies its own position, velocity and
    // falloff; a fixed point takes them from the request and gets no velocity.
    if (request.positionKind == 1 || (request.positionKind == 2 && emitter != nullptr)) {
        const bool onEmitter = request.positionKind == 2;
        const float maxDistance = onEmitter ? emitter->maxDistance : request.falloffMax;
        // Null for a fixed point, and read only under onEmitter below.
        const float* at = onEmitter ? emitter->position : nullptr;
        vxalSourcef(source, AL_MAX_DISTANCE, maxDistance);
        __CheckAL("Setting source max distance", kFile, function, __LINE__);
        vxalSourcei(source, AL_SOURCE_RELATIVE, 0);
        __CheckAL("Setting source relativity", kFile, function, __LINE__);
        if (onEmitter)
            vxalSource3f(source, AL_POSITION, at[0], at[1], at[2]);
        else
            vxalSource3f(source, AL_POSITION, request.x, request.y, request.z);
        __CheckAL("Setting source position", kFile, function, __LINE__);
        if (onEmitter)
            vxalSource3f(source, AL_VELOCITY, emitter->velocity[0], emitter->velocity[1], emitter->velocity[2]);
        else
            vxalSource3f(source, AL_VELOCITY, 0, 0, 0);
        __CheckAL("Setting source velocity", kFile, function, __LINE__);
        vxalSourcef(source, AL_REFERENCE_DISTANCE, onEmitter ? emitter->referenceDistance : request.falloffRef);
        __CheckAL("Setting source reference distance", kFile, function, __LINE__);
        vxalSourcef(source, AL_ROLLOFF_FACTOR, onEmitter ? emitter->falloffFactor : request.falloffFactor);
        __CheckAL("Setting source rolloff factor", kFile, function, __LINE__);
        vxalSourcei(source, AL_DISTANCE_MODEL, Audio_GetFallOffModel());
        __CheckAL("Setting source distance model", kFile, function, __LINE__);
    } else {
        vxalSourcef(source, AL_MAX_DISTANCE, g_Audio_Max_Distance);
        __CheckAL("Setting source max distance", kFile, function, __LINE__);
        // A relative source at the origin sits on the listener, so the sound has no direction and
        // stays put when the listener moves.
        vxalSourcei(source, AL_SOURCE_RELATIVE, 1);
        __CheckAL("Setting source relativity", kFile, function, __LINE__);
        vxalSource3f(source, AL_POSITION, 0, 0, 0);
        __CheckAL("Setting source position", kFile, function, __LINE__);
        vxalSource3f(source, AL_VELOCITY, 0, 0, 0);
        __CheckAL("Setting source velocity", kFile, function, __LINE__);
    }
    return 0;
}

void CNoise::SetLoopState(bool on) {
    if (!IsLive()) return;
    loop = on;
    // A decoded source keeps AL_LOOPING at 0, so the change has to go to the decoding task;
    // setting it on the source would affect the queued buffers instead.
    if (decoding) {
        PushDecodingMessage(this, 0, on ? 1.0 : 0.0);
    } else {
        vxalSourcei(Source(), AL_LOOPING, on ? 1 : 0);
        __CheckAL("Setting source loop state", kFile, "CNoise::SetLoopState", __LINE__);
    }
}

// Limits the point to between 0 and the loop end, logging a warning when it changes the value. A
// loopEnd of 0 stands for the end of the sound, so the duration is the limit: with a duration of
// 8, a start of 10 becomes 8. With a loopEnd of 5, a start of 6 becomes 5.
void CNoise::SetLoopStart(double x) {
    if (!IsLive()) return;
    // NaN fails this comparison too and becomes 0.
    if (!(x >= 0.0)) {
        vxal::log::_prelog(vxal::kLogWarning, "Warning: Loop start was clipped to %f as it cannot be negative (%f)\n",
                           0.0, x);
        x = 0.0;
    } else {
        // Stays 0 if the duration can't be read, and the start is then clipped to 0.
        float duration = 0.0f;
        if (loopEnd <= 0.0) VXAL_AudioGetDuration(soundId, &duration);
        const double limit = loopEnd > 0.0 ? loopEnd : double(duration);
        if (x > limit) {
            vxal::log::_prelog(
                vxal::kLogWarning,
                "Warning: Loop start (%f) was clipped to %f as it cannot be greater than the loop end (%f)\n", x, limit,
                limit);
            x = limit;
        }
    }
    loopStart = x;
    if (decoding) {
        PushDecodingMessage(this, 1, x);
    } else {
        vxalSourced(Source(), AL_LOOP_START, x);
        __CheckAL("Setting source loop start", kFile, "CNoise::SetLoopStart", __LINE__);
    }
}

// An end of 0 means the end of the sound, so it is accepted whatever the start. With a start of 2
// and a duration of 8, an end of 1 becomes 2, 20 becomes 8, and 0 stays 0. Negative values and NaN
// become 0, which again selects the whole sound.
void CNoise::SetLoopEnd(double x) {
    if (!IsLive()) return;
    const double lower = x > 0.0 ? loopStart : 0.0;
    if (x < lower || std::isnan(x)) {
        vxal::log::_prelog(vxal::kLogWarning,
                           "Warning: Loop end (%f) was clipped to %f as it cannot be less than the loop start (%f)\n",
                           x, lower, lower);
        x = lower;
    } else {
        float duration = 0.0f;
        VXAL_AudioGetDuration(soundId, &duration);
        if (x > double(duration)) {
            vxal::log::_prelog(vxal::kLogWarning,
                               "Warning: Loop end (%f) was clipped to %f as it cannot be greater than the duration\n",
                               x, double(duration));
            x = double(duration);
        }
    }
    loopEnd = x;
    if (decoding) {
        PushDecodingMessage(this, 2, x);
    } else {
        vxalSourced(Source(), AL_LOOP_END, x);
        __CheckAL("Setting source loop end", kFile, "CNoise::SetLoopEnd", __LINE__);
    }
}

// Resolves the stored 0 into the real end in seconds. GetLoopEnd, by contrast, is what
// VXAL_LoopGetEnd reports for a voice.
double CNoise::GetTrueLoopEnd() const {
    if (loopEnd > 0.0) return loopEnd;
    float duration = 0.0f;
    VXAL_AudioGetDuration(soundId, &duration);
    return double(duration);
}

// Returns the slot to the pool without touching the source, so a caller that wants silence must
// stop the source first. The voice stays in playingsounds, and its sound id stays readable until
// the slot is reused.
void Audio_SetNoiseInactive(CNoise* voice) {
    voice->active = false;
    voice->fading = false;
    if (voice->emitter != nullptr) voice->emitter->RemoveNoiseFromEmitter(voice);
}

// Picks the reader from two flags: streamed and compressed reads a Vorbis file, streamed alone
// reads a WAV file, and what remains is taken as compressed data in memory. The caller must
// therefore have checked that at least one flag is set.
void Audio_StartDecoding(cAudio_Sound* sound, CNoise* voice) {
    Engine* engine = Engine::Get();
    if (engine == nullptr) return;
    DecodingTaskSetup setup;
    if (sound->streamed && sound->compressed)
        setup.stream = std::make_unique<VorbisFileStream>(sound->filePath);
    else if (sound->streamed)
        setup.stream = std::make_unique<WavFileStream>(sound->filePath);
    else
        setup.stream = std::make_unique<VorbisMemoryStream>(sound->decodeSource, int64_t(sound->decodeLength));
    setup.voiceId = voice->handle;
    setup.sourceId = voice->Source();
    setup.name = sound->name;
    // Loop settings are copied into the task, so later changes on the voice reach it only as
    // messages.
    setup.loop = voice->loop;
    setup.loopStart = voice->loopStart;
    setup.loopEnd = voice->loopEnd;
    const float offset = AudioPropsCalc::CalcOffset(voice);
    // -1 means no seek. An offset of 0 also gives -1, since decoding starts at the beginning
    // anyway.
    setup.seek = offset > 0.0f ? double(offset) : -1.0;
    engine->DelegateDecodingTask(std::make_unique<DecodingTask>(std::move(setup)));
}

// Does the last checks and starts the source that ConfigureSource has prepared. A false result
// means nothing was played and the voice has been taken off its emitter, so the emitter doesn't
// keep a voice that isn't running.
bool Audio_StartSoundNoise(cAudio_Sound* sound, CNoise* voice) {
    const uint32_t source = voice->Source();
    if (sound->isQueue) {
        int queued = 0, processed = 0;
        vxalGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        if (__CheckAL("Getting buffers queued", kFile, "Audio_StartSoundNoise", __LINE__) != 0) queued = 0;
        vxalGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        __CheckAL("Getting buffers processed", kFile, "Audio_StartSoundNoise", __LINE__);
        // The queued count includes buffers already played, so equal counts mean nothing is left.
        // With 3 queued and 1 processed the queue plays; with 3 and 3 it is refused. A failed
        // query of the queued count is treated as an empty queue.
        if (processed >= queued) {
            vxal::log::_prelog(vxal::kLogError, "Error: Audio queue has no queued buffers\n");
            if (voice->emitter != nullptr) voice->emitter->RemoveNoiseFromEmitter(voice);
            return false;
        }
    } else if (sound->streamed || sound->compressed) {
        Audio_StartDecoding(sound, voice);
    } else {
        // Static sounds need their data in place before they start, unlike decoded ones, which
        // receive it while playing.
        if (!sound->HasBuffer()) {
            if (voice->emitter != nullptr) voice->emitter->RemoveNoiseFromEmitter(voice);
            return false;
        }
        vxalBufferDebugName(sound->buffer, sound->name.c_str());
        __CheckAL("Setting source buffer name", kFile, "Audio_StartSoundNoise", __LINE__);
    }
    vxalcSetListenerMask(voice->listenerMask);
    vxalSourcePlay(source);
    __CheckAL("Playing source", kFile, "Audio_StartSoundNoise", __LINE__);
    // Written on each start, so a slot that last played a stream doesn't go on sending messages to
    // a decoding task.
    voice->decoding = sound->streamed || sound->compressed;
    voice->active = true;
    return true;
}

// Ends a playback at once or by a fade. A fading voice ignores a second soft stop but can still be
// cut off by an immediate one, which is how a fading slot is taken over.
void Audio_StopSoundNoise(CNoise* voice, bool immediate) {
    if (voice == nullptr) return;
    // A queue's voice passes even when inactive, because it can hold queued buffers without
    // playing.
    if (!voice->active && !IsQueueId(voice->soundId)) return;
    if (!immediate && voice->fading) return;
    // Runs once per playback: an immediate stop during a fade skips it, so the stoppage isn't
    // registered twice and the task gets one stop message.
    if (!voice->fading) {
        if (!IsQueueId(voice->soundId)) g_EndOfPlaybackManager.RegisterStoppage(voice->sourceIndex);
        if (voice->decoding) PushDecodingMessage(voice, 4, 0.0);
    }
    if (immediate) {
        vxalSourceStop(voice->Source());
        __CheckAL("Stopping source", kFile, "Audio_StopSoundNoise", __LINE__);
    } else {
        // Starts as 1, so if the call leaves it untouched the voice is retired now instead of
        // waiting for a fade that never began.
        uint8_t stopped = 1;
        vxalSourceFade(voice->Source(), &stopped);
        __CheckAL("Fading source", kFile, "Audio_StopSoundNoise", __LINE__);
        if (!stopped) {
            // The voice stays active and keeps its slot while it fades, but lookups by handle no
            // longer find it. The lowest priority lets a new sound claim the slot early.
            voice->fading = true;
            voice->priority = kFadingPriority;
            return;
        }
    }
    Audio_SetNoiseInactive(voice);
}

void Audio_StopAllNoises(bool immediate) {
    for (CNoise* voice : playingsounds) Audio_StopSoundNoise(voice, immediate);
}

bool Audio_NoiseIsPlaying(const CNoise* voice) { return voice->active && SoundsLive(SourceState(voice->Source())); }

bool Audio_NoiseIsPaused(const CNoise* voice) {
    if (!voice->active) return false;
    const int state = SourceState(voice->Source());
    if (state == AL_PAUSED) return true;
    // A pending source may go on to play or to pause. The state it will resume to settles which,
    // and a failed query counts as not paused.
    if (state != AL_PENDING) return false;
    int resume = 0;
    vxalGetSourcei(voice->Source(), AL_RESUME_STATE, &resume);
    return __CheckAL("Getting source state", kFile, "Audio_NoiseIsPaused", __LINE__) == 0 && resume == AL_PAUSED;
}

// Fading voices are excluded, so from the caller's side a handle ends as soon as a soft stop is
// accepted, even if the sound can still be heard.
CNoise* Audio_GetNoiseFromID(int handle) {
    for (CNoise* voice : playingsounds)
        if (voice->active && !voice->fading && voice->handle == handle) return voice;
    return nullptr;
}

// Unlike the lookup by handle, this doesn't require the voice to be active, because a queue owns
// its voice from before playback starts.
CNoise* Audio_GetNoiseFromQueuedSoundID(int id) {
    for (CNoise* voice : playingsounds)
        if (voice->soundId == id && !voice->fading) return voice;
    return nullptr;
}

// Tests the sound's flags, not the state of the source. It is the same condition that makes
// Audio_StartSoundNoise start a decoding task.
bool Audio_NoiseIsPlayingOgg(const CNoise* voice) {
    const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    return sound != nullptr && (sound->streamed || sound->compressed);
}

// The value is stored even when the voice isn't live; only the update of the source is skipped.
void setGainForNoiseImmediate(CNoise* voice, float gain) {
    voice->gain.Set(gain, 0);
    if (voice->IsLive()) SendGain(voice);
}

void Audio_SetGainForNoise(CNoise* voice, float gain, int milliseconds) {
    gain = gain >= 0.0f ? gain : 0.0f;
    // With a nonzero time nothing is sent to the source here; the target is left with the gain
    // object, whose current value CalcGain reads.
    if (milliseconds != 0)
        voice->gain.Set(gain, milliseconds);
    else
        setGainForNoiseImmediate(voice, gain);
}

float Audio_GetGainFromSoundID(int id) {
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->gain.Get() : 1.0f;
}

// Gives null for an id out of range and for an empty name, so callers have to be ready for a null
// name.
const char* Audio_Name(int id) {
    return id >= 0 && size_t(id) < mSoundNames.size() && !mSoundNames[size_t(id)].empty()
               ? mSoundNames[size_t(id)].c_str()
               : nullptr;
}

void setGainForSoundImmediate(int id, float gain) {
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr) return;
    sound->gain.Set(gain, 0);
    ForEachLiveVoiceOfSound(id, SendGain);
}

// Finds a slot in a fixed order: the queue's own voice, then an idle slot, then a new one while
// the voice limit allows, and last the slot of a less important voice. Null means that the request
// can't be played now.
CNoise* Audio_GetSoundSourceToPlay(int id, float priority) {
    Engine* engine = Engine::Get();
    cAudio_Sound* sound = Audio_GetSound(id);
    if (engine == nullptr || sound == nullptr) return nullptr;
    const bool newDecoding = sound->streamed || sound->compressed;
    if (IsQueueId(id)) {
        for (CNoise* voice : playingsounds) {
            if (voice->soundId != id || voice->fading) continue;
            // An idle voice of the same queue is taken first, because the queued buffers sit on
            // its source.
            if (!voice->active) return voice;
            if (SoundsLive(SourceState(voice->Source()))) {
                vxal::log::_prelog(vxal::kLogError, "Error: Can only play one instance of each audio queue\n");
                return nullptr;
            }
            return voice;
        }
    }
    for (CNoise* voice : playingsounds) {
        if (IsQueueId(voice->soundId)) {
            int queued = 0;
            vxalGetSourcei(voice->Source(), AL_BUFFERS_QUEUED, &queued);
            if (__CheckAL("Getting buffers queued", kFile, "Audio_GetSoundSourceToPlay", __LINE__) != 0) queued = 0;
            // An inactive queue voice with buffers still attached is not idle; giving its source
            // to another sound would lose them.
            if (queued > 0) continue;
        }
        if (!voice->active && !voice->fading) return voice;
    }
    if (playingsounds.size() < engine->GetVoiceCount()) {
        auto* voice = new CNoise;
        // The size before push_back is the new voice's own position, which ties the slot to one
        // source for good.
        voice->sourceIndex = int(playingsounds.size());
        playingsounds.push_back(voice);
        return voice;
    }
    if (playingsounds.empty()) return nullptr;
    CNoise* victim = nullptr;
    for (CNoise* voice : playingsounds) {
        // A sound that needs no decoding doesn't displace a decoded voice, while a decoded sound
        // may take either kind.
        if (!newDecoding && voice->decoding) continue;
        // Strictly lower, so equal priorities don't displace each other, and the first of several
        // lowest voices is taken. With voices at 3, 1 and 5, a request at 4 takes the one at 1,
        // while a request at 1 takes none.
        if (voice->priority < priority && (victim == nullptr || voice->priority < victim->priority)) victim = voice;
    }
    if (victim == nullptr) return nullptr;
    // Must be immediate: a fade would leave the voice busy, and the caller is about to load a new
    // sound into it.
    Audio_StopSoundNoise(victim, true);
    return victim;
}

// Carries a request through validation, choice of slot, loading and start. It returns the new
// handle, or -1 if a step refuses.
int Audio_SoundPlay(const AudioPlaybackProperties& request) {
    if (request.Invalid()) return -1;
    CNoise* voice = Audio_GetSoundSourceToPlay(request.soundId, request.priority);
    if (voice == nullptr) return -1;
    // The slot last belonged to another queue. That queue's pointer is cleared before LoadProps
    // overwrites soundId, or the queue would go on treating this voice as its own.
    if (IsQueueId(voice->soundId) && voice->soundId != request.soundId) {
        cAudio_Sound* queue = Audio_GetSound(voice->soundId);
        if (queue != nullptr && queue->queueVoice == voice) queue->queueVoice = nullptr;
    }
    voice->LoadProps(request);
    if (!Audio_StartSoundNoise(request.sound, voice)) return -1;
    // Queues are left out here and also in Audio_StopSoundNoise, so the two tests must stay alike
    // to keep registrations and stoppages paired.
    if (!IsQueueId(request.soundId))
        g_EndOfPlaybackManager.RegisterPlayback(voice->sourceIndex, voice->handle, request.soundId);
    return voice->handle;
}

// ---- Playback control.

vxal_result_t VXAL_AudioPlay(const VXAL_PlaybackProperties* record, int* handle) {
    if (record == nullptr || handle == nullptr) return NullParam();
    *handle = Audio_SoundPlay(AudioPlaybackProperties(*record));
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioStop(int id) {
    if (id >= BASE_SOUND_INDEX) {
        // An unknown or already fading handle resolves to null, which Audio_StopSoundNoise
        // ignores, so stopping twice is not an error.
        Audio_StopSoundNoise(Audio_GetNoiseFromID(id), false);
        return VXAL_SUCCESS;
    }
    for (CNoise* voice : playingsounds)
        if (voice->active && voice->soundId == id) Audio_StopSoundNoise(voice, false);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioStopAll(bool immediate) {
    Audio_StopAllNoises(immediate);
    return VXAL_SUCCESS;
}

namespace {
void PauseVoice(CNoise* voice) {
    // A voice on its way out is left to finish its fade; the same test in ResumeVoice keeps it
    // from being started again.
    if (!voice->active || voice->fading) return;
    vxalSourcePause(voice->Source());
    __CheckAL("Pausing source", kFile, "Audio_PauseSoundNoise", __LINE__);
}
void ResumeVoice(CNoise* voice) {
    if (!voice->active || voice->fading) return;
    vxalcSetListenerMask(voice->listenerMask);
    vxalSourcePlay(voice->Source());
    __CheckAL("Playing source", kFile, "Audio_ResumeSoundNoise", __LINE__);
}

// Resolves the voice of a handle, or the record of a sound id.
struct Target {
    // Set for a handle and null for a sound id; callers use this to decide between one voice and
    // all voices of a sound.
    CNoise* voice = nullptr;
    // Set whenever voice is null. For a handle it may be null unless the caller asked for the
    // record, so look at voice first.
    cAudio_Sound* sound = nullptr;
};
// Ids from BASE_SOUND_INDEX upwards are handles, lower ones sounds. A true needRecordOfVoice turns
// a voice whose sound is gone into an error, for callers that read the sound's data.
vxal_result_t Resolve(int id, Target* out, bool needRecordOfVoice) {
    if (id >= BASE_SOUND_INDEX) {
        out->voice = Audio_GetNoiseFromID(id);
        if (out->voice == nullptr) return NoInstance();
        out->sound = Audio_GetSound(out->voice->soundId);
        if (needRecordOfVoice && out->sound == nullptr) return NoRecord();
        return VXAL_SUCCESS;
    }
    out->sound = Audio_GetSound(id);
    if (out->sound == nullptr) return NoAsset();
    return VXAL_SUCCESS;
}
}  // namespace

vxal_result_t VXAL_AudioPause(int id) {
    Target t;
    if (vxal_result_t r = Resolve(id, &t, false)) return r;
    if (t.voice != nullptr)
        PauseVoice(t.voice);
    else
        ForEachLiveVoiceOfSound(id, PauseVoice);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioResume(int id) {
    Target t;
    if (vxal_result_t r = Resolve(id, &t, false)) return r;
    if (t.voice != nullptr)
        ResumeVoice(t.voice);
    else
        ForEachLiveVoiceOfSound(id, ResumeVoice);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioPauseAll() {
    if (Engine::Get() == nullptr) return NoEngine();
    Audio_SyncGroupsPauseAll();
    for (CNoise* voice : playingsounds) PauseVoice(voice);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioResumeAll() {
    if (Engine::Get() == nullptr) return NoEngine();
    Audio_SyncGroupsResumeAll();
    for (CNoise* voice : playingsounds) ResumeVoice(voice);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioIsPaused(int id, bool* out) {
    if (out == nullptr) return NullParam();
    Target t;
    if (vxal_result_t r = Resolve(id, &t, false)) return r;
    // For a sound id, one paused live voice is enough to give true.
    bool paused = false;
    if (t.voice != nullptr)
        paused = Audio_NoiseIsPaused(t.voice);
    else
        ForEachLiveVoiceOfSound(id,
                                [&](CNoise* voice) { paused = paused || SourceState(voice->Source()) == AL_PAUSED; });
    *out = paused;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioIsPlaying(int id, bool* out) {
    if (out == nullptr) return NullParam();
    if (id >= BASE_SOUND_INDEX) {
        // A finished or unknown handle answers false with success, whereas an unknown sound id is
        // an error. A paused voice counts as playing.
        CNoise* voice = Audio_GetNoiseFromID(id);
        *out = voice != nullptr && Audio_NoiseIsPlaying(voice);
        return VXAL_SUCCESS;
    }
    if (Audio_GetSound(id) == nullptr) return NoAsset();
    bool playing = false;
    ForEachLiveVoiceOfSound(id, [&](CNoise* voice) { playing = playing || SoundsLive(SourceState(voice->Source())); });
    *out = playing;
    return VXAL_SUCCESS;
}

// A handle exists as long as its voice is playing, paused or pending; a sound id exists as long as
// its record does, whether or not it is heard.
vxal_result_t VXAL_AudioExists(int id, bool* out) {
    if (out == nullptr) return NullParam();
    if (id >= BASE_SOUND_INDEX) {
        CNoise* voice = Audio_GetNoiseFromID(id);
        *out = voice != nullptr && Audio_NoiseIsPlaying(voice);
    } else {
        *out = Audio_GetSound(id) != nullptr;
    }
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioGetType(int id, int* out) {
    if (out == nullptr) return NullParam();
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr) return NoAsset();
    *out = sound->streamed ? 1 : 0;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioGetCount(int* out) {
    if (out == nullptr) return NullParam();
    int n = 0;
    // Hidden sounds are left out. VXAL_AudioGetIds uses the same conditions, and the two must
    // change together: it takes no array size, so a caller has this count to go by.
    for (cAudio_Sound* sound : mSounds) n += sound != nullptr && !sound->hidden;
    for (const auto* table : {&mBufferSounds, &mQueueSounds, &mStreamSounds})
        for (cAudio_Sound* sound : *table) n += sound != nullptr;
    *out = n;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioGetIds(int* out) {
    if (out == nullptr) return NullParam();
    for (size_t i = 0; i < mSounds.size(); ++i)
        if (mSounds[i] != nullptr && !mSounds[i]->hidden) *out++ = int(i);
    // The order of the tables fixes the ids: entry i of the buffer table gets kSoundIdSpace + i,
    // of the queue table twice that space plus i, and of the stream table three times.
    int base = kSoundIdSpace;
    for (const auto* table : {&mBufferSounds, &mQueueSounds, &mStreamSounds}) {
        for (size_t i = 0; i < table->size(); ++i)
            if ((*table)[i] != nullptr) *out++ = base + int(i);
        base += kSoundIdSpace;
    }
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioGetName(int id, const char** out) {
    if (out == nullptr) return NullParam();
    if (id >= BASE_SOUND_INDEX) {
        CNoise* voice = Audio_GetNoiseFromID(id);
        if (voice == nullptr) return NoInstance();
        // A handle is first turned into its sound's id, so playbacks of one sound share its name.
        id = voice->soundId;
    }
    *out = Audio_Name(id);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioGetFilepath(int id, const char** out) {
    if (out == nullptr) return NullParam();
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr) return NoAsset();
    *out = sound->filePath.empty() ? nullptr : sound->filePath.c_str();
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioGetDuration(int id, float* out) {
    if (out == nullptr) return NullParam();
    Target t;
    if (vxal_result_t r = Resolve(id, &t, true)) return r;
    *out = float(t.sound->metadata.duration);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioGetGain(int id, float* out) {
    if (out == nullptr) return NullParam();
    Target t;
    if (vxal_result_t r = Resolve(id, &t, false)) return r;
    *out = t.voice != nullptr ? t.voice->gain.Get() : t.sound->gain.Get();
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioSetGain(int id, int milliseconds, float gain) {
    Target t;
    if (vxal_result_t r = Resolve(id, &t, false)) return r;
    if (t.voice != nullptr) {
        Audio_SetGainForNoise(t.voice, gain, milliseconds);
        return VXAL_SUCCESS;
    }
    gain = gain >= 0.0f ? gain : 0.0f;
    if (milliseconds != 0)
        t.sound->gain.Set(gain, milliseconds);
    else
        setGainForSoundImmediate(id, gain);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioGetPitch(int id, float* out) {
    if (out == nullptr) return NullParam();
    Target t;
    if (vxal_result_t r = Resolve(id, &t, false)) return r;
    *out = t.voice != nullptr ? t.voice->pitch : t.sound->pitch;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioSetPitch(int id, float pitch) {
    Target t;
    if (vxal_result_t r = Resolve(id, &t, false)) return r;
    pitch = AtLeastTinyPitch(double(pitch));
    if (t.voice != nullptr) {
        t.voice->pitch = pitch;
        SendPitch(t.voice);
        return VXAL_SUCCESS;
    }
    t.sound->pitch = pitch;
    // The sound's pitch is one factor among several, so each live voice recomputes its own
    // product.
    ForEachLiveVoiceOfSound(id, SendPitch);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioGetListenerMask(int id, unsigned* out) {
    if (out == nullptr) return NullParam();
    if (id < BASE_SOUND_INDEX) return VXAL_SUCCESS;
    CNoise* voice = Audio_GetNoiseFromID(id);
    if (voice == nullptr) return NoInstance();
    *out = voice->listenerMask;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioSetListenerMask(int id, unsigned mask) {
    CNoise* voice = id >= BASE_SOUND_INDEX ? Audio_GetNoiseFromID(id) : nullptr;
    if (voice == nullptr) return NoInstance();
    voice->listenerMask = mask;
    vxalSourceSetListenerMask(voice->Source(), mask);
    __CheckAL("Setting source listener mask", kFile, "VXAL_AudioSetListenerMask", __LINE__);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioSetPlaybackPosition(int id, float seconds) {
    if (Engine::Get() == nullptr) return NoEngine();
    // NaN is caught here as well and becomes 0.
    if (!(seconds >= 0.0f)) seconds = 0.0f;
    if (id < BASE_SOUND_INDEX) {
        // Queues are refused by id, as their content is whatever buffers were added and has no
        // fixed timeline.
        if (IsQueueId(id))
            return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Audio queues do not support seek operations\n");
        cAudio_Sound* sound = Audio_GetSound(id);
        if (sound == nullptr) return NoAsset();
        // Stays at -1 when the duration can't be read, so the test below refuses every position.
        float duration = -1.0f;
        if (VXAL_AudioGetDuration(id, &duration) != VXAL_SUCCESS) duration = -1.0f;
        // The position must lie strictly before the end: with a duration of 8, 7.9 is accepted and
        // 8 is refused.
        if (!(duration > seconds))
            return vxal::error::set(VXAL_ERR_INVALID_VALUE,
                                    "Audio playback position cannot be greater than its duration\n");
        // For a sound id this sets where later playbacks begin; voices already playing don't move.
        sound->startPosition = seconds;
        return VXAL_SUCCESS;
    }
    Target t;
    if (vxal_result_t r = Resolve(id, &t, true)) return r;
    t.voice->offset = seconds;
    if (t.sound->streamed || t.sound->compressed) {
        // Buffers decoded from the old position are invalidated before the seek message is sent,
        // so stale audio isn't mixed up with data from the new position.
        vxalSourceInvalidateBuffers(t.voice->Source());
        __CheckAL("Invalidating source buffers", kFile, "VXAL_AudioSetPlaybackPosition", __LINE__);
        PushDecodingMessage(t.voice, 3, double(seconds));
    } else {
        vxalSourcef(t.voice->Source(), AL_SEC_OFFSET, seconds);
        __CheckAL("Setting source offset", kFile, "VXAL_AudioSetPlaybackPosition", __LINE__);
    }
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_AudioGetPlaybackPosition(int id, float* out) {
    if (out == nullptr) return NullParam();
    if (id < BASE_SOUND_INDEX && !IsQueueId(id)) {
        if (id < 0) return NoInstance();
        cAudio_Sound* sound = Audio_GetSound(id);
        if (sound == nullptr) return NoAsset();
        *out = sound->startPosition;
        return VXAL_SUCCESS;
    }
    // A queue is found through its sound id and other sounds through the handle, since a queue has
    // at most one voice of its own.
    CNoise* voice = IsQueueId(id) ? Audio_GetNoiseFromQueuedSoundID(id) : Audio_GetNoiseFromID(id);
    if (voice == nullptr) return NoInstance();
    cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    if (sound == nullptr) return NoRecord();
    // A pending source hasn't reached its position yet, so the requested offset is reported, or
    // the sound's start position if none was requested.
    if (SourceState(voice->Source()) == AL_PENDING) {
        *out = voice->offset == -1.0f ? sound->startPosition : voice->offset;
        return VXAL_SUCCESS;
    }
    float seconds = 0.0f;
    vxalGetSourcef(voice->Source(), AL_SEC_OFFSET, &seconds);
    if (__CheckAL("Getting source offset", kFile, "VXAL_AudioGetPlaybackPosition", __LINE__) != 0) return VXAL_SUCCESS;
    *out = seconds;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_LoopGetState(int id, bool* out) {
    if (out == nullptr) return NullParam();
    CNoise* voice = id >= BASE_SOUND_INDEX ? Audio_GetNoiseFromID(id) : nullptr;
    if (voice == nullptr) return NoInstance();
    *out = voice->GetLoopState();
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_LoopSetState(int id, bool on) {
    CNoise* voice = id >= BASE_SOUND_INDEX ? Audio_GetNoiseFromID(id) : nullptr;
    if (voice == nullptr) return NoInstance();
    if (IsQueueId(voice->soundId)) return NoLoopingQueue();
    voice->SetLoopState(on);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_LoopGetStart(int id, double* out) {
    if (out == nullptr) return NullParam();
    Target t;
    if (vxal_result_t r = Resolve(id, &t, false)) return r;
    *out = t.voice != nullptr ? t.voice->GetLoopStart() : t.sound->loopStart;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_LoopGetEnd(int id, double* out) {
    if (out == nullptr) return NullParam();
    Target t;
    if (vxal_result_t r = Resolve(id, &t, false)) return r;
    *out = t.voice != nullptr ? t.voice->GetLoopEnd() : t.sound->loopEnd;
    return VXAL_SUCCESS;
}

namespace {
// Shared checks before a sound's loop points are changed. The duration must be above 0, and NaN
// fails too, because loop points are limited against it.
vxal_result_t LoopPointOfSound(int id, cAudio_Sound** out) {
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr) return NoAsset();
    if (IsQueueId(id)) return NoLoopingQueue();
    if (!(sound->metadata.duration > 0.0))
        return vxal::error::set(VXAL_ERR_FAILED, "Audio asset did not have a valid duration\n");
    *out = sound;
    return VXAL_SUCCESS;
}
}  // namespace

vxal_result_t VXAL_LoopSetStart(int id, double seconds) {
    if (id >= BASE_SOUND_INDEX) {
        CNoise* voice = Audio_GetNoiseFromID(id);
        if (voice == nullptr) return NoInstance();
        if (IsQueueId(voice->soundId)) return NoLoopingQueue();
        voice->SetLoopStart(seconds);
        return VXAL_SUCCESS;
    }
    cAudio_Sound* sound = nullptr;
    if (vxal_result_t r = LoopPointOfSound(id, &sound)) return r;
    sound->SetLoopStart(seconds);
    // Voices receive the value read back from the sound, after the sound's own SetLoopStart has
    // dealt with it, not the raw argument. This replaces loop points set on single voices;
    // SetLoopStart returns early for voices that aren't live.
    for (CNoise* voice : playingsounds)
        if (voice->soundId == id) voice->SetLoopStart(sound->loopStart);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_LoopSetEnd(int id, double seconds) {
    if (id >= BASE_SOUND_INDEX) {
        CNoise* voice = Audio_GetNoiseFromID(id);
        if (voice == nullptr) return NoInstance();
        if (IsQueueId(voice->soundId)) return NoLoopingQueue();
        voice->SetLoopEnd(seconds);
        return VXAL_SUCCESS;
    }
    cAudio_Sound* sound = nullptr;
    if (vxal_result_t r = LoopPointOfSound(id, &sound)) return r;
    sound->SetLoopEnd(seconds);
    // As with the start, the sound is updated first and its stored value passed on. Each voice
    // then limits it against its own loop start, which may differ from the sound's.
    for (CNoise* voice : playingsounds)
        if (voice->soundId == id) voice->SetLoopEnd(sound->loopEnd);
    return VXAL_SUCCESS;
}
