/*
 * Wraps the audio library's calls for the runtime and turns each result into a plain value, an id,
 * a struct pointer or an async map. The plain wrappers go through Run, which asks the guard, makes
 * the call and hands its result to CheckVXAL; Get adds an output that starts at a neutral value.
 * The buffer, queue and stream creators ask the guard before they check arguments, so with audio
 * off a bad argument is not reported. Two pieces of state outlive a call: the use count of buffers
 * lent to the library, and the set of streamed sounds whose file has been found. Functions given a
 * bus struct first turn away one left from an earlier library run.
 */
#include "runtime/audio/runner_audio_functions.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <unordered_set>

#include "runtime/async/async_map.h"
#include "runtime/audio/audio_bus_struct.h"
#include "runtime/audio/audio_effect_struct.h"
#include "runtime/audio/runner_audio.h"
#include "runtime/audio/vxal_capture.h"
#include "runtime/audio/vxal_groups.h"
#include "runtime/audio/vxal_sync.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/io/file_layer.h"
#include "runtime/script/call/error.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/conversion.h"

namespace {

// The library call under the guard and the result check; the call's
// output is whatever it wrote into `out`, else the neutral value there.
template <typename Call>
vxal_result_t Run(const char* name, Call call) {
    // The code is returned without going through CheckVXAL, because the guard has already given
    // any warning that is due and a second report would follow. Callers that test the result with
    // Ok see a refused guard as a failure like any other.
    if (!Audio_Guard(name)) return VXAL_ERR_UNINITIALISED;
    return CheckVXAL(call());
}

// The result code is dropped, so a caller cannot tell a failure from a real answer that equals the
// neutral value: a listener gain of 0 may be either. A neutral value should be harmless to compute
// with, such as pitch 1, or be no valid id, such as -1.
template <typename T, typename Call>
T Get(const char* name, T neutral, Call call) {
    T out = neutral;
    Run(name, [&] { return call(&out); });
    return out;
}

bool Ok(vxal_result_t r) { return r == VXAL_SUCCESS; }

// A bus struct of an earlier run of the library names no mixer bus now
// (its handle may name another one).
bool Stale(const AudioBusStruct* bus) { return g_AudioState == 1 && bus->LibraryLife() != Audio_LibraryLife(); }

// Sound ids whose streamed file has been found once this run.
std::unordered_set<int32_t> g_StreamFilesFound = [] {
    std::unordered_set<int32_t> set;
    set.max_load_factor(1.0f);
    return set;
}();

// The first checks of a runtime buffer lent to the library; the first that
// fails is reported and gives null.
IBuffer* LentBuffer(const char* fn, int buffer) {
    IBuffer* b = GetIBuffer(buffer);
    if (b == nullptr) {
        Audio_Error("%s: invalid buffer id: %d\n", fn, buffer);
        return nullptr;
    }
    // The library is handed the bare m_pData pointer. A grow buffer can move its bytes when it is
    // enlarged, which would leave a pointer taken earlier dangling, so that type is refused
    // outright.
    if (b->m_type == eBuffer_Format_Grow) {
        Audio_Error("%s: unsupported buffer type (buffer_grow)\n", fn);
        return nullptr;
    }
    // The used size, not the allocated size, is what counts here and in the callers' range checks,
    // so bytes that were allocated but never written are not played.
    if (b->m_usedSize == 0) {
        Audio_Error("%s: buffer with index %d is empty\n", fn, buffer);
        return nullptr;
    }
    return b;
}

// Both ends are accepted: 8000 and 48000 pass, 7999 and 48001 do not.
bool RateOk(int rate) { return rate >= 8000 && rate <= 48000; }
// Anything but 1 counts as two bytes, so callers must have refused formats other than 1
// (buffer_u8) and 4 (buffer_s16) before they ask.
int BytesPerSample(int format) { return format == 1 ? 1 : 2; }

}  // namespace

// ---- Listeners.

float Audio_ListenerGetGain(int l) {
    return Get<float>("Audio_ListenerGetGain", 0, [&](float* o) { return VXAL_ListenerGetGain(l, o); });
}
void Audio_ListenerSetGain(int l, float gain) {
    Run("Audio_ListenerSetGain", [&] { return VXAL_ListenerSetGain(l, gain); });
}
void Audio_ListenerSetPosition(int l, double x, double y, double z) {
    Run("Audio_ListenerSetPosition", [&] { return VXAL_ListenerSetPosition(l, x, y, z); });
}
void Audio_ListenerSetVelocity(int l, double x, double y, double z) {
    Run("Audio_ListenerSetVelocity", [&] { return VXAL_ListenerSetVelocity(l, x, y, z); });
}
void Audio_ListenerSetOrientation(int l, double ax, double ay, double az, double ux, double uy, double uz) {
    Run("Audio_ListenerSetOrientation", [&] { return VXAL_ListenerSetOrientation(l, ax, ay, az, ux, uy, uz); });
}
int Audio_ListenerGetData(int l) {
    VXAL_ListenerData d{};
    // The map is created only after the query has succeeded, so a failure returns -1 with nothing
    // to clean up. On success the map's id goes to the caller, and nothing here destroys the map.
    if (!Ok(Run("Audio_ListenerGetData", [&] { return VXAL_ListenerGetData(l, &d); }))) return -1;
    static const char* const kKeys[12] = {"x",        "y",        "z",        "vx",   "vy",   "vz",
                                          "lookat_x", "lookat_y", "lookat_z", "up_x", "up_y", "up_z"};
    const float* values[4] = {d.position, d.velocity, d.lookAt, d.up};
    const int map = AsyncMap_Create();
    // Keys and vectors run in step: i / 3 picks the vector and i % 3 the element. For i = 7, 7 / 3
    // = 2 picks lookAt and 7 % 3 = 1 its second element, stored under "lookat_y". Reordering kKeys
    // means reordering values as well.
    for (int i = 0; i < 12; ++i) AsyncMap_AddReal(map, kKeys[i], double(values[i / 3][i % 3]));
    return map;
}
uint32_t Audio_ListenerGetGlobalMask() {
    return Get<unsigned>("Audio_ListenerGetGlobalMask", 0, [](unsigned* o) { return VXAL_ListenerGetGlobalMask(o); });
}
void Audio_ListenerSetGlobalMask(uint32_t mask) {
    Run("Audio_ListenerSetGlobalMask", [&] { return VXAL_ListenerSetGlobalMask(mask); });
}
int Audio_ListenerGetInfo(int l) {
    VXAL_ListenerInfo info{};
    if (!Ok(Run("Audio_ListenerGetInfo", [&] { return VXAL_ListenerGetInfo(l, &info); }))) return -1;
    const int map = AsyncMap_Create();
    AsyncMap_AddString(map, "name", info.name);
    AsyncMap_AddReal(map, "mask", double(info.mask));
    AsyncMap_AddReal(map, "index", double(info.index));
    return map;
}
int Audio_ListenerGetCount() {
    return int(Get<unsigned>("Audio_ListenerGetCount", 0, [](unsigned* o) { return VXAL_ListenerGetCount(o); }));
}

// ---- Emitters.

int Audio_EmitterCreate() {
    return Get<int>("Audio_EmitterCreate", -1, [](int* o) { return VXAL_EmitterCreate(o); });
}
void Audio_EmitterFree(int e) {
    Run("Audio_EmitterFree", [&] { return VXAL_EmitterFree(e); });
}
bool Audio_EmitterExists(int e) {
    return Get<bool>("Audio_EmitterExists", false, [&](bool* o) { return VXAL_EmitterExists(e, o); });
}
AudioVector Audio_EmitterGetPosition(int e) {
    // Zeroed first, so that a refused guard gives the origin. The caller cannot tell that from an
    // emitter that really sits there.
    float v[3] = {0, 0, 0};
    Run("Audio_EmitterGetPosition", [&] { return VXAL_EmitterGetPosition(e, &v); });
    return {v[0], v[1], v[2]};
}
void Audio_EmitterSetPosition(int e, double x, double y, double z) {
    Run("Audio_EmitterSetPosition", [&] { return VXAL_EmitterSetPosition(e, x, y, z); });
}
AudioVector Audio_EmitterGetVelocity(int e) {
    float v[3] = {0, 0, 0};
    Run("Audio_EmitterGetVelocity", [&] { return VXAL_EmitterGetVelocity(e, &v); });
    return {v[0], v[1], v[2]};
}
void Audio_EmitterSetVelocity(int e, double x, double y, double z) {
    Run("Audio_EmitterSetVelocity", [&] { return VXAL_EmitterSetVelocity(e, x, y, z); });
}
void Audio_EmitterSetFalloff(int e, double reference, double maximum, double factor) {
    Run("Audio_EmitterSetFalloff", [&] { return VXAL_EmitterSetFalloff(e, reference, maximum, factor); });
}
float Audio_EmitterGetGain(int e) {
    return Get<float>("Audio_EmitterGetGain", 0, [&](float* o) { return VXAL_EmitterGetGain(e, o); });
}
void Audio_EmitterSetGain(int e, double gain, int ms) {
    // The library takes the time before the gain, the reverse of this function's own order: gain
    // 0.5 over 200 ms goes on as (e, 200, 0.5). Both are numbers that convert silently, so a
    // mix-up would still compile. The sound and group versions swap them in the same way.
    Run("Audio_EmitterSetGain", [&] { return VXAL_EmitterSetGain(e, ms, gain); });
}
float Audio_EmitterGetPitch(int e) {
    return Get<float>("Audio_EmitterGetPitch", 1, [&](float* o) { return VXAL_EmitterGetPitch(e, o); });
}
void Audio_EmitterSetPitch(int e, double pitch) {
    Run("Audio_EmitterSetPitch", [&] { return VXAL_EmitterSetPitch(e, pitch); });
}
uint32_t Audio_EmitterGetListenerMask(int e) {
    // The neutral mask is 1 here but 0 in Audio_SoundGetListenerMask, so code that handles both
    // must not expect one common failure value.
    return Get<unsigned>("Audio_EmitterGetListenerMask", 1,
                         [&](unsigned* o) { return VXAL_EmitterGetListenerMask(e, o); });
}
void Audio_EmitterSetListenerMask(int e, uint32_t mask) {
    Run("Audio_EmitterSetListenerMask", [&] { return VXAL_EmitterSetListenerMask(e, mask); });
}
AudioBusStruct* Audio_EmitterGetBus(int e) {
    int handle = -1;
    // The library names a bus by handle and the runtime by struct; the manager maps the one to the
    // other. A failed query returns null at once, so the initial -1 is never looked up.
    if (!Ok(Run("Audio_EmitterGetBus", [&] { return VXAL_EmitterGetBus(e, &handle); }))) return nullptr;
    return AudioBusStructManager::GetStruct(handle);
}
void Audio_EmitterSetBus(int e, AudioBusStruct* bus) {
    // Stale reports true only in state 1. Before start-up or after quitting it gives false, the
    // call goes on to Run, and the guard there gives its warning. While the library runs, an old
    // struct is ignored without any message, since its handle might now belong to a different bus.
    // The pointer must not be null.
    if (Stale(bus)) return;
    Run("Audio_EmitterSetBus", [&] { return VXAL_EmitterSetBus(e, bus->GetHandle()); });
}

// ---- Sounds and voices.

int Audio_SoundGetType(int id) {
    return Get<int>("Audio_SoundGetType", -1, [&](int* o) { return VXAL_AudioGetType(id, o); });
}
float Audio_SoundGetDuration(int id) {
    // The neutral value is -1 rather than 0, so a failed query cannot be mistaken for a sound of
    // zero length.
    return Get<float>("Audio_SoundGetDuration", -1, [&](float* o) { return VXAL_AudioGetDuration(id, o); });
}
int Audio_SoundGetGroupId(int id) {
    return Get<int>("Audio_SoundGetGroupId", -1, [&](int* o) { return VXAL_AudioGetGroupId(id, o); });
}
int Audio_SoundGetIdFromName(const char* name) {
    // A result the library counts as a failure is reported through CheckVXAL. Code that only wants
    // to probe whether a name exists should use Audio_Find, which never reports.
    return Get<int>("Audio_SoundGetIdFromName", -1, [&](int* o) { return VXAL_AudioGetIdFromName(name, o); });
}
int Audio_SoundGetIdFromVoice(int voice) {
    return Get<int>("Audio_SoundGetIdFromVoice", -1, [&](int* o) { return VXAL_AudioGetIdFromVoice(voice, o); });
}
float Audio_SoundGetGain(int id) {
    return Get<float>("Audio_SoundGetGain", 0, [&](float* o) { return VXAL_AudioGetGain(id, o); });
}
void Audio_SoundSetGain(int id, float gain, int ms) {
    Run("Audio_SoundSetGain", [&] { return VXAL_AudioSetGain(id, ms, gain); });
}
float Audio_SoundGetPitch(int id) {
    return Get<float>("Audio_SoundGetPitch", 1, [&](float* o) { return VXAL_AudioGetPitch(id, o); });
}
void Audio_SoundSetPitch(int id, float pitch) {
    Run("Audio_SoundSetPitch", [&] { return VXAL_AudioSetPitch(id, pitch); });
}
float Audio_SoundGetPlaybackPosition(int id) {
    return Get<float>("Audio_SoundGetPlaybackPosition", 0,
                      [&](float* o) { return VXAL_AudioGetPlaybackPosition(id, o); });
}
void Audio_SoundSetPlaybackPosition(int id, float seconds) {
    Run("Audio_SoundSetPlaybackPosition", [&] { return VXAL_AudioSetPlaybackPosition(id, seconds); });
}
uint32_t Audio_SoundGetListenerMask(int id) {
    return Get<unsigned>("Audio_SoundGetListenerMask", 0, [&](unsigned* o) { return VXAL_AudioGetListenerMask(id, o); });
}
void Audio_SoundSetListenerMask(int id, uint32_t mask) {
    Run("Audio_SoundSetListenerMask", [&] { return VXAL_AudioSetListenerMask(id, mask); });
}
void Audio_SoundStop(int id) {
    Run("Audio_SoundStop", [&] { return VXAL_AudioStop(id); });
}
void Audio_SoundPause(int id) {
    Run("Audio_SoundPause", [&] { return VXAL_AudioPause(id); });
}
void Audio_SoundResume(int id) {
    Run("Audio_SoundResume", [&] { return VXAL_AudioResume(id); });
}
bool Audio_SoundIsPlaying(int id) {
    return Get<bool>("Audio_SoundIsPlaying", false, [&](bool* o) { return VXAL_AudioIsPlaying(id, o); });
}
bool Audio_SoundIsPaused(int id) {
    return Get<bool>("Audio_SoundIsPaused", false, [&](bool* o) { return VXAL_AudioIsPaused(id, o); });
}
void Audio_SoundPauseAll() {
    Run("Audio_SoundPauseAll", [] { return VXAL_AudioPauseAll(); });
}
void Audio_SoundResumeAll() {
    Run("Audio_SoundResumeAll", [] { return VXAL_AudioResumeAll(); });
}

// ---- Loop points.

bool Audio_LoopGetState(int id) {
    return Get<bool>("Audio_LoopGetState", false, [&](bool* o) { return VXAL_LoopGetState(id, o); });
}
void Audio_LoopSetState(int id, bool on) {
    Run("Audio_LoopSetState", [&] { return VXAL_LoopSetState(id, on); });
}
double Audio_LoopGetStart(int id) {
    return Get<double>("Audio_LoopGetStart", 0, [&](double* o) { return VXAL_LoopGetStart(id, o); });
}
void Audio_LoopSetStart(int id, double s) {
    Run("Audio_LoopSetStart", [&] { return VXAL_LoopSetStart(id, s); });
}
double Audio_LoopGetEnd(int id) {
    return Get<double>("Audio_LoopGetEnd", 0, [&](double* o) { return VXAL_LoopGetEnd(id, o); });
}
void Audio_LoopSetEnd(int id, double s) {
    Run("Audio_LoopSetEnd", [&] { return VXAL_LoopSetEnd(id, s); });
}

// ---- Engine settings.

void Audio_EngineSetNumVoices(int count) {
    Run("Audio_EngineSetNumVoices", [&] { return VXAL_EngineSetNumVoices(count); });
}
void Audio_EngineSetFalloffModel(int model) {
    // The cast does no range check: a model of -1 reaches the library as 4294967295, and accepting
    // or refusing it is left to the library's result.
    Run("Audio_EngineSetFalloffModel", [&] { return VXAL_EngineSetFalloffModel(unsigned(model)); });
}
int Audio_EngineGetSampleRate() {
    return Get<int>("Audio_EngineGetSampleRate", 0, [](int* o) { return VXAL_DeviceGetSampleRate(o); });
}
void Audio_EngineSetDebugMode(bool on) {
    Run("Audio_EngineSetDebugMode", [&] { return VXAL_EngineSetDebugMode(on); });
}

// ---- Audio groups.

bool Audio_GroupUnload(int group) { return Ok(Run("Audio_GroupUnload", [&] { return VXAL_GroupUnload(group); })); }
bool Audio_GroupIsLoaded(int group) {
    // Only the loaded state gives true; a group that is still loading reads as false, the same as
    // one that was never requested.
    return Get<unsigned>("Audio_GroupIsLoaded", 0, [&](unsigned* o) { return VXAL_GroupGetLoadState(group, o); }) ==
           VXAL_AGRP_LOADED;
}
double Audio_GroupGetLoadProgress(int group) {
    return Get<double>("Audio_GroupGetLoadProgress", 0,
                       [&](double* o) { return VXAL_GroupGetLoadProgress(group, o); });
}
const char* Audio_GroupGetName(int group) {
    const char* name =
        Get<const char*>("Audio_GroupGetName", nullptr, [&](const char** o) { return VXAL_GroupGetName(group, o); });
    // Callers can print or compare the name without a null test, because a failed lookup gives
    // this fixed text instead.
    return name != nullptr ? name : "<undefined>";
}
void Audio_GroupStopAll(int group) {
    Run("Audio_GroupStopAll", [&] { return VXAL_GroupStopAll(group); });
}
float Audio_GroupGetGain(int group) {
    return Get<float>("Audio_GroupGetGain", 0, [&](float* o) { return VXAL_GroupGetGain(group, o); });
}
void Audio_GroupSetGain(int group, float gain, int ms) {
    Run("Audio_GroupSetGain", [&] { return VXAL_GroupSetGain(group, ms, gain); });
}
std::vector<int> Audio_GroupGetAssetIds(int group) {
    std::vector<int> ids;
    const int count =
        Get<int>("Audio_GroupGetAssetIds", 0, [&](int* o) { return VXAL_GroupGetNumAssets(group, o); });
    // A refused guard or a failed count leaves 0, so this return also covers audio being off. The
    // fill below can therefore call the library directly without asking the guard again.
    if (count <= 0) return ids;
    ids.resize(size_t(count));
    // The library gets only a bare pointer, with no size, so the vector must already hold the
    // count just asked for and nothing may change the group between the two calls. A failed fill
    // empties the list, so the zeros from resize are never taken for sound ids.
    if (!Ok(CheckVXAL(VXAL_GroupGetAssetIds(group, ids.data())))) ids.clear();
    return ids;
}

// ---- Buffer sounds, play queues and streams.

int Audio_BufferSoundCreate(int buffer, int format, int rate, int offset, int length, int channels) {
    // Argument errors carry the script function's name, which the script's author knows, while the
    // guard is given the runtime function's name.
    constexpr char kFn[] = "audio_create_buffer_sound";
    if (!Audio_Guard("Audio_BufferSoundCreate")) return -1;
    IBuffer* b = LentBuffer(kFn, buffer);
    if (b == nullptr) return -1;
    // The comma form reports the error and then yields -1 as the return value. The tests run in a
    // fixed order and stop at the first failure, so with both a bad format and a bad rate only the
    // format is reported.
    if (format != 1 && format != 4)
        return Audio_Error("%s: unsupported format (use buffer_u8 or buffer_s16)\n", kFn), -1;
    if (!RateOk(rate))
        return Audio_Error("%s: unsupported sample rate (use a value between 8kHz and 48kHz)\n", kFn), -1;
    // The range check that follows needs a non-negative offset, or a sum within bounds could still
    // start ahead of the data: offset -10 with length 20 adds up to 10.
    if (offset < 0) return Audio_Error("%s: offset cannot be a negative value\n", kFn), -1;
    // In 64 bits: a large offset and length must not wrap past the check.
    if (int64_t(offset) + int64_t(length) > int64_t(b->m_usedSize))
        return Audio_Error("%s: not enough data in buffer to create sound with offset %d length %d\n", kFn, offset,
                           length),
               -1;
    // The cast turns a negative value into a very large one, so a single comparison accepts
    // exactly 0, 1 and 2; -1 becomes 4294967295 and is refused.
    if (unsigned(channels) >= 3)
        return Audio_Error("%s: channels should be audio_mono, audio_stereo, or audio_3d\n", kFn), -1;
    // Also catches negative lengths, which the range check lets through because they only lower
    // the sum: with 100 bytes used, offset 50 and length -10 give 40.
    if (length <= 0) return Audio_Error("%s: length must be greater than zero\n", kFn), -1;
    int id = -1;
    CheckVXAL(
        VXAL_BufferSoundCreate(b->m_pData, buffer, BytesPerSample(format), rate, offset, length, channels, &id));
    // The count marks the buffer as in use by the library. It rises only when a sound was really
    // made, and Audio_BufferSoundFree lowers it again, so the two must stay paired.
    if (id != -1) ++b->m_asyncUseCount;
    return id;
}

bool Audio_BufferSoundFree(int id) {
    int buffer = -1;
    Run("Audio_BufferSoundFree", [&] { return VXAL_BufferSoundFree(id, &buffer); });
    // The library writes back which buffer the sound was made from. A value still at -1 means that
    // nothing was freed or the guard refused, and no use count may be touched then.
    if (buffer == -1) return false;
    // The buffer is looked up again by id instead of through a kept pointer, so one that no longer
    // exists is simply passed over; the sound itself has been freed, so the result is still true.
    if (IBuffer* b = GetIBuffer(buffer)) --b->m_asyncUseCount;
    return true;
}

int Audio_QueueCreate(int format, int rate, int channels, bool events) {
    constexpr char kFn[] = "audio_create_play_queue";
    if (!Audio_Guard("Audio_QueueCreate")) return -1;
    // Channels are tested first here and format last, the reverse of Audio_BufferSoundCreate, so
    // the same set of bad arguments can produce a different message.
    if (unsigned(channels) >= 3)
        return Audio_Error("%s: channels should be audio_mono, audio_stereo, or audio_3d\n", kFn), -1;
    if (!RateOk(rate))
        return Audio_Error("%s: unsupported sample rate (use a value between 8kHz and 48kHz)\n", kFn), -1;
    if (format != 1 && format != 4)
        return Audio_Error("%s: unsupported format (use buffer_u8 or buffer_s16)\n", kFn), -1;
    int id = -1;
    CheckVXAL(VXAL_QueueCreate(BytesPerSample(format), rate, channels, events, &id));
    return id;
}

bool Audio_QueueFree(int queue) {
    if (!Ok(Run("Audio_QueueFree", [&] { return VXAL_QueueFree(queue); }))) return false;
    // Runs only after a successful free, and before true is returned, so the queue events are
    // generated within this call and not left to a later tick.
    Audio_GenerateQueueEvents();
    return true;
}

int Audio_QueueBuffer(int queue, int buffer, int offset, int length) {
    constexpr char kFn[] = "audio_queue_sound";
    if (!Audio_Guard("Audio_QueueBuffer")) return -1;
    IBuffer* b = LentBuffer(kFn, buffer);
    if (b == nullptr) return -1;
    if (offset < 0) return Audio_Error("%s: offset cannot be a negative value\n", kFn), -1;
    // The sum is taken in 64 bits. Offset 2147483000 with length 1000 gives 2147484000, which is
    // above the largest 32-bit int, 2147483647; in 32 bits it would overflow and could pass as a
    // small number.
    if (int64_t(offset) + int64_t(length) > int64_t(b->m_usedSize))
        return Audio_Error("%s: not enough data in buffer to queue sound with offset %d and length %d\n", kFn, offset,
                           length),
               -1;
    if (length <= 0) return Audio_Error("%s: length must be greater than zero\n", kFn), -1;
    int voice = -1;
    CheckVXAL(VXAL_QueueBuffer(queue, b->m_pData, buffer, offset, length, &voice));
    // One use is counted for each queued piece, not for each buffer: queueing two parts of the
    // same buffer raises the count by two, and each part needs its own release.
    if (voice != -1) ++b->m_asyncUseCount;
    return voice;
}

int Audio_QueueGetNumBuffers(int queue) {
    return Get<int>("Audio_QueueGetNumBuffers", 0, [&](int* o) { return VXAL_QueueGetNumBuffers(queue, o); });
}

int Audio_StreamCreate(const char* name) {
    if (!Audio_Guard("Audio_StreamCreate")) return -1;
    char path[1024];
    // Through the file layer's sandboxed names; a path that does not fit is
    // refused (left empty), never cut short.
    auto fits = [&](int n) { return n == 0 && path[0] != 0; };
    bool found = false;
    // The save area wins over the bundle when both hold the name. The choice rests on existence
    // alone: if the save file exists but its full path does not fit, the bundle is not tried and
    // the call fails.
    if (LoadSave::SaveFileExists(name))
        found = fits(LoadSave::_GetSaveFileName(path, int(sizeof path), name));
    else if (LoadSave::BundleFileExists(name))
        found = fits(LoadSave::_GetBundleFileName(path, int(sizeof path), name));
    if (!found) return Audio_Error("audio_create_stream: could not find file '%s'\n", name), -1;
    int id = -1;
    // Marks the file as found, so Audio_SoundPlay skips its bundle lookup for this id. Without the
    // mark that lookup would test the bundle even for a stream opened from the save area.
    if (Ok(CheckVXAL(VXAL_StreamCreate(path, true, &id)))) g_StreamFilesFound.insert(id);
    return id;
}

int Audio_StreamFree(int stream) {
    if (!Ok(Run("Audio_StreamFree", [&] { return VXAL_StreamFree(stream); }))) return -1;
    // Forgets the id only once the library has let the stream go. A stale entry would make
    // Audio_SoundPlay skip the file check if the same number later named another sound.
    g_StreamFilesFound.erase(stream);
    return 1;
}

// ---- Audio input.

int Audio_InputStart(int device) {
    return Get<int>("Audio_InputStart", -1, [&](int* o) { return VXAL_InputStart(device, o); });
}
int Audio_InputStop(int recording) {
    return Ok(Run("Audio_InputStop", [&] { return VXAL_InputStop(recording); })) ? 0 : -1;
}
void Audio_InputPause() {
    Run("Audio_InputPause", [] { return VXAL_InputPause(); });
}
void Audio_InputResume() {
    Run("Audio_InputResume", [] { return VXAL_InputResume(); });
}
int Audio_InputGetCount() {
    return Get<int>("Audio_InputGetCount", 0, [](int* o) { return VXAL_InputEnumerateDevices(o); });
}
int Audio_InputGetInfo(int device) {
    const char* name = nullptr;
    if (!Ok(Run("Audio_InputGetInfo", [&] { return VXAL_InputGetInfo(device, &name); }))) return -1;
    const int map = AsyncMap_Create();
    AsyncMap_AddString(map, "name", name);
    AsyncMap_AddReal(map, "index", double(device));
    // Every capture device records signed 16-bit mono at 16000 Hz.
    AsyncMap_AddReal(map, "data_format", 4);
    AsyncMap_AddReal(map, "sample_rate", 16000);
    // A layout code, not a count: 0 is mono among the values 0 to 2 that Audio_BufferSoundCreate
    // accepts. Format 4 and rate 16000 pass its checks too, so a script can hand all three fields
    // on to it.
    AsyncMap_AddReal(map, "channels", 0);
    return map;
}

// ---- Sync groups.

int Audio_SyncGroupCreate(bool loop) {
    return Get<int>("Audio_SyncGroupCreate", -1, [&](int* o) { return VXAL_SyncGroupCreate(loop, o); });
}
void Audio_SyncGroupFree(int g) {
    Run("Audio_SyncGroupFree", [&] { return VXAL_SyncGroupFree(g); });
}
int Audio_SyncGroupAddSound(int g, int sound) {
    return Get<int>("Audio_SyncGroupAddSound", -1, [&](int* o) { return VXAL_SyncGroupAddSound(g, sound, o); });
}
void Audio_SyncGroupPlay(int g) {
    Run("Audio_SyncGroupPlay", [&] { return VXAL_SyncGroupPlay(g); });
}
void Audio_SyncGroupStop(int g) {
    Run("Audio_SyncGroupStop", [&] { return VXAL_SyncGroupStop(g); });
}
void Audio_SyncGroupPause(int g) {
    Run("Audio_SyncGroupPause", [&] { return VXAL_SyncGroupPause(g); });
}
void Audio_SyncGroupResume(int g) {
    Run("Audio_SyncGroupResume", [&] { return VXAL_SyncGroupResume(g); });
}
float Audio_SyncGroupGetPlaybackPosition(int g) {
    return Get<float>("Audio_SyncGroupGetPlaybackPosition", 0,
                      [&](float* o) { return VXAL_SyncGroupGetPlaybackPosition(g, o); });
}
bool Audio_SyncGroupIsPlaying(int g) {
    return Get<bool>("Audio_SyncGroupIsPlaying", false, [&](bool* o) { return VXAL_SyncGroupIsPlaying(g, o); });
}
bool Audio_SyncGroupIsPaused(int g) {
    return Get<bool>("Audio_SyncGroupIsPaused", false, [&](bool* o) { return VXAL_SyncGroupIsPaused(g, o); });
}

// ---- Buses, effects and decibels.

AudioBusStruct* Audio_BusCreate() {
    // Null means that audio is off or not running, so callers must test the result before passing
    // it to the other bus functions.
    if (!Audio_Guard("Audio_BusCreate")) return nullptr;
    return AudioBusStructManager::CreateStruct();
}

std::vector<int> Audio_BusGetEmitterIds(AudioBusStruct* bus) {
    std::vector<int> ids;
    if (Stale(bus)) return ids;
    const int count = Get<int>("Audio_BusGetEmitterIds", 0,
                               [&](int* o) { return VXAL_BusGetNumEmitters(bus->GetHandle(), o); });
    // Same two-step pattern as Audio_GroupGetAssetIds: a count above zero proves that the guard
    // passed, and the vector is sized before the library writes into it.
    if (count <= 0) return ids;
    ids.resize(size_t(count));
    if (!Ok(CheckVXAL(VXAL_BusGetEmitterIds(bus->GetHandle(), ids.data())))) ids.clear();
    return ids;
}

void Audio_BusClearEmitters(AudioBusStruct* bus) {
    if (Stale(bus)) return;
    Run("Audio_BusClearEmitters", [&] { return VXAL_BusClearEmitters(bus->GetHandle()); });
}

double Audio_BusGetParameter(AudioBusStruct* bus, VXAL_BusParameter parameter) {
    // A stale bus reads as 0 with no message, the same value as a failed query, while
    // Audio_BusSetParameter drops the new value just as quietly.
    if (Stale(bus)) return 0;
    return Get<double>("Audio_BusGetParameter", 0,
                       [&](double* o) { return VXAL_BusGetParameter(bus->GetHandle(), parameter, o); });
}

void Audio_BusSetParameter(AudioBusStruct* bus, VXAL_BusParameter parameter, double value) {
    if (Stale(bus)) return;
    Run("Audio_BusSetParameter", [&] { return VXAL_BusSetParameter(bus->GetHandle(), parameter, value); });
}

AudioEffectStruct* Audio_EffectStructCreate(int type, VXObjectBase* params) {
    if (!Audio_Guard("Audio_EffectStructCreate")) return nullptr;
    return AudioEffectStructManager::CreateStruct(type, params);
}

double Audio_LinToDb(double x) {
    // The neutral result is minus infinity, the decibel value of a linear gain of 0, so a failure
    // reads as silence. Audio_DbToLin matches it with 0 on the linear side.
    return Get<double>("Audio_LinToDb", -HUGE_VAL, [&](double* o) { return VXAL_LinToDb(o, x); });
}
double Audio_DbToLin(double x) {
    return Get<double>("Audio_DbToLin", 0, [&](double* o) { return VXAL_DbToLin(o, x); });
}

// ---- Play requests.

VXAL_PlaybackProperties Audio_PlaybackPropsCreate() { return VXAL_PlaybackProperties{}; }

namespace {

// The struct's own property `name`, or null.
const RValue* Own(VXObjectBase* obj, const char* name, RValue& cell) {
    // The pointer returned is to `cell` itself, so it holds only until the next lookup through the
    // same cell. Callers that need two values at once must use two cells or copy the first.
    JS_GetOwnProperty(obj, &cell, name);
    return KindOf(&cell) != VALUE_UNSET ? &cell : nullptr;
}

double Number(const RValue* v) { return KindOf(v) == VALUE_REAL ? v->val : REAL_RValue_Ex(v); }

}  // namespace

// Reads the known properties one by one, and later ones may override what earlier ones set. `ok`
// may be null; it turns false only for a "position" that is not a struct, and the properties
// returned then are incomplete and should not be played.
VXAL_PlaybackProperties Audio_PlaybackPropsCreateFromObj(VXObjectBase* obj, const char* caller, bool* ok) {
    VXAL_PlaybackProperties p = Audio_PlaybackPropsCreate();
    if (ok != nullptr) *ok = true;
    RValue cell;
    if (const RValue* v = Own(obj, "sound", cell)) p.sound = INT32_RValue(v);
    if (const RValue* v = Own(obj, "priority", cell)) p.priority = Number(v);
    if (const RValue* v = Own(obj, "loop", cell)) p.loop = BOOL_RValue(v);
    if (const RValue* v = Own(obj, "gain", cell)) {
        const double g = Number(v);
        // Written as a test for the good range, so that NaN, which fails every comparison, ends up
        // at 0 together with negative gains.
        p.gain = g >= 0 ? g : 0;
    }
    if (const RValue* v = Own(obj, "offset", cell)) {
        const double o = Number(v);
        // Exactly -1 passes through unclamped; any other negative number, and NaN, becomes 0. So
        // -1 stays -1, -0.5 gives 0 and 2.5 stays 2.5.
        p.offset = o == -1 ? -1 : (o >= 0 ? o : 0);
    }
    if (const RValue* v = Own(obj, "pitch", cell)) {
        const double pitch = Number(v);
        // Keeps the pitch above zero: 0, negative numbers and NaN all become the smallest normal
        // positive double.
        p.pitch = pitch >= DBL_MIN ? pitch : DBL_MIN;
    }
    if (const RValue* v = Own(obj, "emitter", cell)) {
        p.positionKind = 2;
        p.emitter = INT32_RValue(v);
        // An emitter takes precedence, and a "position" beside it is not even read. The existence
        // test comes first because asking for the mask of an unknown emitter could replace the
        // default mask with the getter's neutral 1.
        if (Audio_EmitterExists(p.emitter)) p.listenerMask = Audio_EmitterGetListenerMask(p.emitter);
    } else if (const RValue* v = Own(obj, "position", cell)) {
        if (KindOf(v) != VALUE_OBJECT || v->pObj == nullptr) {
            if (ok != nullptr) *ok = false;
            VXError("%s: argument 1's \"position\" must be a struct", caller);
            return p;
        }
        // The object pointer is copied out and the coordinates are read through a second cell, so
        // that `cell` is not overwritten while its struct is being walked.
        VXObjectBase* pos = v->pObj;
        p.positionKind = 1;
        // Pairs up by index with kNames, so both arrays must keep the same order. A name missing
        // from the struct leaves its field at the default.
        float* fields[6] = {&p.x, &p.y, &p.z, &p.falloffRef, &p.falloffMax, &p.falloffFactor};
        static const char* const kNames[6] = {"x", "y", "z", "falloff_ref", "falloff_max", "falloff_fac"};
        RValue field;
        for (int i = 0; i < 6; ++i)
            if (const RValue* f = Own(pos, kNames[i], field)) *fields[i] = float(Number(f));
    }
    // Read last on purpose of order: an explicit mask replaces the one taken from the emitter. It
    // passes through a signed 32-bit conversion, so -1 selects all 32 bits.
    if (const RValue* v = Own(obj, "listener_mask", cell)) p.listenerMask = uint32_t(INT32_RValue(v));
    return p;
}

int Audio_SoundPlay(const VXAL_PlaybackProperties& request) {
    if (!Audio_Guard("Audio_SoundPlay")) return -1;
    const char* path = nullptr;
    CheckVXAL(VXAL_AudioGetFilepath(request.sound, &path));
    // Only a sound with a non-empty path needs its file checked, and only until it has been found
    // once; later plays skip the lookup. If the path query failed, path stays null and the play
    // call below gives its own result.
    if (path != nullptr && path[0] != 0 && g_StreamFilesFound.count(request.sound) == 0) {
        if (!LoadSave::BundleFileExists(path)) {
            Audio_Error("Failed to find streamed sound with path '%s'\n", path);
            return -1;
        }
        // Inserted only after the file was found, so a missing file is looked for again, and
        // reported again, on each attempt to play it.
        g_StreamFilesFound.insert(request.sound);
    }
    int voice = -1;
    CheckVXAL(VXAL_AudioPlay(&request, &voice));
    return voice;
}
