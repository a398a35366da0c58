// Events raised from script, alarms and the game speed.
#include "runtime/game/event_functions.h"

#include "runtime/async/async_request.h"
#include "runtime/ds/ds_value.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"

namespace {

constexpr int kUserEventType = 7;
constexpr int kUserEventBase = 10;  // user event n is number 10 + n

}  // namespace

bool VXKVL_event_perform(CInstance* self, CInstance* other, int type, int number) {
    return gamedata::Perform_Event(self, other, type, number);
}

// User event n goes through the ordinary dispatch as type 7, number 10 + n, so n = 3 raises number
// 13. The outcome of the dispatch is dropped, whereas event_perform hands it back to the script.
void VXKVL_event_user(CInstance* self, CInstance* other, int n) {
    gamedata::Perform_Event(self, other, kUserEventType, kUserEventBase + n);
}

bool VXKVL_event_object(CInstance* self, CInstance* other, int object, int type, int number) {
    return gamedata::Perform_Event_Object(self, other, object, type, number, false);
}

void VXKVL_event_inherited(CInstance* self, CInstance* other) {
    // The parent is looked up from Current_Object, the object whose event is running, rather than
    // from self, and the type and number raised below are the current ones too. The call therefore
    // depends on an event being in progress.
    const CObjectKV* current = gamedata::Object_Data(gamedata::Current_Object);
    if (current == nullptr) {
        VXError("Attempt to dispatch event on non-instance object");
        return;
    }
    // A negative parent index means there is nothing to inherit from; that is no error, and the
    // call does nothing.
    if (current->m_ParentIndex < 0) return;
    gamedata::Perform_Event_Object_ASync(self, other, current->m_ParentIndex, gamedata::Current_Event_Type,
                                         gamedata::Current_Event_Number);
}

// Callers give the subtype first, while CreateAsynEventWithDSMap takes the map first, so the two
// swap places here.
void VXKVL_event_perform_async(int subtype, int map) { CreateAsynEventWithDSMap(map, subtype); }

void F_EventInherited(RValue&, CInstance* self, CInstance* other, int, RValue*) { VXKVL_event_inherited(self, other); }

void F_EventPerform(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
    const int type = VXGetInt32(args, 0), number = VXGetInt32(args, 1);
    VXSetBool(&result, VXKVL_event_perform(self, other, type, number));
}

void F_EventPerformAsync(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const int subtype = VXGetInt32(args, 0);
    VXKVL_event_perform_async(subtype, VXGetRef(args, 1, int(DS_TAG_MAP), 0, nullptr, true));
}

void F_EventUser(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
    VXKVL_event_user(self, other, VXGetInt32(args, 0));
}

void F_EventObject(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
    const int object = VXGetInt32(args, 0), type = VXGetInt32(args, 1), number = VXGetInt32(args, 2);
    VXSetBool(&result, VXKVL_event_object(self, other, object, type, number));
}

void F_AlarmSet(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    // The timer is reached through self, so self has to be a real instance before SetTimer is
    // called. Otherwise the error is raised and no timer changes.
    if (!VXIsInstance(self)) {
        VXError("alarm_set() can only be called from an instance\n");
        return;
    }
    self->SetTimer(VXGetInt32(args, 0), VXGetInt32(args, 1));
}

void F_AlarmGet(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    // On this path the result is left as it was passed in.
    if (!VXIsInstance(self)) {
        VXError("alarm_get() can only be called from an instance\n");
        return;
    }
    VXSetReal(&result, self->GetTimer(VXGetInt32(args, 0)));
}

void F_GameSetSpeed(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const double value = VXGetReal(args, 0);
    const int type = VXGetInt32(args, 1);
    // A negative speed is refused before the type is looked at, so the timer keeps its rate.
    if (value < 0) {
        VXError("game_set_speed() - game time can't run backwards");
        return;
    }
    // Zero is settled first because the microsecond form divides by the value. With type 1, 20000
    // gives 1000000 / 20000 = 50 frames per second; with type 0 the value is the rate itself. A
    // positive value with another type leaves the timer alone.
    if (value == 0)
        g_GameTimer.SetFrameRate(0);
    else if (type == 1)  // microseconds per frame
        g_GameTimer.SetFrameRate(1000000.0 / value);
    else if (type == 0)  // frames per second
        g_GameTimer.SetFrameRate(value);
}

void F_GameGetSpeed(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const double fps = g_GameTimer.GetFPS();
    // Reverses the conversion in F_GameSetSpeed: at 50 frames per second type 0 gives 50, and
    // another type gives 1000000 / 50 = 20000 microseconds per frame.
    VXSetReal(&result, VXGetInt32(args, 0) == 0 ? fps : 1000000.0 / fps);
}

void InitEventFunctions() {
    // The number after each handler is its argument count and has to cover the highest index the
    // handler reads: F_EventObject reads arguments 0 to 2, so it is registered with 3.
    Function_Add("event_inherited", F_EventInherited, 0, false);
    Function_Add("event_perform", F_EventPerform, 2, false);
    Function_Add("event_perform_async", F_EventPerformAsync, 2, false);
    Function_Add("event_user", F_EventUser, 1, false);
    Function_Add("event_perform_object", F_EventObject, 3, false);
}

void InitAlarmFunctions() {
    Function_Add("alarm_set", F_AlarmSet, 2, false);
    Function_Add("alarm_get", F_AlarmGet, 1, false);
}

void InitGameSpeedFunctions() {
    Function_Add("game_set_speed", F_GameSetSpeed, 2, false);
    Function_Add("game_get_speed", F_GameGetSpeed, 2, false);
}
