#pragma once
// Sprites added while the game runs: from files (save area, then bundle),
// data: URLs and http(s) URLs, synchronously ("sprite_add",
// "sprite_replace") or through the texture load manager's sprite requests
// ("sprite_add_ext"), which end in the image-loaded event (subtype 60).
//
//  A1. Every add takes a new slot of the sprite table; a failed add gives the
//      slot back with Sprite_FreeSlot (its sprite and name go too).
//  A2. Decoding and trimming run on job workers and touch only the request,
//      found again by id under the manager's lock; a request gone meanwhile
//      has its data freed.
//  A3. The event map has exactly "filename", "id", "http_status", "status".
#include <cstdint>

#include "runtime/async/async_request.h"

struct SSpriteLoadRequest;
struct VXTPageEntry;

// The record a URL callback gets: five int32 (flags: bit 0 precise, 1 remove
// background, 2 smooth, 3 preload).
struct SSpriteAddRequest {
    int32_t sprite, frames, xOrigin, yOrigin, flags;
};

int Sprite_Add(const char* name, int frames, bool precise, bool transparent, bool smooth, bool preload, int xOrigin,
               int yOrigin, bool placeholder);
int Sprite_Add_Async(const char* name, int frames, int xOrigin, int yOrigin, bool prefetch);
bool Sprite_Replace(int index, const char* name, int frames, bool precise, bool transparent, bool smooth, bool preload,
                    int xOrigin, int yOrigin);
// A file of the save area or the bundle as a new sprite, its background
// removed, not smoothed and kept as loaded; the name is registered before
// loading. -1 (the slot given back) when the file is missing or fails.
int Sprite_Add_Alpha(const char* name, int frames, bool precise, bool preload, int xOrigin, int yOrigin);
// The same into slot `index` (an empty slot gets a sprite first); false for a
// slot outside the table or a file that is missing or fails.
bool Sprite_Replace_Alpha(int index, const char* name, int frames, bool precise, bool preload, int xOrigin,
                          int yOrigin);
// An image in memory as a new sprite through the pixel loader, which gets
// `size` and `loaderArg` unchanged as its two sides; background kept, kept
// as loaded. -1 (the slot given back) when it fails.
int Sprite_Add_BIN(const void* bytes, int size, int loaderArg, int frames, bool precise, bool smooth, int xOrigin,
                   int yOrigin);
// A 64 x 64 filled circle in the draw colour as the slot's only frame (an
// empty slot gets a sprite first); -1 when the slot is outside the table or
// no surface can be drawn into.
int Sprite_CreatePlaceholder(int index);
// Extensions: an empty sprite to be filled later; the caller owns the record.
SSpriteAddRequest* VXCreateSpriteAsync(int* index, int xOrigin, int yOrigin, int frames, int flags);

int ASYNCFunc_SpriteAdd(HTTP_REQ_CONTEXT* record, void* user, int* map);
int ASYNCFunc_SpriteAddOrCreatePlaceholder(HTTP_REQ_CONTEXT* record, void* user, int* map);
int ASYNCFunc_SpriteAddAsync(HTTP_REQ_CONTEXT* record, void* user, int* map);
void ASYNCFunc_SpriteCleanup(HTTP_REQ_CONTEXT* record);
void ASYNCFunc_SpriteAddAsyncCleanup(HTTP_REQ_CONTEXT* record);

// A request's file bytes arrived (null: the read failed); takes the bytes.
void SpriteAddAsyncLoadFunc(uint8_t* bytes, uint32_t length, int requestId);
// Starts the decoder the first bytes name; false (state 14) when none can.
bool SpriteAddAsyncKickOffDecompression(SSpriteLoadRequest* request);
void SpriteAddAsyncDecompressAsyncFunc(void* pixels, int width, int height, int64_t requestId);

// The trimmed entry of each of `frames` frames of a strip (frame width =
// width / frames) and their union box (left, right, top, bottom); false when
// a side does not fit the entries' 16 bits. `entries` holds `frames` items.
bool SpriteAdd_TrimFrames(const uint8_t* rgba, int width, int height, int frames, VXTPageEntry* entries, float box[4]);

// Start-up: the load manager's sprite services and the table's hooks.
void SpriteAdd_InstallServices();
