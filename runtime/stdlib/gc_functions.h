#pragma once
// Collector built-ins: gc_collect, gc_enable, gc_is_enabled, gc_get_stats,
// gc_target_frame_time and gc_get_target_frame_time. Main thread only.
#include "runtime/script/value/value.h"

// Registers the six built-ins in their table order (the miscellaneous
// area's registration calls it in place).
void InitGCFunctions();

void F_GCCollect(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GCEnable(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GCIsEnabled(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GCGetStats(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GCTargetFrameTime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GCGetTargetFrameTime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
