// The built-in variables' view of the running room: its settings and views,
// its caption, the room order and the layers its instances are on
// (g_BuiltinOwnerHooks). Without a running room the hooks answer "no room".
#include <cmath>
#include <cstdint>

#include "runtime/game/builtin_game_state.h"
#include "runtime/game/instance.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/room/room_table.h"

namespace rooms {

namespace {

using F = EBuiltinRoomField;

// The rows hand over values already rounded; out-of-range ones saturate.
int32_t Int32(double value) {
    // NaN fails both comparisons below and would reach the cast, whose result is undefined for it.
    if (std::isnan(value)) return 0;
    // The limits are tested before the cast because converting a double outside the int range is
    // undefined; 3e9 becomes 2147483647.
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return int32_t(value);
}

CViewKV* ViewOf(CRoom* room, int view) {
    // An index outside 0..kRoomViewCount - 1 selects view 0, so -1 reads and writes the first view
    // instead of failing.
    return view >= 0 && view < int(kRoomViewCount) ? room->m_views[view] : room->m_views[0];
}

// The integer fields of the room and its views, null for the others.
int32_t* IntField(CRoom* room, F field, int view) {
    // The view is looked up even for the room-wide fields, which works for any index because
    // ViewOf falls back to view 0. It needs the room's view objects to exist, as they do from its
    // constructor to its destructor.
    CViewKV& v = *ViewOf(room, view);
    switch (field) {
    case F::Width:
        return &room->m_width;
    case F::Height:
        return &room->m_height;
    case F::Speed:
        return &room->m_speed;
    case F::ViewXPort:
        return &v.portX;
    case F::ViewYPort:
        return &v.portY;
    case F::ViewWPort:
        return &v.portWidth;
    case F::ViewHPort:
        return &v.portHeight;
    case F::ViewHBorder:
        return &v.borderH;
    case F::ViewVBorder:
        return &v.borderV;
    case F::ViewHSpeed:
        return &v.speedH;
    case F::ViewVSpeed:
        return &v.speedV;
    case F::ViewObject:
        return &v.objectFollow;
    case F::ViewSurfaceId:
        return &v.surfaceId;
    case F::ViewCamera:
        return &v.cameraId;
    default:
        return nullptr;
    }
}
float* FloatField(CRoom* room, F field, int view) {
    CViewKV& v = *ViewOf(room, view);
    switch (field) {
    case F::ViewXView:
        return &v.viewX;
    case F::ViewYView:
        return &v.viewY;
    case F::ViewWView:
        return &v.viewWidth;
    case F::ViewHView:
        return &v.viewHeight;
    case F::ViewAngle:
        return &v.angle;
    default:
        return nullptr;
    }
}
// Returns a pointer into the room or view, as its two siblings do, so one lookup serves both
// reading and writing. A field is named by at most one of the three functions.
bool* FlagField(CRoom* room, F field, int view) {
    switch (field) {
    case F::Persistent:
        return &room->m_persistent;
    case F::ViewsEnabled:
        return &room->m_enableViews;
    case F::ViewVisible:
        return &ViewOf(room, view)->visible;
    default:
        return nullptr;
    }
}

// Tries the integer, float and flag lookups in turn and widens the hit to double. A field none of
// them knows gives false and leaves *out unwritten.
bool GetSetting(F field, int view, double* out) {
    CRoom* room = Run_Room;
    if (room == nullptr) return false;
    if (const int32_t* i = IntField(room, field, view)) {
        *out = *i;
    } else if (const float* f = FloatField(room, field, view)) {
        *out = *f;
    } else if (const bool* b = FlagField(room, field, view)) {
        *out = *b ? 1 : 0;
    } else {
        return false;
    }
    return true;
}

// Mirrors GetSetting, storing the value in the type of the field found: integers saturate through
// Int32, floats lose double precision, and a flag is set only by a value above 0, so 0.5 turns it
// on while 0 and -1 turn it off.
bool SetSetting(F field, int view, double value) {
    CRoom* room = Run_Room;
    if (room == nullptr) return false;
    if (int32_t* i = IntField(room, field, view)) {
        *i = Int32(value);
    } else if (float* f = FloatField(room, field, view)) {
        *f = float(value);
    } else if (bool* b = FlagField(room, field, view)) {
        *b = value > 0;
    } else {
        return false;
    }
    return true;
}

// Layout kind of a layer as the instance variables read it: 2 laid out in
// the view rectangle, 4 in the GUI rectangle, 0 a room layer.
int LayoutKind(const CLayer* layer) {
    if (layer->m_passKind == kPassUIView) return 2;
    if (layer->m_passKind == kPassUIGui) return 4;
    return 0;
}

// Both outputs are written only when the layer is found; on false the caller's variables keep
// their old values.
bool FindLayer(int layerId, bool* dynamic, int* layoutKind) {
    CRoom* room = Run_Room;
    const CLayer* layer = room != nullptr ? CLayerManager::GetLayerFromID(room, layerId) : nullptr;
    if (layer == nullptr) return false;
    *dynamic = layer->m_dynamic;
    *layoutKind = LayoutKind(layer);
    return true;
}

}  // namespace

// The hooks look up Run_Room at each call rather than capturing a room, so they follow room
// changes without being installed again.
void InstallRoomOwnerHooks() {
    SVXBuiltinOwnerHooks& h = g_BuiltinOwnerHooks;
    h.getSetting = GetSetting;
    h.setSetting = SetSetting;
    // Hands out the room's own text, not a copy. The pointer goes stale once SetCaption or Clear
    // replaces the caption.
    h.caption = []() -> const char* {
        CRoom* room = Run_Room;
        return room != nullptr ? room->m_pCaption : nullptr;
    };
    h.setCaption = [](const char* text) {
        // Without a running room the new caption is dropped, not remembered for the next room.
        if (CRoom* room = Run_Room) room->SetCaption(text);
    };
    h.roomFirst = Room_First;
    h.roomLast = Room_Last;
    h.findLayer = FindLayer;
    h.removeFromLayer = [](CInstance* inst) { CLayerManager::RemoveInstance(Run_Room, inst); };
    h.addToLayer = [](CInstance* inst, int layerId) {
        CRoom* room = Run_Room;
        if (room == nullptr) return;
        // An id that names no layer of the running room leaves the instance as it was.
        if (CLayer* layer = CLayerManager::GetLayerFromID(room, layerId))
            CLayerManager::AddInstanceToLayer(room, layer, inst);
    };
}

}  // namespace rooms
