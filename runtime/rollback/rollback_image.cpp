/*
 * Turns instances, and single script values, into a byte image and builds them again from one.
 * InstanceSerializingContext writes through ByteWriter and InstanceDeserializingContext reads
 * through ByteReader; the image has no field labels, so the two must keep exactly the same order
 * and a change to one side needs its twin on the other. Objects and arrays get an id when first
 * written and are named by it afterwards, which keeps sharing and cycles intact. Reading errors
 * stick in the ByteReader, so the code can read several fields and check once. References to
 * instances that cannot be found yet are collected while reading, and PerformPostfix fills them in
 * once the instances exist.
 */
#include "runtime/rollback/rollback_image.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/array_proxy.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"
#include "runtime/sequence/anim_curve.h"
#include "runtime/stdlib/method_functions.h"

namespace Rollback {

namespace {

// Goes into the upper 32 bits of a reference value. The image stores only the lower 32 bits, so
// reading has to put the tag back.
constexpr uint32_t kInstanceRefTag = 0x4000001;
// Left out on writing, because they say where the live instance sits in the room and not what
// state it is in.
constexpr uint32_t kFlagsNotSaved = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_COLLISION_TREE;
// What the room's bookkeeping says of an instance stays the instance's own
// whatever an image holds (a state from elsewhere could claim anything);
// the deferred destroy is never in a saved state, so reading one revives.
constexpr uint32_t kFlagsKept = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_COLLISION_TREE | INSTANCE_FLAG_MARKED |
                                INSTANCE_FLAG_OBJECT_CHANGED | INSTANCE_FLAG_IN_DEACTIVATED_LIST;
constexpr uint32_t kFlagsNeverSaved = INSTANCE_FLAG_ROLLBACK_DESTROY | INSTANCE_FLAG_ROLLBACK_DESTROY_EVENT;
// A member as scripts make them: enumerable, configurable, writable. With
// no attribute bits a restored variable would refuse the next store
// (JS_CanPut reads the writable bit) and drop out of member listings.
constexpr uint32_t kMemberAttrs = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
// Deeper nesting than this is refused on both sides (the walk is recursive).
constexpr int kMaxDepth = 2048;
// Smallest encodings: a value is its kind word; a variable its name's 0 and
// a value; a channel its name's 0 and three s32; a point six f32.
constexpr size_t kMinValue = 4, kMinVariable = 5, kMinChannel = 13, kMinPoint = 24;

// The byte in front of an array or object body. New is followed by an id and the body, seen by the
// id of something written earlier, and owner by nothing at all. None stands for a null array and
// carries no id.
enum : uint8_t { kMarkNew = 0, kMarkSeen = 1, kMarkOwner = 2, kMarkNone = 3 };

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // Longer messages are cut by vsnprintf to 511 characters and the terminator.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The (slot, cell) pairs of a map's set values in ascending slot order.
void SetVariables(const StructVarsMap* map, std::vector<std::pair<int32_t, RValue*>>& pairs) {
    // The vector may be a reused scratch, so old pairs have to go first, also when there is no
    // map.
    pairs.clear();
    if (!map) return;
    map->ForEach([&](int slot, RValue* cell) {
        // Unset cells are left out here because SerializeVariable fails on them, which would end
        // the whole block.
        if (KindOf(cell) != VALUE_UNSET) pairs.emplace_back(slot, cell);
    });
    // Sorting makes the byte order depend on the slots alone and not on the order in which ForEach
    // happens to visit the map.
    std::stable_sort(pairs.begin(), pairs.end(), HashMapComparator);
}

// Counts the values being walked on this thread, for writing and reading alike. The guard's
// destructor lowers the count on each way out, including an exception, so a failed walk does not
// shorten the depth left for the next. Level 2048 still passes and level 2049 is refused.
thread_local int t_depth = 0;
struct DepthGuard {
    DepthGuard() { ++t_depth; }
    ~DepthGuard() { --t_depth; }
    bool TooDeep() const { return t_depth > kMaxDepth; }
};

}  // namespace

// ---- Bytes --------------------------------------------------------------------

void ByteWriter::Raw(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + n);
}

void ByteWriter::Text(const char* text) {
    // A null text becomes the byte 4 and a terminator, which keeps it apart from an empty text,
    // stored as the terminator alone.
    if (!text) text = "\x04";
    // The terminator is part of the image; TextView finds the end of a text by it.
    Raw(text, std::strlen(text) + 1);
}

// Overwrites four bytes that were already written. The place is given as an offset and not as a
// pointer, because the vector may move its bytes while it grows; the caller must have written a
// placeholder at that offset.
void ByteWriter::PatchS32(size_t at, int32_t v) { std::memcpy(m_bytes.data() + at, &v, 4); }

// Keeps the first reason only. Later failures are usually consequences of it and would hide where
// the image went wrong.
void ByteReader::Fail(const std::string& why) {
    if (m_failed) return;
    m_failed = true;
    m_error = why;
}

// The one place where bytes leave the input. After a failure, or when too few bytes are left, the
// output is zeroed and the position stays put: with 3 bytes left, a 4-byte read gives 0 and marks
// the reader failed. Callers can therefore read on with harmless zeros until their next check of
// Failed().
bool ByteReader::Take(void* out, size_t n) {
    if (m_failed || Left() < n) {
        std::memset(out, 0, n);
        if (!m_failed) Fail(Format("Rollback state ends early: %zu bytes wanted, %zu left", n, Left()));
        return false;
    }
    std::memcpy(out, m_data + m_pos, n);
    m_pos += n;
    return true;
}

bool ByteReader::Bytes(void* out, size_t n) { return Take(out, n); }

#define KV_READ_AS(type, name) \
    type ByteReader::name() {  \
        type v;                \
        Take(&v, sizeof v);    \
        return v;              \
    }
// Each of these reads as many bytes as its type has and gives 0 after a failure. The bytes are
// copied, so values need no alignment, and they are taken in the machine's own byte order, just as
// PatchS32 writes them.
KV_READ_AS(uint8_t, U8)
KV_READ_AS(int16_t, S16)
KV_READ_AS(uint32_t, U32)
KV_READ_AS(int32_t, S32)
KV_READ_AS(float, F32)
KV_READ_AS(double, F64)
KV_READ_AS(uint64_t, U64)
#undef KV_READ_AS

std::string_view ByteReader::TextView() {
    if (m_failed) return {};
    // The search stops at the last byte of the input, so a text without its terminator fails
    // instead of running past the end.
    const void* end = std::memchr(m_data + m_pos, 0, Left());
    if (!end) {
        Fail("Rollback state has a text without its end");
        return {};
    }
    // The length leaves out the terminator while the position steps over it: for "ab" the view has
    // 2 characters and the position moves by 3.
    const size_t n = size_t(static_cast<const uint8_t*>(end) - (m_data + m_pos));
    std::string_view text(reinterpret_cast<const char*>(m_data + m_pos), n);
    m_pos += n + 1;
    return text;
}

// Makes a copy that outlives the input; the view from TextView points straight into the input
// bytes.
std::string ByteReader::Text() { return std::string(TextView()); }

// Refuses a count before anything is allocated for it, so a damaged image cannot ask for a huge
// array. Dividing the bytes left avoids the overflow a multiplication could have: with 20 bytes
// left and 5 per variable, 4 passes and 5 fails. minBytes must not be 0.
bool ByteReader::CheckCount(int64_t count, size_t minBytes, const char* what) {
    if (m_failed) return false;
    if (count < 0 || uint64_t(count) > Left() / minBytes) {
        Fail(Format("Rollback state has a %s of %" PRId64 " that the bytes left cannot hold", what, count));
        return false;
    }
    return true;
}

bool HashMapComparator(const std::pair<int32_t, RValue*>& a, const std::pair<int32_t, RValue*>& b) {
    return a.first < b.first;
}

// An instance marked for removal counts as absent, so references to it are treated like references
// to an instance that does not exist.
CInstance* findInstance(int32_t id) {
    CInstance* inst = CInstance::Find(id);
    return inst && !(inst->m_Instflags & INSTANCE_FLAG_MARKED) ? inst : nullptr;
}

// ---- Writing --------------------------------------------------------------------

InstanceSerializingContext::InstanceSerializingContext(const std::vector<CInstance*>& instances) {
    // Numbers the instances in the order given, so the ids 100005 and 100009 become 0 and 1. The
    // size is taken before the insertion, which makes the first number 0. The id list given to the
    // reader must follow the same order.
    for (CInstance* inst : instances) m_positions.emplace(inst->i_id, int32_t(m_positions.size()));
}

// Writes one instance as a fixed run of fields followed by its variables. DeserializeInstance
// reads the run by position, so no field may be added, moved or resized here alone.
bool InstanceSerializingContext::SerializeInstance(ByteWriter& out, CInstance* inst) {
    // The edges of the box are written below, and while the flag is set they may not match the
    // position and scale written beside them.
    if (inst->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) inst->Compute_BoundingBox(true);
    out.U32(inst->m_Instflags & ~kFlagsNotSaved);
    out.S32(inst->i_objectindex);
    out.S32(inst->i_spriteindex);
    for (float f :
         {inst->i_sequencePos, inst->i_lastSequencePos, inst->i_sequenceDir, inst->i_imageindex, inst->i_imagespeed,
          inst->i_imagescalex, inst->i_imagescaley, inst->i_imageangle, inst->i_imagealpha})
        out.F32(f);
    out.U32(inst->i_imageblend);
    out.S32(inst->i_maskindex);
    for (float f :
         {inst->i_depth, inst->i_x, inst->i_y, inst->i_xstart, inst->i_ystart, inst->i_xprevious, inst->i_yprevious,
          inst->i_direction, inst->i_speed, inst->i_friction, inst->i_gravitydir, inst->i_gravity, inst->i_hspeed,
          inst->i_vspeed, inst->i_bbox.left, inst->i_bbox.right, inst->i_bbox.top, inst->i_bbox.bottom})
        out.F32(f);
    // Written although the flags above already hold it; on reading, this word has the last say on
    // persistence.
    out.S32((inst->m_Instflags & INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
    for (int32_t t : inst->i_timer) out.S32(t);
    // Tells the reader whether a path and timeline block follows, since an instance without one
    // writes no bytes for it.
    out.S32(inst->pPath ? 1 : 0);
    if (const SInstancePathTimeline* p = inst->pPath) {
        out.S32(p->i_pathindex);
        for (float f :
             {p->i_pathposition, p->i_pathpositionprevious, p->i_pathspeed, p->i_pathscale, p->i_pathorientation})
            out.F32(f);
        out.S32(p->i_pathend);
        out.F32(p->i_pathxstart);
        out.F32(p->i_pathystart);
        out.S32(p->i_timelineindex);
        for (float f : {p->i_timelineprevposition, p->i_timelineposition, p->i_timelinespeed}) out.F32(f);
    }
    out.S16(inst->m_nMouseOver);
    out.F32(inst->i_lastImageNumber);
    SerializeVariables(out, inst);
    return true;
}

// The object is its own owner here, so a value inside it that points back to it is written as the
// owner and can be restored into an object with another id.
bool InstanceSerializingContext::SerializeVariables(ByteWriter& out, VXObjectBase* object) {
    return SerializeBlock(out, object, object);
}

bool InstanceSerializingContext::SerializeBlock(ByteWriter& out, VXObjectBase* owner, VXObjectBase* object) {
    // The number of variables is known only after they are written, so a zero holds its place and
    // is patched at the end.
    const size_t at = out.Size();
    out.S32(0);
    int32_t count = 0;
    if (!SerializeHashMap(out, owner, object->m_vxvarsMap, count)) return false;
    out.PatchS32(at, count);
    return true;
}

bool InstanceSerializingContext::SerializeHashMap(ByteWriter& out, VXObjectBase* owner, const StructVarsMap* map,
                                                  int32_t& count) {
    // Nested blocks take their own copy; the outermost reuses the scratch.
    std::vector<std::pair<int32_t, RValue*>> pairs = std::move(m_scratch);
    SetVariables(map, pairs);
    bool ok = true;
    for (const auto& [slot, cell] : pairs) {
        if (!SerializeVariable(out, owner, slot, cell)) {
            ok = false;
            // Leaves the loop instead of returning, so that the vector still goes back to the
            // scratch below and keeps its capacity for the next block.
            break;
        }
        ++count;
    }
    m_scratch = std::move(pairs);
    return ok;
}

bool InstanceSerializingContext::SerializeVariable(ByteWriter& out, VXObjectBase* owner, int32_t slot,
                                                   const RValue* value) {
    if (KindOf(value) == VALUE_UNSET) return false;
    // The name is stored and not the slot, because the reader looks the slot up again by name and
    // may get another number.
    out.Text(Code_Variable_Find_Name(-1, slot));
    return SerializeRValue(out, owner, value);
}

// Returns true when the mark says everything, and false when the caller must write the body next.
// The id is entered before the body is written, so an array that contains itself ends in a seen
// mark instead of endless recursion.
bool InstanceSerializingContext::SerializeRef(ByteWriter& out, VXObjectBase* owner, VXObjectBase* target) {
    if (target == owner) {
        out.U8(kMarkOwner);
        return true;
    }
    // emplace changes nothing for a target already present, so the number it offers is used up
    // only on the new path, where m_nextId moves on.
    auto [it, isNew] = m_written.emplace(target, m_nextId);
    if (!isNew) {
        out.U8(kMarkSeen);
        out.S32(it->second);
        return true;
    }
    out.U8(kMarkNew);
    out.S32(m_nextId++);
    return false;
}

bool InstanceSerializingContext::SerializeVXArray(ByteWriter& out, VXObjectBase* owner,
                                                  RefDynamicArrayOfRValue* array) {
    // The reader makes an array for this mark and then reads the length 0, so a null array comes
    // back as an empty one.
    if (!array) {
        out.U8(kMarkNone);
        out.S32(0);
        return true;
    }
    // Arrays are no objects themselves; their proxy stands in for them, so that arrays and objects
    // share one table and one numbering.
    if (SerializeRef(out, owner, ArrayProxyObject(array->m_pProxy))) return true;
    out.S32(array->length);
    for (int32_t i = 0; i < array->length; ++i)
        if (!SerializeRValue(out, owner, &array->m_Array[i])) return false;
    return true;
}

// Writes the kind word and then whatever that kind needs. References are handled first because
// they may change even the kind that is written.
bool InstanceSerializingContext::SerializeRValue(ByteWriter& out, VXObjectBase* owner, const RValue* value) {
    DepthGuard depth;
    const uint32_t kind = KindOf(value);
    if (kind == VALUE_REF) {
        const int32_t index = int32_t(uint32_t(uint64_t(value->v64)));
        // Without a list of instances the index is stored as it is. With one, it is stored as a
        // position: given the ids 100005 and 100009, a reference to 100009 becomes 1.
        if (m_positions.empty()) {
            out.U32(value->kind);
            out.S32(index);
        } else if (auto it = m_positions.find(index); it != m_positions.end()) {
            out.U32(value->kind);
            out.S32(it->second);
        } else {
            // A reference to something outside the saved set has no position, so it is stored as
            // undefined. That kind has no bytes after it, and the reader stays in step.
            out.S32(VALUE_UNDEFINED);
        }
        return true;
    }
    out.U32(value->kind);
    if (depth.TooDeep()) return Refuse(Format("Can't serialize values nested deeper than %d.", kMaxDepth));
    switch (kind) {
    case VALUE_REAL:
    // Booleans live in val as reals do, so both take eight bytes.
    case VALUE_BOOL:
        out.F64(value->val);
        return true;
    case VALUE_INT32:
        out.S32(value->v32);
        return true;
    case VALUE_PTR:
    case VALUE_INT64:
        out.U64(uint64_t(value->v64));
        return true;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return true;
    case VALUE_STRING:
        out.Text(value->pRefString ? value->pRefString->get() : nullptr);
        return true;
    case VALUE_ARRAY:
        return SerializeVXArray(out, owner, value->pRefArray);
    case VALUE_OBJECT:
        return SerializeVXObject(out, owner, value);
    default:
        return Refuse(Format("Can't serialize RValue with kind=%d (%s).", int(value->kind), KindName(value)));
    }
}

// Every writer of a value that cannot be stored raises the error (a state
// image never silently loses a variable); when no error can be thrown yet,
// the write fails with it.
bool InstanceSerializingContext::Refuse(const std::string& why) {
    // The reason is recorded before VXError, which may leave by an exception, and a later refusal
    // does not replace it.
    if (m_error.empty()) m_error = why;
    VXError("%s", why.c_str());
    return false;
}

// Writes a null word, the kind and then either an instance's identity or a mark with the object's
// body. Instances are never followed from here; their contents belong to their own records.
bool InstanceSerializingContext::SerializeVXObject(ByteWriter& out, VXObjectBase* owner, const RValue* value) {
    VXObjectBase* object = value->pObj;
    out.S32(object ? 0 : 1);
    if (!object) return true;
    out.S32(object->m_kind);
    if (object->m_kind == OBJECT_KIND_INSTANCE) {
        auto* inst = static_cast<CInstance*>(object);
        // The owner is written as -1, so the image does not tie it to its present id. The object
        // index after it serves the message PerformPostfix gives when the instance cannot be
        // found.
        out.S32(object == owner ? -1 : inst->i_id);
        out.S32(inst->i_objectindex);
        return true;
    }
    if (SerializeRef(out, owner, object)) return true;
    using namespace sequences;
    // Kinds that hold more than variables write their own data first; a plain struct falls to the
    // default and has only the variable block.
    switch (object->m_kind) {
    case OBJECT_KIND_SCRIPTREF: {
        auto* method = static_cast<CScriptRef*>(object);
        out.S32(MethodGetIndex(value));
        // An unset self means the method is not bound. The word that follows lets the reader know
        // whether a value comes next.
        const bool bound = KindOf(&method->m_boundSelf) != VALUE_UNSET;
        out.S32(bound ? 1 : 0);
        if (bound && !SerializeRValue(out, owner, &method->m_boundSelf)) return false;
        break;
    }
    case OBJECT_KIND_ANIMCURVE:
        Serialize(out, owner, static_cast<const CAnimCurve*>(object));
        break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        Serialize(out, owner, static_cast<const CAnimCurveChannel*>(object));
        break;
    case OBJECT_KIND_ANIMCURVE_POINT:
        Serialize(out, owner, static_cast<const CCurvePoint*>(object));
        break;
    default:
        break;
    }
    return SerializeBlock(out, owner, object);
}

// Channels and points inside a curve are written in place, without a kind word, a mark or a
// variable block. Only a channel or point held directly by a script value gets those.
bool InstanceSerializingContext::Serialize(ByteWriter& out, VXObjectBase* owner, const sequences::CAnimCurve* curve) {
    out.Text(curve->m_name ? curve->m_name->c_str() : nullptr);
    out.S32(int32_t(curve->m_channels.size()));
    out.S32(curve->m_isAsset ? 1 : 0);
    for (const sequences::CAnimCurveChannel* channel : curve->m_channels) Serialize(out, owner, channel);
    return true;
}

bool InstanceSerializingContext::Serialize(ByteWriter& out, VXObjectBase* owner,
                                           const sequences::CAnimCurveChannel* channel) {
    out.Text(channel->m_name ? channel->m_name->c_str() : nullptr);
    out.S32(channel->m_type);
    out.S32(channel->m_iterations);
    out.S32(int32_t(channel->m_points.size()));
    for (const sequences::CCurvePoint* point : channel->m_points) Serialize(out, owner, point);
    return true;
}

bool InstanceSerializingContext::Serialize(ByteWriter& out, VXObjectBase*, const sequences::CCurvePoint* point) {
    for (float f : {point->m_x, point->m_value, point->m_inX, point->m_inValue, point->m_outX, point->m_outValue})
        out.F32(f);
    return true;
}

// ---- Reading ----------------------------------------------------------------------

InstanceDeserializingContext::InstanceDeserializingContext(ByteReader& in, std::vector<int32_t> ids)
    : m_in(in), m_ids(std::move(ids)) {}

// Reads what SerializeInstance wrote into an instance that already exists. With create set it is
// also given the saved object; otherwise the object word is read just to stay in step and then
// dropped.
bool InstanceDeserializingContext::DeserializeInstance(CInstance* inst, bool create) {
    ByteReader& in = m_in;
    const uint32_t flags = in.U32();
    const int32_t object = in.S32();
    if (in.Failed()) return false;
    // Combines two sources: the room bookkeeping bits come from the live instance, all others from
    // the image, less those that are never saved.
    inst->m_Instflags = (flags & ~(kFlagsKept | kFlagsNeverSaved)) | (inst->m_Instflags & kFlagsKept);
    if (create) {
        if (!gamedata::Object_Exists(object)) {
            in.Fail(Format("Rollback state names object %d, which does not exist,", object));
            return false;
        }
        // The object's flags are taken from the record, not from the object.
        const uint32_t saved = inst->m_Instflags;
        inst->SetObjectIndex(object, !(saved & INSTANCE_FLAG_DEACTIVATED));
        inst->m_Instflags = saved;
    }
    // These fields are read after SetObjectIndex, so the saved values win over anything that call
    // has set from the object.
    inst->i_spriteindex = in.S32();
    for (float* f :
         {&inst->i_sequencePos, &inst->i_lastSequencePos, &inst->i_sequenceDir, &inst->i_imageindex,
          &inst->i_imagespeed, &inst->i_imagescalex, &inst->i_imagescaley, &inst->i_imageangle, &inst->i_imagealpha})
        *f = in.F32();
    inst->i_imageblend = in.U32();
    inst->i_maskindex = in.S32();
    for (float* f : {&inst->i_depth, &inst->i_x, &inst->i_y, &inst->i_xstart, &inst->i_ystart, &inst->i_xprevious,
                     &inst->i_yprevious, &inst->i_direction, &inst->i_speed, &inst->i_friction, &inst->i_gravitydir,
                     &inst->i_gravity, &inst->i_hspeed, &inst->i_vspeed, &inst->i_bbox.left, &inst->i_bbox.right,
                     &inst->i_bbox.top, &inst->i_bbox.bottom})
        *f = in.F32();
    // Comes after the flags were restored and overrules the same bit there.
    if (in.S32() != 0)
        inst->m_Instflags |= INSTANCE_FLAG_PERSISTENT;
    else
        inst->m_Instflags &= ~INSTANCE_FLAG_PERSISTENT;
    for (int32_t& t : inst->i_timer) t = in.S32();
    if (in.S32() == 1) {
        SInstancePathTimeline* p = inst->PathBlock();
        p->i_pathindex = in.S32();
        // The first initializer is finished before the second starts, so the position is read
        // before the previous position, as it was written.
        const float position = in.F32(), previous = in.F32();
        inst->SetPathPosition(position);
        inst->SetPathPositionPrevious(previous);
        for (float* f : {&p->i_pathspeed, &p->i_pathscale, &p->i_pathorientation}) *f = in.F32();
        p->i_pathend = in.S32();
        p->i_pathxstart = in.F32();
        p->i_pathystart = in.F32();
        p->i_timelineindex = in.S32();
        for (float* f : {&p->i_timelineprevposition, &p->i_timelineposition, &p->i_timelinespeed}) *f = in.F32();
    }
    inst->m_nMouseOver = in.S16();
    inst->i_lastImageNumber = in.F32();
    // One check covers the whole run of fields: once the input ends, the remaining reads only give
    // zeros. It has to stand before the variables, whose count would otherwise be read as 0.
    if (in.Failed()) return false;
    return DeserializeVariables(inst, inst);
}

bool InstanceDeserializingContext::DeserializeVariables(VXObjectBase* owner, VXObjectBase* object) {
    // A failed read gives 0 as well, which is why the early return still asks Failed(). Variables
    // the object has but the image does not name are left as they are.
    const int32_t count = m_in.S32();
    if (count <= 0) return !m_in.Failed();
    if (!m_in.CheckCount(count, kMinVariable, "variable count")) return false;
    for (int32_t i = 0; i < count && !m_in.Failed(); ++i) DeserializeVariable(owner, object);
    return !m_in.Failed();
}

bool InstanceDeserializingContext::DeserializeVariable(VXObjectBase* owner, VXObjectBase* target) {
    const std::string name = m_in.Text();
    if (m_in.Failed()) return false;
    // The slot of the name (made when new) is where an instance found later
    // is filled in.
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, name.c_str());
    // The value is set up by hand as undefined, so FREE_RValue below is valid even when nothing
    // could be read.
    RValue value;
    value.v64 = 0;
    value.flags = 0;
    value.kind = VALUE_UNDEFINED;
    // The target and slot go along so that an instance that is not there yet can be filled into
    // this same variable later.
    DeserializeValueAt(owner, target, &value, Place{target, slot, false});
    if (!m_in.Failed() && !target->Add(slot, value, kMemberAttrs))
        m_in.Fail("Rollback state sets a variable on an object that takes none");
    FREE_RValue(&value);
    return !m_in.Failed();
}

// Passes no place, so a reference to an instance that cannot be found stays null and is not taken
// up by PerformPostfix.
bool InstanceDeserializingContext::DeserializeRValue(VXObjectBase* owner, VXObjectBase* container, RValue* out) {
    return DeserializeValueAt(owner, container, out, Place{});
}

// Reads one value of any kind. Whatever out held is overwritten without being released, and its
// flags are not touched, so the caller must pass a fresh value with its flags set.
bool InstanceDeserializingContext::DeserializeValueAt(VXObjectBase* owner, VXObjectBase* container, RValue* out,
                                                      const Place& place) {
    DepthGuard depth;
    ByteReader& in = m_in;
    out->v64 = 0;
    const uint32_t word = in.U32();
    if (in.Failed()) {
        out->kind = VALUE_UNDEFINED;
        return false;
    }
    if (depth.TooDeep()) {
        out->kind = VALUE_UNDEFINED;
        in.Fail(Format("Rollback state nests values deeper than %d", kMaxDepth));
        return false;
    }
    // The kind alone is kept: no live value has bits above it (V1), and a
    // word with them set would pass for a container's nesting mark.
    const uint32_t kind = word & KIND_MASK;
    out->kind = kind;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        out->val = in.F64();
        break;
    case VALUE_INT32:
        out->v32 = in.S32();
        break;
    case VALUE_PTR:
    case VALUE_INT64:
        out->v64 = int64_t(in.U64());
        break;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        break;
    case VALUE_STRING: {
        // The kind goes back to undefined until the text has been read; otherwise a failure would
        // leave a string value without a string behind it. The object and array cases below do the
        // same.
        out->kind = VALUE_UNDEFINED;
        const std::string text = in.Text();
        if (!in.Failed()) VXCreateString(out, std::string_view(text));
        break;
    }
    case VALUE_OBJECT:
        out->kind = VALUE_UNDEFINED;
        return DeserializeVXObject(owner, container, out, place);
    case VALUE_REF: {
        int32_t index = in.S32();
        if (in.Failed()) {
            out->kind = VALUE_UNDEFINED;
            return false;
        }
        // Turns a stored position back into an id: with the ids 200 and 201, position 1 gives 201.
        // Without a list the stored number is already the id.
        if (!m_ids.empty()) {
            if (index < 0 || size_t(index) >= m_ids.size()) {
                out->kind = VALUE_UNDEFINED;
                in.Fail(
                    Format("Instance mapping is enabled but we tried to deserialise an out of range index. %d is "
                           "not in [0, %d].",
                           index, int(m_ids.size())));
                return false;
            }
            index = m_ids[size_t(index)];
        }
        // The cast to an unsigned 32-bit number keeps a negative index from spreading its sign
        // bits over the tag.
        out->v64 = int64_t((uint64_t(kInstanceRefTag) << 32) | uint32_t(index));
        break;
    }
    case VALUE_ARRAY:
        out->kind = VALUE_UNDEFINED;
        return DeserializeVXArray(owner, container, out);
    default:
        out->kind = VALUE_UNDEFINED;
        in.Fail("Invalid RValue in deserialisation.");
        return false;
    }
    // Reached by the kinds that break out of the switch. A payload cut short would otherwise pass
    // as a valid zero.
    if (in.Failed()) {
        FREE_RValue(out);
        out->kind = VALUE_UNDEFINED;
        return false;
    }
    return true;
}

bool InstanceDeserializingContext::DeserializeVXArray(VXObjectBase* owner, VXObjectBase* container, RValue* out) {
    bool isNew = false;
    if (DeserializeRef(owner, container, out, OBJECT_KIND_ARRAY, &isNew)) return !m_in.Failed();
    if (!isNew) return false;
    RefDynamicArrayOfRValue* array = out->pRefArray;
    const int32_t length = m_in.S32();
    // Each element takes at least its kind word, so with 12 bytes left a length of 3 passes and 4
    // fails. Only then is memory set aside.
    if (!m_in.CheckCount(length, kMinValue, "array length")) return false;
    ARRAY_SetCapacity(array, length);
    // All cells are made undefined before the length is raised and before the first element is
    // read, because an element may refer back to this array while it is still being filled.
    for (int32_t i = 0; i < length; ++i) {
        RValue* cell = &array->m_Array[i];
        cell->v64 = 0;
        cell->flags = 0;
        cell->kind = VALUE_UNDEFINED;
    }
    array->length = length;
    VXObjectBase* proxy = ArrayProxyObject(array->m_pProxy);
    for (int32_t i = 0; i < length && !m_in.Failed(); ++i) {
        RValue element;
        element.v64 = 0;
        element.flags = 0;
        element.kind = VALUE_UNDEFINED;
        // The slot is the element's index here, and the last member says so, since a plain slot
        // would be taken for a variable of the proxy.
        DeserializeValueAt(owner, proxy, &element, Place{proxy, i, true});
        PushContextStack(proxy);
        COPY_RValue(&array->m_Array[i], &element);
        PopContextStack(1);
        FREE_RValue(&element);
    }
    return !m_in.Failed();
}

// Makes an empty object of the kind, puts it into out and returns it, or fails the reader and
// returns null for a kind it cannot make. Methods are not made here, because they need their
// function index first.
VXObjectBase* InstanceDeserializingContext::CreateObjectBase(RValue* out, int32_t kind, VXObjectBase* container) {
    using namespace sequences;
    VXObjectBase* object = nullptr;
    switch (kind) {
    case OBJECT_KIND_STRUCT:
        VXSetInstance(out);
        JS_GenericObjectConstructor(*out, nullptr, nullptr, 0, nullptr);
        object = out->pObj;
        object->m_pClass = "___struct___";
        break;
    case OBJECT_KIND_ARRAY: {
        RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
        VXSetArray(out, array);
        // The array value holds the reference ARRAY_RefAlloc gave.
        object = ArrayProxyObject(array->m_pProxy);
        break;
    }
    case OBJECT_KIND_ANIMCURVE:
        // A copy the restored values own, collected with them: in the curve
        // table it would stay a root, one more every load.
        object = new CAnimCurve();
        break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        object = new CAnimCurveChannel();
        break;
    case OBJECT_KIND_ANIMCURVE_POINT:
        object = new CCurvePoint();
        break;
    default:
        m_in.Fail(Format("No idea how to create OBJECT_KIND=%d.", int(kind)));
        return nullptr;
    }
    // The struct and array cases have already set out themselves; for an array, out must hold the
    // array and not its proxy.
    if (kind != OBJECT_KIND_STRUCT && kind != OBJECT_KIND_ARRAY) VXSetObject(out, object);
    // Reports the new link from the container to the object to the collector. A value read on its
    // own has no container and nothing to report.
    if (container) DeterminePotentialRoot(container, object);
    return object;
}

// Reads the mark in front of an array or object. True means there is nothing more to read, either
// because the value is complete or because the reader failed, so callers must still ask Failed().
// False with isNew set means out holds a fresh object whose body comes next.
bool InstanceDeserializingContext::DeserializeRef(VXObjectBase* owner, VXObjectBase* container, RValue* out,
                                                  int32_t kind, bool* isNew) {
    ByteReader& in = m_in;
    *isNew = false;
    const uint8_t tag = in.U8();
    if (in.Failed()) return true;
    switch (tag) {
    case kMarkNew: {
        const int32_t id = in.S32();
        if (in.Failed()) return true;
        VXObjectBase* object = nullptr;
        if (kind == OBJECT_KIND_SCRIPTREF) {
            // The function index and bound self directly follow the id, since a method cannot be
            // made without the index.
            const int32_t function = in.S32();
            if (in.Failed()) return true;
            SetUndefined(out);
            // A method of its own, even unbound: the cached one of its index
            // is everyone's, and the members and self read below would stay
            // on it for the next reader.
            try {
                NewMethodFromIndex(*out, function, container);
            } catch (const VXKVLException& e) {
                in.Fail(Format("Rollback state holds a method of function %d that cannot be made (%s)", function,
                               e.Message().c_str()));
            }
            if (in.Failed() || KindOf(out) != VALUE_OBJECT || !out->pObj ||
                out->pObj->m_kind != OBJECT_KIND_SCRIPTREF) {
                FREE_RValue(out);
                SetUndefined(out);
                if (!in.Failed())
                    in.Fail(Format("Rollback state holds a method of function %d that cannot be made", function));
                return true;
            }
            auto* method = static_cast<CScriptRef*>(out->pObj);
            if (container) DeterminePotentialRoot(container, method);
            const int32_t bound = in.S32();
            // The self that came with the new method is released, because the saved one, or none,
            // takes its place.
            FREE_RValue(&method->m_boundSelf);
            if (bound == 1) {
                RValue self;
                self.v64 = 0;
                self.flags = 0;
                self.kind = VALUE_UNDEFINED;
                // Slot -1 stands for the bound self, which is no variable; PerformPostfix
                // recognises it by the negative number.
                DeserializeValueAt(owner, method, &self, Place{method, -1, false});
                // A method's self is an object (or an instance found later):
                // the method holds no other kind of value.
                if (!in.Failed() && KindOf(&self) != VALUE_OBJECT)
                    in.Fail("Rollback state binds a method to a value that is no object");
                if (!in.Failed()) {
                    PushContextStack(method);
                    COPY_RValue(&method->m_boundSelf, &self);
                    PopContextStack(1);
                }
                FREE_RValue(&self);
            }
            // An unbound method, or one whose self could not be read, ends with an unset self, the
            // same state SerializeVXObject tests for when it writes.
            if (bound != 1 || in.Failed()) {
                method->m_boundSelf.v64 = 0;
                method->m_boundSelf.flags = 0;
                method->m_boundSelf.kind = VALUE_UNSET;
            }
            object = method;
        } else {
            object = CreateObjectBase(out, kind, container);
            if (!object) return true;
        }
        // For arrays and objects made by CreateObjectBase this happens before the body is read, so
        // a seen mark inside the body already finds its target.
        m_read[id] = object;
        *isNew = true;
        return in.Failed();
    }
    case kMarkSeen: {
        const int32_t id = in.S32();
        if (in.Failed()) return true;
        auto it = m_read.find(id);
        if (it == m_read.end()) {
            in.Fail(Format("RefID %d has no object (malformed input?).", id));
            return true;
        }
        VXObjectBase* object = it->second;
        // Arrays and objects share one numbering, so an id can name either. The kind is checked
        // both ways, because a proxy taken for an object, or an object taken for a proxy, would be
        // used as the wrong type.
        if (kind == OBJECT_KIND_ARRAY) {
            if (object->m_kind != OBJECT_KIND_ARRAY) {
                in.Fail(Format("RefID %d is no array (malformed input?).", id));
                return true;
            }
            // The temporary only points at the array found through its proxy and is not released
            // here; COPY_RValue is what gives out its value.
            RValue shared;
            shared.pRefArray = ArrayFromProxy(static_cast<GCArrayThing*>(object));
            shared.flags = 0;
            shared.kind = VALUE_ARRAY;
            PushContextStack(container);
            COPY_RValue(out, &shared);
            PopContextStack(1);
        } else {
            if (object->m_kind == OBJECT_KIND_ARRAY) {
                in.Fail(Format("RefID %d is an array, not an object (malformed input?).", id));
                return true;
            }
            VXSetObject(out, object);
        }
        if (container) DeterminePotentialRoot(container, object);
        return true;
    }
    case kMarkOwner:
        // The owner is an instance (or none): no array value can hold it.
        if (kind == OBJECT_KIND_ARRAY) {
            in.Fail("Rollback state refers to its owner where there is none");
            return true;
        }
        VXSetObject(out, owner);
        return true;
    case kMarkNone:
        // Made without an id and not entered in m_read, so no later mark can refer to it. The
        // caller still reads a body, which for a null array is just the length 0.
        if (!CreateObjectBase(out, kind, container)) return true;
        *isNew = true;
        return false;
    default:
        in.Fail(Format("Invalid ReferenceKind %d (malformed input?).", int(tag)));
        return true;
    }
}

bool InstanceDeserializingContext::DeserializeVXObject(VXObjectBase* owner, VXObjectBase* container, RValue* out,
                                                       const Place& place) {
    ByteReader& in = m_in;
    const int32_t isNull = in.S32();
    if (in.Failed()) return false;
    // A null object keeps the object kind with an empty pointer and does not turn into undefined.
    if (isNull != 0) {
        out->kind = VALUE_OBJECT;
        out->pObj = nullptr;
        return true;
    }
    const int32_t kind = in.S32();
    if (in.Failed()) return false;
    if (kind == OBJECT_KIND_INSTANCE) {
        const int32_t id = in.S32(), object = in.S32();
        if (in.Failed()) return false;
        // The id -1 means the owner, whichever instance the image is now being read into; other
        // ids are looked up among the live instances.
        VXObjectBase* target = id == -1 ? owner : findInstance(id);
        out->kind = VALUE_OBJECT;
        // When the instance is missing, the value is an object with a null pointer. PerformPostfix
        // expects exactly that state in the cell before it fills it in.
        out->pObj = target;
        if (target && container) DeterminePotentialRoot(container, target);
        if (!target && id != -1 && place.holder)
            m_postfix.push_back({place.holder, place.slot, place.element, id, object});
        return true;
    }
    // Arrays have their own value kind. Accepted here, one would end up in out as an array while
    // the code below reads out as an object.
    if (kind == OBJECT_KIND_ARRAY) {
        in.Fail("No idea how to create OBJECT_KIND=5 as an object.");
        return false;
    }
    bool isNew = false;
    if (DeserializeRef(owner, container, out, kind, &isNew)) return !in.Failed();
    VXObjectBase* object = out->pObj;
    using namespace sequences;
    // Follows the switch in SerializeVXObject; a method's own data is missing here because
    // DeserializeRef has already read it.
    switch (kind) {
    case OBJECT_KIND_ANIMCURVE:
        Deserialize(owner, container, static_cast<CAnimCurve*>(object));
        break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        Deserialize(owner, container, static_cast<CAnimCurveChannel*>(object));
        break;
    case OBJECT_KIND_ANIMCURVE_POINT:
        Deserialize(owner, container, static_cast<CCurvePoint*>(object));
        break;
    default:
        break;
    }
    if (in.Failed()) return false;
    // The outer owner is passed on and not this object, so an owner mark deep inside nested
    // structs still means the instance being restored.
    return DeserializeVariables(owner, object);
}

bool InstanceDeserializingContext::Deserialize(VXObjectBase*, VXObjectBase*, sequences::CCurvePoint* point) {
    for (float* f :
         {&point->m_x, &point->m_value, &point->m_inX, &point->m_inValue, &point->m_outX, &point->m_outValue})
        *f = m_in.F32();
    return !m_in.Failed();
}

bool InstanceDeserializingContext::Deserialize(VXObjectBase* owner, VXObjectBase*,
                                               sequences::CAnimCurveChannel* channel) {
    using namespace sequences;
    const std::string name = m_in.Text();
    channel->m_name = name;
    channel->m_type = m_in.S32();
    channel->m_iterations = m_in.S32();
    const int32_t count = m_in.S32();
    // A point takes 24 bytes, so with 100 bytes left a count of 4 passes and 5 fails.
    if (!m_in.CheckCount(count, kMinPoint, "point count")) return false;
    channel->m_points.reserve(size_t(count));
    for (int32_t i = 0; i < count && !m_in.Failed(); ++i) {
        auto* point = new CCurvePoint();
        // The point joins the channel before it is filled, so it already has a holder if the input
        // ends in the middle of it. Channels are added to their curve the same way.
        channel->m_points.push_back(point);
        Deserialize(owner, channel, point);
        DeterminePotentialRoot(channel, point);
    }
    // Signalled once, after the last point is in, so the change covers the complete channel.
    channel->SignalChange();
    return !m_in.Failed();
}

bool InstanceDeserializingContext::Deserialize(VXObjectBase* owner, VXObjectBase*, sequences::CAnimCurve* curve) {
    using namespace sequences;
    const std::string name = m_in.Text();
    curve->m_name = name;
    const int32_t count = m_in.S32();
    curve->m_isAsset = m_in.S32() != 0;
    // The count is checked only now because the asset word stands between it and the first
    // channel, and the bytes left should be those the channels can use.
    if (!m_in.CheckCount(count, kMinChannel, "channel count")) return false;
    curve->m_channels.reserve(size_t(count));
    for (int32_t i = 0; i < count && !m_in.Failed(); ++i) {
        auto* channel = new CAnimCurveChannel();
        curve->m_channels.push_back(channel);
        Deserialize(owner, curve, channel);
        DeterminePotentialRoot(curve, channel);
    }
    curve->SignalChange();
    return !m_in.Failed();
}

// Fills in the instance references that could not be resolved while reading. It must run after all
// instances of the image exist; run earlier, it reports those still to come as missing.
void InstanceDeserializingContext::PerformPostfix() {
    for (const LoadPostfix& fix : m_postfix) {
        CInstance* inst = findInstance(fix.id);
        if (!inst) {
            const char* name = gamedata::Object_Exists(fix.object) ? gamedata::Object_Name(fix.object) : "<none>";
            VXError("Couldn't find instance %d of object %d (%s) referenced in rollback data.", fix.id, fix.object,
                    name);
            continue;
        }
        // Finds the cell again from what was noted: an array element by index, a method's self by
        // the negative slot, otherwise a variable by slot. No cell pointer is kept from reading
        // time, since arrays and variable maps may have moved their cells.
        RValue* cell = nullptr;
        if (fix.element) {
            RefDynamicArrayOfRValue* array = ArrayFromProxy(static_cast<GCArrayThing*>(fix.holder));
            // The array may have become shorter since, so the index is checked against its present
            // length.
            if (fix.slot < array->length) cell = &array->m_Array[fix.slot];
        } else if (fix.slot < 0) {
            cell = &static_cast<CScriptRef*>(fix.holder)->m_boundSelf;
        } else {
            cell = fix.holder->InternalReadVXVar(fix.slot);
        }
        // Only a cell that still holds the null object left by reading is filled; one that has
        // been given another value meanwhile keeps it.
        if (!cell || KindOf(cell) != VALUE_OBJECT || cell->pObj) continue;
        cell->pObj = inst;
        DeterminePotentialRoot(fix.holder, inst);
    }
    // The list is emptied so that another call does not go through the same references again.
    m_postfix.clear();
}

// ---- One value on its own ------------------------------------------------------------

std::vector<uint8_t> SerializeValue(const RValue* value, std::string* error) {
    ByteWriter out;
    // With no instances given, references keep their ids and are not turned into positions. The
    // reader in DeserializeValue gets an empty list to match.
    InstanceSerializingContext writer({});
    if (!writer.SerializeRValue(out, nullptr, value) && error) *error = writer.Error();
    // The bytes written so far are returned even after a failure, so a caller must look at the
    // error text to know whether they are complete.
    return out.Take();
}

// Reads what SerializeValue wrote. Instances are resolved at once or stay null, as no place is
// recorded for them. On failure out is released and left undefined, so the caller never sees a
// half-built value.
bool DeserializeValue(const uint8_t* data, size_t size, RValue* out, std::string* error) {
    ByteReader in(data, size);
    InstanceDeserializingContext reader(in, {});
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNDEFINED;
    reader.DeserializeRValue(nullptr, nullptr, out);
    if (!in.Failed()) return true;
    FREE_RValue(out);
    SetUndefined(out);
    if (error) *error = in.Error();
    return false;
}

}  // namespace Rollback
