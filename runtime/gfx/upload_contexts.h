#pragma once
// GL contexts that share the main context's objects, so that a job worker
// can put the page it just decoded into a GL texture while the main thread
// goes on with its frame. The platform fills the hooks when it makes the
// main context (EGL in tests and benchmarks, SDL in the program) and clears
// them before that context goes; without them nothing is uploaded off the
// main thread.
//
//  U1. Contexts are made and destroyed on the main thread, with the main
//      context current (and current again afterwards). A worker takes a free
//      one for one upload, makes it current, and gives it back with no
//      context current on its thread.
//  U2. A texture made on an upload context is finished (glFinish) before its
//      name is handed over; the main context binds it before it draws with
//      it, so it sees the whole image.
//  U3. A texture made here has the main path's defaults: level 0 only, RGBA8
//      from RGBA bytes, unpack alignment 1, sampler settings untouched (the
//      main thread sends them when it first binds the texture).
//  U4. Where the context offers immutable storage, the texture's one level
//      is allocated by glTexStorage2D and filled by glTexSubImage2D. Drivers
//      that share objects between contexts may hold one lock for all of
//      them while a level is specified: with glTexImage2D the allocation
//      (which a CPU rasteriser clears, page by page) ran under that lock, so
//      the uploads of pages decoded side by side ran one after another.
//      The storage is fixed, which the main path never minds: it re-uploads
//      (levels wanted, a lost context) into a new texture, and updates parts
//      with glTexSubImage2D.
#include <cstdint>

struct SGLUploadContextHooks {
    // A new context sharing the main context's objects; null on failure.
    void* (*create)() = nullptr;
    // `context` current on the calling thread (null: none); false on failure.
    bool (*makeCurrent)(void* context) = nullptr;
    void (*destroy)(void* context) = nullptr;
};
extern SGLUploadContextHooks g_GLUploadContextHooks;

// Main thread: at most `count` contexts (never more than the job workers,
// since each worker runs one job at a time) are made, only as many as are
// missing. True when at least one context exists afterwards.
bool UploadContexts_Reserve(int count);
// Any thread: `pixels` (RGBA8, width x height) into a new texture on a free
// upload context. Its name, or 0 when no context was free or GL refused.
uint32_t UploadContexts_UploadRGBA8(const void* pixels, int width, int height);
// Main thread: every context destroyed (after the uploads in progress).
void UploadContexts_DestroyAll();
// Contexts made and not destroyed (tests).
int UploadContexts_Count();
