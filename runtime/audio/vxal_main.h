#pragma once
// The library's interface over the mixer: start-up, tick and shutdown, the
// listener, emitters with distance falloff, voices and the choice of a voice
// to play, sound assets and their playback control.
//
// Rules:
//  V1. Every VXAL_ function runs on the game thread; the tables here (sounds,
//      names, voices, emitters) have no lock.
//  V2. Checks come in this order: a null output (3), the object the call
//      needs (2), the id or handle (5 or 6), the value (7). A failure changes
//      nothing and outputs are written only on success.
//  V3. Voice handles grow from 400001 and are never reused, not even across
//      VXAL_Quit and VXAL_Init.
//  V4. The voice at position i of the voice table plays on source i of the
//      source array for its whole life.
//  V5. What reaches a source is the combined gain and pitch (voice, sound,
//      emitter, group); ramps reach it through the tick, one step per tick.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/audio/audio_buffer.h"
#include "runtime/audio/compressed_stream.h"
#include "runtime/audio/gain_ramp.h"
#include "runtime/audio/vxal_core.h"

class AudioBus;
class CAudioGroup;
class CNoise;
struct ALCdevice_struct;

constexpr int BASE_SOUND_INDEX = 400000;
constexpr int kSoundIdSpace = 100000;
constexpr float g_Audio_Max_Distance = 100000.0f;

// ---- The host's records.

struct VXAL_Asset {
    const char* name;
    const char* filePath;
    int32_t kind;
    float gain;
    int32_t group;
    int32_t dataIndex;
    float duration;
};

struct VXAL_PlaybackProperties {
    int32_t positionKind = 0;  // 0 none, 1 a position, 2 an emitter
    int32_t sound = -1;
    double priority = 0.0;
    bool loop = false;
    double gain = 1.0;
    double offset = -1.0;
    double pitch = 1.0;
    uint32_t listenerMask = 1;
    float x = 0, y = 0, z = 0;
    float falloffRef = 0, falloffMax = 0, falloffFactor = 1.0f;
    int32_t emitter = -1;
};

struct VXAL_ListenerData {
    float position[3];
    float velocity[3];
    float lookAt[3];
    float up[3];
};

struct VXAL_ListenerInfo {
    const char* name;
    uint32_t mask;
    int32_t index;
};

struct VXAL_SourceDebugInfo {
    int32_t source;
    int32_t buffer;
    const char* name;
    int32_t syncSource;
    int32_t numQueued;
    int32_t gain;
    uint32_t pos;
    float progress;
    int32_t state;
};

struct VXAL_DebugSignal {
    const float* data;
    int32_t frames;
    int32_t channels;
};

// ---- The sound record shared by the kinds of sound.

class cAudio_Sound {
public:
    cAudio_Sound() = default;
    ~cAudio_Sound();
    cAudio_Sound(const cAudio_Sound&) = delete;
    cAudio_Sound& operator=(const cAudio_Sound&) = delete;

    bool LoadFromChunk(const VXAL_Asset& record);
    void Prepare();
    uint32_t DecodeMemoryStream();
    void FreeALBuffer();
    int GetSampleRate();
    int GetNumChannels();
    double GetLoopStart() const { return loopStart; }
    double GetLoopEnd() const { return loopEnd; }
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    double GetTrueLoopEnd() const;
    bool HasBuffer() const { return buffer != 0 && buffer != 0xFFFFFFFFu; }
    int FetchMetadataValue(int32_t& field, int parameter, const char* step);

    std::string name;
    TimeRampedParamLinear gain{1.0f};
    float pitch = 1.0f;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    const uint8_t* audioData = nullptr;  // 32-bit byte count, then the bytes
    int32_t userValue = 0;
    int32_t dataIndex = 0;
    uint32_t buffer = 0xFFFFFFFFu;
    bool streamed = false;
    bool compressed = false;
    bool decodeOnLoad = false;
    bool hidden = false;
    const uint8_t* decodeSource = nullptr;
    uint32_t decodeLength = 0;
    std::string filePath;
    AssetMetadata metadata;
    float startPosition = 0.0f;
    int32_t group = 0;
    int32_t queueFormat = 0;
    int32_t queueChannels = 0;
    CNoise* queueVoice = nullptr;
    bool isQueue = false;
    bool queueEvents = false;
};

// ---- Listener.

class CListener {
public:
    void SetGain(float gain);
    float GetGain() const { return m_gain; }
    void SetPosition(float x, float y, float z);
    void SetVelocity(float x, float y, float z);
    void SetOrientation(float ax, float ay, float az, float ux, float uy, float uz);
    int Update();
    void Reset();
    void GetData(VXAL_ListenerData* out) const;

private:
    float m_position[3] = {0, 0, 0};
    float m_velocity[3] = {0, 0, 0};
    float m_orientation[6] = {0, 0, -1, 0, 0, 1};
    float m_gain = 1.0f;
    bool m_changed = true;
};

// ---- Emitters.

class CEmitter {
public:
    CEmitter();
    void Reset();
    void AddNoiseToEmitter(CNoise* voice);
    void RemoveNoiseFromEmitter(CNoise* voice);
    AudioBus* GetBus() const { return bus; }
    void SetBus(AudioBus* bus);

    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    bool active = false;
    float referenceDistance = 100.0f;
    float maxDistance = 100000.0f;
    float falloffFactor = 1.0f;
    TimeRampedParamLinear gain{1.0f};
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    std::vector<CNoise*> voices;
    AudioBus* bus = nullptr;
};

// ---- Play requests.

// A fixed place to play at, with its distance falloff.
struct AudioPosition {
    AudioPosition(float x, float y, float z, float falloffRef, float falloffMax, float falloffFactor)
        : x(x), y(y), z(z), falloffRef(falloffRef), falloffMax(falloffMax), falloffFactor(falloffFactor) {}
    float x, y, z, falloffRef, falloffMax, falloffFactor;
};

// Every form but the copy of a runner's request plays with gain 1, offset
// -1 and pitch 1, and hears through the resolved emitter's listener mask
// (1 without one); the copy keeps the request's values and mask.
struct AudioPlaybackProperties {
    explicit AudioPlaybackProperties(const VXAL_PlaybackProperties& record);
    // Not placed, priority 0, no loop.
    explicit AudioPlaybackProperties(int soundId);
    AudioPlaybackProperties(int soundId, float priority, bool loop);
    // On an emitter.
    AudioPlaybackProperties(int emitterIndex, int soundId, bool loop, float priority);
    // At a fixed position.
    AudioPlaybackProperties(int soundId, bool loop, float priority, const AudioPosition& position);
    // A new sound, emitter, priority and loop, the voice values back to
    // their defaults; kind and position stay.
    void Init(int soundId, int emitterIndex, float priority, bool loop);
    bool Invalid() const;

    int32_t positionKind = 0;
    float x = 0, y = 0, z = 0, falloffRef = 0, falloffMax = 1, falloffFactor = 1;
    cAudio_Sound* sound = nullptr;
    int32_t soundId = -1;
    CEmitter* emitter = nullptr;
    int32_t emitterIndex = -1;
    float priority = 0;
    bool loop = false;
    float gain = 1, offset = -1, pitch = 1;
    uint32_t listenerMask = 1;
};

// ---- Voices.

class CNoise {
public:
    CNoise();
    ~CNoise() = default;
    int LoadProps(const AudioPlaybackProperties& request);
    int ConfigureSource(const AudioPlaybackProperties& request);
    uint32_t Source() const;
    bool IsLive() const { return active && !fading && sourceIndex != -1; }

    bool GetLoopState() const { return IsLive() ? loop : false; }
    double GetLoopStart() const { return IsLive() ? loopStart : 0.0; }
    double GetLoopEnd() const { return IsLive() ? loopEnd : 0.0; }
    void SetLoopState(bool on);
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    double GetTrueLoopEnd() const;
    double GetLoopLength() const { return GetTrueLoopEnd() - loopStart; }

    bool active = false;
    bool fading = false;
    bool decoding = false;
    bool compressed = false;
    int32_t sourceIndex = -1;
    int32_t handle = 0;
    int32_t soundId = 0;
    float priority = 1.0f;
    bool loop = false;
    TimeRampedParamLinear gain{1.0f};
    float offset = 0.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    CEmitter* emitter = nullptr;
    double loopStart = 0.0;
    double loopEnd = 0.0;
};

namespace AudioPropsCalc {
// What a sound, an emitter and a group give a voice, with the neutral
// values when there is none (not used by the mixing path).
struct AssetProps {
    const cAudio_Sound* asset;
    float gain;
    float startPosition;
    float pitch;
};
struct EmitterProps {
    const CEmitter* emitter;
    float gain;
    float pitch;
    uint32_t listenerMask;
    AudioBus* bus;
};
struct GroupProps {
    const CAudioGroup* group;
    float gain;
};
AssetProps GetAssetProps(int soundId);
EmitterProps GetEmitterProps(const CEmitter* emitter);
GroupProps GetGroupProps(int soundId);

float CalcGain(const CNoise* voice);
float CalcPitch(const CNoise* voice);
float CalcOffset(const CNoise* voice);
uint32_t CalcListenerMask(const CNoise* voice);
AudioBus* CalcBus(const CNoise* voice);
}  // namespace AudioPropsCalc

// ---- Library state (game thread).

extern CListener* g_pAudioListener;
extern uint32_t g_GlobalListenerMask;
extern int g_NoiseHandleIndex;
// The falloff models, each standing for one of the mixer's distance models.
enum VXAL_FalloffModel : int {
    VXAL_FALLOFF_NONE = 0,
    VXAL_FALLOFF_INVERSE_DISTANCE = 1,
    VXAL_FALLOFF_INVERSE_DISTANCE_CLAMPED = 2,
    VXAL_FALLOFF_LINEAR_DISTANCE = 3,
    VXAL_FALLOFF_LINEAR_DISTANCE_CLAMPED = 4,
    VXAL_FALLOFF_EXPONENT_DISTANCE = 5,
    VXAL_FALLOFF_EXPONENT_DISTANCE_CLAMPED = 6,
    VXAL_FALLOFF_INVERSE_DISTANCE_SCALED = 7,
    VXAL_FALLOFF_EXPONENT_DISTANCE_SCALED = 8,
};
extern int g_falloffmodel;
extern std::vector<CNoise*> playingsounds;
extern std::vector<CEmitter*> mEmitters;
extern std::vector<cAudio_Sound*> mSounds;
extern std::vector<cAudio_Sound*> mStreamSounds;
extern std::vector<cAudio_Sound*> mBufferSounds;
extern std::vector<cAudio_Sound*> mQueueSounds;
extern std::vector<std::string> mSoundNames;
extern std::unordered_map<std::string, int> mSoundIdByName;
extern bool g_AudioInitialised;

// The source array of the voice slots (null before start-up).
const uint32_t* Audio_SourceNames();
int Audio_SourceCount();

cAudio_Sound* Audio_GetSound(int id);
CEmitter* GetEmitter(int id);
int Audio_GetFallOffModel();
// The audio groups as the assets and play requests see them.
bool Audio_GroupExists(int group);
bool Audio_GroupLoaded(int group);
float Audio_GroupGain(int group);
void Audio_PrepareGroup(int group);

CNoise* Audio_GetNoiseFromID(int handle);
// The first voice of the queue sound `id` that is not fading, active or not.
CNoise* Audio_GetNoiseFromQueuedSoundID(int id);
// Whether the voice's sound is decoded while it plays (streamed or
// compressed).
bool Audio_NoiseIsPlayingOgg(const CNoise* voice);
// The voice's own gain at once, sent (combined) to a live voice's source.
void setGainForNoiseImmediate(CNoise* voice, float gain);
// A negative gain is 0; a time other than 0 ramps, 0 sets at once.
void Audio_SetGainForNoise(CNoise* voice, float gain, int milliseconds);
// A sound's present gain, 1 without a record.
float Audio_GetGainFromSoundID(int id);
// The name-table entry of an asset id, null when there is none.
const char* Audio_Name(int id);
// A sound's gain at once, sent (combined) to its live voices.
void setGainForSoundImmediate(int id, float gain);
int Audio_SoundPlay(const AudioPlaybackProperties& request);
CNoise* Audio_GetSoundSourceToPlay(int id, float priority);
bool Audio_StartSoundNoise(cAudio_Sound* sound, CNoise* voice);
// Hands the engine a decoding task that fills the voice's source.
void Audio_StartDecoding(cAudio_Sound* sound, CNoise* voice);
void Audio_StopSoundNoise(CNoise* voice, bool immediate);
void Audio_StopAllNoises(bool immediate);
void Audio_SetNoiseInactive(CNoise* voice);
bool Audio_NoiseIsPlaying(const CNoise* voice);
bool Audio_NoiseIsPaused(const CNoise* voice);
void Audio_FreeAllSounds();

// ---- Interface.

vxal_result_t VXAL_Init();
vxal_result_t VXAL_Tick();
vxal_result_t VXAL_SubTick();
void VXAL_ReInit();
vxal_result_t VXAL_Quit();
vxal_result_t VXAL_EngineSetNumVoices(int count);
vxal_result_t VXAL_EngineGetNumSources(int* out);
vxal_result_t VXAL_EngineGetNumEmitters(int* highest, int* size, int* live);
vxal_result_t VXAL_EngineSetDebugMode(bool on);
vxal_result_t VXAL_EngineAcquireDebugSignal(VXAL_DebugSignal* out);
vxal_result_t VXAL_EngineReleaseDebugSignal();
vxal_result_t VXAL_EngineGetDebugInfo(VXAL_SourceDebugInfo* out);
VXAL_DeviceProps VXAL_DeviceGetProps();
vxal_result_t VXAL_EngineSetFalloffModel(unsigned model);

vxal_result_t VXAL_ListenerSetPosition(int index, double x, double y, double z);
vxal_result_t VXAL_ListenerSetVelocity(int index, double x, double y, double z);
vxal_result_t VXAL_ListenerSetOrientation(int index, double ax, double ay, double az, double ux, double uy, double uz);
vxal_result_t VXAL_ListenerGetData(int index, VXAL_ListenerData* out);
vxal_result_t VXAL_ListenerSetGain(int index, float gain);
vxal_result_t VXAL_ListenerGetGain(int index, float* out);
vxal_result_t VXAL_ListenerGetGlobalMask(unsigned* out);
vxal_result_t VXAL_ListenerSetGlobalMask(unsigned mask);
vxal_result_t VXAL_ListenerGetInfo(int index, VXAL_ListenerInfo* out);
vxal_result_t VXAL_ListenerGetCount(unsigned* out);

vxal_result_t VXAL_EmitterCreate(int* out);
vxal_result_t VXAL_EmitterFree(int id);
vxal_result_t VXAL_EmitterExists(int id, bool* out);
vxal_result_t VXAL_EmitterSetPosition(int id, double x, double y, double z);
vxal_result_t VXAL_EmitterGetPosition(int id, float (*out)[3]);
vxal_result_t VXAL_EmitterSetVelocity(int id, double x, double y, double z);
vxal_result_t VXAL_EmitterGetVelocity(int id, float (*out)[3]);
vxal_result_t VXAL_EmitterSetFalloff(int id, double reference, double maximum, double factor);
vxal_result_t VXAL_EmitterSetGain(int id, int milliseconds, double gain);
vxal_result_t VXAL_EmitterGetGain(int id, float* out);
vxal_result_t VXAL_EmitterSetPitch(int id, double pitch);
vxal_result_t VXAL_EmitterGetPitch(int id, float* out);
vxal_result_t VXAL_EmitterSetListenerMask(int id, unsigned mask);
vxal_result_t VXAL_EmitterGetListenerMask(int id, unsigned* out);

vxal_result_t VXAL_AudioCreate(const VXAL_Asset* record, int* out);
vxal_result_t VXAL_AudioFree(int id);
vxal_result_t VXAL_WADLoadAssetAudioData(int group, int dataIndex, const void* block);
vxal_result_t VXAL_AudioGetIdFromName(const char* name, int* out);
vxal_result_t VXAL_AudioGetIdFromVoice(int handle, int* out);

struct VXAL_QueueEventData {
    int32_t queueId;
    int32_t bufferId;
    bool queueShutdown;
};

vxal_result_t VXAL_BufferSoundCreate(const void* data, int hostBuffer, int format, int rate, int offset, int length,
                                     int channels, int* out);
vxal_result_t VXAL_BufferSoundFree(int id, int* hostBuffer);
vxal_result_t VXAL_QueueCreate(int format, int rate, int channels, bool events, int* out);
vxal_result_t VXAL_QueueBuffer(int id, const void* data, int hostBuffer, int offset, int length, int* handle);
vxal_result_t VXAL_QueueFree(int id);
vxal_result_t VXAL_QueueGetNumBuffers(int id, int* out);
vxal_result_t VXAL_QueueGetNumEvents(int* out);
vxal_result_t VXAL_QueueGetEvents(VXAL_QueueEventData* out);
// Frees the blocks a queue's voice has played, with their events.
void Audio_Unqueue_Processed_Buffers(CNoise* voice, int queueId, bool shutdown);
// Frees every buffer sound and queue (the library's shutdown).
void Audio_FreeBufferAndQueueSounds();

vxal_result_t VXAL_StreamCreate(const char* path, bool isOggVorbis, int* out);
vxal_result_t VXAL_StreamFree(int id);

vxal_result_t VXAL_AudioPlay(const VXAL_PlaybackProperties* record, int* handle);
vxal_result_t VXAL_AudioStop(int id);
vxal_result_t VXAL_AudioStopAll(bool immediate);
vxal_result_t VXAL_AudioPause(int id);
vxal_result_t VXAL_AudioResume(int id);
vxal_result_t VXAL_AudioPauseAll();
vxal_result_t VXAL_AudioResumeAll();
vxal_result_t VXAL_AudioIsPaused(int id, bool* out);
vxal_result_t VXAL_AudioIsPlaying(int id, bool* out);
vxal_result_t VXAL_AudioExists(int id, bool* out);
vxal_result_t VXAL_AudioGetType(int id, int* out);
vxal_result_t VXAL_AudioGetCount(int* out);
vxal_result_t VXAL_AudioGetIds(int* out);
vxal_result_t VXAL_AudioGetName(int id, const char** out);
vxal_result_t VXAL_AudioGetFilepath(int id, const char** out);
vxal_result_t VXAL_AudioGetDuration(int id, float* out);
vxal_result_t VXAL_AudioGetGain(int id, float* out);
vxal_result_t VXAL_AudioSetGain(int id, int milliseconds, float gain);
vxal_result_t VXAL_AudioGetPitch(int id, float* out);
vxal_result_t VXAL_AudioSetPitch(int id, float pitch);
vxal_result_t VXAL_AudioGetListenerMask(int id, unsigned* out);
vxal_result_t VXAL_AudioSetListenerMask(int id, unsigned mask);
vxal_result_t VXAL_AudioSetPlaybackPosition(int id, float seconds);
vxal_result_t VXAL_AudioGetPlaybackPosition(int id, float* out);
vxal_result_t VXAL_LoopGetState(int id, bool* out);
vxal_result_t VXAL_LoopSetState(int id, bool on);
vxal_result_t VXAL_LoopGetStart(int id, double* out);
vxal_result_t VXAL_LoopSetStart(int id, double seconds);
vxal_result_t VXAL_LoopGetEnd(int id, double* out);
vxal_result_t VXAL_LoopSetEnd(int id, double seconds);

// ---- Buses, effects, the output device and decibels.

enum VXAL_BusParameter : int32_t { VXAL_BUS_BYPASS = 0, VXAL_BUS_GAIN = 1 };

vxal_result_t VXAL_BusCreate(int* out);
// Handle 0 (the main bus) answers 4 before any other check.
vxal_result_t VXAL_BusFree(int handle);
vxal_result_t VXAL_BusGetParameter(int handle, int parameter, double* out);
vxal_result_t VXAL_BusSetParameter(int handle, int parameter, double value);
// -1 for an empty slot or one outside 0..7.
vxal_result_t VXAL_BusGetEffect(int handle, int slot, int* out);
vxal_result_t VXAL_BusSetEffect(int handle, int slot, int effectHandle);
vxal_result_t VXAL_BusClearEffect(int handle, int slot);
// The live emitters routed to the bus; the ids come from the same walk, so
// an array sized by the count always holds them.
vxal_result_t VXAL_BusGetNumEmitters(int handle, int* out);
vxal_result_t VXAL_BusGetEmitterIds(int handle, int* out);
vxal_result_t VXAL_BusClearEmitters(int handle);
// Writes -1 (nothing made) for a type outside 0..11.
vxal_result_t VXAL_EffectCreate(int type, const double* parameters, int* out);
vxal_result_t VXAL_EffectFree(int handle);
vxal_result_t VXAL_EffectSetParam(int handle, int index, double value);
// The first handle must name an equaliser; a band handle naming nothing
// clears the band.
vxal_result_t VXAL_EQRegisterBand(int handle, int band, int bandHandle);
vxal_result_t VXAL_EmitterSetBus(int id, int handle);
vxal_result_t VXAL_EmitterGetBus(int id, int* out);

vxal_result_t VXAL_DeviceGetSampleRate(int* out);
int VXAL_DeviceGetNumChannels();
ALCdevice_struct* VXAL_DeviceGetPtr();
vxal_result_t VXAL_DevicePause();
vxal_result_t VXAL_DeviceResume();

// 20 log10(x), unfloored; 10^(x / 20).
vxal_result_t VXAL_LinToDb(double* out, double x);
vxal_result_t VXAL_DbToLin(double* out, double x);
