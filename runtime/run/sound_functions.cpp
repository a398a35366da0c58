/*
 * Exposes the audio engine to game scripts as built-in functions. Each wrapper converts its script
 * arguments, calls into the Audio_ layer and stores any answer in result; a wrapper that stores
 * nothing leaves result as it came in. The play functions instead fill a VXAL_PlaybackProperties,
 * let ReadOptional add the trailing optional arguments, and pass it to Audio_SoundPlay.
 * InitSoundFunctions makes the wrappers reachable by handing a table of script name, function and
 * argument count to Function_Add. The only data kept here is constants; voices, emitters, groups
 * and buses are reached through the Audio_ calls by id or by struct.
 */
#include "runtime/run/sound_functions.h"

#include <unistd.h>

#include <cfloat>

#include "runtime/audio/audio_bus_struct.h"
#include "runtime/audio/audio_effect_struct.h"
#include "runtime/audio/mixer.h"
#include "runtime/audio/runner_audio.h"
#include "runtime/audio/runner_audio_functions.h"
#include "runtime/audio/vxal_main.h"
#include "runtime/buffer/buffer.h"
#include "runtime/core/console.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/value.h"

namespace {

// The sound reference type: asset references with asset type 2.
constexpr int kSoundTag = 0x1000000 + 2;
// Tag for the map reference that audio_get_recorder_info returns. It must stay different from
// kSoundTag, since the tag is what tells a reader of the value which kind of asset the id belongs
// to.
constexpr int kDsMapTag = 0x2000002;

using Args = RValue*;

int SoundArg(const RValue* args, int i, bool quiet = false) {
    return VXGetRef(args, i, kSoundTag, 0, nullptr, true, quiet);
}
// Short names for the two commonest conversions; the macros below take R as their value reader
// too. Neither looks at argc, so a caller must know that the argument was passed, either from the
// count in the registration table or from its own check.
int I(const RValue* args, int i) { return VXGetInt32(args, i); }
double R(const RValue* args, int i) { return VXGetReal(args, i); }

// The count is tested first, so a slot past the passed arguments is not read. An explicit
// undefined counts as absent, which lets a script skip one optional argument and still give a
// later one.
bool Present(int argc, const RValue* args, int i) { return i < argc && KindOf(&args[i]) != VALUE_UNDEFINED; }
// The optional ramp time in milliseconds, third argument.
int RampTime(int argc, const RValue* args) { return argc >= 3 && Present(argc, args, 2) ? I(args, 2) : 0; }

// A bus argument: only an "AudioBus" struct serves; anything else raises an
// error naming the built-in and the argument.
AudioBusStruct* BusArg(const char* name, const RValue* args, int i) {
    // The argument is read without a count check, so callers must be registered with enough
    // arguments to cover index i.
    const RValue& v = args[i];
    // The order of the tests matters: pObj means something only when the value is an object, and
    // m_kind can be read only through a non-null pointer. The kind test is also what makes the
    // static_cast below valid, as the cast itself checks nothing.
    if (KindOf(&v) == VALUE_OBJECT && v.pObj != nullptr && v.pObj->m_kind == OBJECT_KIND_AUDIO_BUS)
        return static_cast<AudioBusStruct*>(v.pObj);
    // Script arguments are counted from 1 in messages, so index 0 is reported as argument 1. The
    // null that follows tells the caller to do nothing more, as the error has already been raised.
    VXError("%s: argument %d must be an AudioBus", name, i + 1);
    return nullptr;
}

// An index list as a new array: int32 or real elements.
void SetIdArray(RValue& result, const std::vector<int>& ids, bool asInt32) {
    // The element kind is visible to scripts: audio_group_get_assets asks for int32 and
    // audio_bus_get_emitters for real. An empty list still gives an array, of length 0, and not
    // undefined.
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    ARRAY_SetCapacity(array, int32_t(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) {
        RValue& cell = array->m_Array[i];
        // The whole 64-bit payload is cleared before the value goes in, because an int32 fills
        // only half of it and the other half would otherwise keep old bytes.
        cell.v64 = 0;
        cell.flags = 0;
        if (asInt32) {
            cell.v32 = ids[i];
            cell.kind = VALUE_INT32;
        } else {
            cell.val = double(ids[i]);
            cell.kind = VALUE_REAL;
        }
    }
    // Setting the capacity only makes room; the length is set here, once every cell below it holds
    // a valid kind and value.
    array->length = int32_t(ids.size());
    VXSetArray(&result, array);
}

// A null object leaves result untouched, so the undefined of the name depends on result coming in
// as undefined. Used where the audio layer may have no struct to give, such as the bus of an
// emitter.
void SetObjectOrUndefined(RValue& result, VXObjectBase* obj) {
    if (obj != nullptr) VXSetObject(&result, obj);
}

// The optional gain, offset, pitch and listener mask from `first` on, read
// only when the call has between first + 1 and first + 4 arguments.
void ReadOptional(VXAL_PlaybackProperties& p, int argc, const RValue* args, int first) {
    // With first = 3, as for audio_play_sound, the optional arguments are read for 4 to 7
    // arguments. With 3 there is nothing to read, and with 8 or more all four are ignored rather
    // than just the extra ones. An argument that is absent or undefined keeps the value already in
    // p, so callers must set their own defaults before this call.
    if (argc <= first || argc > first + 4) return;
    if (Present(argc, args, first + 3)) p.listenerMask = VXGetUint32(args, first + 3);
    // Pitch is kept above zero: 0, negative values and NaN all become DBL_MIN, the smallest normal
    // double. NaN ends there because every comparison with it is false, which is why the test is
    // written as >= and not as < with the branches swapped.
    if (Present(argc, args, first + 2)) {
        const double pitch = R(args, first + 2);
        p.pitch = pitch >= DBL_MIN ? pitch : DBL_MIN;
    }
    // Exactly -1 passes through unchanged, while any other negative offset becomes 0: -0.5 gives
    // 0, -1 stays -1 and 2.5 stays 2.5. Folding -1 into the clamp would lose the difference
    // between it and a start at 0.
    if (Present(argc, args, first + 1)) {
        const double offset = R(args, first + 1);
        p.offset = offset == -1.0 ? -1.0 : (offset >= 0.0 ? offset : 0.0);
    }
    // Negative gains and NaN become 0. There is no upper limit here, so a gain of 3 is passed on
    // as 3.
    if (Present(argc, args, first)) {
        const double gain = R(args, first);
        p.gain = gain >= 0.0 ? gain : 0.0;
    }
}

// The signature every built-in must have to fit the fn column of the registration table. The two
// instance parameters are unnamed because no audio function depends on the calling instance. Both
// this and KV_UNUSED_ARGS are undefined again after the last function that uses them.
#define KV_AUDIO_FN(name) void name(RValue& result, CInstance*, CInstance*, int argc, Args args)
// Keeps the compiler quiet about parameters that a body does not use. It is harmless where they
// are used, so it can stand first in any body.
#define KV_UNUSED_ARGS (void)result, (void)argc, (void)args
// The one-line built-ins: a value read for the id in argument 0, or a value
// from argument 1 given to it.
#define KV_AUDIO_GETTER(name, set, read) \
    KV_AUDIO_FN(name) {                  \
        KV_UNUSED_ARGS;                  \
        set(&result, read(I(args, 0)));  \
    }
// The value parameter is the reader, such as R, VXGetFloat or VXGetBool, and so decides how
// argument 1 is converted. In the getter above, the set parameter decides the type the script
// receives. Changing either one changes what scripts see, even though the audio call stays the
// same.
#define KV_AUDIO_SETTER(name, write, value) \
    KV_AUDIO_FN(name) {                     \
        KV_UNUSED_ARGS;                     \
        write(I(args, 0), value(args, 1));  \
    }

// ---- Listener.

KV_AUDIO_FN(F_AudioListenerPosition) {
    // The calls without a listener argument act on listener 0; their audio_listener_set_
    // counterparts take the listener index first, which moves every other argument up by one.
    KV_UNUSED_ARGS;
    Audio_ListenerSetPosition(0, R(args, 0), R(args, 1), R(args, 2));
}
KV_AUDIO_FN(F_AudioListenerVelocity) {
    KV_UNUSED_ARGS;
    Audio_ListenerSetVelocity(0, R(args, 0), R(args, 1), R(args, 2));
}
KV_AUDIO_FN(F_AudioListenerOrientation) {
    KV_UNUSED_ARGS;
    Audio_ListenerSetOrientation(0, R(args, 0), R(args, 1), R(args, 2), R(args, 3), R(args, 4), R(args, 5));
}
KV_AUDIO_FN(F_AudioListenerSetPosition) {
    KV_UNUSED_ARGS;
    Audio_ListenerSetPosition(I(args, 0), R(args, 1), R(args, 2), R(args, 3));
}
KV_AUDIO_FN(F_AudioListenerSetVelocity) {
    KV_UNUSED_ARGS;
    Audio_ListenerSetVelocity(I(args, 0), R(args, 1), R(args, 2), R(args, 3));
}
KV_AUDIO_FN(F_AudioListenerSetOrientation) {
    KV_UNUSED_ARGS;
    Audio_ListenerSetOrientation(I(args, 0), R(args, 1), R(args, 2), R(args, 3), R(args, 4), R(args, 5), R(args, 6));
}
KV_AUDIO_GETTER(F_AudioListenerGetData, VXSetInt32, Audio_ListenerGetData)
KV_AUDIO_GETTER(F_AudioGetListenerInfo, VXSetReal, Audio_ListenerGetInfo)
KV_AUDIO_FN(F_AudioGetListenerCount) {
    KV_UNUSED_ARGS;
    VXSetReal(&result, Audio_ListenerGetCount());
}
KV_AUDIO_FN(F_AudioGetListenerMask) {
    KV_UNUSED_ARGS;
    // The mask is handed out as a signed int32 with the same bits, so a mask with bit 31 set reads
    // as negative in the script: 0x80000000 becomes -2147483648.
    VXSetInt32(&result, int32_t(Audio_ListenerGetGlobalMask()));
}
KV_AUDIO_FN(F_AudioSetListenerMask) {
    KV_UNUSED_ARGS;
    Audio_ListenerSetGlobalMask(VXGetUint32(args, 0));
}
KV_AUDIO_FN(F_AudioMasterGain) {
    KV_UNUSED_ARGS;
    // Works on listener 0 only; audio_set_master_gain is the form with a listener index.
    Audio_ListenerSetGain(0, float(R(args, 0)));
}
KV_AUDIO_FN(F_AudioSetMasterGain) {
    KV_UNUSED_ARGS;
    Audio_ListenerSetGain(I(args, 0), float(R(args, 1)));
}
KV_AUDIO_GETTER(F_AudioGetMasterGain, VXSetReal, Audio_ListenerGetGain)

// ---- Emitters.

KV_AUDIO_FN(F_AudioEmitterCreate) {
    KV_UNUSED_ARGS;
    VXSetInt32(&result, Audio_EmitterCreate());
}
KV_AUDIO_FN(F_AudioEmitterFree) {
    KV_UNUSED_ARGS;
    Audio_EmitterFree(I(args, 0));
}
KV_AUDIO_GETTER(F_AudioEmitterExists, VXSetBool, Audio_EmitterExists)
KV_AUDIO_FN(F_AudioEmitterPosition) {
    KV_UNUSED_ARGS;
    Audio_EmitterSetPosition(I(args, 0), R(args, 1), R(args, 2), R(args, 3));
}
KV_AUDIO_FN(F_AudioEmitterGetX) {
    KV_UNUSED_ARGS;
    VXSetReal(&result, Audio_EmitterGetPosition(I(args, 0)).x);
}
KV_AUDIO_FN(F_AudioEmitterGetY) {
    KV_UNUSED_ARGS;
    VXSetReal(&result, Audio_EmitterGetPosition(I(args, 0)).y);
}
KV_AUDIO_FN(F_AudioEmitterGetZ) {
    KV_UNUSED_ARGS;
    VXSetReal(&result, Audio_EmitterGetPosition(I(args, 0)).z);
}
KV_AUDIO_FN(F_AudioEmitterVelocity) {
    KV_UNUSED_ARGS;
    Audio_EmitterSetVelocity(I(args, 0), R(args, 1), R(args, 2), R(args, 3));
}
KV_AUDIO_FN(F_AudioEmitterGetVx) {
    KV_UNUSED_ARGS;
    VXSetReal(&result, Audio_EmitterGetVelocity(I(args, 0)).x);
}
KV_AUDIO_FN(F_AudioEmitterGetVy) {
    KV_UNUSED_ARGS;
    VXSetReal(&result, Audio_EmitterGetVelocity(I(args, 0)).y);
}
KV_AUDIO_FN(F_AudioEmitterGetVz) {
    KV_UNUSED_ARGS;
    VXSetReal(&result, Audio_EmitterGetVelocity(I(args, 0)).z);
}
KV_AUDIO_FN(F_AudioEmitterFalloff) {
    KV_UNUSED_ARGS;
    Audio_EmitterSetFalloff(I(args, 0), R(args, 1), R(args, 2), R(args, 3));
}
KV_AUDIO_FN(F_AudioEmitterGain) {
    KV_UNUSED_ARGS;
    // The locals fix the order of conversion: id, then gain, then the optional ramp time. Without
    // a third argument, or with undefined there, the ramp time is 0.
    const int id = I(args, 0);
    const double gain = R(args, 1);
    Audio_EmitterSetGain(id, gain, RampTime(argc, args));
}
KV_AUDIO_GETTER(F_AudioEmitterGetGain, VXSetReal, Audio_EmitterGetGain)
KV_AUDIO_SETTER(F_AudioEmitterPitch, Audio_EmitterSetPitch, R)
KV_AUDIO_GETTER(F_AudioEmitterGetPitch, VXSetReal, Audio_EmitterGetPitch)
KV_AUDIO_FN(F_AudioEmitterGetListenerMask) {
    KV_UNUSED_ARGS;
    VXSetInt32(&result, int32_t(Audio_EmitterGetListenerMask(I(args, 0))));
}
KV_AUDIO_SETTER(F_AudioEmitterSetListenerMask, Audio_EmitterSetListenerMask, VXGetUint32)
KV_AUDIO_FN(F_AudioFalloffSetModel) {
    KV_UNUSED_ARGS;
    Audio_EngineSetFalloffModel(I(args, 0));
}

// ---- Sound and voice control.

KV_AUDIO_FN(F_AudioPauseSound) {
    KV_UNUSED_ARGS;
    Audio_SoundPause(I(args, 0));
}
KV_AUDIO_FN(F_AudioResumeSound) {
    KV_UNUSED_ARGS;
    Audio_SoundResume(I(args, 0));
}
KV_AUDIO_FN(F_AudioPauseAll) {
    KV_UNUSED_ARGS;
    Audio_SoundPauseAll();
}
KV_AUDIO_FN(F_AudioResumeAll) {
    KV_UNUSED_ARGS;
    Audio_SoundResumeAll();
}
KV_AUDIO_FN(F_AudioStopAll) {
    KV_UNUSED_ARGS;
    Audio_SoundStopAll(false);
}
KV_AUDIO_FN(F_AudioIsPlaying) {
    KV_UNUSED_ARGS;
    // Answers with the reals 1 and 0 and not with a bool, as the neighbouring queries do.
    // VXSetBool would give scripts a value of another type.
    VXSetReal(&result, Audio_SoundIsPlaying(I(args, 0)) ? 1 : 0);
}
KV_AUDIO_FN(F_AudioIsPaused) {
    KV_UNUSED_ARGS;
    VXSetReal(&result, Audio_SoundIsPaused(I(args, 0)) ? 1 : 0);
}
KV_AUDIO_FN(F_AudioExists) {
    KV_UNUSED_ARGS;
    // Takes a sound asset reference, unlike audio_sound_is_playable below, which reads a plain
    // integer. Both then ask the same Audio_SoundExists.
    VXSetReal(&result, Audio_SoundExists(SoundArg(args, 0, true)) ? 1 : 0);
}
KV_AUDIO_FN(F_AudioSoundIsPlayable) {
    KV_UNUSED_ARGS;
    VXSetReal(&result, Audio_SoundExists(I(args, 0)) ? 1 : 0);
}
KV_AUDIO_GETTER(F_AudioGetType, VXSetReal, Audio_SoundGetType)
KV_AUDIO_GETTER(F_AudioGetName, VXSetString, Audio_SoundGetName)
KV_AUDIO_FN(F_AudioSoundGetAsset) {
    KV_UNUSED_ARGS;
    // Maps a voice back to the sound asset it plays. When there is none the answer is -1, and
    // result is left alone so that the script does not get a reference to asset -1.
    const int id = Audio_SoundGetIdFromVoice(I(args, 0));
    if (id != -1) VXSetRef(&result, kSoundTag, id);
}
KV_AUDIO_FN(F_AudioSoundGain) {
    KV_UNUSED_ARGS;
    const int id = I(args, 0);
    const float gain = VXGetFloat(args, 1);
    Audio_SoundSetGain(id, gain, RampTime(argc, args));
}
KV_AUDIO_GETTER(F_AudioSoundGetGain, VXSetReal, Audio_SoundGetGain)
KV_AUDIO_SETTER(F_AudioSoundPitch, Audio_SoundSetPitch, VXGetFloat)
KV_AUDIO_GETTER(F_AudioSoundGetPitch, VXSetReal, Audio_SoundGetPitch)
KV_AUDIO_GETTER(F_AudioSoundLength, VXSetReal, Audio_SoundGetDuration)
KV_AUDIO_SETTER(F_AudioSoundSetTrackPosition, Audio_SoundSetPlaybackPosition, VXGetFloat)
KV_AUDIO_GETTER(F_AudioSoundGetTrackPosition, VXSetReal, Audio_SoundGetPlaybackPosition)
KV_AUDIO_SETTER(F_AudioSoundLoop, Audio_LoopSetState, VXGetBool)
KV_AUDIO_GETTER(F_AudioSoundGetLoop, VXSetBool, Audio_LoopGetState)
KV_AUDIO_SETTER(F_AudioSoundLoopStart, Audio_LoopSetStart, R)
KV_AUDIO_GETTER(F_AudioSoundGetLoopStart, VXSetReal, Audio_LoopGetStart)
KV_AUDIO_SETTER(F_AudioSoundLoopEnd, Audio_LoopSetEnd, R)
KV_AUDIO_GETTER(F_AudioSoundGetLoopEnd, VXSetReal, Audio_LoopGetEnd)
KV_AUDIO_FN(F_AudioSoundGetListenerMask) {
    KV_UNUSED_ARGS;
    VXSetInt32(&result, int32_t(Audio_SoundGetListenerMask(I(args, 0))));
}
KV_AUDIO_SETTER(F_AudioSoundSetListenerMask, Audio_SoundSetListenerMask, VXGetUint32)

// ---- Groups.

KV_AUDIO_GETTER(F_AudioGroupLoad, VXSetBool, Audio_GroupLoad)
KV_AUDIO_GETTER(F_AudioGroupUnload, VXSetBool, Audio_GroupUnload)
KV_AUDIO_GETTER(F_AudioGroupIsLoaded, VXSetBool, Audio_GroupIsLoaded)
KV_AUDIO_GETTER(F_AudioGroupLoadProgress, VXSetReal, Audio_GroupGetLoadProgress)
KV_AUDIO_GETTER(F_AudioGroupName, VXSetString, Audio_GroupGetName)
KV_AUDIO_FN(F_AudioGroupStopAll) {
    KV_UNUSED_ARGS;
    Audio_GroupStopAll(I(args, 0));
}
KV_AUDIO_FN(F_Audio_GroupSetGain) {
    KV_UNUSED_ARGS;
    const int group = I(args, 0);
    const float gain = VXGetFloat(args, 1);
    Audio_GroupSetGain(group, gain, RampTime(argc, args));
}
KV_AUDIO_GETTER(F_AudioGroupGetGain, VXSetReal, Audio_GroupGetGain)
KV_AUDIO_FN(F_AudioGroupGetAssets) {
    KV_UNUSED_ARGS;
    // Asset ids go out as int32 elements, not as sound references.
    SetIdArray(result, Audio_GroupGetAssetIds(I(args, 0)), true);
}
KV_AUDIO_GETTER(F_AudioSoundGetAudioGroup, VXSetInt32, Audio_SoundGetGroupId)

// ---- Buffer sounds, play queues, streams and recording.

KV_AUDIO_FN(F_AudioCreateBufferSound) {
    KV_UNUSED_ARGS;
    // The six arguments are passed on in script order. The new id is wrapped with the sound tag,
    // the same one SoundArg asks for, so the result can be given to the play functions like a
    // built-in sound.
    const int id = Audio_BufferSoundCreate(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5));
    VXSetRef(&result, kSoundTag, id);
}
KV_AUDIO_GETTER(F_AudioFreeBufferSound, VXSetBool, Audio_BufferSoundFree)
KV_AUDIO_FN(F_AudioCreatePlayQueue) {
    KV_UNUSED_ARGS;
    VXSetInt32(&result, Audio_QueueCreate(I(args, 0), I(args, 1), I(args, 2), true));
}
KV_AUDIO_GETTER(F_AudioFreePlayQueue, VXSetBool, Audio_QueueFree)
KV_AUDIO_FN(F_AudioQueueSound) {
    KV_UNUSED_ARGS;
    VXSetInt32(&result, Audio_QueueBuffer(I(args, 0), I(args, 1), I(args, 2), I(args, 3)));
}
KV_AUDIO_FN(F_AudioCreateStream) {
    KV_UNUSED_ARGS;
    // As with buffer sounds, the id is returned as a sound reference so that a stream can be
    // played like any other sound.
    VXSetRef(&result, kSoundTag, Audio_StreamCreate(VXGetString(args, 0)));
}
KV_AUDIO_GETTER(F_AudioDestroyStream, VXSetReal, Audio_StreamFree)
KV_AUDIO_GETTER(F_AudioStartRecording, VXSetInt32, Audio_InputStart)
KV_AUDIO_GETTER(F_AudioStopRecording, VXSetInt32, Audio_InputStop)
KV_AUDIO_FN(F_AudioGetRecorderCount) {
    KV_UNUSED_ARGS;
    // In wallpaper mode the answer is 0 and the input layer is not asked at all.
    VXSetInt32(&result, g_fDoWallpaper ? 0 : Audio_InputGetCount());
}
KV_AUDIO_FN(F_AudioGetRecorderInfo) {
    KV_UNUSED_ARGS;
    VXSetRef(&result, kDsMapTag, Audio_InputGetInfo(I(args, 0)));
}

// ---- Sync groups.

KV_AUDIO_FN(F_AudioCreateSyncGroup) {
    KV_UNUSED_ARGS;
    // Only a number above 0 turns the flag on: 1 gives true, while 0 and -1 give false. A bool
    // conversion could treat -1 differently.
    VXSetInt32(&result, Audio_SyncGroupCreate(I(args, 0) > 0));
}
KV_AUDIO_FN(F_AudioDestroySyncGroup) {
    KV_UNUSED_ARGS;
    Audio_SyncGroupFree(I(args, 0));
}
KV_AUDIO_FN(F_AudioPlayInSyncGroup) {
    KV_UNUSED_ARGS;
    // The group is converted before the sound, so a bad group argument is met first. The value
    // returned to the script is what Audio_SyncGroupAddSound gives.
    const int group = I(args, 0);
    VXSetInt32(&result, Audio_SyncGroupAddSound(group, SoundArg(args, 1)));
}
KV_AUDIO_FN(F_AudioStartSyncGroup) {
    KV_UNUSED_ARGS;
    Audio_SyncGroupPlay(I(args, 0));
}
KV_AUDIO_FN(F_AudioStopSyncGroup) {
    KV_UNUSED_ARGS;
    Audio_SyncGroupStop(I(args, 0));
}
KV_AUDIO_FN(F_AudioPauseSyncGroup) {
    KV_UNUSED_ARGS;
    Audio_SyncGroupPause(I(args, 0));
}
KV_AUDIO_FN(F_AudioResumeSyncGroup) {
    KV_UNUSED_ARGS;
    Audio_SyncGroupResume(I(args, 0));
}
KV_AUDIO_GETTER(F_AudioSyncGroupGetTrackPos, VXSetReal, Audio_SyncGroupGetPlaybackPosition)
KV_AUDIO_FN(F_AudioSyncGroupDebug) { KV_UNUSED_ARGS; }
KV_AUDIO_GETTER(F_AudioSyncGroupIsPlaying, VXSetBool, Audio_SyncGroupIsPlaying)
KV_AUDIO_GETTER(F_AudioSyncGroupIsPaused, VXSetBool, Audio_SyncGroupIsPaused)

// ---- Buses and effects.

KV_AUDIO_FN(F_AudioBusCreate) {
    KV_UNUSED_ARGS;
    SetObjectOrUndefined(result, Audio_BusCreate());
}
KV_AUDIO_FN(F_AudioEffectCreate) {
    // Registered with a count of -1, so the function has to check the count itself before it reads
    // argument 0.
    if (argc < 1) return VXError("audio_effect_create requires at least 1 argument");
    const int type = I(args, 0);
    VXObjectBase* params = nullptr;
    // The parameter struct is optional: without it the effect is created with null params. If it
    // was passed but is not a struct, the function stops here, so a wrong argument is not taken
    // for a missing one.
    if (argc >= 2) {
        params = VXGetStruct(args, 1);
        if (params == nullptr) return;
    }
    SetObjectOrUndefined(result, Audio_EffectStructCreate(type, params));
}
KV_AUDIO_FN(F_AudioBusGetEmitters) {
    KV_UNUSED_ARGS;
    // BusArg raises the error itself, so a null bus needs no handling here and result is left as
    // it came in. The emitter ids go out as real elements.
    if (AudioBusStruct* bus = BusArg("audio_bus_get_emitters", args, 0))
        SetIdArray(result, Audio_BusGetEmitterIds(bus), false);
}
KV_AUDIO_FN(F_AudioBusClearEmitters) {
    KV_UNUSED_ARGS;
    if (AudioBusStruct* bus = BusArg("audio_bus_clear_emitters", args, 0)) Audio_BusClearEmitters(bus);
}
KV_AUDIO_FN(F_AudioEmitterBus) {
    KV_UNUSED_ARGS;
    // The emitter id is read before the bus is checked, but nothing is changed until both have
    // been read: a wrong bus argument leaves the emitter on its present bus.
    const int emitter = I(args, 0);
    if (AudioBusStruct* bus = BusArg("audio_emitter_bus", args, 1)) Audio_EmitterSetBus(emitter, bus);
}
KV_AUDIO_FN(F_AudioEmitterGetBus) {
    KV_UNUSED_ARGS;
    SetObjectOrUndefined(result, Audio_EmitterGetBus(I(args, 0)));
}

// ---- System, conversions and retired functions.

KV_AUDIO_FN(F_AudioSystem) {
    KV_UNUSED_ARGS;
    VXSetInt32(&result, Audio_EngineGetVersion());
}
KV_AUDIO_FN(F_AudioSystemIsAvailable) {
    KV_UNUSED_ARGS;
    VXSetBool(&result, Audio_EngineIsAvailable());
}
KV_AUDIO_FN(F_AudioSystemIsInitialised) {
    KV_UNUSED_ARGS;
    // A constant answer that does not consult the engine; audio_system_is_available is the one
    // that asks it.
    VXSetBool(&result, true);
}
KV_AUDIO_FN(F_AudioChannelNum) {
    KV_UNUSED_ARGS;
    const int count = I(args, 0);
    // A pool that cannot fit in memory is refused before the old one goes.
    const uint64_t perVoice = sizeof(CNoise) + sizeof(ALsource) + sizeof(uint32_t);
    // Total physical memory in bytes, not the memory free at the moment. The multiplication is
    // done in 64 bits, as the byte count of a large machine does not fit in 32.
    const uint64_t memory = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
    // The count > 0 test comes first because a negative count cast to uint64_t would become huge;
    // zero and negative counts go on to the engine. For example, if a voice took 1000 bytes on a
    // machine with 8,000,000,000 bytes, the limit would be half of that, so 4,000,000 voices pass
    // and 4,000,001 are refused.
    if (count > 0 && uint64_t(count) * perVoice > memory / 2)
        return VXError("audio_channel_num: %d voices need more memory than there is", count);
    Audio_EngineSetNumVoices(count);
}
KV_AUDIO_FN(F_AudioDebug) {
    KV_UNUSED_ARGS;
    const bool on = VXGetBool(args, 0);
    // The overlay shown with its audio view, or nothing shown; set even when
    // the library then refuses.
    GraphicsPerf::ms_DisplayFlags = on ? 0x40000010u : 0u;
    Audio_EngineSetDebugMode(on);
}
KV_AUDIO_FN(F_AudioThrowOnError) {
    KV_UNUSED_ARGS;
    Audio_ThrowOnError(VXGetBool(args, 0));
}
KV_AUDIO_FN(F_LinToDb) {
    KV_UNUSED_ARGS;
    VXSetReal(&result, Audio_LinToDb(R(args, 0)));
}
KV_AUDIO_FN(F_DbToLin) {
    KV_UNUSED_ARGS;
    VXSetReal(&result, Audio_DbToLin(R(args, 0)));
}
KV_AUDIO_FN(F_AudioPlayMusic) {
    KV_UNUSED_ARGS;
    // The music functions only log a line and touch no audio state. They stay registered so that
    // scripts naming them still find a function.
    dbg_csol->Output("audio_play_music :: deprecated function\n");
}
KV_AUDIO_FN(F_AudioStopMusic) {
    KV_UNUSED_ARGS;
    dbg_csol->Output("audio_stop_music :: deprecated function\n");
}
KV_AUDIO_FN(F_AudioPauseMusic) {
    KV_UNUSED_ARGS;
    dbg_csol->Output("audio_pause_music :: deprecated function\n");
}
KV_AUDIO_FN(F_AudioResumeMusic) {
    KV_UNUSED_ARGS;
    dbg_csol->Output("audio_resume_music :: deprecated function\n");
}
KV_AUDIO_FN(F_AudioMusicIsPlaying) {
    KV_UNUSED_ARGS;
    dbg_csol->Output("audio_music_is_playing :: deprecated function\n");
    // The one retired function that sets a result, so a script testing it gets a definite false.
    VXSetBool(&result, false);
}
KV_AUDIO_FN(F_AudioMusicGain) {
    KV_UNUSED_ARGS;
    dbg_csol->Output("audio_music_gain :: deprecated function\n");
}

#undef KV_AUDIO_FN
#undef KV_UNUSED_ARGS

}  // namespace

// This and the functions after it lie outside the unnamed namespace and so have external linkage,
// unlike the wrappers above. The script order here is sound, priority, loop.
void F_AudioPlaySound(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 3) return VXError("audio_play_sound requires at least 3 arguments");
    // Starts from the defaults of the audio layer; the fields not set below, including
    // positionKind, keep them.
    VXAL_PlaybackProperties p = Audio_PlaybackPropsCreate();
    p.sound = SoundArg(args, 0);
    p.priority = R(args, 1);
    p.loop = VXGetBool(args, 2);
    ReadOptional(p, argc, args, 3);
    VXSetReal(&result, Audio_SoundPlay(p));
}

// The order differs from audio_play_sound: emitter, sound, loop, then priority. Loop and priority
// are swapped, so the indexes cannot be copied from one function to the other.
void F_AudioPlaySoundOn(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 4) return VXError("audio_play_sound_on requires at least 4 arguments");
    VXAL_PlaybackProperties p = Audio_PlaybackPropsCreate();
    // The position kind must match the fields filled in: 2 goes with an emitter, and 1, in
    // audio_play_sound_at, with a point and its own falloff values.
    p.positionKind = 2;
    p.emitter = I(args, 0);
    p.sound = SoundArg(args, 1);
    p.loop = VXGetBool(args, 2);
    p.priority = R(args, 3);
    // The emitter's mask replaces the default one, but only if the emitter exists. It has to be
    // set before ReadOptional, so that a mask passed by the script as the eighth argument still
    // wins over the emitter's.
    if (Audio_EmitterExists(p.emitter)) p.listenerMask = Audio_EmitterGetListenerMask(p.emitter);
    ReadOptional(p, argc, args, 4);
    VXSetReal(&result, Audio_SoundPlay(p));
}

// Nine arguments are required: sound, x, y, z, three falloff values, loop and priority. The
// optional ones start at index 9, so they are read for calls with 10 to 13 arguments.
void F_AudioPlaySoundAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 9) return VXError("audio_play_sound_at requires at least 9 arguments");
    VXAL_PlaybackProperties p = Audio_PlaybackPropsCreate();
    p.positionKind = 1;
    p.sound = SoundArg(args, 0);
    p.x = VXGetFloat(args, 1);
    p.y = VXGetFloat(args, 2);
    p.z = VXGetFloat(args, 3);
    p.falloffRef = VXGetFloat(args, 4);
    p.falloffMax = VXGetFloat(args, 5);
    p.falloffFactor = VXGetFloat(args, 6);
    p.loop = VXGetBool(args, 7);
    p.priority = R(args, 8);
    ReadOptional(p, argc, args, 9);
    VXSetReal(&result, Audio_SoundPlay(p));
}

void F_AudioPlaySoundExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The count is tested before args[0] is looked at, and the kind before pObj, so each test
    // relies on the one to its left.
    if (argc < 1 || KindOf(&args[0]) != VALUE_OBJECT || args[0].pObj == nullptr)
        return VXError("Error: audio_play_sound_ext -> argument must be a struct");
    bool ok = true;
    // The struct is turned into properties in one step, with the function name passed along. If ok
    // comes back false, nothing is played and result stays as it was.
    const VXAL_PlaybackProperties p = Audio_PlaybackPropsCreateFromObj(args[0].pObj, "audio_play_sound_ext", &ok);
    if (!ok) return;
    VXSetReal(&result, Audio_SoundPlay(p));
}

// Reads a plain integer and not a sound reference, so the argument can be a voice id as well.
void F_AudioStopSound(RValue&, CInstance*, CInstance*, int, RValue* args) { Audio_SoundStop(I(args, 0)); }

// Registers the built-ins of this file. A new wrapper cannot be reached by scripts until it has a
// row here. The argument count must cover every index the wrapper reads unconditionally; a count
// of -1 marks the functions that test argc themselves and raise their own error.
void InitSoundFunctions() {
    static const struct {
        const char* name;
        void (*fn)(RValue&, CInstance*, CInstance*, int, RValue*);
        int argc;
    } kFunctions[] = {
        {"audio_listener_position", F_AudioListenerPosition, 3},
        {"audio_listener_velocity", F_AudioListenerVelocity, 3},
        {"audio_listener_orientation", F_AudioListenerOrientation, 6},
        {"audio_emitter_create", F_AudioEmitterCreate, 0},
        {"audio_emitter_free", F_AudioEmitterFree, 1},
        {"audio_emitter_exists", F_AudioEmitterExists, 1},
        {"audio_emitter_get_x", F_AudioEmitterGetX, 1},
        {"audio_emitter_get_y", F_AudioEmitterGetY, 1},
        {"audio_emitter_get_z", F_AudioEmitterGetZ, 1},
        {"audio_emitter_position", F_AudioEmitterPosition, 4},
        {"audio_emitter_get_vx", F_AudioEmitterGetVx, 1},
        {"audio_emitter_get_vy", F_AudioEmitterGetVy, 1},
        {"audio_emitter_get_vz", F_AudioEmitterGetVz, 1},
        {"audio_emitter_velocity", F_AudioEmitterVelocity, 4},
        {"audio_emitter_falloff", F_AudioEmitterFalloff, 4},
        {"audio_emitter_get_gain", F_AudioEmitterGetGain, 1},
        {"audio_emitter_gain", F_AudioEmitterGain, 2},
        {"audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1},
        {"audio_emitter_pitch", F_AudioEmitterPitch, 2},
        {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1},
        {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2},
        {"audio_emitter_get_bus", F_AudioEmitterGetBus, 1},
        {"audio_emitter_bus", F_AudioEmitterBus, 2},
        {"audio_system", F_AudioSystem, 0},
        {"audio_play_sound", F_AudioPlaySound, -1},
        {"audio_play_sound_on", F_AudioPlaySoundOn, -1},
        {"audio_play_sound_at", F_AudioPlaySoundAt, -1},
        {"audio_play_sound_ext", F_AudioPlaySoundExt, 1},
        {"audio_falloff_set_model", F_AudioFalloffSetModel, 1},
        {"audio_stop_sound", F_AudioStopSound, 1},
        {"audio_pause_sound", F_AudioPauseSound, 1},
        {"audio_resume_sound", F_AudioResumeSound, 1},
        {"audio_pause_all", F_AudioPauseAll, 0},
        {"audio_resume_all", F_AudioResumeAll, 0},
        {"audio_is_playing", F_AudioIsPlaying, 1},
        {"audio_is_paused", F_AudioIsPaused, 1},
        {"audio_exists", F_AudioExists, 1},
        {"audio_system_is_available", F_AudioSystemIsAvailable, 0},
        {"audio_system_is_initialised", F_AudioSystemIsInitialised, 0},
        {"audio_sound_is_playable", F_AudioSoundIsPlayable, 1},
        {"audio_master_gain", F_AudioMasterGain, 1},
        {"audio_get_type", F_AudioGetType, 1},
        {"audio_channel_num", F_AudioChannelNum, 1},
        {"audio_play_music", F_AudioPlayMusic, 2},
        {"audio_stop_music", F_AudioStopMusic, 0},
        {"audio_pause_music", F_AudioPauseMusic, 0},
        {"audio_resume_music", F_AudioResumeMusic, 0},
        {"audio_music_is_playing", F_AudioMusicIsPlaying, 0},
        {"audio_music_gain", F_AudioMusicGain, 2},
        {"audio_sound_gain", F_AudioSoundGain, 2},
        {"audio_sound_pitch", F_AudioSoundPitch, 2},
        {"audio_stop_all", F_AudioStopAll, 0},
        {"audio_sound_length", F_AudioSoundLength, 1},
        {"audio_listener_set_position", F_AudioListenerSetPosition, 4},
        {"audio_listener_set_velocity", F_AudioListenerSetVelocity, 4},
        {"audio_listener_set_orientation", F_AudioListenerSetOrientation, 7},
        {"audio_listener_get_data", F_AudioListenerGetData, 1},
        {"audio_set_master_gain", F_AudioSetMasterGain, 2},
        {"audio_get_master_gain", F_AudioGetMasterGain, 1},
        {"audio_sound_get_gain", F_AudioSoundGetGain, 1},
        {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1},
        {"audio_get_name", F_AudioGetName, 1},
        {"audio_sound_get_asset", F_AudioSoundGetAsset, 1},
        {"audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2},
        {"audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1},
        {"audio_sound_loop", F_AudioSoundLoop, 2},
        {"audio_sound_get_loop", F_AudioSoundGetLoop, 1},
        {"audio_sound_loop_start", F_AudioSoundLoopStart, 2},
        {"audio_sound_get_loop_start", F_AudioSoundGetLoopStart, 1},
        {"audio_sound_loop_end", F_AudioSoundLoopEnd, 2},
        {"audio_sound_get_loop_end", F_AudioSoundGetLoopEnd, 1},
        {"audio_group_load", F_AudioGroupLoad, 1},
        {"audio_group_unload", F_AudioGroupUnload, 1},
        {"audio_group_is_loaded", F_AudioGroupIsLoaded, 1},
        {"audio_group_load_progress", F_AudioGroupLoadProgress, 1},
        {"audio_group_name", F_AudioGroupName, 1},
        {"audio_group_stop_all", F_AudioGroupStopAll, 1},
        {"audio_group_set_gain", F_Audio_GroupSetGain, 2},
        {"audio_group_get_gain", F_AudioGroupGetGain, 1},
        {"audio_group_get_assets", F_AudioGroupGetAssets, 1},
        {"audio_sound_get_audio_group", F_AudioSoundGetAudioGroup, 1},
        {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6},
        {"audio_free_buffer_sound", F_AudioFreeBufferSound, 1},
        {"audio_create_play_queue", F_AudioCreatePlayQueue, 3},
        {"audio_free_play_queue", F_AudioFreePlayQueue, 1},
        {"audio_queue_sound", F_AudioQueueSound, 4},
        {"audio_start_recording", F_AudioStartRecording, 1},
        {"audio_stop_recording", F_AudioStopRecording, 1},
        {"audio_get_recorder_count", F_AudioGetRecorderCount, 0},
        {"audio_get_recorder_info", F_AudioGetRecorderInfo, 1},
        {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1},
        {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2},
        {"audio_get_listener_mask", F_AudioGetListenerMask, 0},
        {"audio_set_listener_mask", F_AudioSetListenerMask, 1},
        {"audio_get_listener_info", F_AudioGetListenerInfo, 1},
        {"audio_get_listener_count", F_AudioGetListenerCount, 0},
        {"audio_create_sync_group", F_AudioCreateSyncGroup, 1},
        {"audio_destroy_sync_group", F_AudioDestroySyncGroup, 1},
        {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 2},
        {"audio_start_sync_group", F_AudioStartSyncGroup, 1},
        {"audio_pause_sync_group", F_AudioPauseSyncGroup, 1},
        {"audio_resume_sync_group", F_AudioResumeSyncGroup, 1},
        {"audio_stop_sync_group", F_AudioStopSyncGroup, 1},
        {"audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1},
        {"audio_sync_group_debug", F_AudioSyncGroupDebug, 1},
        {"audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1},
        {"audio_sync_group_is_paused", F_AudioSyncGroupIsPaused, 1},
        {"audio_create_stream", F_AudioCreateStream, 1},
        {"audio_destroy_stream", F_AudioDestroyStream, 1},
        {"audio_bus_create", F_AudioBusCreate, 0},
        {"audio_effect_create", F_AudioEffectCreate, -1},
        {"audio_bus_get_emitters", F_AudioBusGetEmitters, 1},
        {"audio_bus_clear_emitters", F_AudioBusClearEmitters, 1},
        {"audio_debug", F_AudioDebug, 1},
        {"audio_throw_on_error", F_AudioThrowOnError, 1},
        {"lin_to_db", F_LinToDb, 1},
        {"db_to_lin", F_DbToLin, 1},
    };
    // The names are string literals and so live as long as the program, whether the registry
    // copies them or keeps the pointers.
    for (const auto& f : kFunctions) Function_Add(f.name, f.fn, f.argc, false);
}
