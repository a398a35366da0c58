// The per-instance built-in variables, ids 0 to 92: getters and setters over
// the instance record, called with an instance as self (the table hands a
// struct bound as self its own cells instead, builtin_variables.h B5).
// Physics rows are answered by the physics layer; layer rows reach the current room's layers through the owner hooks.
#include <algorithm>
#include <cmath>

#include "runtime/async/async_request.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/builtin_rows.h"
#include "runtime/game/builtin_variables.h"
#include "runtime/game/game_standin.h"
#include "runtime/game/instance.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/running_room.h"
#include "runtime/script/call/error.h"

using namespace builtin_rows;

namespace {

using Inst = CInstance;

// True when at least one bit of the mask is set, so a mask combining several flags would test for
// any of them, not for all.
bool Has(const Inst* inst, uint32_t flag) { return (inst->m_Instflags & flag) != 0; }
// Changes only the bits in the mask and runs nothing else. A flag whose change must reach another
// system needs its own setter, as solid does with the collision calls in SV_Solid.
void Put(Inst* inst, uint32_t flag, bool on) {
    inst->m_Instflags = on ? (inst->m_Instflags | flag) : (inst->m_Instflags & ~flag);
}
// Real with one argument reads a number out of the value. The two-argument form used by the
// getters writes a number into v, and its result becomes the getter's result.
float Float(const RValue* v) { return static_cast<float>(Real(v)); }
// The value narrowed to a float, then rounded to the nearest integer.
int RoundedFloat(const RValue* v) { return static_cast<int>(std::nearbyint(Float(v))); }

// ---------------------------------------------------------------------------
// Position and motion
// ---------------------------------------------------------------------------

// Rows over one float field, read widened and written narrowed.
template <float Inst::*Field>
bool GV_Field(Inst* self, int, RValue* v) {
    // The field is read as it stands, with no recomputation, so whatever writes it must leave the
    // final value there.
    return Real(v, self->*Field);
}
// A plain store with no side effects, for fields where nothing else has to follow a change. The
// value is narrowed to single precision, so writing 0.1 reads back as about 0.1000000015.
template <float Inst::*Field>
bool SV_Field(Inst* self, int, RValue* v) {
    self->*Field = Float(v);
    return true;
}
// Rows whose write goes through a motion operation.
template <void (Inst::*Apply)(float)>
bool SV_Apply(Inst* self, int, RValue* v) {
    (self->*Apply)(Float(v));
    // Success is reported whatever the operation did, since Apply returns nothing.
    return true;
}

// Goes through SetPosition with the current y passed back unchanged, so a write to one axis is
// handled as a move of the instance and not as a bare field store like xprevious.
bool SV_X(Inst* self, int, RValue* v) {
    self->SetPosition(Float(v), self->i_y);
    return true;
}
bool SV_Y(Inst* self, int, RValue* v) {
    self->SetPosition(self->i_x, Float(v));
    return true;
}

// ---------------------------------------------------------------------------
// Identity, flags and depth
// ---------------------------------------------------------------------------

template <uint32_t Flag_>
bool GV_Flag(Inst* self, int, RValue* v) {
    // Flag_ is a template argument so that each flag gets its own function with the table's common
    // signature. The same getter serves flags that scripts can write and flags that they cannot.
    return Flag(v, Has(self, Flag_));
}
// Flag rows written from the value rounded as a float (non-zero: set).
template <uint32_t Flag_>
bool SV_FlagNonZero(Inst* self, int, RValue* v) {
    // Under the default rounding mode ties go to the even integer, so 0.5 rounds to 0 and clears
    // the flag, while 0.6 sets it. A negative value such as -1 sets it too, unlike in
    // SV_FlagPositive.
    Put(self, Flag_, RoundedFloat(v) != 0);
    return true;
}
// Flag rows written from the rounded value (above zero: set).
template <uint32_t Flag_>
bool SV_FlagPositive(Inst* self, int, RValue* v) {
    self->PathBlock();  // every timeline setter makes the block
    // The flag itself lives in m_Instflags and not in the block, so GV_Flag can read it on an
    // instance that has no block. Here -1 clears the flag.
    Put(self, Flag_, Rounded(v) > 0);
    return true;
}

bool GV_ObjectIndex(Inst* self, int, RValue* v) { return Ref(v, kRefObject, self->i_objectindex); }
bool GV_Id(Inst* self, int, RValue* v) { return Ref(v, kRefInstance, self->i_id); }

// An index outside 0 to INSTANCE_ALARM_COUNT - 1 falls back to slot 0 instead of failing. Reading
// or writing alarm[-1] therefore acts on alarm[0], and the timer calls only receive indices in
// range.
int AlarmOf(int index) { return index >= 0 && index < INSTANCE_ALARM_COUNT ? index : 0; }
bool GV_Alarm(Inst* self, int index, RValue* v) { return Real(v, self->GetTimer(AlarmOf(index))); }
bool SV_Alarm(Inst* self, int index, RValue* v) {
    // Truncates toward zero, unlike the rounding used by the flag setters: 2.9 stores 2 and -0.5
    // stores 0.
    self->SetTimer(AlarmOf(index), static_cast<int>(std::trunc(Real(v))));
    return true;
}

// Setting and clearing are not mirror images. Setting marks the bounding box and the collision
// state dirty, while clearing may take the instance out of collision altogether, depending on its
// object and on the global switch.
bool SV_Solid(Inst* self, int, RValue* v) {
    if (Rounded(v) != 0) {
        // The box is marked dirty along with the solid bit, so the next bbox read through GV_BBox
        // recomputes it.
        self->m_Instflags |= INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY;
        CollisionMarkDirty(self);
        return true;
    }
    self->m_Instflags &= ~INSTANCE_FLAG_SOLID;
    // An instance without an object counts as having no collision flags, so on clearing solid it
    // is removed unless the global switch keeps everything in.
    const uint32_t objectFlags = self->m_pObject != nullptr ? self->m_pObject->m_Flags : 0;
    // The instance stays in collision if the switch adds all objects or if its object carries
    // either collision flag; being solid was then not the only reason for it to be there. The
    // solid bit is already cleared when CollisionRemove runs.
    if (!g_fast_collision_add_all_objects &&
        (objectFlags & (gamedata::OBJECT_FLAG_COLLISION | gamedata::OBJECT_FLAG_IN_COLLISION)) == 0)
        CollisionRemove(self);
    return true;
}

bool GV_CollisionSpace(Inst* self, int, RValue* v) {
    // The GUI flag is tested first, so an instance with both flags reads 2. With only the UI layer
    // flag it reads 1, and with neither 0.
    return Real(v, Has(self, INSTANCE_FLAG_UI_LAYER_GUI) ? 2 : Has(self, INSTANCE_FLAG_UI_LAYER) ? 1 : 0);
}

bool GV_Depth(Inst* self, int, RValue* v) { return Real(v, self->i_depth); }
bool SV_Depth(Inst* self, int, RValue* v) {
    // Refused before the value is even read: the depth stays as it was, and false tells the caller
    // that the set failed.
    if (Has(self, INSTANCE_FLAG_UI_LAYER)) {
        VXError("Can't set depth on instance on ui layers");
        return false;
    }
    const float depth = Float(v);
    // Writing the same depth again queues nothing. The comparison is made after narrowing, so two
    // doubles that narrow to the same float count as equal.
    if (depth == self->i_depth) return true;
    self->i_depth = depth;
    // The new depth is stored at once, but the instance is also queued in g_InstanceChangeDepth
    // for whoever processes that list. The search keeps it to one entry: setting depth to 10 and
    // then 20 before the list is processed leaves one entry, with i_depth at 20. The search is
    // linear in the length of the list.
    if (std::find(g_InstanceChangeDepth.begin(), g_InstanceChangeDepth.end(), self) == g_InstanceChangeDepth.end())
        g_InstanceChangeDepth.push_back(self);
    return true;
}

template <float SInstanceBBox::*Edge>
bool GV_BBox(Inst* self, int, RValue* v) {
    // The box is computed on demand, so reading an edge can change the instance. The check must
    // come before the read, or a script that moves an instance and then reads bbox_left could get
    // the old edge.
    if (Has(self, INSTANCE_FLAG_BBOX_DIRTY)) self->Compute_BoundingBox(true);
    return Real(v, self->i_bbox.*Edge);
}

// ---------------------------------------------------------------------------
// Sprite and drawing
// ---------------------------------------------------------------------------

bool GV_SpriteIndex(Inst* self, int, RValue* v) { return Ref(v, kRefSprite, self->i_spriteindex); }
// The value is read as a sprite reference and handed to SetSpriteIndex instead of being stored
// here, so a sprite change has one entry point. The mask setter works the same way through
// Set_MaskIndex.
bool SV_SpriteIndex(Inst* self, int, RValue* v) {
    self->SetSpriteIndex(VXGetRef(v, 0, kRefSprite, 0, nullptr, true));
    return true;
}
bool GV_MaskIndex(Inst* self, int, RValue* v) { return Ref(v, kRefSprite, self->i_maskindex); }
bool SV_MaskIndex(Inst* self, int, RValue* v) {
    self->Set_MaskIndex(VXGetRef(v, 0, kRefSprite, 0, nullptr, true));
    return true;
}

// Goes through GetImageIndex and not straight to i_imageindex, which is why this row is registered
// with add and not AddField.
bool GV_ImageIndex(Inst* self, int, RValue* v) { return Real(v, self->GetImageIndex()); }
// Shared by image_index and image_single. The frame and the wrap total are set together, so a
// total counted up for the earlier frame is not carried over to the new one.
void SetFrame(Inst* self, float frame) {
    self->i_imageindex = frame;
    self->i_frameWrapTotal = 0;
}
bool SV_ImageIndex(Inst* self, int, RValue* v) {
    SetFrame(self, Float(v));
    return true;
}
// Reads -1 while the image speed is non-zero, and the current frame when the speed is 0.
bool GV_ImageSingle(Inst* self, int, RValue* v) {
    return Real(v, self->i_imagespeed != 0 ? -1.0 : double(self->GetImageIndex()));
}
bool SV_ImageSingle(Inst* self, int, RValue* v) {
    const float frame = Float(v);
    // A negative value restarts animation at speed 1 and leaves the current frame alone. Writing 3
    // instead sets frame 3 and stops the animation, after which the getter gives the frame and not
    // -1.
    if (frame < 0) {
        self->i_imagespeed = 1;
        return true;
    }
    SetFrame(self, frame);
    self->i_imagespeed = 0;
    return true;
}
bool GV_ImageNumber(Inst* self, int, RValue* v) { return Real(v, self->GetImageNumber()); }

// sprite_width, sprite_height, sprite_xoffset, sprite_yoffset: a sprite
// measure times the scale, in single precision; 0 without a sprite.
template <int CSprite::*Measure, float Inst::*Scale>
bool GV_SpriteMeasure(Inst* self, int, RValue* v) {
    // The index is checked before the lookup and the resulting pointer again before use, so either
    // a missing sprite or null data gives 0.
    CSprite* sprite =
        Sprite_Exists(self->i_spriteindex) ? Sprite_Data(self->i_spriteindex) : nullptr;
    // The sign of the scale is kept: a sprite 64 wide at image_xscale -0.5 reads a sprite_width of
    // -32. Image angle plays no part.
    return Real(v, sprite != nullptr ? static_cast<float>(sprite->*Measure) * (self->*Scale) : 0.0f);
}

bool SV_ImageAlpha(Inst* self, int, RValue* v) {
    self->i_imagealpha = Float(v);
    // Must follow the store, because the call gets only the instance and has to find the new alpha
    // there.
    Instance_UpdatePlainDraw(self);
    return true;
}
bool GV_ImageBlend(Inst* self, int, RValue* v) { return Real(v, self->i_imageblend); }
bool SV_ImageBlend(Inst* self, int, RValue* v) {
    // Read as a 32-bit unsigned integer and not through Float, because a float holds whole numbers
    // exactly only up to 16777216 and could lose the low bits of larger values.
    self->i_imageblend = VXGetUint32(v, 0);
    Instance_UpdatePlainDraw(self);
    return true;
}

// ---------------------------------------------------------------------------
// Path and timeline (values of an instance without a block in brackets)
// ---------------------------------------------------------------------------

template <float SInstancePathTimeline::*Field, int Without>
bool GV_PathField(Inst* self, int, RValue* v) {
    // Reading never creates the block. An instance without one answers with the Without argument,
    // so path_scale reads 1 and timeline_position -1. Once any setter has made the block, all of
    // these rows read from it.
    return Real(v, self->pPath != nullptr ? double(self->pPath->*Field) : double(Without));
}
template <float SInstancePathTimeline::*Field>
bool SV_PathField(Inst* self, int, RValue* v) {
    // PathBlock supplies the block, so the first write to any of these rows is enough to give the
    // instance one.
    self->PathBlock()->*Field = Float(v);
    return true;
}
template <void (Inst::*Apply)(float)>
bool SV_PathApply(Inst* self, int, RValue* v) {
    // The result is dropped on purpose: the call is there so that the block exists before the
    // motion operation runs.
    self->PathBlock();
    (self->*Apply)(Float(v));
    return true;
}
bool GV_PathIndex(Inst* self, int, RValue* v) {
    // An instance without a block gives the reference -1, still tagged as a path.
    return Ref(v, kRefPath, self->pPath != nullptr ? self->pPath->i_pathindex : -1);
}
bool GV_PathEndAction(Inst* self, int, RValue* v) {
    return Real(v, self->pPath != nullptr ? self->pPath->i_pathend : 0);
}
bool SV_PathEndAction(Inst* self, int, RValue* v) {
    // Rounded after narrowing to float, so 1.6 stores 2 and 2.5 stores 2 under the default
    // rounding mode.
    self->PathBlock()->i_pathend = RoundedFloat(v);
    return true;
}
bool GV_TimelineIndex(Inst* self, int, RValue* v) {
    return Ref(v, kRefTimeline, self->pPath != nullptr ? self->pPath->i_timelineindex : -1);
}
bool SV_TimelineIndex(Inst* self, int, RValue* v) {
    // Takes the value as a number and rounds it, where the sprite and layer setters go through
    // VXGetRef. The getter still hands the index back as a timeline reference.
    self->PathBlock()->i_timelineindex = RoundedFloat(v);
    return true;
}

// ---------------------------------------------------------------------------
// Event data and frame values (self ignored)
// ---------------------------------------------------------------------------

bool GV_AsyncLoad(Inst*, int, RValue* v) { return Ref(v, kRefMap, g_HTTP_AsyncLoad); }
bool GV_EventData(Inst*, int, RValue* v) { return Ref(v, kRefMap, g_EventDataMapIndex); }
// Has no map behind it: every read gives the map reference -1.
bool GV_IapData(Inst*, int, RValue* v) { return Ref(v, kRefMap, -1); }
bool GV_DisplayAA(Inst*, int, RValue* v) {
    // The hook is optional, and without it the level reads 0.
    return Real(v, g_BuiltinOwnerHooks.multisampleLevels ? g_BuiltinOwnerHooks.multisampleLevels() : 0);
}
bool GV_DeltaTime(Inst*, int, RValue* v) { return Real(v, double(g_KVL_DeltaTime)); }
bool GV_WebglEnabled(Inst*, int, RValue* v) { return Real(v, 1); }

// ---------------------------------------------------------------------------
// Layers and sequences
// ---------------------------------------------------------------------------

// The instance's layer in the current room: false when it is on none.
bool LayerOf(Inst* self, bool* dynamic, int* layoutKind) {
    *dynamic = false;
    *layoutKind = 0;
    // The flag is tested first, so a stale m_nLayerID on an instance that is on no layer is never
    // looked up. Both outputs are set beforehand and stay defined when the lookup is skipped.
    return Has(self, INSTANCE_FLAG_ON_LAYER) && g_BuiltinOwnerHooks.findLayer != nullptr &&
           g_BuiltinOwnerHooks.findLayer(self->m_nLayerID, dynamic, layoutKind);
}
bool GV_Layer(Inst* self, int, RValue* v) {
    bool dynamic;
    int layout;
    // A dynamic layer is reported as -1, just like no layer at all, so a script cannot tell the
    // two apart through this row.
    return Ref(v, kRefLayer, LayerOf(self, &dynamic, &layout) && !dynamic ? self->m_nLayerID : -1);
}
// Moves the instance in a fixed order: leave the old layer, store the new id, then join the new
// layer if the lookup finds it. INSTANCE_FLAG_ON_LAYER is not touched here, yet LayerOf needs it,
// so the hooks are what must keep it current.
bool SV_Layer(Inst* self, int, RValue* v) {
    const int layer = VXGetRef(v, 0, kRefLayer, 0, nullptr, true);
    const SVXBuiltinOwnerHooks& h = g_BuiltinOwnerHooks;
    // Runs before m_nLayerID is overwritten, because the hook gets only the instance and the old
    // id can still be read from it.
    if (h.removeFromLayer != nullptr) h.removeFromLayer(self);
    self->m_nLayerID = layer;
    bool dynamic;
    int layout;
    // When the lookup fails, the instance has left its old layer and joined no other, but
    // m_nLayerID keeps the requested id and the write still counts as a success.
    if (h.findLayer != nullptr && h.findLayer(layer, &dynamic, &layout) && h.addToLayer != nullptr)
        h.addToLayer(self, layer);
    return true;
}
bool GV_OnUiLayer(Inst* self, int, RValue* v) {
    bool dynamic;
    int layout;
    // Dynamic layers count here, so this can be true while layer reads -1. The answer comes from
    // the layer lookup, not from the UI layer flags that depth and collision_space test.
    return Flag(v, LayerOf(self, &dynamic, &layout) && (layout == 4 || layout == 2));
}
bool GV_SequenceInstance(Inst* self, int, RValue* v) {
    // An instance with no owning sequence reads as undefined, not as a number such as -1.
    if (self->m_pSequenceOwner == nullptr)
        VXSetUndefined(v);
    else
        VXSetObject(v, self->m_pSequenceOwner);
    return true;
}
bool SV_DrawnBySequence(Inst* self, int, RValue* v) {
    Put(self, INSTANCE_FLAG_DRAWN_BY_SEQUENCE, VXGetBool(v, 0));
    return true;
}

// ---------------------------------------------------------------------------
// Physics: the rows are answered by the physics layer's services
// ---------------------------------------------------------------------------

template <int Row>
bool GV_Physics(Inst* self, int index, RValue* v) {
    // Row is fixed at compile time, so one service function can answer all the rows while each
    // table entry keeps the common signature. Without a service the read still succeeds and gives
    // undefined.
    if (g_PhysicsInstanceServices.get) return g_PhysicsInstanceServices.get(self, Row, index, v);
    VXSetUndefined(v);
    return true;
}
template <int Row>
bool SV_Physics(Inst* self, int index, RValue* v) {
    // Unlike the getter, a write without a service fails and returns false.
    return g_PhysicsInstanceServices.set ? g_PhysicsInstanceServices.set(self, Row, index, v) : false;
}

// A row whose getter reads a float field as it is, named in the table so that
// the direct get reads the field itself (builtin_variables.h B6).
template <float Inst::*Field>
void AddField(const char* name, PFUNC_BUILTIN_VARIABLE setter) {
    // The row is always registered as writable, so setter must not be null; read-only rows go
    // through add.
    Variable_BuiltIn_Add(name, GV_Field<Field>, setter, true);
    // The field pointer is attached to the last row only if that row carries this getter. Should
    // the registration not have appended a row, an unrelated entry is not given the wrong field.
    if (builtin_numb > 0 && builtin_variables[builtin_numb - 1].f_getroutine == GV_Field<Field>)
        builtin_variables[builtin_numb - 1].f_floatField = Field;
}

}  // namespace

// Rows are appended in call order, so the order is part of the contract: on an empty table x gets
// id 0 and drawn_by_sequence, the ninety-third row, gets id 92. Inserting, removing or moving a
// line shifts the id of every row after it.
void InitLocalVariables() {
    using B = SInstanceBBox;
    using P = SInstancePathTimeline;
    using S = CSprite;
    // A null setter is what makes a row read-only, since the writable argument is derived from it.
    auto add = [](const char* name, PFUNC_BUILTIN_VARIABLE get, PFUNC_BUILTIN_VARIABLE set) {
        Variable_BuiltIn_Add(name, get, set, set != nullptr);
    };

    AddField<&Inst::i_x>("x", SV_X);
    AddField<&Inst::i_y>("y", SV_Y);
    AddField<&Inst::i_xprevious>("xprevious", SV_Field<&Inst::i_xprevious>);
    AddField<&Inst::i_yprevious>("yprevious", SV_Field<&Inst::i_yprevious>);
    AddField<&Inst::i_xstart>("xstart", SV_Field<&Inst::i_xstart>);
    AddField<&Inst::i_ystart>("ystart", SV_Field<&Inst::i_ystart>);
    // Reads of the four motion rows take the field directly while writes go through an operation,
    // so the Set functions must leave their result in these fields.
    AddField<&Inst::i_hspeed>("hspeed", SV_Apply<&Inst::SetHspeed>);
    AddField<&Inst::i_vspeed>("vspeed", SV_Apply<&Inst::SetVspeed>);
    AddField<&Inst::i_direction>("direction", SV_Apply<&Inst::SetDirection>);
    AddField<&Inst::i_speed>("speed", SV_Apply<&Inst::SetSpeed>);
    AddField<&Inst::i_friction>("friction", SV_Field<&Inst::i_friction>);
    AddField<&Inst::i_gravity>("gravity", SV_Field<&Inst::i_gravity>);
    AddField<&Inst::i_gravitydir>("gravity_direction", SV_Field<&Inst::i_gravitydir>);
    add("in_collision_tree", GV_Flag<INSTANCE_FLAG_IN_COLLISION_TREE>, nullptr);
    add("object_index", GV_ObjectIndex, nullptr);
    add("id", GV_Id, nullptr);
    add("alarm", GV_Alarm, SV_Alarm);
    add("solid", GV_Flag<INSTANCE_FLAG_SOLID>, SV_Solid);
    add("visible", GV_Flag<INSTANCE_FLAG_VISIBLE>, SV_FlagNonZero<INSTANCE_FLAG_VISIBLE>);
    add("managed", GV_Flag<INSTANCE_FLAG_MANAGED>, nullptr);
    add("collision_space", GV_CollisionSpace, nullptr);
    add("persistent", GV_Flag<INSTANCE_FLAG_PERSISTENT>, SV_FlagNonZero<INSTANCE_FLAG_PERSISTENT>);
    add("depth", GV_Depth, SV_Depth);
    add("bbox_left", GV_BBox<&B::left>, nullptr);
    add("bbox_right", GV_BBox<&B::right>, nullptr);
    add("bbox_top", GV_BBox<&B::top>, nullptr);
    add("bbox_bottom", GV_BBox<&B::bottom>, nullptr);
    add("sprite_index", GV_SpriteIndex, SV_SpriteIndex);
    add("image_index", GV_ImageIndex, SV_ImageIndex);
    add("image_single", GV_ImageSingle, SV_ImageSingle);
    add("image_number", GV_ImageNumber, nullptr);
    // Width and x offset follow image_xscale, height and y offset follow image_yscale. All four
    // are derived on each read and have no setter.
    add("sprite_width", GV_SpriteMeasure<&S::m_width, &Inst::i_imagescalex>, nullptr);
    add("sprite_height", GV_SpriteMeasure<&S::m_height, &Inst::i_imagescaley>, nullptr);
    add("sprite_xoffset", GV_SpriteMeasure<&S::m_xOrigin, &Inst::i_imagescalex>, nullptr);
    add("sprite_yoffset", GV_SpriteMeasure<&S::m_yOrigin, &Inst::i_imagescaley>, nullptr);
    AddField<&Inst::i_imagescalex>("image_xscale", SV_Apply<&Inst::SetImageScaleX>);
    AddField<&Inst::i_imagescaley>("image_yscale", SV_Apply<&Inst::SetImageScaleY>);
    AddField<&Inst::i_imageangle>("image_angle", SV_Apply<&Inst::SetImageAngle>);
    // The direct read of the field suits alpha because only its write has a follow-up step.
    AddField<&Inst::i_imagealpha>("image_alpha", SV_ImageAlpha);
    add("image_blend", GV_ImageBlend, SV_ImageBlend);
    AddField<&Inst::i_imagespeed>("image_speed", SV_Field<&Inst::i_imagespeed>);
    add("mask_index", GV_MaskIndex, SV_MaskIndex);
    add("path_index", GV_PathIndex, nullptr);
    add("path_position", GV_PathField<&P::i_pathposition, 0>, SV_PathApply<&Inst::SetPathPosition>);
    add("path_positionprevious", GV_PathField<&P::i_pathpositionprevious, 0>,
        SV_PathApply<&Inst::SetPathPositionPrevious>);
    add("path_speed", GV_PathField<&P::i_pathspeed, 0>, SV_PathField<&P::i_pathspeed>);
    // The second template argument is the value read without a block: 1 here, so that a missing
    // block means unscaled, where most path rows use 0.
    add("path_scale", GV_PathField<&P::i_pathscale, 1>, SV_PathField<&P::i_pathscale>);
    add("path_orientation", GV_PathField<&P::i_pathorientation, 0>, SV_PathField<&P::i_pathorientation>);
    add("path_endaction", GV_PathEndAction, SV_PathEndAction);
    add("timeline_index", GV_TimelineIndex, SV_TimelineIndex);
    add("timeline_position", GV_PathField<&P::i_timelineposition, -1>, SV_PathField<&P::i_timelineposition>);
    add("timeline_speed", GV_PathField<&P::i_timelinespeed, -1>, SV_PathField<&P::i_timelinespeed>);
    add("timeline_running", GV_Flag<INSTANCE_FLAG_TIMELINE_RUNNING>, SV_FlagPositive<INSTANCE_FLAG_TIMELINE_RUNNING>);
    add("timeline_loop", GV_Flag<INSTANCE_FLAG_TIMELINE_LOOP>, SV_FlagPositive<INSTANCE_FLAG_TIMELINE_LOOP>);
    add("async_load", GV_AsyncLoad, nullptr);
    add("event_data", GV_EventData, nullptr);
    add("iap_data", GV_IapData, nullptr);
    // The phy_ rows in their order; the row number is what the physics services get.
    add("phy_rotation", GV_Physics<0>, SV_Physics<0>);
    add("phy_position_x", GV_Physics<1>, SV_Physics<1>);
    add("phy_position_y", GV_Physics<2>, SV_Physics<2>);
    add("phy_angular_velocity", GV_Physics<3>, SV_Physics<3>);
    add("phy_linear_velocity_x", GV_Physics<4>, SV_Physics<4>);
    add("phy_linear_velocity_y", GV_Physics<5>, SV_Physics<5>);
    add("phy_speed_x", GV_Physics<6>, SV_Physics<6>);
    add("phy_speed_y", GV_Physics<7>, SV_Physics<7>);
    add("phy_angular_damping", GV_Physics<8>, SV_Physics<8>);
    add("phy_linear_damping", GV_Physics<9>, SV_Physics<9>);
    add("phy_bullet", GV_Physics<10>, SV_Physics<10>);
    add("phy_fixed_rotation", GV_Physics<11>, SV_Physics<11>);
    add("phy_active", GV_Physics<12>, SV_Physics<12>);
    // From row 13 on the physics rows are read-only; rows 0 to 12 can be written. The row number
    // is separate from the table id: phy_rotation is row 0 at id 57, so phy_mass, row 13, sits at
    // id 70.
    add("phy_mass", GV_Physics<13>, nullptr);
    add("phy_inertia", GV_Physics<14>, nullptr);
    add("phy_com_x", GV_Physics<15>, nullptr);
    add("phy_com_y", GV_Physics<16>, nullptr);
    add("phy_speed", GV_Physics<17>, nullptr);
    add("phy_dynamic", GV_Physics<18>, nullptr);
    add("phy_kinematic", GV_Physics<19>, nullptr);
    add("phy_sleeping", GV_Physics<20>, nullptr);
    add("phy_position_xprevious", GV_Physics<21>, nullptr);
    add("phy_position_yprevious", GV_Physics<22>, nullptr);
    add("phy_collision_points", GV_Physics<23>, nullptr);
    add("phy_collision_x", GV_Physics<24>, nullptr);
    add("phy_collision_y", GV_Physics<25>, nullptr);
    add("phy_col_normal_x", GV_Physics<26>, nullptr);
    add("phy_col_normal_y", GV_Physics<27>, nullptr);
    add("display_aa", GV_DisplayAA, nullptr);
    add("delta_time", GV_DeltaTime, nullptr);
    add("webgl_enabled", GV_WebglEnabled, nullptr);
    add("layer", GV_Layer, SV_Layer);
    add("on_ui_layer", GV_OnUiLayer, nullptr);
    add("in_sequence", GV_Flag<INSTANCE_FLAG_IN_SEQUENCE>, nullptr);
    add("sequence_instance", GV_SequenceInstance, nullptr);
    add("drawn_by_sequence", GV_Flag<INSTANCE_FLAG_DRAWN_BY_SEQUENCE>, SV_DrawnBySequence);
}
