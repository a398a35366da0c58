#include "runtime/game/game_events.h"

#include <cstdio>

#include "runtime/game/game_assets.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"
#include "runtime/game/instance_list_walk.h"
#include "runtime/game/running_room.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/object/object.h"

namespace gamedata {

int Current_Object = -1;
int Current_Event_Type = -1;
int Current_Event_Number = -1;
bool g_RuntimeErrorOccurred = false;

namespace {

int g_depth = 0;
constexpr int kMaxDepth = 32;

enum : uint32_t {
    INST_MARKED = 0x1,
    INST_DEACTIVATED = 0x2,
    INST_CREATE_STARTED = 0x4,
    INST_PERSISTENT = 0x40,
    INST_ROLLBACK_DESTROY = 0x100000,
    INST_LAYER_SPACE = 0x2000000,
};

// One more nesting level while it lives. Restores the saved count rather
// than counting down, so back-to-back dispatches do not wait on each other's
// read-modify-write of the counter.
struct NestDepth {
    const int saved = g_depth;
    NestDepth() { g_depth = saved + 1; }
    ~NestDepth() { g_depth = saved; }
};

struct SaveCurrent {
    int object = Current_Object, type = Current_Event_Type, number = Current_Event_Number;
    ~SaveCurrent() {
        Current_Object = object;
        Current_Event_Type = type;
        Current_Event_Number = number;
    }
};

bool OnChangeRunsAnyway(int type) { return type == 0 || type == 1 || type == 2 || type == 7 || type == 14; }

// The room-change filter.
inline __attribute__((always_inline)) bool LetThrough(CInstance* self, int type, bool force) {
    if (!g_pRunRoom) return false;
    if (self->m_kind != OBJECT_KIND_INSTANCE) VXError("Attempt to dispatch event on non-instance object");
    const uint32_t f = self->m_Instflags;
    if (type == 12) return (f & INST_CREATE_STARTED) && !g_RuntimeErrorOccurred;
    if (force || (f & INST_LAYER_SPACE) || New_Room == -1) return true;
    return ((f & INST_PERSISTENT) || g_pRunRoom->m_persistent) && OnChangeRunsAnyway(type);
}

// The core call, inlined into the dispatch entries.
inline __attribute__((always_inline)) void RunHandler(CInstance* self, CInstance* other, int objectIndex, int type,
                                                      int subtype) {
    CObjectKV* o = Object_Data(objectIndex);
    if (!o) return;
    CEvent* e;
    PFUNC_KVL_EVENT fn;
    int owner;
    if (CObjectKV::Indexed(type, subtype)) {
        const CObjectKV::SHandler& h = o->IndexedHandler(type, subtype);
        e = h.event;
        fn = h.fn;
        owner = h.owner;
    } else {
        e = o->GetEventRecursive(type, subtype);
        if (!e) return;
        fn = e->m_pHandler;
        owner = e->m_OwnerObjectID;
    }
    if (!e) return;
    NestDepth depth;
    if (g_depth - 1 >= kMaxDepth) {
        VXError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return;
    }
    SaveCurrent saved;
    Current_Object = owner;
    Current_Event_Type = type;
    Current_Event_Number = subtype;
    if (fn && !g_ArgumentRelative) {
        // A compiled event handler (CEvent::Execute's common case).
        if (Code_Error_Occured.load(std::memory_order_relaxed)) Code_Error_Occured = false;
        fn(self, other);
        return;
    }
    e->Execute(self, other);
}

}  // namespace

void Perform_Event_Object_ASync(CInstance* self, CInstance* other, int objectIndex, int type, int subtype) {
    RunHandler(self, other, objectIndex, type, subtype);
}

namespace {

// The object's dispatch index is made and names no handler for an indexed
// (type, subtype): RunHandler would find none and run nothing.
inline __attribute__((always_inline)) bool KnownToHaveNoHandler(int objectIndex, int type, int subtype) {
    if (!CObjectKV::Indexed(type, subtype)) return false;
    const CObjectKV::SHandler* index = IndexedHandlers(objectIndex, type);
    return index && !index[subtype].event;
}

}  // namespace

namespace {

__attribute__((noinline)) bool Perform_Event_Checked(CInstance* self, CInstance* other, int type, int subtype) {
    if (!self || !LetThrough(self, type, false)) return false;
    try {
        RunHandler(self, other, self->i_objectindex, type, subtype);
    } catch (const VXKVLException& e) {
        VXCatchKVLException(e);
        return false;
    }
    return true;
}

}  // namespace

namespace {

// Runs a compiled handler from the dispatch index; false when a script
// exception left it (reported).
inline __attribute__((always_inline)) bool RunIndexed(CInstance* self, CInstance* other, int type, int subtype,
                                                      const CObjectKV::SHandler& h) {
    try {
        NestDepth depth;
        SaveCurrent saved;
        Current_Object = h.owner;
        Current_Event_Type = type;
        Current_Event_Number = subtype;
        if (Code_Error_Occured.load(std::memory_order_relaxed)) Code_Error_Occured = false;
        h.fn(self, other);
    } catch (const VXKVLException& e) {
        VXCatchKVLException(e);
        return false;
    }
    return true;
}

}  // namespace

namespace {

// The common case first, with the same outcome as the checked path: an
// instance in a room with no change pending, an indexed key, a compiled
// handler and room to nest. `listedObject`: self is known to be an instance,
// a member of that object's instance list (-1: not known).
inline __attribute__((always_inline)) bool PerformEventFirst(CInstance* self, CInstance* other, int type, int subtype,
                                                             int listedObject) {
    if (self && g_pRunRoom && CObjectKV::Indexed(type, subtype) &&
        (listedObject >= 0 || self->m_kind == OBJECT_KIND_INSTANCE) && (type == 12 || New_Room == -1)) {
        // The room-change filter's answer for the clean-up event (LetThrough).
        if (type == 12 && !((self->m_Instflags & INST_CREATE_STARTED) && !g_RuntimeErrorOccurred)) return false;
        // A member of an object's list is of that object unless an object
        // change is pending (the lists follow at RelinkObjectTypes); its own
        // index lies outside the dispatch's line of the record.
        const int object = listedObject >= 0 && !(self->m_Instflags & INSTANCE_FLAG_OBJECT_CHANGED)
                               ? listedObject
                               : self->i_objectindex;
        const CObjectKV::SHandler* index = IndexedHandlers(object, type);
        if (index) {
            const CObjectKV::SHandler& h = index[subtype];
            if (!h.event) return true;  // let through, nothing to run (the checked path's answer)
            if (h.fn && g_depth < kMaxDepth && !g_ArgumentRelative) return RunIndexed(self, other, type, subtype, h);
        }
    }
    return Perform_Event_Checked(self, other, type, subtype);
}

}  // namespace

bool Perform_Event(CInstance* self, CInstance* other, int type, int subtype) {
    return PerformEventFirst(self, other, type, subtype, -1);
}

bool Perform_Event_Listed(CInstance* self, int objectIndex, int type, int subtype) {
    return PerformEventFirst(self, self, type, subtype, objectIndex);
}

namespace {

// The nesting level and the current event of a whole dispatch pass: taken
// when the pass begins and given back whenever something else than a
// compiled handler of the pass runs (the checked path, the exception report)
// and when the pass ends, however it ends. In between every handler call
// sets what RunIndexed's guards would have set.
struct PassState {
    const int depth = g_depth;
    const SaveCurrent current{};
    void Restore() const {
        g_depth = depth;
        Current_Object = current.object;
        Current_Event_Type = current.type;
        Current_Event_Number = current.number;
    }
    ~PassState() { g_depth = depth; }  // current's own destructor gives back the event
};

}  // namespace

void Perform_Event_ListedPass(int objectIndex, const std::vector<CInstance*>& members, int64_t pass, int type,
                              int subtype) {
    if (type == 12 || !CObjectKV::Indexed(type, subtype)) {
        ForEachPassMember(members, pass,
                          [=](CInstance* inst) { PerformEventFirst(inst, inst, type, subtype, objectIndex); });
        return;
    }
    // PerformEventFirst's common case for a member of the list, with the
    // guards of RunIndexed taken once for the pass: a handler's own nested
    // dispatches give back what they change, so between two members only
    // this pass writes the level and the event.
    const PassState state{};
    const bool deep = state.depth >= kMaxDepth;
    bool given = true;  // the level and the event are the pass's own
    // The list's object's handler, read again whenever an index was made or
    // dropped since (a handler may add an event, or the checked path make
    // the index).
    uint64_t generation = g_HandlerIndexGeneration - 1;
    const CObjectKV::SHandler* index = nullptr;
    CObjectKV::SHandler h{};
    ForEachPassMember(members, pass, [&](CInstance* inst) {
        if (g_pRunRoom && New_Room == -1 && !(inst->m_Instflags & INSTANCE_FLAG_OBJECT_CHANGED)) {
            if (generation != g_HandlerIndexGeneration) {
                generation = g_HandlerIndexGeneration;
                index = IndexedHandlers(objectIndex, type);
                if (index) h = index[subtype];
            }
            if (index) {
                if (!h.event) return;
                if (h.fn && !deep && !g_ArgumentRelative) {
                    given = false;
                    g_depth = state.depth + 1;
                    Current_Object = h.owner;
                    Current_Event_Type = type;
                    Current_Event_Number = subtype;
                    if (Code_Error_Occured.load(std::memory_order_relaxed)) Code_Error_Occured = false;
                    try {
                        h.fn(inst, inst);
                    } catch (const VXKVLException& e) {
                        state.Restore();
                        VXCatchKVLException(e);
                    }
                    return;
                }
            }
        }
        if (!given) {
            state.Restore();
            given = true;
        }
        PerformEventFirst(inst, inst, type, subtype, objectIndex);
    });
}

bool Perform_Event_Object(CInstance* self, CInstance* other, int objectIndex, int type, int subtype, bool force) {
    if (!self || !LetThrough(self, type, force)) return false;
    if (!KnownToHaveNoHandler(objectIndex, type, subtype)) RunHandler(self, other, objectIndex, type, subtype);
    return true;
}

void Perform_Event_All(int type, int subtype) {
    if (!g_pRunRoom || New_Room != -1) return;
    for (CInstance* inst = g_pRunRoom->m_Active.m_pFirst; inst;) {
        const uint32_t f = inst->m_Instflags;
        if (!(f & (INST_MARKED | INST_DEACTIVATED | INST_ROLLBACK_DESTROY))) {
            if (inst->m_kind != OBJECT_KIND_INSTANCE) VXError("Attempt to dispatch event on non-instance object");
            bool run;
            if (OnChangeRunsAnyway(type))
                run = (f & (INST_PERSISTENT | INST_LAYER_SPACE)) || New_Room == -1 || g_pRunRoom->m_persistent;
            else if (type == 12)
                run = (f & INST_CREATE_STARTED) && !g_RuntimeErrorOccurred;
            else
                run = (f & INST_LAYER_SPACE) || New_Room == -1;
            if (run && !KnownToHaveNoHandler(inst->i_objectindex, type, subtype))
                RunHandler(inst, inst, inst->i_objectindex, type, subtype);
        }
        inst = inst->m_pNextActive;
    }
}

void Perform_Event_TimeLine(CInstance* self, CInstance* other, int timeline, int moment) {
    if (New_Room != -1) return;
    CTimeLine* t = TimeLine_Data(timeline);
    if (!t) return;
    const uintptr_t entry = t->GetEvent(moment);
    if (!entry) return;
    SaveCurrent saved;
    Current_Object = timeline;
    Current_Event_Type = 100000;
    Current_Event_Number = t->GetStep(moment);
    if (entry & 1) {
        int id = int(entry >> 1);
        if (id <= 99999) id += 100000;
        RValue result{};
        result.kind = VALUE_UNDEFINED;
        Script_Perform(id, self, other, 0, &result, nullptr);
        FREE_RValue(&result);
    } else {
        reinterpret_cast<CEvent*>(entry)->Execute(self, other);
    }
}

CEvent* Find_Event(int objectIndex, int type, int subtype, int* owner) {
    if (owner) *owner = objectIndex;
    CObjectKV* o = Object_Data(objectIndex);
    CEvent* e = o ? o->GetEventRecursive(type, subtype) : nullptr;
    if (e && owner) *owner = e->m_OwnerObjectID;
    return e;
}

// ---- Names ------------------------------------------------------------------------

const char* KeyToStr(int key) {
    static char buffer[64];
    switch (key) {
    case 0:
        return "<no key>";
    case 1:
        return "<any key>";
    case 8:
        return "<Backspace>";
    case 9:
        return "<Tab>";
    case 13:
        return "<Enter>";
    case 16:
        return "<Shift>";
    case 17:
        return "<Ctrl>";
    case 18:
        return "<Alt>";
    case 27:
        return "<Escape>";
    case 32:
        return "<Space>";
    case 33:
        return "<Page Up>";
    case 34:
        return "<Page Down>";
    case 35:
        return "<End>";
    case 36:
        return "<Home>";
    case 37:
        return "<Left>";
    case 38:
        return "<Up>";
    case 39:
        return "<Right>";
    case 40:
        return "<Down>";
    case 45:
        return "<Insert>";
    case 46:
        return "<Delete>";
    case 106:
        return "Keypad *";
    case 107:
        return "Keypad +";
    case 109:
        return "Keypad -";
    case 110:
        return "Keypad .";
    case 111:
        return "Keypad /";
    default:
        break;
    }
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90))
        std::snprintf(buffer, sizeof buffer, "%c-key", key);
    else if (key >= 96 && key <= 105)
        std::snprintf(buffer, sizeof buffer, "Keypad-%d", key - 96);
    else if (key >= 112 && key <= 123)
        std::snprintf(buffer, sizeof buffer, "F%d", key - 111);
    else
        return "<unknown>";
    return buffer;
}

const char* MouseToStr(int s) {
    static const char* const names[] = {"Left Button",    "Right Button",    "Middle Button",  "No Button",
                                        "Left Pressed",   "Right Pressed",   "Middle Pressed", "Left Released",
                                        "Right Released", "Middle Released", "Mouse Enter",    "Mouse Leave"};
    static char buffer[64];
    if (s >= 0 && s <= 11) return names[s];
    if (s == 16) return "Joystick 1 Left";
    if (s == 17) return "Joystick 1 Right";
    if (s == 18) return "Joystick 1 Up";
    if (s == 19) return "Joystick 1 Down";
    if (s >= 21 && s <= 28) {
        std::snprintf(buffer, sizeof buffer, "Joystick 1 Button %d", s - 20);
        return buffer;
    }
    if (s == 31) return "Joystick 2 Left";
    if (s == 32) return "Joystick 2 Right";
    if (s == 33) return "Joystick 2 Up";
    if (s == 34) return "Joystick 2 Down";
    if (s >= 36 && s <= 43) {
        std::snprintf(buffer, sizeof buffer, "Joystick 2 Button %d", s - 35);
        return buffer;
    }
    static const char* const glob[] = {"Glob Left Button",   "Glob Right Button",   "Glob Middle Button",
                                       "Glob Left Pressed",  "Glob Right Pressed",  "Glob Middle Pressed",
                                       "Glob Left Released", "Glob Right Released", "Glob Middle Released"};
    if (s >= 50 && s <= 58) return glob[s - 50];
    if (s == 60) return "Mouse Wheel Up";
    if (s == 61) return "Mouse Wheel Down";
    return "<unknown>";
}

const char* OtherToStr(int s) {
    static const char* const names[] = {"Outside Room", "Intersect Boundary", "Game Start",    "Game End",
                                        "Room Start",   "Room End",           "No More Lives", "Animation End",
                                        "End Of Path",  "No More Health"};
    static char buffer[64];
    if (s >= 0 && s <= 9) return names[s];
    if (s >= 10 && s <= 25) {
        std::snprintf(buffer, sizeof buffer, "User Defined %d", s - 10);
        return buffer;
    }
    if (s == 30) return "Close Button";
    if (s >= 40 && s <= 47) {
        std::snprintf(buffer, sizeof buffer, "Outside View %d", s - 40);
        return buffer;
    }
    if (s >= 50 && s <= 57) {
        std::snprintf(buffer, sizeof buffer, "Boundary View %d", s - 50);
        return buffer;
    }
    if (s == 58) return "Animation Update";
    return "<unknown>";
}

const char* WebToStr(int s) {
    switch (s) {
    case 60:
        return "Image Loaded";
    case 61:
        return "Sound Loaded";
    case 62:
        return "HTTP";
    case 63:
        return "Dialog";
    case 67:
        return "Cloud";
    case 68:
        return "Networking";
    case 69:
        return "Steam";
    case 70:
        return "Social";
    case 71:
        return "Push";
    case 72:
        return "Save-Load";
    case 73:
        return "Audio Recording";
    case 74:
        return "Audio Playback";
    case 75:
        return "System Event";
    case 80:
        return "Audio Playback Ended";
    default:
        return "<unknown>";
    }
}

const char* StepToStr(int s) { return s == 1 ? "Begin" : s == 2 ? "End" : ""; }

const char* Get_Event_Name(int type, int subtype) {
    static char buffer[512];
    switch (type) {
    case 0:
        return "Create Event";
    case 1:
        return "Destroy Event";
    case 2:
        std::snprintf(buffer, sizeof buffer, "Alarm Event for alarm %d", subtype);
        break;
    case 3:
        std::snprintf(buffer, sizeof buffer, " Step Event%d", subtype);
        break;
    case 4:
        std::snprintf(buffer, sizeof buffer, " Step Event%s", Object_Name(subtype));
        break;
    case 5:
        std::snprintf(buffer, sizeof buffer, "%s%s%s", "Keyboard Event for ", KeyToStr(subtype), " Key");
        break;
    case 6:
        std::snprintf(buffer, sizeof buffer, "%s%s", "Mouse Event for ", MouseToStr(subtype));
        break;
    case 7:
        if (subtype >= 60)
            std::snprintf(buffer, sizeof buffer, "Async Event: %s", subtype <= 80 ? WebToStr(subtype) : "<unknown>");
        else
            std::snprintf(buffer, sizeof buffer, "%s%s", "Other Event: ", OtherToStr(subtype));
        break;
    case 8:
        return "Draw Event";
    case 9:
        std::snprintf(buffer, sizeof buffer, "%s%s%s", "Key Press Event for ", KeyToStr(subtype), " Key");
        break;
    case 10:
        std::snprintf(buffer, sizeof buffer, "%s%s%s", "Key Release Event for ", KeyToStr(subtype), " Key");
        break;
    case 14:
        return "PreCreate Event";
    default:
        return "<Unknown Event>";
    }
    return buffer;
}

}  // namespace gamedata
