// Video built-ins over the platform's player.
#include "runtime/stdlib/video_functions.h"

#include <string>

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/seams.h"
#include "runtime/io/file_layer.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"

// Forwards script calls to a platform player through optional hooks and turns its decoded frames
// into a surface that scripts can draw. Playback built-ins pass straight through the VXVideo
// wrappers, which check their hook before calling it. Drawing goes further: the player writes
// pixels into a memory buffer, which is then copied into a surface. That surface, its buffer and
// their size persist between calls as shared state, so each draw reuses them until the frame size
// changes, the surface disappears or the player stops being ready.
SVXVideoPlayer g_VideoPlayer;
KV_SEAM(g_VideoPlayer, open, close, ready, status, size, draw, setVolume, volume, pause, resume, enableLoop, isLooping,
        seekTo, duration, position, format);
SVXVideoSurfaces g_VideoSurfaces;
KV_SEAM(g_VideoSurfaces, create, free, exists);

namespace {

constexpr int kSurfaceTag = 0x8000004;
constexpr int kFrameFormat = 6;  // rgba8unorm
// Kept apart from -1, which video_draw reports when a ready player delivers no frame.
constexpr int kNoPlayer = -2;

// Module state: -4 at start, -1 after a release.
double VideoPlayer_surface = -4, VideoPlayer_buffer = -4, VideoPlayer_w = -4, VideoPlayer_h = -4;

// Asks the back end each time instead of trusting the stored id, because a surface can vanish
// between draws. With no hook the answer is false, which also makes FreeSurface do nothing.
bool SurfaceExists() { return g_VideoSurfaces.exists && g_VideoSurfaces.exists(int(VideoPlayer_surface)); }

// Leaves the stored id unchanged, so callers must overwrite it afterwards.
void FreeSurface() {
    if (SurfaceExists() && g_VideoSurfaces.free) g_VideoSurfaces.free(int(VideoPlayer_surface));
}

// The sign test skips both "none" values, -4 and -1. The id stays set here too, and a caller that
// kept it would free the same buffer twice.
void FreeBuffer() {
    if (VideoPlayer_buffer >= 0) FreeIBuffer(int(VideoPlayer_buffer));
}

int CreateSurface(int width, int height, bool withoutDepth) {
    return g_VideoSurfaces.create ? g_VideoSurfaces.create(width, height, kFrameFormat, withoutDepth) : -1;
}

// [code, surface reference, the second surface (always none here)].
void FrameResult(RValue& result, double code, int surface) {
    // Slots are filled by index after the capacity is reserved, and the length is set once all
    // three hold values.
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    ARRAY_SetCapacity(array, 3);
    array->m_Array[0].val = code;
    array->m_Array[0].kind = VALUE_REAL;
    VXSetRef(&array->m_Array[1], kSurfaceTag, surface);
    VXSetRef(&array->m_Array[2], kSurfaceTag, -1);
    array->length = 3;
    VXSetArray(&result, array);
}

void F_video_close(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // Only the player is told. The frame surface and buffer stay until video_draw meets a nonzero
    // readiness or VideoFunctions_Reset runs.
    VXVideoClose();
    VXSetReal(&result, 0);
}

void F_video_setVolume(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXVideoSetVolume(VXGetReal(args, 0));
    VXSetReal(&result, 0);
}

void F_video_pause(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXVideoPause();
    VXSetReal(&result, 0);
}

void F_video_resume(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXVideoResume();
    VXSetReal(&result, 0);
}

void F_video_enable_loop(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXVideoEnableLoop(VXGetReal(args, 0));
    VXSetReal(&result, 0);
}

void F_video_seek_to(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXVideoSeekTo(VXGetReal(args, 0));
    VXSetReal(&result, 0);
}

void F_video_get_duration(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, VXVideoGetDuration());
}
void F_video_get_position(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, VXVideoGetPosition());
}
void F_video_get_status(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, VXVideoGetStatus());
}
void F_video_get_format(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, VXVideoGetFormat());
}
void F_video_is_looping(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, VXVideoIsLooping() ? 1 : 0);
}
void F_video_get_volume(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, VXVideoGetVolume());
}

}  // namespace

// ---- the player ------------------------------------------------------------

void VXVideoOpen(const char* path) {
    if (g_VideoPlayer.open) g_VideoPlayer.open(path);
}
void VXVideoClose() {
    if (g_VideoPlayer.close) g_VideoPlayer.close();
}
int VXVideoDraw(void* pixels, int width, int height) {
    return g_VideoPlayer.draw ? g_VideoPlayer.draw(pixels, width, height) : 0;
}
int VXVideoW() {
    // The hook fills both dimensions at once, so the unused one is dropped. Starting from 0 makes
    // an unset hook read as "size not known", which video_draw ignores.
    int width = 0, height = 0;
    if (g_VideoPlayer.size) g_VideoPlayer.size(&width, &height);
    return width;
}
int VXVideoH() {
    int width = 0, height = 0;
    if (g_VideoPlayer.size) g_VideoPlayer.size(&width, &height);
    return height;
}
int VXVideoReady() { return g_VideoPlayer.ready ? g_VideoPlayer.ready() : kNoPlayer; }
void VXVideoPause() {
    if (g_VideoPlayer.pause) g_VideoPlayer.pause();
}
void VXVideoResume() {
    if (g_VideoPlayer.resume) g_VideoPlayer.resume();
}
void VXVideoEnableLoop(double value) {
    if (g_VideoPlayer.enableLoop) g_VideoPlayer.enableLoop(value >= 0.5);
}
void VXVideoSeekTo(double milliseconds) {
    if (g_VideoPlayer.seekTo) g_VideoPlayer.seekTo(milliseconds);
}
double VXVideoGetDuration() { return g_VideoPlayer.duration ? g_VideoPlayer.duration() : 0; }
double VXVideoGetPosition() { return g_VideoPlayer.position ? g_VideoPlayer.position() : 0; }
int VXVideoGetStatus() { return g_VideoPlayer.status ? g_VideoPlayer.status() : 0; }
int VXVideoGetFormat() { return g_VideoPlayer.format ? g_VideoPlayer.format() : 0; }
bool VXVideoIsLooping() { return g_VideoPlayer.isLooping && g_VideoPlayer.isLooping(); }
double VXVideoGetVolume() { return g_VideoPlayer.volume ? g_VideoPlayer.volume() : 0; }
void VXVideoSetVolume(double volume) {
    if (g_VideoPlayer.setVolume) g_VideoPlayer.setVolume(volume);
}

// ---- built-ins ---------------------------------------------------------------

void VideoFunctions_Reset() {
    FreeSurface();
    FreeBuffer();
    VideoPlayer_surface = VideoPlayer_buffer = VideoPlayer_w = VideoPlayer_h = -4;
}

void F_video_open(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Set first so that the early return for an overlong path also yields 0.
    VXSetReal(&result, 0);
    const char* name = VXGetString(args, 0);
    char path[VX_PATH_BYTES] = "";
    // The bundle is tried before the save area, so a file present in both opens from the bundle. A
    // location counts only if its full path could be built as well.
    const bool found =
        (LoadSave::BundleFileExists(name) && LoadSave::_GetBundleFileName(path, sizeof path, name) == 0) ||
        (LoadSave::SaveFileExists(name) && LoadSave::_GetSaveFileName(path, sizeof path, name) == 0);
    std::string target = found ? path : name;
    if (!found)
        rel_csol->Output("Unable to find file in bundle or save area, passing to video open as-is (%s)\n", name);
    // Size excludes the terminator, so 1023 bytes is the longest path accepted and 1024 is
    // refused.
    if (target.size() >= kVideoPathBytes) {
        rel_csol->Output("video_open :: the path is longer than %d bytes, not opened (%s)\n", int(kVideoPathBytes) - 1,
                         target.c_str());
        return;
    }
    VXVideoOpen(target.c_str());
}

void F_video_draw(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // Tested before readiness, so pausing never releases the surface: the last picture stays
    // available even if the player reports that no frames can be fetched.
    if (VXVideoGetStatus() == 3) {  // paused: no new frame
        FrameResult(result, VXVideoReady(), SurfaceExists() ? int(VideoPlayer_surface) : -1);
        return;
    }
    const int readiness = VXVideoReady();
    if (readiness != 0) {
        // Free first, then overwrite the ids. The size is reset too, so the next usable frame is
        // seen as a size change.
        FreeSurface();
        VideoPlayer_surface = -1;
        FreeBuffer();
        VideoPlayer_buffer = VideoPlayer_w = VideoPlayer_h = -1;
        FrameResult(result, readiness, -1);
        return;
    }
    // Covers the first draw and a lost surface. The 1 x 1 placeholder with its 4-byte buffer
    // serves while the size is unknown; a known size such as 640 x 360 differs from it and is
    // allocated just below in the same call.
    if (!SurfaceExists()) {
        VideoPlayer_w = VideoPlayer_h = 1;
        VideoPlayer_surface = CreateSurface(1, 1, false);  // depth buffers as the switch says
        FreeBuffer();
        VideoPlayer_buffer = CreateBuffer(4, eBuffer_Format_Fixed, 1);
    }
    const int width = VXVideoW(), height = VXVideoH();
    if (width > 0 && height > 0 && (width != VideoPlayer_w || height != VideoPlayer_h)) {
        VideoPlayer_w = width;
        VideoPlayer_h = height;
        FreeSurface();
        FreeBuffer();
        VideoPlayer_surface = CreateSurface(width, height, true);
        // Widened before multiplying: 32768 x 32768 x 4 is 4294967296, beyond a 32-bit int. A 1920
        // x 1080 frame needs 8294400 bytes. Past the buffer limit no buffer is made, and the draw
        // reports -1.
        const int64_t bytes = int64_t(width) * height * 4;
        VideoPlayer_buffer = bytes <= BUFFER_MAX_SIZE ? CreateBuffer(int(bytes), eBuffer_Format_Fixed, 1) : -1;
    }
    IBuffer* buffer = VideoPlayer_buffer >= 0 ? GetIBuffer(int(VideoPlayer_buffer)) : nullptr;
    // Passes the stored size, not the one just queried, because the buffer was allocated for the
    // stored one.
    const int answer = buffer != nullptr ? VXVideoDraw(buffer->m_pData, int(VideoPlayer_w), int(VideoPlayer_h)) : 0;
    if (answer == 0) {
        FrameResult(result, -1, -1);
        return;
    }
    // Only 1 means new pixels were written. Other nonzero answers skip the copy and return the
    // surface with its earlier contents.
    if (answer == 1 && SurfaceExists()) buffer->SetSurface(int(VideoPlayer_surface), 0);
    FrameResult(result, readiness, SurfaceExists() ? int(VideoPlayer_surface) : -1);
}

void InitVideoFunctions() {
    // Built-in numbers follow this order, so inserting or moving a row renumbers those after it.
    // The count must cover the arguments a handler reads, since handlers ignore argc.
    Function_Add("video_open", F_video_open, 1, false);
    Function_Add("video_close", F_video_close, 0, false);
    Function_Add("video_draw", F_video_draw, 0, false);
    Function_Add("video_set_volume", F_video_setVolume, 1, false);
    Function_Add("video_pause", F_video_pause, 0, false);
    Function_Add("video_resume", F_video_resume, 0, false);
    Function_Add("video_enable_loop", F_video_enable_loop, 1, false);
    Function_Add("video_seek_to", F_video_seek_to, 1, false);
    Function_Add("video_get_duration", F_video_get_duration, 0, false);
    Function_Add("video_get_position", F_video_get_position, 0, false);
    Function_Add("video_get_status", F_video_get_status, 0, false);
    Function_Add("video_get_format", F_video_get_format, 0, false);
    Function_Add("video_is_looping", F_video_is_looping, 0, false);
    Function_Add("video_get_volume", F_video_get_volume, 0, false);
}
