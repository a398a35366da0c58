#pragma once
// The collector's stress mode: a complete young collection at every safe
// point, so that a store which missed the write barrier (gc_hooks.h B1) frees
// a struct that is still referenced at once, where the store happened,
// instead of some frames later.
//
//  S1. A safe point is where no script code runs (gc.h C5): the end of the
//      outermost compiled call. What the caller of that call still holds on
//      the native stack (self, other, the result, the arguments) is kept
//      alive for the collection's length, as dynamic roots.
//  S2. Every 16th safe point collects up to generation 2 instead, so that
//      objects and root sets are promoted and stores into older objects
//      happen.
//  S3. Off unless KV_GC_STRESS is set to a value other than "0" in the
//      environment at start-up; GCStressSetEnabled switches it later. No
//      collection while one is running (a dispose method calling compiled
//      code) or while collection is off.
#include "runtime/script/gc/gc_hooks.h"

extern bool g_GCStressMode;

void GCStressSetEnabled(bool on);
// Collections the stress mode has run (tests).
int GCStressCollections();

// S1. The safe point of an outermost call that ended; null pointers and an
// empty argument list are fine.
void GCStressCollect(VXObjectBase* self, VXObjectBase* other, const RValue* result, int argc, RValue* const* args);
inline void GCSafePoint(VXObjectBase* self, VXObjectBase* other, const RValue* result = nullptr, int argc = 0,
                        RValue* const* args = nullptr) {
    if (g_GCStressMode) GCStressCollect(self, other, result, argc, args);
}
