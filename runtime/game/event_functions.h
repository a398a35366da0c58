#pragma once
// Built-ins that raise events, set alarms and pace the game: event_inherited,
// event_perform, event_perform_async, event_user, event_perform_object (with
// their direct twins for compiled code), alarm_set, alarm_get,
// game_set_speed, game_get_speed. Main thread.
#include "runtime/script/value/value.h"

bool VXKVL_event_perform(CInstance* self, CInstance* other, int type, int number);
void VXKVL_event_user(CInstance* self, CInstance* other, int n);
bool VXKVL_event_object(CInstance* self, CInstance* other, int object, int type, int number);
void VXKVL_event_inherited(CInstance* self, CInstance* other);
void VXKVL_event_perform_async(int subtype, int map);

void F_EventInherited(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventPerform(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventPerformAsync(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventUser(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AlarmSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AlarmGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GameSetSpeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GameGetSpeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// event_inherited .. event_perform_object.
void InitEventFunctions();
// alarm_set, alarm_get.
void InitAlarmFunctions();
// game_set_speed, game_get_speed.
void InitGameSpeedFunctions();
