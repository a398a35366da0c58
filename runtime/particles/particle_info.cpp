// particle_add, particle_get_info and part_system_get_info: particle setups
// as structs, member by member, in both directions.
#include <cmath>
#include <string>

#include "runtime/particles/particles.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/arguments.h"

namespace {

// Turns particle assets and running systems into script structs, and builds a new asset from such
// a struct. The describing side nests its helpers: asset or system, then emitters, then the
// particle type inside each emitter. The building side walks the same shape downwards, with absent
// members keeping their defaults and a wrong one throwing a Refusal that F_ParticleAdd catches,
// cleans up after and reports. Both sides share the member names, so a name changed in one has to
// change in the other. New emitters go into the global list g_PSEmitters, and assets refer to them
// by slot.
constexpr int kRefType = 0x4000010, kRefEmitter = 0x4000008, kRefSystem = 0x4000004, kRefAsset = 0x100000B,
              kRefSpriteTag = 0x1000001;

const char* Name() { return g_pFunction ? GetFunctionName(g_pFunction) : "Unknown Function"; }

// The object comes back as a bare pointer and the local value is not released here, so the caller
// has to place it in a result, an array or a parent struct.
VXObjectBase* NewStruct() {
    RValue v;
    SetUndefined(&v);
    VXSetInstance(&v);
    JS_GenericObjectConstructor(v, nullptr, nullptr, 0, nullptr);
    return v.pObj;
}

// The tag sits in the upper half of the reference and the index in the lower, which is how TypeRef
// takes it apart again.
void AddRef(VXObjectBase* o, const char* name, int tag, int index) {
    RValue v;
    SetUndefined(&v);
    VXSetRef(&v, tag, index);
    o->Add(name, v, 0);
}
void AddUndefined(VXObjectBase* o, const char* name) {
    RValue v;
    SetUndefined(&v);
    o->Add(name, v, 0);
}
void AddReal(VXObjectBase* o, const char* name, double d) { o->Add(name, d, 0); }
void AddBool(VXObjectBase* o, const char* name, bool b) { o->Add(name, b, 0); }

// The index is passed in to fill ind. Most of these names are read back by FillType; ind,
// color_mode and color4 to color6 are written only. Switches go out as bools, and sprites and
// types as references, because FillType refuses a plain number where it wants a reference.
VXObjectBase* TypeStruct(int32_t index, const RParticleType& t) {
    VXObjectBase* o = NewStruct();
    AddRef(o, "ind", kRefType, index);
    AddRef(o, "sprite", kRefSpriteTag, t.sprite);
    AddReal(o, "frame", t.subimage);
    AddBool(o, "animate", t.animate);
    AddBool(o, "stretch", t.stretch);
    AddBool(o, "random", t.randomImage);
    AddReal(o, "shape", t.shape);
    const std::pair<const char*, float> floats1[] = {
        {"size_xmin", t.sizeXMin},     {"size_xmax", t.sizeXMax},     {"size_ymin", t.sizeYMin},
        {"size_ymax", t.sizeYMax},     {"size_xincr", t.sizeXIncr},   {"size_yincr", t.sizeYIncr},
        {"size_xwiggle", t.sizeXWiggle}, {"size_ywiggle", t.sizeYWiggle}, {"xscale", t.scaleX},
        {"yscale", t.scaleY}};
    for (auto [n, v] : floats1) AddReal(o, n, v);
    AddReal(o, "life_min", t.lifeMin);
    AddReal(o, "life_max", t.lifeMax);
    // Written as a reference whatever the index is, so the member has the same kind in every
    // description.
    AddRef(o, "death_type", kRefType, t.deathType);
    AddReal(o, "death_number", t.deathNumber);
    AddRef(o, "step_type", kRefType, t.stepType);
    AddReal(o, "step_number", t.stepNumber);
    const std::pair<const char*, float> floats2[] = {
        {"speed_min", t.speedMin}, {"speed_max", t.speedMax}, {"speed_incr", t.speedIncr},
        {"speed_wiggle", t.speedWiggle}, {"dir_min", t.dirMin}, {"dir_max", t.dirMax}, {"dir_incr", t.dirIncr},
        {"dir_wiggle", t.dirWiggle}, {"grav_amount", t.gravAmount}, {"grav_dir", t.gravDir}, {"ang_min", t.angMin},
        {"ang_max", t.angMax}, {"ang_incr", t.angIncr}, {"ang_wiggle", t.angWiggle}};
    for (auto [n, v] : floats2) AddReal(o, n, v);
    AddBool(o, "ang_relative", t.angRelative);
    AddReal(o, "color_mode", t.colourMode);
    static const char* const kColours[] = {"color1", "color2", "color3", "color4", "color5", "color6"};
    for (int k = 0; k < 6; ++k) AddReal(o, kColours[k], t.colour[k]);
    AddReal(o, "alpha1", t.alpha[0]);
    AddReal(o, "alpha2", t.alpha[1]);
    AddReal(o, "alpha3", t.alpha[2]);
    AddBool(o, "additive", t.additive);
    return o;
}

VXObjectBase* EmitterStruct(int32_t index, const SEmitter& e, bool ofSystem) {
    VXObjectBase* o = NewStruct();
    AddRef(o, "ind", kRefEmitter, index);
    // A nameless emitter gets an empty string, so the member is present either way.
    o->Add("name", e.hasName ? e.name.c_str() : "", 0);
    AddReal(o, "mode", e.mode);
    AddReal(o, "number", e.number);
    AddBool(o, "relative", e.relative);
    AddReal(o, "delay_min", e.delayMin);
    AddReal(o, "delay_max", e.delayMax);
    AddReal(o, "delay_unit", e.delayUnit);
    AddReal(o, "interval_min", e.intervalMin);
    AddReal(o, "interval_max", e.intervalMax);
    AddReal(o, "interval_unit", e.intervalUnit);
    AddReal(o, "xmin", e.xMin);
    AddReal(o, "xmax", e.xMax);
    AddReal(o, "ymin", e.yMin);
    AddReal(o, "ymax", e.yMax);
    AddReal(o, "distribution", e.distribution);
    AddReal(o, "shape", e.shape);
    AddBool(o, "enabled", e.enabled);
    const RParticleType* t = ParticleType_Get(e.type);
    // An emitter whose type cannot be found has undefined here. In a running system that also
    // applies to an emitter with a number of 0, while an asset still shows the type of such an
    // emitter.
    if (!t || (ofSystem && e.number == 0)) AddUndefined(o, "parttype");
    else o->Add("parttype", TypeStruct(e.type, *t), 0);
    return o;
}

// Keeps the order of the vector. With no emitters the member is still added, as an array of length
// 0. The local array value is freed only after Add has received it.
void AddEmitters(VXObjectBase* o, const std::vector<VXObjectBase*>& emitters) {
    RefDynamicArrayOfRValue* array = NewScriptArray(int(emitters.size()));
    for (size_t i = 0; i < emitters.size(); ++i) {
        RValue v;
        SetUndefined(&v);
        VXSetObject(&v, emitters[i]);
        ArrayWrite(array, int(i), &v);
    }
    RValue a;
    SetUndefined(&a);
    VXSetArray(&a, array);
    o->Add("emitters", a, 0);
    FREE_RValue(&a);
}

void DescribeAsset(RValue& result, const CParticleSystem& a) {
    VXObjectBase* o = NewStruct();
    o->Add("name", a.hasName ? a.name.c_str() : "", 0);
    AddReal(o, "xorigin", a.originX);
    AddReal(o, "yorigin", a.originY);
    // An asset has no position of its own, so these are 0; a running system reports its x and y
    // under the same names.
    AddReal(o, "xdraw", 0);
    AddReal(o, "ydraw", 0);
    // A stored 0 means old to new, the same mapping F_ParticleAdd uses when it writes drawOrder.
    AddBool(o, "oldtonew", a.drawOrder == 0);
    AddBool(o, "global_space", a.globalSpace);
    std::vector<VXObjectBase*> emitters;
    // Runs from the last entry to the first; k is tested before it is lowered, so an empty list
    // never enters the loop. Slots that are out of range or empty are skipped, and ind counts what
    // is kept: for slots 4, 9, 7 with 9 empty, slot 7 gets ind 0 and slot 4 gets ind 1.
    for (size_t k = a.emitters.size(); k-- > 0;) {
        const int32_t t = a.emitters[k];
        const SEmitter* e = t >= 0 && size_t(t) < g_PSEmitters.size() ? g_PSEmitters[size_t(t)] : nullptr;
        if (e) emitters.push_back(EmitterStruct(int32_t(emitters.size()), *e, false));
    }
    AddEmitters(o, emitters);
    VXSetObject(&result, o);
}

void DescribeSystem(RValue& result, const RParticleSystem& s) {
    VXObjectBase* o = NewStruct();
    // The name comes from the asset recorded in the system; without one, the member is an empty
    // string.
    const char* name = CParticleSystem::Name(s.asset);
    o->Add("name", name ? name : "", 0);
    AddReal(o, "xorigin", s.originX);
    AddReal(o, "yorigin", s.originY);
    AddReal(o, "xdraw", s.x);
    AddReal(o, "ydraw", s.y);
    AddBool(o, "oldtonew", s.oldToNew);
    AddBool(o, "global_space", s.globalSpace);
    AddReal(o, "angle", s.angle);
    AddReal(o, "color", s.colour);
    std::vector<VXObjectBase*> emitters;
    // Here ind is the position in the system's own list, the same index the emitter built-ins
    // check, so it works as a handle together with this system. That is why this loop goes forward
    // and skips nothing.
    for (size_t i = 0; i < s.emitters.size(); ++i) emitters.push_back(EmitterStruct(int32_t(i), *s.emitters[i], true));
    AddEmitters(o, emitters);
    VXSetObject(&result, o);
}

bool SystemValid(int id) { return g_particleSystemManager.Get(id) != nullptr; }
bool AssetValid(int index) { return ParticleSystemAsset_Exists(index); }

void F_PartSystemGetInfo(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int id = VXGetRef(args, 0, kRefSystem, SystemValid);
    // Looked up again after the check, so if the argument failed and the call went on, nothing is
    // described and result stays untouched.
    if (const RParticleSystem* s = g_particleSystemManager.Get(id)) DescribeSystem(result, *s);
}

void F_ParticleGetInfo(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // Accepts a system as well as an asset, told apart by the tag in the upper 32 bits. A
    // reference to system 3 holds 0x0400000400000003 and is passed on; everything else is read as
    // an asset handle.
    if ((args[0].kind & 0xFFFFFF) == VALUE_REF && int(uint64_t(args[0].v64) >> 32) == kRefSystem) {
        F_PartSystemGetInfo(result, self, other, argc, args);
        return;
    }
    const int index = VXGetRef(args, 0, kRefAsset, AssetValid);
    if (const CParticleSystem* a = CParticleSystem::Get(index)) DescribeAsset(result, *a);
}

// ---- particle_add ----

// Thrown inside the build; the partly built asset is destroyed first.
struct Refusal {
    // The full text for the script, function name included.
    std::string message;
};

// Only the real kind counts as a number, so a bool is refused where a number is wanted. The
// reverse is allowed: a bool member also takes a number.
bool IsNumber(const RValue* v) { return (v->kind & 0xFFFFFF) == VALUE_REAL; }
bool IsBool(const RValue* v) { return IsNumber(v) || (v->kind & 0xFFFFFF) == VALUE_BOOL; }

// The prefix carries the path to the member. With "particle_add emitters[2].parttype." and the
// member frame, the text starts "particle_add emitters[2].parttype.frame invalid type". Anything
// beyond 511 characters is cut.
std::string Msg(const std::string& prefix, const char* member, const char* tail, const RValue* v) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s%s invalid type (%s) needs to be %s", prefix.c_str(), member, KindName(v), tail);
    return buf;
}

// An absent member gives the fallback, and callers mostly pass the current value for it, so a
// struct changes only what it names. A member that is present with the wrong kind throws and is
// never replaced by the fallback.
double Number(VXObjectBase* o, const std::string& prefix, const char* member, double fallback) {
    RValue* v = o->FindValue(member);
    if (!v) return fallback;
    if (!IsNumber(v)) throw Refusal{Msg(prefix, member, "a number", v)};
    return v->val;
}
bool Flag(VXObjectBase* o, const std::string& prefix, const char* member, bool fallback) {
    RValue* v = o->FindValue(member);
    if (!v) return fallback;
    if (!IsBool(v)) throw Refusal{Msg(prefix, member, "a bool", v)};
    // Any value other than zero is true, so 0.5 counts as true.
    return v->val != 0;
}
int32_t Whole(double d) { return TruncInt(d); }
// Serves sprites as well as particle types; tag decides which. Only the tag is checked, not
// whether the index exists. The low half is read as signed, so 0xFFFFFFFF comes back as -1.
int32_t TypeRef(VXObjectBase* o, const std::string& prefix, const char* member, int32_t fallback, int tag,
                const char* tail) {
    RValue* v = o->FindValue(member);
    if (!v) return fallback;
    if ((v->kind & 0xFFFFFF) != VALUE_REF || int(uint64_t(v->v64) >> 32) != tag)
        throw Refusal{Msg(prefix, member, tail, v)};
    return int32_t(uint32_t(v->v64));
}
int32_t Allowed(const std::string& prefix, const char* member, double value, std::initializer_list<int> allowed,
                const char* what) {
    // The comparison is made on the untruncated number, so 1.5 does not pass for 1.
    for (int a : allowed)
        if (value == a) return a;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s%s invalid value (%d) needs to be a valid %s constant", prefix.c_str(), member,
                  Whole(value), what);
    throw Refusal{buf};
}

// The low 32 bits of a number truncated toward zero.
int32_t Colour(double d) {
    const double t = std::trunc(d);
    // NaN and values near or beyond the 64-bit range give 0, because converting them to int64_t
    // would be undefined. Within the range the upper bits are dropped: 4294967301 is 2 to the
    // power 32 plus 5 and gives 5.
    if (!(t == t) || std::fabs(t) >= 9.2e18) return 0;
    return int32_t(uint32_t(uint64_t(int64_t(t))));
}

// Writes straight into t, so a throw halfway leaves it partly filled. The caller copes by having
// handed the type to the asset first, which is destroyed on refusal.
void FillType(VXObjectBase* o, const std::string& p, RParticleType& t) {
    t.sprite = TypeRef(o, p, "sprite", t.sprite, kRefSpriteTag, "a sprite ref");
    t.subimage = Whole(Number(o, p, "frame", t.subimage));
    t.animate = Flag(o, p, "animate", t.animate);
    t.stretch = Flag(o, p, "stretch", t.stretch);
    t.randomImage = Flag(o, p, "random", t.randomImage);
    // The range is tested only when the member is present; an absent one leaves the default as it
    // is. The number is truncated before the test, so 13.9 is accepted as 13.
    if (o->FindValue("shape")) {
        const int32_t shape = Whole(Number(o, p, "shape", 0));
        if (shape < 0 || shape > 13) {
            char buf[512];
            std::snprintf(buf, sizeof buf, "%sshape invalid value (%d) needs to be a valid particle shape constant",
                          p.c_str(), shape);
            throw Refusal{buf};
        }
        t.shape = shape;
    }
    const std::pair<const char*, float*> floats1[] = {
        {"size_xmin", &t.sizeXMin},     {"size_xmax", &t.sizeXMax},     {"size_ymin", &t.sizeYMin},
        {"size_ymax", &t.sizeYMax},     {"size_xincr", &t.sizeXIncr},   {"size_yincr", &t.sizeYIncr},
        {"size_xwiggle", &t.sizeXWiggle}, {"size_ywiggle", &t.sizeYWiggle}, {"xscale", &t.scaleX},
        {"yscale", &t.scaleY}};
    // The current float is widened to double and back for an absent member, which does not change
    // it.
    for (auto [n, f] : floats1) *f = float(Number(o, p, n, *f));
    t.lifeMin = Whole(Number(o, p, "life_min", t.lifeMin));
    t.lifeMax = Whole(Number(o, p, "life_max", t.lifeMax));
    t.deathType = TypeRef(o, p, "death_type", t.deathType, kRefType, "a particle type ref");
    t.deathNumber = Whole(Number(o, p, "death_number", t.deathNumber));
    t.stepType = TypeRef(o, p, "step_type", t.stepType, kRefType, "a particle type ref");
    t.stepNumber = Whole(Number(o, p, "step_number", t.stepNumber));
    const std::pair<const char*, float*> floats2[] = {
        {"speed_min", &t.speedMin}, {"speed_max", &t.speedMax}, {"speed_incr", &t.speedIncr},
        {"speed_wiggle", &t.speedWiggle}, {"dir_min", &t.dirMin}, {"dir_max", &t.dirMax}, {"dir_incr", &t.dirIncr},
        {"dir_wiggle", &t.dirWiggle}, {"grav_amount", &t.gravAmount}, {"grav_dir", &t.gravDir},
        {"ang_min", &t.angMin}, {"ang_max", &t.angMax}, {"ang_incr", &t.angIncr}, {"ang_wiggle", &t.angWiggle}};
    for (auto [n, f] : floats2) *f = float(Number(o, p, n, *f));
    t.angRelative = Flag(o, p, "ang_relative", t.angRelative);
    // Fixed to 2 whatever the struct says: color_mode is not read, and only the first three
    // colours are taken over.
    t.colourMode = 2;
    static const char* const kColours[] = {"color1", "color2", "color3"};
    for (int k = 0; k < 3; ++k) t.colour[k] = Colour(Number(o, p, kColours[k], t.colour[k]));
    t.alpha[0] = float(Number(o, p, "alpha1", t.alpha[0]));
    t.alpha[1] = float(Number(o, p, "alpha2", t.alpha[1]));
    t.alpha[2] = float(Number(o, p, "alpha3", t.alpha[2]));
    t.additive = Flag(o, p, "additive", t.additive);
}

// Fills an emitter that is not yet in g_PSEmitters. The asset is needed only to take ownership of
// a type built from a nested struct.
void FillEmitter(VXObjectBase* o, const std::string& p, SEmitter& e, CParticleSystem& asset) {
    if (RValue* v = o->FindValue("name")) {
        if ((v->kind & 0xFFFFFF) != VALUE_STRING) throw Refusal{Msg(p, "name", "a string", v)};
        e.name = VXGetString(v, 0);
        e.hasName = true;
    }
    // The presence test comes first so that Allowed judges only values the script gave; the 0
    // passed as fallback is never used. The same holds for the units, distribution and shape
    // below.
    if (o->FindValue("mode"))
        e.mode = Allowed(p, "mode", Number(o, p, "mode", 0), {-1, 0, 1}, "particle emitter mode");
    // Kept with its fraction, unlike the count in part_emitter_burst and part_emitter_stream.
    e.number = float(Number(o, p, "number", e.number));
    e.relative = Flag(o, p, "relative", e.relative);
    e.delayMin = Number(o, p, "delay_min", e.delayMin);
    e.delayMax = Number(o, p, "delay_max", e.delayMax);
    if (o->FindValue("delay_unit"))
        e.delayUnit = Allowed(p, "delay_unit", Number(o, p, "delay_unit", 0), {0, 1}, "time source unit");
    e.intervalMin = Number(o, p, "interval_min", e.intervalMin);
    e.intervalMax = Number(o, p, "interval_max", e.intervalMax);
    if (o->FindValue("interval_unit"))
        e.intervalUnit = Allowed(p, "interval_unit", Number(o, p, "interval_unit", 0), {0, 1}, "time source unit");
    e.xMin = float(Number(o, p, "xmin", e.xMin));
    e.xMax = float(Number(o, p, "xmax", e.xMax));
    e.yMin = float(Number(o, p, "ymin", e.yMin));
    e.yMax = float(Number(o, p, "ymax", e.yMax));
    if (o->FindValue("distribution"))
        e.distribution =
            Allowed(p, "distribution", Number(o, p, "distribution", 0), {0, 1, 2}, "particle emitter distribution");
    if (o->FindValue("shape"))
        e.shape = Allowed(p, "shape", Number(o, p, "shape", 0), {0, 1, 2, 3}, "particle emitter shape");
    e.enabled = Flag(o, p, "enabled", e.enabled);
    RValue* pt = o->FindValue("parttype");
    // Without this member the emitter keeps the type F_ParticleAdd gave it, which is 0.
    if (!pt) return;
    const uint32_t kind = pt->kind & 0xFFFFFF;
    if (kind == VALUE_REF) {
        if (int(uint64_t(pt->v64) >> 32) != kRefType) throw Refusal{Msg(p, "parttype", "a particle type ref", pt)};
        // An existing type is shared, not copied, and is not added to ownedTypes, so it does not
        // become the asset's to destroy.
        e.type = int32_t(uint32_t(pt->v64));
        return;
    }
    if (kind != VALUE_OBJECT) throw Refusal{Msg(p, "parttype", "a particle type ref or a struct", pt)};
    const int32_t t = ParticleType_Create();
    asset.ownedTypes.push_back(t);  // destroyed with the asset should anything below fail
    // The longer prefix makes errors inside the nested struct name their full path.
    FillType(pt->pObj, p + "parttype.", *ParticleType_Get(t));
    e.type = t;
}

void F_ParticleAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 1) {
        VXError("%s: Illegal argument count expected 1 got %d", Name(), argc);
        return;
    }
    if ((args[0].kind & 0xFFFFFF) != VALUE_OBJECT) {
        VXError("%s argument 0 invalid type (%s) needs to be a struct", Name(), KindName(&args[0]));
        return;
    }
    VXObjectBase* o = args[0].pObj;
    CParticleSystem* asset = CParticleSystem::Create();
    // Owned by this function until it is stored in g_PSEmitters, and null at all other times, so
    // the handler below can delete it without a test.
    SEmitter* building = nullptr;
    const std::string name = std::string(Name()) + " ";
    try {
        asset->originX = Whole(Number(o, name, "xorigin", 0));
        asset->originY = Whole(Number(o, name, "yorigin", 0));
        asset->drawOrder = Flag(o, name, "oldtonew", true) ? 0 : 1;
        asset->globalSpace = Flag(o, name, "global_space", false);
        if (RValue* list = o->FindValue("emitters")) {
            if ((list->kind & 0xFFFFFF) != VALUE_ARRAY) throw Refusal{Msg(name, "emitters", "an array", list)};
            const RefDynamicArrayOfRValue* array = list->pRefArray;
            // A null array counts as empty, which gives an asset without emitters.
            for (int i = 0; array && i < array->length; ++i) {
                char at[64];
                std::snprintf(at, sizeof at, "emitters[%d]", i);
                RValue* item = &array->m_Array[i];
                if ((item->kind & 0xFFFFFF) != VALUE_OBJECT) throw Refusal{Msg(name, at, "a struct", item)};
                building = new SEmitter();
                building->type = 0;
                FillEmitter(item->pObj, name + at + ".", *building, *asset);
                // Takes the first empty slot and grows the list only when there is none: with
                // slots 0 and 2 taken and 1 empty, the emitter goes to 1. Existing emitters must
                // never move, because assets hold slot numbers.
                size_t slot = 0;
                while (slot < g_PSEmitters.size() && g_PSEmitters[slot]) ++slot;
                if (slot == g_PSEmitters.size()) g_PSEmitters.push_back(nullptr);
                g_PSEmitters[slot] = building;
                // The list holds the emitter from here on. Without this reset, a refusal in a
                // later item would delete it through building as well.
                building = nullptr;
                asset->emitters.push_back(int32_t(slot));
                // Recorded twice: emitters is the list DescribeAsset walks, and ownedEmitters
                // marks the slots that belong to this asset.
                asset->ownedEmitters.push_back(int32_t(slot));
            }
        }
    } catch (const Refusal& refusal) {
        // An unfinished emitter is in no list yet, so deleting the asset would not reach it. Both
        // are released before VXError, which may not return. The message goes through "%s" so that
        // a percent sign in it is not taken as a format.
        delete building;
        delete asset;
        VXError("%s", refusal.message.c_str());
        return;
    }
    VXSetRef(&result, kRefAsset, asset->index);
}

}  // namespace

// Any value other than 0 or 1 selects part_system_get_info; the table passes 2 for it.
void InitParticleInfoFunctions(int which) {
    if (which == 0) {
        Function_Add("particle_add", F_ParticleAdd, 1, false);
    } else if (which == 1) {
        Function_Add("particle_get_info", F_ParticleGetInfo, 1, false);
    } else {
        Function_Add("part_system_get_info", F_PartSystemGetInfo, 1, false);
    }
}
