#pragma once
// The runner audio layer's families: one plain function per library
// operation, each under the layer's guard (its own name in the warning) and
// result check, with its neutral result when the call cannot be made
// (runner_audio.h). The audio built-ins, the bus and effect structs and the
// sequence player's audio tracks call these, never the library.
//
// Rules:
//  F1. Getters give the library's output unchanged, or the neutral value
//      when the library wrote nothing.
//  F2. A runtime buffer lent to the library (a buffer sound, a queued part)
//      has its use count raised while the library holds it; the buffer layer
//      refuses to delete it meanwhile. Ranges inside a buffer are checked in
//      64-bit arithmetic.
//  F3. ds_map results are new maps of the runtime's table, or -1.
#include <cstdint>
#include <vector>

#include "runtime/audio/vxal_main.h"

class AudioBusStruct;
class AudioEffectStruct;
class VXObjectBase;

// ---- Listeners.
float Audio_ListenerGetGain(int listener);
void Audio_ListenerSetGain(int listener, float gain);
void Audio_ListenerSetPosition(int listener, double x, double y, double z);
void Audio_ListenerSetVelocity(int listener, double x, double y, double z);
void Audio_ListenerSetOrientation(int listener, double ax, double ay, double az, double ux, double uy, double uz);
int Audio_ListenerGetData(int listener);
uint32_t Audio_ListenerGetGlobalMask();
void Audio_ListenerSetGlobalMask(uint32_t mask);
int Audio_ListenerGetInfo(int listener);
int Audio_ListenerGetCount();

// ---- Emitters.
struct AudioVector {
    float x = 0, y = 0, z = 0;
};
int Audio_EmitterCreate();
void Audio_EmitterFree(int emitter);
bool Audio_EmitterExists(int emitter);
AudioVector Audio_EmitterGetPosition(int emitter);
void Audio_EmitterSetPosition(int emitter, double x, double y, double z);
AudioVector Audio_EmitterGetVelocity(int emitter);
void Audio_EmitterSetVelocity(int emitter, double x, double y, double z);
void Audio_EmitterSetFalloff(int emitter, double reference, double maximum, double factor);
float Audio_EmitterGetGain(int emitter);
void Audio_EmitterSetGain(int emitter, double gain, int milliseconds);
float Audio_EmitterGetPitch(int emitter);
void Audio_EmitterSetPitch(int emitter, double pitch);
uint32_t Audio_EmitterGetListenerMask(int emitter);
void Audio_EmitterSetListenerMask(int emitter, uint32_t mask);
AudioBusStruct* Audio_EmitterGetBus(int emitter);
void Audio_EmitterSetBus(int emitter, AudioBusStruct* bus);

// ---- Sounds and voices (an id is a sound id or a voice handle).
int Audio_SoundGetType(int id);
float Audio_SoundGetDuration(int id);
int Audio_SoundGetGroupId(int id);
int Audio_SoundGetIdFromName(const char* name);
int Audio_SoundGetIdFromVoice(int voice);
float Audio_SoundGetGain(int id);
void Audio_SoundSetGain(int id, float gain, int milliseconds);
float Audio_SoundGetPitch(int id);
void Audio_SoundSetPitch(int id, float pitch);
float Audio_SoundGetPlaybackPosition(int id);
void Audio_SoundSetPlaybackPosition(int id, float seconds);
uint32_t Audio_SoundGetListenerMask(int id);
void Audio_SoundSetListenerMask(int id, uint32_t mask);
void Audio_SoundStop(int id);
void Audio_SoundPause(int id);
void Audio_SoundResume(int id);
bool Audio_SoundIsPlaying(int id);
bool Audio_SoundIsPaused(int id);
void Audio_SoundPauseAll();
void Audio_SoundResumeAll();

// ---- Loop points.
bool Audio_LoopGetState(int id);
void Audio_LoopSetState(int id, bool on);
double Audio_LoopGetStart(int id);
void Audio_LoopSetStart(int id, double seconds);
double Audio_LoopGetEnd(int id);
void Audio_LoopSetEnd(int id, double seconds);

// ---- Engine settings.
void Audio_EngineSetNumVoices(int count);
void Audio_EngineSetFalloffModel(int model);
int Audio_EngineGetSampleRate();
// The library's debug mode (the overlay's flags are the caller's: the
// audio_debug built-in sets them first).
void Audio_EngineSetDebugMode(bool on);

// ---- Audio groups.
bool Audio_GroupUnload(int group);
bool Audio_GroupIsLoaded(int group);
double Audio_GroupGetLoadProgress(int group);
const char* Audio_GroupGetName(int group);
void Audio_GroupStopAll(int group);
float Audio_GroupGetGain(int group);
void Audio_GroupSetGain(int group, float gain, int milliseconds);
std::vector<int> Audio_GroupGetAssetIds(int group);

// ---- Buffer sounds, play queues and streams.
int Audio_BufferSoundCreate(int buffer, int format, int rate, int offset, int length, int channels);
bool Audio_BufferSoundFree(int id);
int Audio_QueueCreate(int format, int rate, int channels, bool events);
bool Audio_QueueFree(int queue);
int Audio_QueueBuffer(int queue, int buffer, int offset, int length);
int Audio_QueueGetNumBuffers(int queue);
int Audio_StreamCreate(const char* name);
int Audio_StreamFree(int stream);

// ---- Audio input.
int Audio_InputStart(int device);
int Audio_InputStop(int recording);
void Audio_InputPause();
void Audio_InputResume();
int Audio_InputGetCount();
int Audio_InputGetInfo(int device);

// ---- Sync groups.
int Audio_SyncGroupCreate(bool loop);
void Audio_SyncGroupFree(int group);
int Audio_SyncGroupAddSound(int group, int sound);
void Audio_SyncGroupPlay(int group);
void Audio_SyncGroupStop(int group);
void Audio_SyncGroupPause(int group);
void Audio_SyncGroupResume(int group);
float Audio_SyncGroupGetPlaybackPosition(int group);
bool Audio_SyncGroupIsPlaying(int group);
bool Audio_SyncGroupIsPaused(int group);

// ---- Buses, effects and decibels.
AudioBusStruct* Audio_BusCreate();
std::vector<int> Audio_BusGetEmitterIds(AudioBusStruct* bus);
void Audio_BusClearEmitters(AudioBusStruct* bus);
double Audio_BusGetParameter(AudioBusStruct* bus, VXAL_BusParameter parameter);
void Audio_BusSetParameter(AudioBusStruct* bus, VXAL_BusParameter parameter, double value);
AudioEffectStruct* Audio_EffectStructCreate(int type, VXObjectBase* params);
double Audio_LinToDb(double x);
double Audio_DbToLin(double x);

// ---- Play requests.
VXAL_PlaybackProperties Audio_PlaybackPropsCreate();
// The request from a struct's own properties "sound", "priority", "loop",
// "gain", "offset", "pitch", "emitter", "position" (a struct: "x", "y", "z",
// "falloff_ref", "falloff_max", "falloff_fac") and "listener_mask". A
// "position" that is not a struct raises a script error naming `caller`
// (and, when errors are suppressed, clears *ok).
VXAL_PlaybackProperties Audio_PlaybackPropsCreateFromObj(VXObjectBase* params, const char* caller,
                                                         bool* ok = nullptr);
// The new voice handle, or -1.
int Audio_SoundPlay(const VXAL_PlaybackProperties& request);
