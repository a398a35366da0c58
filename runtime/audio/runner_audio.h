#pragma once
// The runtime's one door to the audio library: every runtime subsystem that
// makes sound calls an Audio_ function here. Each one first gives its
// neutral result when audio was switched off (-noaudio), then warns and
// gives it when the library is not running, and otherwise passes the
// library's result through CheckVXAL.
//
// Rules:
//  R1. Main thread only; the hooks handed to the library may run on its own
//      threads (memory, log, mutexes and threads of the runtime).
//  R2. The layer's state only moves forward: 0 before Audio_Init, 1 running,
//      2 after Audio_Quit; a second Audio_Quit is silent.
//  R3. Results 0 and 8 are success; 1, 2, 3 and 6 are warnings; 4, 5 and 7
//      (and unknown codes) are script errors while throw-on-error is on
//      (on unless the game options set bit 33), warnings otherwise.
//  R4. Library results reach scripts as asynchronous events posted by
//      Audio_Tick: 80 playback ended, 74 queue buffers done, 72 group loaded,
//      73 recording data; 75 once at start-up with the audio status.
//  R5. The data file's sound, group and audio-data chunks are read before
//      Audio_Init; every count, offset and length is checked against its
//      image, and a bad record is reported as a warning (never a script
//      error, whatever throw-on-error says) and skipped, never read outside.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/audio/vxal_core.h"
#include "runtime/audio/vxal_main.h"

extern bool g_fNoAudio;
extern int g_AudioState;
extern bool g_AudioThrowOnError;

// Asynchronous event subtypes of the audio layer.
constexpr int kAudioEventGroupLoad = 72;
constexpr int kAudioEventRecording = 73;
constexpr int kAudioEventQueue = 74;
constexpr int kAudioEventSystem = 75;
constexpr int kAudioEventPlaybackEnded = 80;

vxal_result_t CheckVXAL(vxal_result_t result);
// The layer's own error report: a script error while throw-on-error is on,
// else the warning "Error: <text>".
void Audio_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Audio_ThrowOnError(bool on);
// False (after the guard's warning) when the layer is not running; false
// silently with -noaudio.
bool Audio_Guard(const char* name);

void Audio_Init();
vxal_result_t Audio_Quit();
void Audio_Tick();
void Audio_SubTick();
void Audio_GenerateQueueEvents();
void Audio_EngineReportStatus();
// The library's suspend and device pause, under the guard; nothing in the
// runtime calls them yet.
void Audio_Suspend();
void Audio_Unsuspend();
void Audio_DevicePause();
void Audio_DeviceResume();
// Nothing beyond the guard.
void Audio_EngineInvokeCallback(void* callback);
bool Audio_EngineIsAvailable();
int Audio_EngineGetVersion();
const vxal_fs_fns_t* Audio_GetFilesystemFunctions();
// Emitters: the live count, with the highest id and the table size (0, -1
// and 0 when not running).
int Audio_EngineGetNumEmitters(int* highest, int* size);

// ---- The debug overlay's audio view.

// The last mixed block (interleaved floats), kept locked by the library
// until Audio_EngineReleaseDebugSignal; all zero when it cannot be had (the
// library's debug mode off, audio off or not running).
VXAL_DebugSignal Audio_EngineAcquireDebugSignal();
void Audio_EngineReleaseDebugSignal();
// One record per mixer source, `count` of them (the library's source
// count); null when there are none, the fill failed, or audio is off or not
// running.
std::unique_ptr<VXAL_SourceDebugInfo[]> Audio_EngineGetDebugInfo(int* count);

// ---- The data file's chunks (views of the whole image).

struct AudioImage {
    const uint8_t* base;
    size_t size;
};
bool Audio_WADLoadAssets(const AudioImage& image, uint32_t body, uint32_t bodySize);
bool Audio_WADLoadGroups(const AudioImage& image, uint32_t body, uint32_t bodySize);
// The "AUDO" table at `body`: block offsets count from the image's start;
// each block's length word and bytes must lie inside the image.
bool Audio_WADLoadAudioDataForGroup(const AudioImage& image, uint32_t body, uint32_t bodySize, int group);
// A group file (8-byte header, "AUDO", size, the table): false, after the
// format-error line, when it is not one.
bool Audio_LoadGroupFile(const char* path, const uint8_t* data, size_t size, int group);
// One pending load of a group's file: state 0 while it is prepared, 2 once
// the file has been read (its data, from the memory manager, then held).
struct AudioGroupReq {
    AudioGroupReq* next;
    std::string path;
    int32_t state;
    uint8_t* data;
    size_t size;
    int32_t group;
};
// Starts loading a group's file from the bundle.
bool Audio_GroupLoad(int group);
// Reads the request's file and hands it on (the request is then the list's
// or, when the file cannot be read, released: "Failed to load <path>").
bool Audio_ReadGroupFile(AudioGroupReq* request);
void Audio_ProcessGroupRequests();

// ---- Sounds as the runtime's asset lookups see them.
// Never reports: a name that names no sound is -1.
int Audio_Find(const char* name);
// "<undefined>" for an id that names nothing (after the library's report).
const char* Audio_SoundGetName(int index);
bool Audio_SoundExists(int index);
void Audio_SoundList(std::vector<int>& out);
void Audio_SoundStopAll(bool immediate);
