/*
 * Walks script values in two ways, and reports to the debug console. DeadRefsCheckContext starts
 * from an instance's variable map and descends through structs and arrays, warning when a
 * reference names an id outside the managed set given at construction; its visited set lasts as
 * long as the context, so shared values are walked once. DumpDiff decodes two byte images into
 * detached instances, pairs them by position and compares fields, then variables, recursing
 * through the CheckAndPrintDiff family with a label that grows into a path. Its visited set of
 * value cells spans one Show call and both stops cycles and reveals sharing that differs between
 * the images.
 */
#include "runtime/rollback/rollback_checks.h"

#include <cstring>

#include "runtime/core/console.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/rollback/rollback_state.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/array_proxy.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/array.h"
#include "runtime/sequence/anim_curve.h"

namespace Rollback {

// ---- Dead references ----------------------------------------------------------------

DeadRefsCheckContext::DeadRefsCheckContext(const std::vector<CInstance*>& managed) {
    // The ids are copied once, so the context reflects the list as it was at construction; an
    // instance created later would be reported as missing. The pointers must not be null.
    for (CInstance* inst : managed) m_managed.insert(inst->i_id);
}

// The owner counts as already checked without being in the set, so a value that leads back to the
// object being walked ends there instead of restarting its map.
bool DeadRefsCheckContext::IsChecked(VXObjectBase* owner, VXObjectBase* object) const {
    return object == owner || m_checked.count(object) != 0;
}

// The instance is both the owner and the source of the map. An instance without variables has a
// null map, which CheckHashMap accepts.
void DeadRefsCheckContext::CheckInstance(CInstance* inst) { CheckHashMap(inst, inst->m_vxvarsMap); }

void DeadRefsCheckContext::CheckHashMap(VXObjectBase* owner, const StructVarsMap* map) {
    if (!map) return;
    // Collected first: nothing here changes the map, but the walk may be long.
    std::vector<std::pair<int, const RValue*>> entries;
    map->ForEach([&](int slot, RValue* cell) { entries.emplace_back(slot, cell); });
    // Each entry is checked under its own slot, so for a struct member the warning names the
    // member and not the variable that holds the struct.
    for (const auto& [slot, cell] : entries) CheckVariable(owner, slot, cell);
}

// Filters out cells that have no value yet; array elements bypass this and go straight to
// CheckRValue.
void DeadRefsCheckContext::CheckVariable(VXObjectBase* owner, int slot, const RValue* value) {
    if (KindOf(value) != VALUE_UNSET) CheckRValue(owner, slot, value);
}

// Dispatches on the kind of value: a reference is tested here, structs and arrays are descended
// into, and other kinds are ignored. Through CheckVXObject and CheckVXArray it is recursive, with
// m_checked ending the recursion on cyclic data.
void DeadRefsCheckContext::CheckRValue(VXObjectBase* owner, int slot, const RValue* value) {
    switch (KindOf(value)) {
    case VALUE_REF: {
        // The instance id is the low 32 bits of the payload, read as signed. A payload of
        // 0x4000000186A1, for example, gives 0x186A1, which is id 100001; the upper half takes no
        // part in the lookup.
        const int32_t id = int32_t(uint32_t(uint64_t(value->v64)));
        if (!m_managed.count(id))
            dbg_csol->Output(
                "Warning! Object referenced in variable '%s' does not exist in the current room. Likely caused by "
                "creating the object in a different room. This reference will be replaced with 'undefined' in "
                "Rollback state.\n",
                Code_Variable_Find_Name(-1, slot));
        break;
    }
    case VALUE_OBJECT:
        CheckVXObject(owner, value);
        break;
    case VALUE_ARRAY:
        CheckVXArray(owner, slot, value->pRefArray);
        break;
    default:
        break;
    }
}

void DeadRefsCheckContext::CheckVXArray(VXObjectBase* owner, int slot, const RefDynamicArrayOfRValue* array) {
    if (!array) return;
    // m_checked holds object pointers and an array is not one, so its proxy object stands for it
    // there.
    VXObjectBase* proxy = ArrayProxyObject(array->m_pProxy);
    if (IsChecked(owner, proxy)) return;
    // Marked before the elements are visited, because an array may contain itself directly or
    // through a struct; marking afterwards would recurse without end.
    m_checked.insert(proxy);
    // Elements inherit the slot of the variable that holds the array, nested arrays included, so
    // the warning gives the variable's name without an index.
    for (int32_t i = 0; i < array->length; ++i) CheckRValue(owner, slot, &array->m_Array[i]);
}

void DeadRefsCheckContext::CheckVXObject(VXObjectBase* owner, const RValue* value) {
    VXObjectBase* object = value->pObj;
    // Instances are not entered from a value: CheckInstance is the way in for them, and following
    // them here would spread the walk from one owner into others.
    if (!object || object->m_kind == OBJECT_KIND_INSTANCE || IsChecked(owner, object)) return;
    // As with arrays, the mark comes before the descent so that structs pointing at each other
    // terminate. A struct shared by two instances is therefore reported once, during the first
    // walk that reaches it.
    m_checked.insert(object);
    // The owner stays the original one through the nesting; it is not replaced by the struct.
    CheckHashMap(owner, object->m_vxvarsMap);
}

// ---- Differences of two images ----------------------------------------------------------

namespace {

// One decoded state image. It owns the detached instances it was read into and releases them on
// destruction, so pointers into them, including the cells recorded in m_visited, are valid only
// while the Image lives.
struct Image {
    std::vector<CInstance*> instances;
    uint64_t frame = 0;
    bool ok = true;
    ~Image() { FreeDetached(instances); }
};

// Reads in the order of the image layout: 64-bit frame, 32-bit room, then the instances. Changing
// the order here without changing the writer would misread everything that follows.
void ReadImage(const unsigned char* data, int size, Image& image) {
    // A zero or negative size becomes an empty reader, since converting a negative int to size_t
    // would give a huge length.
    ByteReader in(data, size_t(size > 0 ? size : 0));
    image.frame = in.U64();
    in.S32();  // the room is read but not compared
    // Both conditions are needed for ok: the instances must decode and the reader must not have
    // failed along the way, which also covers the frame and room read before them.
    image.ok = DeserializeInstances(in, image.instances) && !in.Failed();
}

// The existence test comes first because the object index comes from image bytes and may name no
// object.
const char* NameOf(const CInstance* inst) {
    return gamedata::Object_Exists(inst->i_objectindex) ? gamedata::Object_Name(inst->i_objectindex) : "<unknown>";
}

}  // namespace

// The overload set is chosen by argument type and shares one rule: print when the values differ,
// or unconditionally while m_showAll is set. A new field type needs a matching overload, or an
// implicit conversion may pick one with another format or precision.
void DumpDiff::CheckAndPrintDiff(int position, const char* object, const std::string& label, uint32_t a, uint32_t b) {
    if (a != b || m_showAll)
        dbg_csol->Output("Instance %d (%s) diff in %s: %u %u\n", position, object, label.c_str(), a, b);
}
void DumpDiff::CheckAndPrintDiff(int position, const char* object, const std::string& label, int32_t a, int32_t b) {
    if (a != b || m_showAll)
        dbg_csol->Output("Instance %d (%s) diff in %s: %d %d\n", position, object, label.c_str(), a, b);
}
// NaN is unequal to everything, itself included, so a NaN on either side is printed even when both
// images hold one. The casts match what %f expects from a variadic call.
void DumpDiff::CheckAndPrintDiff(int position, const char* object, const std::string& label, float a, float b) {
    if (a != b || a != a || b != b || m_showAll)
        dbg_csol->Output("Instance %d (%s) diff in %s: %f %f\n", position, object, label.c_str(), double(a), double(b));
}
void DumpDiff::CheckAndPrintDiff(int position, const char* object, const std::string& label, uint64_t a, uint64_t b) {
    if (a != b || m_showAll)
        dbg_csol->Output("Instance %d (%s) diff in %s: %lu %lu\n", position, object, label.c_str(),
                         static_cast<unsigned long>(a), static_cast<unsigned long>(b));
}
// Null is treated as the empty text, so null against "" is no difference, and strcmp never sees a
// null pointer.
void DumpDiff::CheckAndPrintDiff(int position, const char* object, const std::string& label, const char* a,
                                 const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    if (std::strcmp(a, b) != 0 || m_showAll)
        dbg_csol->Output("Instance %d (%s) diff in %s: %s %s\n", position, object, label.c_str(), a, b);
}

// Compares an image with itself, so nothing differs and the flag alone makes the values print. The
// flag is reset afterwards so that a later Show lists differences again. The byte position it
// prints is the full size.
void DumpDiff::ShowAllValues(const unsigned char* data, int size) {
    m_showAll = true;
    Show(data, size, data, size);
    m_showAll = false;
}

// Prints the first differing byte, then decodes both images and compares them from the outside in:
// header, counts, instances. m_visited must be empty on entry, which the clear at the end ensures
// for the next call.
void DumpDiff::Show(const unsigned char* orig, int origSize, const unsigned char* rollback, int rollbackSize) {
    dbg_csol->Output("============= Diff =============\n");
    const int shorter = origSize < rollbackSize ? origSize : rollbackSize;
    // When one image is a prefix of the other, the position is the shorter length: sizes 100 and
    // 120 with equal first 100 bytes print 100.
    int at = 0;
    while (at < shorter && orig[at] == rollback[at]) ++at;
    dbg_csol->Output("Diff at byte position %d\n", at);
    {
        // This inner scope frees the detached instances of both images before m_visited is cleared
        // and the closing line is printed.
        Image a, b;
        ReadImage(orig, origSize, a);
        ReadImage(rollback, rollbackSize, b);
        if (a.frame != b.frame)
            dbg_csol->Output("Diff in current frame: base: %llu rollback: %llu\n", (unsigned long long)a.frame,
                             (unsigned long long)b.frame);
        if (origSize != rollbackSize)
            dbg_csol->Output("Diff in state len: base: %d rollback: %d\n", origSize, rollbackSize);
        // A failed read is reported but does not stop the comparison; whatever instances the two
        // lists hold are still counted and paired.
        if (!a.ok) dbg_csol->Output("Couldn't deserialize orig instances\n");
        if (!b.ok) dbg_csol->Output("Couldn't deserialize rollback instances\n");
        // With different counts no instance is compared, because pairing is by index and one
        // missing entry would make every later pair compare unrelated instances.
        if (a.instances.size() != b.instances.size()) {
            dbg_csol->Output("Diff in number of instances: %d != %d\n", int(a.instances.size()),
                             int(b.instances.size()));
        } else {
            // The index j is what the lines print as the instance number; it is a position in the
            // image, not an instance id.
            for (size_t j = 0; j < a.instances.size(); ++j) Instances(int(j), a.instances[j], b.instances[j]);
        }
    }
    // The set holds addresses of cells that are now freed. If they stayed, a later Show whose
    // cells landed on the same addresses would take them for visited and skip them.
    m_visited.clear();
    dbg_csol->Output("=========== End Diff ===========\n");
}

// Compares built-in fields first and script variables last. Lines carry the object name of the
// orig instance, even when the object indices differ.
void DumpDiff::Instances(int p, CInstance* a, CInstance* b) {
    const char* o = NameOf(a);
    CheckAndPrintDiff(p, o, "m_Instflags", a->m_Instflags, b->m_Instflags);
    CheckAndPrintDiff(p, o, "i_objectindex", a->i_objectindex, b->i_objectindex);
    CheckAndPrintDiff(p, o, "i_spriteindex", a->i_spriteindex, b->i_spriteindex);
    // Pointers to members keep each label next to its field, so one loop serves all the floats; to
    // compare another float, add a row. The second table below works the same way.
    const struct {
        const char* label;
        float CInstance::*field;
    } floats1[] = {{"i_sequencePos", &CInstance::i_sequencePos}, {"i_lastSequencePos", &CInstance::i_lastSequencePos},
                   {"i_sequenceDir", &CInstance::i_sequenceDir}, {"i_imageindex", &CInstance::i_imageindex},
                   {"i_imagespeed", &CInstance::i_imagespeed},   {"i_imagescalex", &CInstance::i_imagescalex},
                   {"i_imagescaley", &CInstance::i_imagescaley}, {"i_imageangle", &CInstance::i_imageangle},
                   {"i_imagealpha", &CInstance::i_imagealpha}};
    for (const auto& f : floats1) CheckAndPrintDiff(p, o, f.label, a->*f.field, b->*f.field);
    CheckAndPrintDiff(p, o, "i_imageblend", a->i_imageblend, b->i_imageblend);
    CheckAndPrintDiff(p, o, "i_maskindex", a->i_maskindex, b->i_maskindex);
    const struct {
        const char* label;
        float CInstance::*field;
    } floats2[] = {{"i_depth", &CInstance::i_depth},
                   {"i_x", &CInstance::i_x},
                   {"i_y", &CInstance::i_y},
                   {"i_xstart", &CInstance::i_xstart},
                   {"i_ystart", &CInstance::i_ystart},
                   {"i_xprevious", &CInstance::i_xprevious},
                   {"i_yprevious", &CInstance::i_yprevious},
                   {"i_direction", &CInstance::i_direction},
                   {"i_speed", &CInstance::i_speed},
                   {"i_friction", &CInstance::i_friction},
                   {"i_gravitydir", &CInstance::i_gravitydir},
                   {"i_gravity", &CInstance::i_gravity},
                   {"i_hspeed", &CInstance::i_hspeed},
                   {"i_vspeed", &CInstance::i_vspeed}};
    for (const auto& f : floats2) CheckAndPrintDiff(p, o, f.label, a->*f.field, b->*f.field);
    CheckAndPrintDiff(p, o, "i_bbox.left", a->i_bbox.left, b->i_bbox.left);
    CheckAndPrintDiff(p, o, "i_bbox.right", a->i_bbox.right, b->i_bbox.right);
    CheckAndPrintDiff(p, o, "i_bbox.top", a->i_bbox.top, b->i_bbox.top);
    CheckAndPrintDiff(p, o, "i_bbox.bottom", a->i_bbox.bottom, b->i_bbox.bottom);
    // The persistent bit is also part of m_Instflags, so a difference in it prints two lines: the
    // raw flags above and this readable 0 or 1.
    CheckAndPrintDiff(p, o, "persistent", (a->m_Instflags & INSTANCE_FLAG_PERSISTENT) ? 1 : 0,
                      (b->m_Instflags & INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
    for (int i = 0; i < INSTANCE_ALARM_COUNT; ++i) CheckAndPrintDiff(p, o, "timer[]", a->i_timer[i], b->i_timer[i]);
    // Path and timeline data is optional. It is compared when both instances have it, existence is
    // reported when one does, and nothing is printed when neither does.
    if (a->pPath && b->pPath) {
        const SInstancePathTimeline &x = *a->pPath, &y = *b->pPath;
        CheckAndPrintDiff(p, o, "pPath->i_pathindex", x.i_pathindex, y.i_pathindex);
        CheckAndPrintDiff(p, o, "pPath->i_pathposition", x.i_pathposition, y.i_pathposition);
        CheckAndPrintDiff(p, o, "pPath->i_pathpositionprevious", x.i_pathpositionprevious, y.i_pathpositionprevious);
        CheckAndPrintDiff(p, o, "pPath->i_pathspeed", x.i_pathspeed, y.i_pathspeed);
        CheckAndPrintDiff(p, o, "pPath->i_pathscale", x.i_pathscale, y.i_pathscale);
        CheckAndPrintDiff(p, o, "pPath->i_pathorientation", x.i_pathorientation, y.i_pathorientation);
        CheckAndPrintDiff(p, o, "pPath->i_pathend", x.i_pathend, y.i_pathend);
        CheckAndPrintDiff(p, o, "pPath->i_pathxstart", x.i_pathxstart, y.i_pathxstart);
        CheckAndPrintDiff(p, o, "pPath->i_pathystart", x.i_pathystart, y.i_pathystart);
        CheckAndPrintDiff(p, o, "pPath->i_timelineindex", x.i_timelineindex, y.i_timelineindex);
        CheckAndPrintDiff(p, o, "pPath->i_timelineprevposition", x.i_timelineprevposition, y.i_timelineprevposition);
        CheckAndPrintDiff(p, o, "pPath->i_timelineposition", x.i_timelineposition, y.i_timelineposition);
        CheckAndPrintDiff(p, o, "pPath->i_timelinespeed", x.i_timelinespeed, y.i_timelinespeed);
    } else if (a->pPath || b->pPath) {
        dbg_csol->Output("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", p, a->pPath ? 1 : 0,
                         b->pPath ? 1 : 0);
    }
    CheckAndPrintDiff(p, o, "m_nMouseOver", a->m_nMouseOver, b->m_nMouseOver);
    CheckAndPrintDiff(p, o, "i_lastImageNumber", a->i_lastImageNumber, b->i_lastImageNumber);
    CheckAndPrintDiffInVariables(p, o, a, b);
}

void DumpDiff::CheckAndPrintDiffInVariables(int p, const char* o, CInstance* a, CInstance* b) {
    if (a->m_vxvarsMap && b->m_vxvarsMap)
        CheckAndPrintDiffInHashMap(p, o, "varMap", a->m_vxvarsMap, b->m_vxvarsMap);
    else if (a->m_vxvarsMap || b->m_vxvarsMap)
        dbg_csol->Output("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n", p,
                         a->m_vxvarsMap ? 1u : 0u, b->m_vxvarsMap ? 1u : 0u);
}

// Walks both tables in storage order with one cursor each and pairs the nth occupied entry of one
// with the nth of the other, without looking keys up. With entries at 1 and 4 against 1, 2 and 4,
// the pairs are 1-1 and 4-2, and then the leftover entry prints the element-count line with 0 and
// 1.
void DumpDiff::CheckAndPrintDiffInHashMap(int p, const char* o, const std::string& label, const StructVarsMap* a,
                                          const StructVarsMap* b) {
    if (!a || !b) return;
    const StructVarsMap::Entry* ea = a->Entries();
    const StructVarsMap::Entry* eb = b->Entries();
    int i = 0, j = 0;
    // Advances k, taken by reference, past empty entries, which have hash 0, and tells whether an
    // occupied one was found before the end of the table.
    auto next = [](const StructVarsMap::Entry* e, int capacity, int& k) {
        while (k < capacity && e[k].m_hash == 0) ++k;
        return k < capacity;
    };
    if (a->Count() == 0) return;
    for (;;) {
        const bool hasA = next(ea, a->Capacity(), i), hasB = next(eb, b->Capacity(), j);
        if (!hasA || !hasB) {
            if (hasA != hasB)
                dbg_csol->Output(
                    "Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n", p,
                    hasA ? 1u : 0u, hasB ? 1u : 0u);
            return;
        }
        CheckAndPrintDiffInVariable(p, o, label, ea[i].m_key, ea[i].m_pValue, eb[j].m_key, eb[j].m_pValue);
        // Both cursors advance even when the slots did not match, so one extra entry on one side
        // can shift all the pairs after it.
        ++i;
        ++j;
    }
}

void DumpDiff::CheckAndPrintDiffInVariable(int p, const char* o, const std::string& label, int slotA, const RValue* a,
                                           int slotB, const RValue* b) {
    // The name is looked up from the orig slot and appended to the path, so a variable pos in an
    // instance's map becomes varMap.pos. Values are compared only for equal slots, as otherwise
    // they belong to different variables.
    const std::string name = label + "." + Code_Variable_Find_Name(-1, slotA);
    if (slotA == slotB)
        CheckAndPrintDiffInRVar(p, o, name, a, b);
    else
        dbg_csol->Output("Instance %d (%s) diff in variable ids %s: %d %d\n", p, o, name.c_str(), slotA, slotB);
}

// The recursive centre of the comparison: maps, arrays and bound selves come through here. It
// settles the kind first, then the visited state, then the payload.
void DumpDiff::CheckAndPrintDiffInRVar(int p, const char* o, const std::string& label, const RValue* a,
                                       const RValue* b) {
    // The payload is a union read according to kind, so values of different kinds are not compared
    // further.
    if (a->kind != b->kind) {
        dbg_csol->Output("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", p, o, label.c_str(), int(a->kind),
                         int(b->kind));
        return;
    }
    // Visits are recorded per value cell, not per array or object. If orig has two variables
    // sharing one array while rollback has two separate arrays, the second variable finds element
    // 0 seen on one side only, and the difference in structure is reported.
    const bool seenA = m_visited.count(a) != 0, seenB = m_visited.count(b) != 0;
    // This pair of cells has been walked before, so stopping here ends cycles and avoids repeating
    // lines for shared data.
    if (seenA && seenB) return;
    if (seenA != seenB) {
        // The unseen cell is marked too, so that from now on both sides count as seen and the same
        // mismatch is not reported again.
        m_visited.insert(seenA ? b : a);
        dbg_csol->Output(
            "Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: %u\n", p, o,
            seenA ? 1u : 0u, seenB ? 1u : 0u);
        return;
    }
    // Marked before descending, so that a cycle leading back to these cells finds them.
    m_visited.insert(a);
    m_visited.insert(b);
    switch (KindOf(a)) {
    case VALUE_REAL:
        // Reals are compared at float precision: 16777216 and 16777217 both become 16777216 and
        // print no difference.
        CheckAndPrintDiff(p, o, label, float(a->val), float(b->val));
        break;
    case VALUE_STRING:
        CheckAndPrintDiff(p, o, label, a->pRefString ? a->pRefString->get() : "",
                          b->pRefString ? b->pRefString->get() : "");
        break;
    case VALUE_ARRAY:
        CheckAndPrintDiffInArray(p, o, label, a->pRefArray, b->pRefArray);
        break;
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        // Pointers, 64-bit integers and references are compared as raw 64-bit payloads and printed
        // unsigned.
        CheckAndPrintDiff(p, o, label, uint64_t(a->v64), uint64_t(b->v64));
        break;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        // These kinds carry no payload to compare, and equal kinds were established above.
        break;
    case VALUE_OBJECT:
        CheckAndPrintDiffInObj(p, o, label, a, b);
        break;
    case VALUE_INT32:
        CheckAndPrintDiff(p, o, label, a->v32, b->v32);
        break;
    case VALUE_BOOL:
        CheckAndPrintDiff(p, o, label, int32_t(a->val), int32_t(b->val));
        break;
    default:
        VXErrorC("Type unknown\n");
        break;
    }
}

void DumpDiff::CheckAndPrintDiffInArray(int p, const char* o, const std::string& label,
                                        const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b) {
    if (a && b) {
        // Elements are paired by index, so arrays of different length stop at the length line.
        if (a->length != b->length) {
            dbg_csol->Output("Instance %d (%s) diff in %s array lengths: %d %d\n", p, o, label.c_str(), a->length,
                             b->length);
            return;
        }
        // The index is appended to the path, so nested elements read like varMap.grid[2][0].
        for (int32_t i = 0; i < a->length; ++i)
            CheckAndPrintDiffInRVar(p, o, label + "[" + std::to_string(i) + "]", &a->m_Array[i], &b->m_Array[i]);
    } else if (a || b) {
        dbg_csol->Output("Instance %d (%s) diff in %s arrays: %d %d\n", p, o, label.c_str(), a ? 1 : 0, b ? 1 : 0);
    }
}

// Compares existence, then the object's kind, then the data particular to that kind, and last the
// variable map.
void DumpDiff::CheckAndPrintDiffInObj(int p, const char* o, const std::string& label, const RValue* va,
                                      const RValue* vb) {
    VXObjectBase *a = va->pObj, *b = vb->pObj;
    if (!a || !b) {
        if (a || b)
            dbg_csol->Output("Instance %d (%s) diff in %s ojbs: %d %d\n", p, o, label.c_str(), a ? 1 : 0, b ? 1 : 0);
        return;
    }
    // The static_casts below rely on this: only a's kind is tested in the switch, and b is cast to
    // the same class because the kinds are equal.
    if (a->m_kind != b->m_kind) {
        dbg_csol->Output("Instance %d (%s) diff in %s kind: %u %u\n", p, o, label.c_str(), unsigned(a->m_kind),
                         unsigned(b->m_kind));
        return;
    }
    using namespace sequences;
    switch (a->m_kind) {
    case OBJECT_KIND_SCRIPTREF:
        CheckAndPrintDiffInRVar(p, o, label, &static_cast<CScriptRef*>(a)->m_boundSelf,
                                &static_cast<CScriptRef*>(b)->m_boundSelf);
        break;
    case OBJECT_KIND_ANIMCURVE:
        // The casts also select the CheckAndPrintDiff overload, which is chosen by the pointer
        // type.
        CheckAndPrintDiff(p, o, label, static_cast<CAnimCurve*>(a), static_cast<CAnimCurve*>(b));
        break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        CheckAndPrintDiff(p, o, label, static_cast<CAnimCurveChannel*>(a), static_cast<CAnimCurveChannel*>(b));
        break;
    case OBJECT_KIND_ANIMCURVE_POINT:
        CheckAndPrintDiff(p, o, label, static_cast<CCurvePoint*>(a), static_cast<CCurvePoint*>(b));
        break;
    default:
        break;
    }
    // A reference to an instance is not followed into its variables, which keeps the walk inside
    // the instance being compared.
    if (a->m_kind == OBJECT_KIND_INSTANCE) return;
    // The nested map extends the path with another varMap part, so member x of struct pos is
    // labelled varMap.pos.varMap.x.
    if (a->m_vxvarsMap && b->m_vxvarsMap)
        CheckAndPrintDiffInHashMap(p, o, label + ".varMap", a->m_vxvarsMap, b->m_vxvarsMap);
    else if (a->m_vxvarsMap || b->m_vxvarsMap)
        dbg_csol->Output("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", p, o, label.c_str(),
                         a->m_vxvarsMap ? 1u : 0u, b->m_vxvarsMap ? 1u : 0u);
}

// Name, channel count and asset flag share one label, so their lines are told apart by order and
// format. Channels get their own indexed labels.
void DumpDiff::CheckAndPrintDiff(int p, const char* o, const std::string& label, const sequences::CAnimCurve* a,
                                 const sequences::CAnimCurve* b) {
    CheckAndPrintDiff(p, o, label, a->m_name ? a->m_name->c_str() : "", b->m_name ? b->m_name->c_str() : "");
    CheckAndPrintDiff(p, o, label, int32_t(a->m_channels.size()), int32_t(b->m_channels.size()));
    CheckAndPrintDiff(p, o, label, a->m_isAsset ? 1 : 0, b->m_isAsset ? 1 : 0);
    // The count has been reported above; the return keeps the loop from indexing past the end of
    // the shorter list.
    if (a->m_channels.size() != b->m_channels.size()) return;
    for (size_t i = 0; i < a->m_channels.size(); ++i)
        CheckAndPrintDiff(p, o, label + ".channels[" + std::to_string(i) + "]", a->m_channels[i], b->m_channels[i]);
}

// Works like the curve overload one level down: its own fields first, then the points pairwise,
// provided the counts agree.
void DumpDiff::CheckAndPrintDiff(int p, const char* o, const std::string& label, const sequences::CAnimCurveChannel* a,
                                 const sequences::CAnimCurveChannel* b) {
    CheckAndPrintDiff(p, o, label, a->m_name ? a->m_name->c_str() : "", b->m_name ? b->m_name->c_str() : "");
    CheckAndPrintDiff(p, o, label, a->m_type, b->m_type);
    CheckAndPrintDiff(p, o, label, a->m_iterations, b->m_iterations);
    CheckAndPrintDiff(p, o, label, int32_t(a->m_points.size()), int32_t(b->m_points.size()));
    if (a->m_points.size() != b->m_points.size()) return;
    for (size_t i = 0; i < a->m_points.size(); ++i)
        CheckAndPrintDiff(p, o, label + ".points[" + std::to_string(i) + "]", a->m_points[i], b->m_points[i]);
}

// The leaf of the curve comparison. All six values print under the point's label, in this order,
// so the order is what identifies a value in the output.
void DumpDiff::CheckAndPrintDiff(int p, const char* o, const std::string& label, const sequences::CCurvePoint* a,
                                 const sequences::CCurvePoint* b) {
    CheckAndPrintDiff(p, o, label, a->m_x, b->m_x);
    CheckAndPrintDiff(p, o, label, a->m_value, b->m_value);
    CheckAndPrintDiff(p, o, label, a->m_inX, b->m_inX);
    CheckAndPrintDiff(p, o, label, a->m_inValue, b->m_inValue);
    CheckAndPrintDiff(p, o, label, a->m_outX, b->m_outX);
    CheckAndPrintDiff(p, o, label, a->m_outValue, b->m_outValue);
}

}  // namespace Rollback
