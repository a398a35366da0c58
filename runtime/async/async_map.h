#pragma once
#include <cstddef>
// The few ds_map operations that asynchronous results need: make a result
// map, add numbers and texts to it, read it back, walk a script's map, and
// destroy it. Indices are those of the runtime's ds_map table, so a map made
// here is the one scripts see as `async_load`.
//
// Every call takes the data-structure lock for its whole length; callers that
// hold "HttpMutex" took it first (async_request.h R2). Create may be called
// from job workers; the others belong to the main thread.
#include <string>

#include "runtime/script/value/value.h"

// A new empty map; its index.
int AsyncMap_Create();
bool AsyncMap_Exists(int map);
// Adds key -> real / string. An existing key keeps its value (true all the
// same); false for a null key or a map that does not exist. A null text adds
// the empty string.
bool AsyncMap_AddReal(int map, const char* key, double value);
bool AsyncMap_AddString(int map, const char* key, const char* text);
// The same, the string taking the memory-manager block `text` (its text ends
// at its first 0 byte, one at [length] at the latest) without a copy; the
// block is freed when the map refuses it.
bool AsyncMap_AddStringTaking(int map, const char* key, char* text, size_t length);
// Destroys the map (nested marked structures with it). A map that is gone
// prints "DestroyDsMap Attempting to destroy map that has already been
// destroyed %d\n" on the debug console unless quiet.
void AsyncMap_Destroy(int map, bool quiet);

// Readers: false when the map or the key is missing or the value is of
// another kind (FindReal accepts any number kind).
bool AsyncMap_FindReal(int map, const char* key, double& value);
bool AsyncMap_FindString(int map, const char* key, std::string& text);
// Entry count, -1 for a missing map.
int AsyncMap_Count(int map);

// Calls visit for each entry in the map's iteration order (values with their
// nesting marks cleared). Nothing for a missing map.
using AsyncMapVisitor = void (*)(void* context, const RValue& key, const RValue& value);
void AsyncMap_ForEach(int map, AsyncMapVisitor visit, void* context);
