// The instance's serial form (the room's save and load) and its readable
// dump. The record has no version word and no length: reader and writer
// agree field for field; every value goes through the buffer's typed
// operations and so is aligned by the buffer's alignment.
#include <cmath>
#include <utility>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_serial.h"
#include "runtime/buffer/buffer_typed.h"
#include "runtime/core/console.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/global_variables.h"
#include "runtime/game/instance.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/value.h"

namespace {

void PutS32(IBuffer* b, int32_t v) { BufferPutS32(b, v); }
void PutU32(IBuffer* b, uint32_t v) { BufferPutU32(b, v); }
void PutF32(IBuffer* b, float v) { BufferPutF32(b, v); }

using RecordReader = BufferTypedReader;

// Everything of a record, read before any of it is applied.
struct SRecord {
    int32_t id = 0, object = 0, sprite = 0, mask = 0, persistent = 0, visible = 0, hasPath = 0, layer = 0;
    uint32_t flags = 0, blend = 0;
    float image[6] = {};  // index, speed, x scale, y scale, angle, alpha
    float depth = 0;
    float position[6] = {};  // x, y, xstart, ystart, xprevious, yprevious
    float motion[7] = {};    // direction, speed, friction, gravity direction, gravity, hspeed, vspeed
    float bbox[4] = {};      // left, right, top, bottom
    int32_t alarms[INSTANCE_ALARM_COUNT] = {};
    SInstancePathTimeline path;
    std::vector<std::pair<int32_t, RValue>> variables;

    // The record owns its values until it goes out of scope, whether reading failed halfway or
    // DeSerialise has already copied them into the instance.
    ~SRecord() {
        for (auto& v : variables) FREE_RValue(&v.second);
    }
};

// A kind word the writer can have produced: a kind without marks.
bool KnownKind(uint32_t kind) { return kind <= VALUE_REF || kind == VALUE_UNSET; }

// Smallest number of bytes one script variable takes: its slot and a kind word.
constexpr uint64_t kMinVariableBytes = 8;

// Returns null on success, otherwise a fixed text saying where the record broke off. The order of
// the reads is the format itself and has to match Serialise field for field.
const char* ReadRecord(IBuffer* buffer, SRecord& rec) {
    RecordReader in(buffer);
    bool ok = in.S32(rec.id) && in.U32(rec.flags) && in.S32(rec.object) && in.S32(rec.sprite);
    // Once a read fails, the && chain skips all later ones, so a single test after the fixed
    // fields is enough.
    for (float& f : rec.image) ok = ok && in.F32(f);
    ok = ok && in.U32(rec.blend) && in.S32(rec.mask) && in.F32(rec.depth);
    for (float& f : rec.position) ok = ok && in.F32(f);
    for (float& f : rec.motion) ok = ok && in.F32(f);
    for (float& f : rec.bbox) ok = ok && in.F32(f);
    ok = ok && in.S32(rec.persistent) && in.S32(rec.visible);
    for (int32_t& a : rec.alarms) ok = ok && in.S32(a);
    ok = ok && in.S32(rec.hasPath);
    if (!ok) return "instance record ends before its fixed fields";
    // The path block is in the record only when this word is not 0; otherwise the variable part
    // follows the word directly.
    if (rec.hasPath) {
        SInstancePathTimeline& p = rec.path;
        ok = in.S32(p.i_pathindex) && in.F32(p.i_pathposition) && in.F32(p.i_pathpositionprevious) &&
             in.F32(p.i_pathspeed) && in.F32(p.i_pathscale) && in.F32(p.i_pathorientation) && in.S32(p.i_pathend) &&
             in.F32(p.i_pathxstart) && in.F32(p.i_pathystart) && in.S32(p.i_timelineindex) &&
             in.F32(p.i_timelineprevposition) && in.F32(p.i_timelineposition) && in.F32(p.i_timelinespeed);
        if (!ok) return "instance record ends inside its path block";
    }
    int32_t count = 0;
    if (!in.S32(rec.layer) || !in.S32(count)) return "instance record ends before its variable count";
    if (count < 0) return "instance record has a negative variable count";
    // The count is checked before anything is reserved for it: with 80 bytes left, at most 10
    // variables can follow, so a damaged count cannot demand a huge allocation.
    if (uint64_t(count) > in.Remaining() / kMinVariableBytes)
        return "instance record's variable count exceeds the bytes remaining";
    rec.variables.reserve(size_t(count));
    // Slots are read through `in` and values through this stream, in turns, so both have to
    // advance the same buffer.
    BufferSerialStream stream(buffer);
    for (int32_t i = 0; i < count; ++i) {
        int32_t slot = 0;
        if (!in.S32(slot)) return "instance record ends before a variable's slot";
        // Slots key the variable map by slot + 1 (0 marks an empty entry).
        if (slot < 0 || slot == INT32_MAX) return "instance record has an invalid variable slot";
        RValue value;
        // The value is made a valid undefined first, so that FREE_RValue below has something
        // definite to work on if DeSerialise stops early.
        value.kind = VALUE_UNDEFINED;
        value.flags = 0;
        value.v64 = 0;
        if (!value.DeSerialise(&stream) || !KnownKind(value.kind)) {
            // This value is not in the vector yet, so the record's destructor would miss it; those
            // read before it are freed there.
            FREE_RValue(&value);
            return "instance record has a short or malformed variable value";
        }
        // From here on the destructor frees the value, so it must not be freed in this loop as
        // well.
        rec.variables.emplace_back(slot, value);
    }
    return nullptr;
}

// NaN fails both comparisons and passes through unchanged.
float Clamp01(float v) { return v < 0 ? 0.0f : (v > 1 ? 1.0f : v); }

}  // namespace

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

void CInstance::Serialise(IBuffer* buffer) {
    // A box marked dirty is brought up to date first, since its four edges are written below as
    // plain numbers.
    if (m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) Compute_BoundingBox(true);
    PutS32(buffer, i_id);
    PutU32(buffer, m_Instflags);
    PutS32(buffer, i_objectindex);
    PutS32(buffer, i_spriteindex);
    // The order is that of SRecord's image array: index, speed, x scale, y scale, angle, alpha. A
    // change here needs the same change in ReadRecord and in the indices DeSerialise uses.
    for (float f : {i_imageindex, i_imagespeed, i_imagescalex, i_imagescaley, i_imageangle, i_imagealpha})
        PutF32(buffer, f);
    PutU32(buffer, i_imageblend);
    PutS32(buffer, i_maskindex);
    PutF32(buffer, i_depth);
    for (float f : {i_x, i_y, i_xstart, i_ystart, i_xprevious, i_yprevious}) PutF32(buffer, f);
    for (float f : {i_direction, i_speed, i_friction, i_gravitydir, i_gravity, i_hspeed, i_vspeed}) PutF32(buffer, f);
    // Written as left, right, top, bottom; DeSerialise reorders them when it fills i_bbox.
    for (float f : {i_bbox.left, i_bbox.right, i_bbox.top, i_bbox.bottom}) PutF32(buffer, f);
    // Both bits are already in the flags word above. The reader applies these two words after it,
    // so they decide if the two disagree.
    PutS32(buffer, (m_Instflags & INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
    PutS32(buffer, (m_Instflags & INSTANCE_FLAG_VISIBLE) ? 1 : 0);
    for (int32_t t : i_timer) PutS32(buffer, t);
    // This word tells the reader whether the 13 path and timeline fields follow.
    PutS32(buffer, pPath ? 1 : 0);
    if (const SInstancePathTimeline* p = pPath) {
        PutS32(buffer, p->i_pathindex);
        for (float f :
             {p->i_pathposition, p->i_pathpositionprevious, p->i_pathspeed, p->i_pathscale, p->i_pathorientation})
            PutF32(buffer, f);
        PutS32(buffer, p->i_pathend);
        PutF32(buffer, p->i_pathxstart);
        PutF32(buffer, p->i_pathystart);
        PutS32(buffer, p->i_timelineindex);
        for (float f : {p->i_timelineprevposition, p->i_timelineposition, p->i_timelinespeed}) PutF32(buffer, f);
    }
    PutS32(buffer, m_nLayerID);
    // The count has to equal the number of entries ForEach visits below. Unset variables are
    // therefore written too, and KnownKind accepts their kind on reading.
    PutS32(buffer, m_vxvarsMap ? m_vxvarsMap->Count() : 0);
    // Without a map the record ends with the count of 0.
    if (!m_vxvarsMap) return;
    BufferSerialStream out(buffer);
    m_vxvarsMap->ForEach([&](int slot, RValue* cell) {
        // The slot goes before its value, since the reader checks it before it reads the value.
        PutS32(buffer, slot);
        cell->Serialise(&out);
    });
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

bool CInstance::DeSerialise(IBuffer* buffer, bool addToObjectList, const char** error) {
    // The whole record is read before the instance is touched, so on failure the instance keeps
    // its old state, though the buffer may have been read part of the way. `error` may be null if
    // the caller doesn't want the reason.
    SRecord rec;
    if (const char* why = ReadRecord(buffer, rec)) {
        if (error) *error = why;
        return false;
    }
    i_id = rec.id;
    // The ON_LAYER bit stays as this instance has it, whatever the record says; the other bits are
    // taken from the record.
    m_Instflags = (m_Instflags & INSTANCE_FLAG_ON_LAYER) | (rec.flags & ~INSTANCE_FLAG_ON_LAYER);
    // This has to follow the flags: a record saved as deactivated passes false here, even when the
    // caller asked for the object list.
    SetObjectIndex(rec.object, addToObjectList && !(m_Instflags & INSTANCE_FLAG_DEACTIVATED));
    // The record does not hold this value, so it is reset rather than left over from before the
    // load.
    i_lastImageNumber = -1;
    i_spriteindex = rec.sprite;
    i_imageindex = rec.image[0];
    i_imagespeed = rec.image[1];
    // The transform is stored without its setters, so PLAIN_DRAW is not worked out again; its bit
    // came with the flags word.
    i_imagescalex = rec.image[2];
    i_imagescaley = rec.image[3];
    i_imageangle = rec.image[4];
    i_imagealpha = rec.image[5];
    i_imageblend = rec.blend;
    i_maskindex = rec.mask;
    i_depth = rec.depth;
    i_x = rec.position[0];
    i_y = rec.position[1];
    i_xstart = rec.position[2];
    i_ystart = rec.position[3];
    i_xprevious = rec.position[4];
    i_yprevious = rec.position[5];
    // The motion fields are assigned directly because the setters would derive one velocity form
    // from the other. A saved speed of -4 at direction 0 would come back from SetHspeed as 4 at
    // 180.
    i_direction = rec.motion[0];
    i_speed = rec.motion[1];
    i_friction = rec.motion[2];
    i_gravitydir = rec.motion[3];
    i_gravity = rec.motion[4];
    i_hspeed = rec.motion[5];
    i_vspeed = rec.motion[6];
    // The record holds left, right, top, bottom, while the braces take left, top, right, bottom,
    // hence the indices 0, 2, 1, 3.
    i_bbox = {rec.bbox[0], rec.bbox[2], rec.bbox[1], rec.bbox[3]};
    m_Instflags = rec.persistent ? (m_Instflags | INSTANCE_FLAG_PERSISTENT) : (m_Instflags & ~INSTANCE_FLAG_PERSISTENT);
    m_Instflags = rec.visible ? (m_Instflags | INSTANCE_FLAG_VISIBLE) : (m_Instflags & ~INSTANCE_FLAG_VISIBLE);
    for (int i = 0; i < INSTANCE_ALARM_COUNT; ++i) i_timer[i] = rec.alarms[i];
    // A record without a path block leaves any block the instance already has untouched.
    if (rec.hasPath) {
        SInstancePathTimeline* p = PathBlock();
        *p = rec.path;
        // Path positions are fractions of the path, and Adapt_Path keeps them within 0 to 1 as
        // well. The timeline positions are taken as they are.
        p->i_pathposition = Clamp01(p->i_pathposition);
        p->i_pathpositionprevious = Clamp01(p->i_pathpositionprevious);
    }
    m_nLayerID = rec.layer;
    // Variables are laid over those already present: slots missing from the record keep their
    // values, and if a slot occurs twice the later value wins.
    for (auto& [slot, value] : rec.variables) {
        RValue* cell = InternalGetVXVar(slot);
        // The copy runs with this instance on the context stack; each push needs its pop before
        // the next variable.
        PushContextStack(this);
        COPY_RValue(cell, &value);
        PopContextStack(1);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The dump
// ---------------------------------------------------------------------------

void CInstance::Dump(tagIConsole* console) {
    // The lookup can yield null, which must not reach %s, so the line falls back to a placeholder.
    const char* spriteName = Sprite_Name(i_spriteindex);
    console->Output("i_id                   = %d\n", i_id);
    console->Output("i_spriteindex          = %d(%s)\n", i_spriteindex, spriteName ? spriteName : "<undefined>");
    console->Output("i_imageindex           = %f\n", double(i_imageindex));
    console->Output("i_imagespeed           = %f\n", double(i_imagespeed));
    console->Output("i_imagescalex          = %f\n", double(i_imagescalex));
    console->Output("i_imagescaley          = %f\n", double(i_imagescaley));
    console->Output("i_imageangle           = %f\n", double(i_imageangle));
    console->Output("i_imagealpha           = %f\n", double(i_imagealpha));
    // The colour is printed as a decimal number: 0xFFFFFF shows as 16777215.
    console->Output("i_imageblend           = %d\n", int(i_imageblend));
    console->Output("i_maskindex            = %d\n", i_maskindex);
    console->Output("i_depth                = %f\n", double(i_depth));
    console->Output("i_x                    = %f\n", double(i_x));
    console->Output("i_y                    = %f\n", double(i_y));
    console->Output("i_xstart               = %f\n", double(i_xstart));
    console->Output("i_ystart               = %f\n", double(i_ystart));
    console->Output("i_xprevious            = %f\n", double(i_xprevious));
    console->Output("i_yprevious            = %f\n", double(i_yprevious));
    console->Output("i_direction            = %f\n", double(i_direction));
    console->Output("i_speed                = %f\n", double(i_speed));
    console->Output("i_friction             = %f\n", double(i_friction));
    console->Output("i_gravitydir           = %f\n", double(i_gravitydir));
    console->Output("i_gravity              = %f\n", double(i_gravity));
    console->Output("i_hspeed               = %f\n", double(i_hspeed));
    console->Output("i_vspeed               = %f\n", double(i_vspeed));
    // The edges are printed as whole numbers and as they are stored; unlike Serialise, the dump
    // does not recompute a dirty box first.
    console->Output("i_bbox.left            = %d\n", Instance_TruncInt(i_bbox.left));
    console->Output("i_bbox.right           = %d\n", Instance_TruncInt(i_bbox.right));
    console->Output("i_bbox.top             = %d\n", Instance_TruncInt(i_bbox.top));
    console->Output("i_bbox.bottom          = %d\n", Instance_TruncInt(i_bbox.bottom));
    console->Output("i_objindex             = %d\n", i_objectindex);
    for (int i = 0; i < INSTANCE_ALARM_COUNT; ++i) console->Output("i_timer[%d]           = %d\n", i, i_timer[i]);
    if (!m_vxvarsMap) return;
    m_vxvarsMap->ForEach([&](int slot, RValue* cell) {
        // Marks are masked off before the comparison, so an unset variable is skipped even if its
        // kind carries some. Serialise does write such variables, so the dump can list fewer than
        // a record holds.
        if ((cell->kind & KIND_MASK) == VALUE_UNSET) return;
        console->Output("%s = ", Code_Variable_Find_Name(0, slot));
        // OutputValue prints the value by itself, so the name before it and the line end after it
        // are separate outputs.
        OutputValue(console, cell);
        console->Output("\n");
    });
}
