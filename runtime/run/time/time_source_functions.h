#pragma once
// The script face of the time-source tree (time_source.h): the back end that
// finds sources by id and decides what each kind of source allows, and the
// built-ins over it.
//
//  S1. Misuse (an id that names nothing, an operation the source's kind
//      refuses, a failed creation) prints a line beginning "Error: " on the
//      debug console and does nothing; the returning functions give -1 (or
//      null). Argument counts and invalid settings raise script errors.
//  S2. Handles are typed references (tag 0x8000005) whose index is the id.
//  S3. Kinds: 0 the global source and the call_later parent, 1 the game
//      source, 2 time_source_create, 3 call_later. Only 2 and 3 can be
//      destroyed, stopped, reset or reconfigured; only 1 and 2 started,
//      paused or resumed. call_later sources are reached only by call_cancel.
#include <cstdint>
#include <vector>

#include "runtime/script/value/value.h"

class CConfigurableTimeSource;

int32_t TimeSource_Create(int32_t parentId, double period, int32_t units, const RValue* callback, const RValue* args,
                          int64_t repetitions, int32_t expiryType);
void TimeSource_Destroy(int32_t id);
// Every kind; for the global and game sources their descendants only.
void TimeSource_DestroyTree(int32_t id);
void TimeSource_Start(int32_t id);
void TimeSource_Pause(int32_t id);
void TimeSource_Resume(int32_t id);
void TimeSource_Stop(int32_t id);
void TimeSource_Reset(int32_t id);
void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback, const RValue* args,
                            int64_t repetitions, int32_t expiryType);
// -1 for kinds without the value (S3), without a message.
double TimeSource_GetPeriod(int32_t id);
int64_t TimeSource_GetRepsCompleted(int32_t id);
int64_t TimeSource_GetRepsRemaining(int32_t id);
int32_t TimeSource_GetUnits(int32_t id);
double TimeSource_GetTimeRemaining(int32_t id);
int32_t TimeSource_GetState(int32_t id);
int32_t TimeSource_GetParent(int32_t id);
const std::vector<CConfigurableTimeSource*>* TimeSource_GetChildren(int32_t id);
// Never prints.
bool TimeSource_Exists(int32_t id);
// 60 / x for x > 0, else positive infinity (both directions).
double Time_SecondsToBPM(double x);
double Time_BPMToSeconds(double x);
int32_t CallLater(double period, int32_t units, const RValue* callback, bool loop);
void CallCancel(int32_t id);
// Script sources alive: call_later ones and time_source_create ones.
int32_t CountTimeSources();

// Registers time_source_create .. call_cancel, in their fixed order.
void InitTimeFunctions();
