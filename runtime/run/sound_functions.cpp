#include "runtime/run/sound_functions.h"

#include <unistd.h>

#include <cfloat>

#include "runtime/audio/mixer.h"
#include "runtime/audio/runner_audio.h"
#include "runtime/audio/vxal_groups.h"
#include "runtime/audio/vxal_main.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/value.h"

namespace {

// The sound reference type: asset references with asset type 2.
constexpr int kSoundTag = 0x1000000 + 2;

int SoundArg(const RValue* args, int i, bool quiet = false) {
    return VXGetRef(args, i, kSoundTag, 0, nullptr, true, quiet);
}

bool Present(int argc, const RValue* args, int i) { return i < argc && KindOf(&args[i]) != VALUE_UNDEFINED; }

// The library call under the layer's guard and result check; false when it
// did not run or failed.
template <typename Call>
bool Run(const char* name, Call call) {
    if (!Audio_Guard(name)) return false;
    return CheckVXAL(call()) == VXAL_SUCCESS;
}

// The optional gain, offset, pitch and listener mask from `first` on, read
// only when the call has between first + 1 and first + 4 arguments.
void ReadOptional(VXAL_PlaybackProperties& p, int argc, const RValue* args, int first) {
    if (argc <= first || argc > first + 4) return;
    if (Present(argc, args, first + 3)) p.listenerMask = VXGetUint32(args, first + 3);
    if (Present(argc, args, first + 2)) {
        const double pitch = VXGetReal(args, first + 2);
        p.pitch = pitch >= DBL_MIN ? pitch : DBL_MIN;
    }
    if (Present(argc, args, first + 1)) {
        const double offset = VXGetReal(args, first + 1);
        p.offset = offset == -1.0 ? -1.0 : (offset >= 0.0 ? offset : 0.0);
    }
    if (Present(argc, args, first)) {
        const double gain = VXGetReal(args, first);
        p.gain = gain >= 0.0 ? gain : 0.0;
    }
}

double Play(const VXAL_PlaybackProperties& request) {
    if (!Audio_Guard("Audio_SoundPlay")) return -1;
    const char* path = nullptr;
    CheckVXAL(VXAL_AudioGetFilepath(request.sound, &path));
    int handle = -1;
    CheckVXAL(VXAL_AudioPlay(&request, &handle));
    return handle;
}

// ---- Handlers with one id and nothing back.

template <vxal_result_t (*Fn)(int)>
void IdCall(const char* name, const RValue* args) {
    const int id = VXGetInt32(args, 0);
    Run(name, [&] { return Fn(id); });
}

void F_AudioPauseSound(RValue&, CInstance*, CInstance*, int, RValue* args) {
    IdCall<VXAL_AudioPause>("Audio_SoundPause", args);
}
void F_AudioResumeSound(RValue&, CInstance*, CInstance*, int, RValue* args) {
    IdCall<VXAL_AudioResume>("Audio_SoundResume", args);
}
void F_AudioPauseAll(RValue&, CInstance*, CInstance*, int, RValue*) {
    Run("Audio_SoundPauseAll", [] { return VXAL_AudioPauseAll(); });
}
void F_AudioResumeAll(RValue&, CInstance*, CInstance*, int, RValue*) {
    Run("Audio_SoundResumeAll", [] { return VXAL_AudioResumeAll(); });
}
void F_AudioStopAll(RValue&, CInstance*, CInstance*, int, RValue*) { Audio_SoundStopAll(false); }

void F_AudioIsPlaying(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int id = VXGetInt32(args, 0);
    bool on = false;
    Run("Audio_SoundIsPlaying", [&] { return VXAL_AudioIsPlaying(id, &on); });
    VXSetReal(&result, on ? 1 : 0);
}
void F_AudioIsPaused(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int id = VXGetInt32(args, 0);
    bool on = false;
    Run("Audio_SoundIsPaused", [&] { return VXAL_AudioIsPaused(id, &on); });
    VXSetReal(&result, on ? 1 : 0);
}
void F_AudioExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int id = SoundArg(args, 0, true);
    bool on = false;
    Run("Audio_SoundExists", [&] { return VXAL_AudioExists(id, &on); });
    VXSetReal(&result, on ? 1 : 0);
}
void F_AudioGetType(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int id = VXGetInt32(args, 0);
    int type = -1;
    Run("Audio_SoundGetType", [&] { return VXAL_AudioGetType(id, &type); });
    VXSetReal(&result, type);
}
void F_AudioGetName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int id = VXGetInt32(args, 0);
    const char* name = nullptr;
    Run("Audio_SoundGetName", [&] { return VXAL_AudioGetName(id, &name); });
    VXSetString(&result, name != nullptr ? name : "<undefined>");
}
void F_AudioSoundGain(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int id = VXGetInt32(args, 0);
    const float gain = VXGetFloat(args, 1);
    const int ms = argc >= 3 && Present(argc, args, 2) ? VXGetInt32(args, 2) : 0;
    Run("Audio_SoundSetGain", [&] { return VXAL_AudioSetGain(id, ms, gain); });
}
void F_AudioSoundGetGain(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int id = VXGetInt32(args, 0);
    float gain = 0;
    Run("Audio_SoundGetGain", [&] { return VXAL_AudioGetGain(id, &gain); });
    VXSetReal(&result, gain);
}
void F_AudioSoundPitch(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const int id = VXGetInt32(args, 0);
    const float pitch = VXGetFloat(args, 1);
    Run("Audio_SoundSetPitch", [&] { return VXAL_AudioSetPitch(id, pitch); });
}
void F_AudioSoundGetPitch(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int id = VXGetInt32(args, 0);
    float pitch = 1;
    Run("Audio_SoundGetPitch", [&] { return VXAL_AudioGetPitch(id, &pitch); });
    VXSetReal(&result, pitch);
}
void F_AudioSoundLength(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int id = VXGetInt32(args, 0);
    float seconds = 0;
    Run("Audio_SoundGetDuration", [&] { return VXAL_AudioGetDuration(id, &seconds); });
    VXSetReal(&result, seconds);
}
void F_AudioGroupLoad(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetBool(&result, Audio_GroupLoad(VXGetInt32(args, 0)));
}
void F_AudioGroupIsLoaded(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int group = VXGetInt32(args, 0);
    unsigned state = 0;
    Run("Audio_GroupIsLoaded", [&] { return VXAL_GroupGetLoadState(group, &state); });
    VXSetBool(&result, state == VXAL_AGRP_LOADED);
}
void F_AudioGroupUnload(RValue&, CInstance*, CInstance*, int, RValue* args) {
    IdCall<VXAL_GroupUnload>("Audio_GroupUnload", args);
}
void F_AudioEmitterCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
    int id = -1;
    Run("Audio_EmitterCreate", [&] { return VXAL_EmitterCreate(&id); });
    VXSetInt32(&result, id);
}
void F_AudioEmitterFree(RValue&, CInstance*, CInstance*, int, RValue* args) {
    IdCall<VXAL_EmitterFree>("Audio_EmitterFree", args);
}
void F_AudioEmitterExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int id = VXGetInt32(args, 0);
    bool on = false;
    Run("Audio_EmitterExists", [&] { return VXAL_EmitterExists(id, &on); });
    VXSetBool(&result, on);
}
void F_AudioEmitterPosition(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const int id = VXGetInt32(args, 0);
    const double x = VXGetReal(args, 1), y = VXGetReal(args, 2), z = VXGetReal(args, 3);
    Run("Audio_EmitterSetPosition", [&] { return VXAL_EmitterSetPosition(id, x, y, z); });
}
void F_AudioEmitterGain(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int id = VXGetInt32(args, 0);
    const double gain = VXGetReal(args, 1);
    const int ms = argc >= 3 && Present(argc, args, 2) ? VXGetInt32(args, 2) : 0;
    Run("Audio_EmitterSetGain", [&] { return VXAL_EmitterSetGain(id, ms, gain); });
}
void F_AudioSystemIsAvailable(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetBool(&result, Audio_EngineIsAvailable());
}
void F_AudioChannelNum(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const int count = VXGetInt32(args, 0);
    // A pool that cannot fit in memory is refused before the old one goes.
    const uint64_t perVoice = sizeof(CNoise) + sizeof(ALsource) + sizeof(uint32_t);
    const uint64_t memory = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
    if (count > 0 && uint64_t(count) * perVoice > memory / 2)
        return VXError("audio_channel_num: %d voices need more memory than there is", count);
    Run("Audio_EngineSetNumVoices", [&] { return VXAL_EngineSetNumVoices(count); });
}
void F_LinToDb(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const double x = VXGetReal(args, 0);
    double out = 0;
    Run("Audio_LinToDb", [&] { return VXAL_LinToDb(&out, x); });
    VXSetReal(&result, out);
}
void F_DbToLin(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const double x = VXGetReal(args, 0);
    double out = 0;
    Run("Audio_DbToLin", [&] { return VXAL_DbToLin(&out, x); });
    VXSetReal(&result, out);
}

}  // namespace

void F_AudioPlaySound(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 3) return VXError("audio_play_sound requires at least 3 arguments");
    VXAL_PlaybackProperties p;
    p.sound = SoundArg(args, 0);
    p.priority = VXGetReal(args, 1);
    p.loop = VXGetBool(args, 2);
    ReadOptional(p, argc, args, 3);
    VXSetReal(&result, Play(p));
}

void F_AudioPlaySoundOn(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 4) return VXError("audio_play_sound_on requires at least 4 arguments");
    VXAL_PlaybackProperties p;
    p.positionKind = 2;
    p.emitter = VXGetInt32(args, 0);
    p.sound = SoundArg(args, 1);
    p.loop = VXGetBool(args, 2);
    p.priority = VXGetReal(args, 3);
    bool exists = false;
    unsigned mask = 1;
    if (Run("Audio_EmitterExists", [&] { return VXAL_EmitterExists(p.emitter, &exists); }) && exists &&
        Run("Audio_EmitterGetListenerMask", [&] { return VXAL_EmitterGetListenerMask(p.emitter, &mask); }))
        p.listenerMask = mask;
    ReadOptional(p, argc, args, 4);
    VXSetReal(&result, Play(p));
}

void F_AudioPlaySoundAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 9) return VXError("audio_play_sound_at requires at least 9 arguments");
    VXAL_PlaybackProperties p;
    p.positionKind = 1;
    p.sound = SoundArg(args, 0);
    p.x = VXGetFloat(args, 1);
    p.y = VXGetFloat(args, 2);
    p.z = VXGetFloat(args, 3);
    p.falloffRef = VXGetFloat(args, 4);
    p.falloffMax = VXGetFloat(args, 5);
    p.falloffFactor = VXGetFloat(args, 6);
    p.loop = VXGetBool(args, 7);
    p.priority = VXGetReal(args, 8);
    ReadOptional(p, argc, args, 9);
    VXSetReal(&result, Play(p));
}

void F_AudioStopSound(RValue&, CInstance*, CInstance*, int, RValue* args) {
    IdCall<VXAL_AudioStop>("Audio_SoundStop", args);
}

void InitSoundFunctions() {
    Function_Add("audio_emitter_create", F_AudioEmitterCreate, 0, false);
    Function_Add("audio_emitter_free", F_AudioEmitterFree, 1, false);
    Function_Add("audio_emitter_exists", F_AudioEmitterExists, 1, false);
    Function_Add("audio_emitter_position", F_AudioEmitterPosition, 4, false);
    Function_Add("audio_emitter_gain", F_AudioEmitterGain, 2, false);
    Function_Add("audio_play_sound", F_AudioPlaySound, -1, false);
    Function_Add("audio_play_sound_on", F_AudioPlaySoundOn, -1, false);
    Function_Add("audio_play_sound_at", F_AudioPlaySoundAt, -1, false);
    Function_Add("audio_stop_sound", F_AudioStopSound, 1, false);
    Function_Add("audio_pause_sound", F_AudioPauseSound, 1, false);
    Function_Add("audio_resume_sound", F_AudioResumeSound, 1, false);
    Function_Add("audio_pause_all", F_AudioPauseAll, 0, false);
    Function_Add("audio_resume_all", F_AudioResumeAll, 0, false);
    Function_Add("audio_stop_all", F_AudioStopAll, 0, false);
    Function_Add("audio_is_playing", F_AudioIsPlaying, 1, false);
    Function_Add("audio_is_paused", F_AudioIsPaused, 1, false);
    Function_Add("audio_exists", F_AudioExists, 1, false);
    Function_Add("audio_get_type", F_AudioGetType, 1, false);
    Function_Add("audio_get_name", F_AudioGetName, 1, false);
    Function_Add("audio_sound_gain", F_AudioSoundGain, 2, false);
    Function_Add("audio_sound_get_gain", F_AudioSoundGetGain, 1, false);
    Function_Add("audio_sound_pitch", F_AudioSoundPitch, 2, false);
    Function_Add("audio_sound_get_pitch", F_AudioSoundGetPitch, 1, false);
    Function_Add("audio_sound_length", F_AudioSoundLength, 1, false);
    Function_Add("audio_group_load", F_AudioGroupLoad, 1, false);
    Function_Add("audio_group_unload", F_AudioGroupUnload, 1, false);
    Function_Add("audio_group_is_loaded", F_AudioGroupIsLoaded, 1, false);
    Function_Add("audio_system_is_available", F_AudioSystemIsAvailable, 0, false);
    Function_Add("audio_channel_num", F_AudioChannelNum, 1, false);
    Function_Add("lin_to_db", F_LinToDb, 1, false);
    Function_Add("db_to_lin", F_DbToLin, 1, false);
}
