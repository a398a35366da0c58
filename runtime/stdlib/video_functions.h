#pragma once
// Video built-ins: one video at a time, decoded by the platform's player into
// a pixel buffer that video_draw copies into a script-visible surface. Main
// thread.
#include "runtime/script/value/value.h"

// The platform's video player. A null hook: there is no player (readiness
// -2, status 0 closed, every query 0).
struct SVXVideoPlayer {
    void (*open)(const char* path) = nullptr;
    // Posts the asynchronous "video_end" event when a video was open.
    void (*close)() = nullptr;
    // 0: frames can be fetched; anything else: they cannot.
    int (*ready)() = nullptr;
    int (*status)() = nullptr;  // 0 closed, 1 opened, 2 playing, 3 paused
    // The video's frame size, 0 x 0 while not known yet.
    void (*size)(int* width, int* height) = nullptr;
    // Writes the current frame as 4-byte pixels, width x height, into
    // `pixels`: 1 written, 0 no frame, other values as the player defines.
    int (*draw)(void* pixels, int width, int height) = nullptr;
    void (*setVolume)(double volume) = nullptr;
    double (*volume)() = nullptr;
    void (*pause)() = nullptr;
    void (*resume)() = nullptr;
    void (*enableLoop)(bool loop) = nullptr;
    bool (*isLooping)() = nullptr;
    void (*seekTo)(double milliseconds) = nullptr;
    double (*duration)() = nullptr;  // milliseconds
    double (*position)() = nullptr;  // milliseconds
    int (*format)() = nullptr;       // 0 on this platform
};
extern SVXVideoPlayer g_VideoPlayer;

// The player as the built-ins reach it, through the hooks above; with a hook
// unset each answers as when there is no player (readiness -2, status 0,
// size 0 x 0, draw 0, every other query 0).
void VXVideoOpen(const char* path);
void VXVideoClose();
int VXVideoDraw(void* pixels, int width, int height);
int VXVideoW();
int VXVideoH();
int VXVideoReady();
void VXVideoPause();
void VXVideoResume();
// Looping on when `value` is at least 0.5.
void VXVideoEnableLoop(double value);
void VXVideoSeekTo(double milliseconds);
double VXVideoGetDuration();
double VXVideoGetPosition();
int VXVideoGetStatus();
int VXVideoGetFormat();
bool VXVideoIsLooping();
double VXVideoGetVolume();
void VXVideoSetVolume(double volume);

// Surfaces the frames are shown in; filled by the graphics back end (null:
// no surface can be made, so video_draw shows none).
struct SVXVideoSurfaces {
    // A new surface of the colour format (6 rgba8unorm): its id, or -1.
    // With `withoutDepth` it gets no depth buffers whatever the surfaces'
    // depth switch says (the switch is left as it was); otherwise it gets
    // them as that switch says.
    int (*create)(int width, int height, int format, bool withoutDepth) = nullptr;
    void (*free)(int surface) = nullptr;
    bool (*exists)(int surface) = nullptr;
};
extern SVXVideoSurfaces g_VideoSurfaces;

// Longest resolved path video_open hands on (terminator included).
inline constexpr size_t kVideoPathBytes = 1024;

// Releases the frame surface and buffer (shutdown and tests); back to the
// start state.
void VideoFunctions_Reset();

void F_video_open(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_video_draw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The platform table's run video_open .. video_get_volume.
void InitVideoFunctions();
