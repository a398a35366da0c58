#pragma once
// The C-style interface through which native parts of the runtime (and
// native extension modules) build maps for scripts and use queues by index:
// asynchronous results, system queries and the like.
//
// CreateDsMap may run on any thread: it fills the new map unseen and takes
// the data-structure lock only to place it. The other map calls hold the lock
// for the whole call. Adding to and destroying maps that scripts can already
// see happens on the main thread. The queue calls go through the ds_queue
// built-ins (main thread), so a bad non-negative index raises their error.
#include <cstdint>

#include "runtime/script/value/value.h"

class CDS_Map;
class CDS_List;

// A new 256-bucket map from `count` (key text, double number, text or null)
// triples: the text as a string when given, else the number as a real; a
// repeated key keeps its first value. Returns the map's index.
int CreateDsMap(int count, ...);
// The map of an index, or null.
CDS_Map* GetDsMap(int index);
// Add one entry to a live map when the key is absent. False for a null key,
// an index outside the table or an empty slot; true otherwise (also when the
// key was present and left unchanged).
bool AddToDsMap(int index, const char* key, double number);
bool AddToDsMap(int index, const char* key, const char* text);  // null text: empty string
bool AddBoolToDsMap(int index, const char* key, bool flag);
bool AddObjectToDsMap(int index, const char* key, VXObjectBase* object);
// Destroys a live map (ds_map_destroy's path); otherwise, unless quiet,
// "DestroyDsMap Attempting to destroy map that has already been destroyed
// %d\n" goes to the debug console.
void DestroyDsMap(int index, bool quiet);
void DestroyDsList(int index);

// Add one entry to a map with a given index when the key is absent; true
// when added. The index must name a live map (the caller guarantees it;
// a dead one gives false).
bool F_DsMapAdd_Internal(int index, const char* key, double number);
bool F_DsMapAdd_Internal(int index, const char* key, int64_t number, bool unused);
bool F_DsMapAdd_Internal(int index, const char* key, const RValue* value);
bool F_DsMapAdd_Internal(int index, const char* key, const char* text);
bool F_DsMapAdd_Internal(int index, double key, double number);
bool F_DsMapAdd_Internal(int index, double key, const char* text);

// Queue calls (nothing for a negative index; size 0).
int DsQueueCreate();
// `count` (double number, text or null) pairs, enqueued in order.
void DsQueueEnqueue(int queue, int count, ...);
// `count` (double number, pointer or null) pairs; a pointer becomes a
// pointer value (kind 3).
void DsQueueEnqueuePtr(int queue, int count, ...);
void DsQueueDequeue(int queue, RValue* result);
int DsQueueSize(int queue);
void DsQueueClear(int queue);
