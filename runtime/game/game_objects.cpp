#include "runtime/game/game_objects.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "runtime/core/console.h"
#include "runtime/game/game_standin.h"
#include "runtime/script/call/code.h"

namespace gamedata {

int g_ObjectNumber = 0;
int g_DummyObjectIndex = -1;
bool g_AnyManagedObject = false;
int obj_numb_event[15 * 256];
std::vector<int> obj_has_event[15 * 256];
std::unordered_set<uint64_t> g_col_pairs;

namespace {

constexpr char kInternalPrefix[] = "__VXInternalObject__";
// Object table by index (the spec's 512-bucket hash keyed by index).
std::map<int, CObjectKV*> g_objects;

int64_t MicrosecondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t).count();
}

template <class M> void Reset(M& map)
{
    map.~M();
    new (&map) M();
}

void Erase(std::vector<CInstance*>& list, CInstance* inst)
{
    auto it = std::find(list.begin(), list.end(), inst);
    if (it != list.end()) list.erase(it);
}

}  // namespace

// ---- CEvent -----------------------------------------------------------------

CEvent::~CEvent() { delete m_pCode; }

void CEvent::LoadFromChunk(const ImageView& im, uint32_t actions)
{
    const uint32_t count = im.Count(actions, 4);
    if (count == 0) return;
    const uint32_t action = im.U32(actions + 4);
    const int32_t codeIndex = im.I32(action + 32);
    if (codeIndex != -1) m_pCode = new CCode(codeIndex, false);
}

void CEvent::Execute(CInstance* self, CInstance* other)
{
    if (!m_pCode) return;
    const bool relative = Code_Main_GET_Argument_Relative();
    Code_Main_SET_Argument_Relative(0);
    RValue scratch{};
    scratch.kind = VALUE_UNDEFINED;
    struct Restore {
        bool relative;
        RValue* scratch;
        ~Restore()
        {
            Code_Main_SET_Argument_Relative(relative ? 1 : 0);
            FREE_RValue(scratch);
        }
    } restore{relative, &scratch};
    Code_Execute(self, other, m_pCode, &scratch, 1);
}

// ---- CObjectKV ----------------------------------------------------------------

CObjectKV::CObjectKV(int index) : m_ID(index) {}

CObjectKV::~CObjectKV()
{
    Clear();
}

void CObjectKV::Clear()
{
    // Own handlers only (O3), each once: collision expansion files one
    // handler under several keys.
    std::unordered_set<CEvent*> own;
    for (auto& e : m_eventsMap)
        if (e.v && e.v->m_OwnerObjectID == m_ID) own.insert(e.v);
    for (CEvent* e : own) delete e;
    Reset(m_eventsMap);
    Reset(m_childrenMap);
    std::free(m_pName);
    m_pName = nullptr;
    m_pParent = nullptr;
    m_Flags = OBJECT_FLAG_0x10 | OBJECT_FLAG_VISIBLE;
    m_SpriteIndex = -1;
    m_Depth = 0;
    m_ParentIndex = -1;
    m_MaskIndex = -1;
}

void CObjectKV::SetName(const char* name)
{
    std::free(m_pName);
    m_pName = name && *name ? strdup(name) : nullptr;
}

void CObjectKV::LoadFromChunk(const ImageView& im, uint32_t r, int version)
{
    Clear();
    m_SpriteIndex = im.I32(r + 4);
    auto flag = [&](uint32_t at, uint32_t bit) { m_Flags = im.I32(r + at) ? (m_Flags | bit) : (m_Flags & ~bit); };
    flag(8, OBJECT_FLAG_VISIBLE);
    flag(12, OBJECT_FLAG_MANAGED);
    flag(16, OBJECT_FLAG_SOLID);
    m_Depth = im.I32(r + 20);
    flag(24, OBJECT_FLAG_PERSISTENT);
    m_ParentIndex = im.I32(r + 28);
    m_MaskIndex = im.I32(r + 32);
    if (m_Flags & OBJECT_FLAG_MANAGED) g_AnyManagedObject = true;
    uint32_t at = r + 36;
    if (version >= 6) {
        m_physicsObject = im.I32(r + 36) != 0;
        m_physicsSensor = im.I32(r + 40) != 0;
        m_physicsShape = im.U32(r + 44);
        m_physicsDensity = im.F32(r + 48);
        m_physicsRestitution = im.F32(r + 52);
        m_physicsGroup = im.U32(r + 56);
        m_physicsLinearDamping = im.F32(r + 60);
        m_physicsAngularDamping = im.F32(r + 64);
        m_physicsShapePointCount = im.U32(r + 68);
        at = r + 72;
        if (version >= 9) {
            m_physicsFriction = im.F32(r + 72);
            m_physicsAwake = im.I32(r + 76) != 0;
            m_physicsKinematic = im.I32(r + 80) != 0;
            at = r + 84;
        } else {
            m_physicsFriction = 0.2f;
            m_physicsAwake = true;
            m_physicsKinematic = false;
        }
        im.Need(at, uint64_t(m_physicsShapePointCount) * 8);
        m_physicsShapePoints.resize(size_t(m_physicsShapePointCount) * 2);
        for (uint32_t i = 0; i < 2 * m_physicsShapePointCount; ++i) m_physicsShapePoints[i] = im.F32(at + 4 * i);
        at += 8 * m_physicsShapePointCount;
    }
    const uint32_t types = im.Count(at, 4);
    for (uint32_t t = 0; t < types; ++t) {
        const uint32_t list = im.U32(at + 4 + 4 * t);
        const uint32_t n = im.Count(list, 4);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t record = im.Slot(list, i, 8);
            if (!record) continue;
            auto* e = new CEvent;
            e->m_OwnerObjectID = m_ID;
            const int32_t subtype = im.I32(record);
            try {
                e->LoadFromChunk(im, record + 4);
            } catch (...) {
                delete e;
                throw;
            }
            CEvent** old = m_eventsMap.Find(EventKey(int(t), subtype));
            if (old) delete *old;  // a repeated key: the later record wins
            m_eventsMap.Insert(EventKey(int(t), subtype), e);
        }
    }
}

CEvent* CObjectKV::GetEventDirect(int type, int subtype) const
{
    CEvent* e = GetEventRecursive(type, subtype);
    return e && e->m_OwnerObjectID == m_ID ? e : nullptr;
}

bool CObjectKV::HasEventRecursive(int type, int subtype) const
{
    if (type < 0 || type > MAX_EVENT_TYPE) {
        dbg_csol->Output("((etype < 0) || (etype > MAX_EVENT_TYPE)) == false\n");
        std::abort();
    }
    return GetEventRecursive(type, subtype) != nullptr;
}

bool CObjectKV::IsDecendentOf(int index) const
{
    // O2 keeps the chain finite; the bound guards a table changed by hand.
    int steps = 0;
    for (const CObjectKV* p = m_pParent; p && steps <= g_ObjectNumber; p = p->m_pParent, ++steps)
        if (p->m_ID == index) return true;
    return false;
}

void CObjectKV::AddInstance(CInstance* inst)
{
    m_Instances.push_back(inst);
    for (CObjectKV* o = this; o; o = o->m_pParent) o->m_InstancesRecursive.push_back(inst);
}

void CObjectKV::RemoveInstance(CInstance* inst)
{
    Erase(m_Instances, inst);
    for (CObjectKV* o = this; o; o = o->m_pParent) Erase(o->m_InstancesRecursive, inst);
}

void CObjectKV::ClearInstanceInfo()
{
    m_Instances.clear();
    m_InstancesRecursive.clear();
}

void CObjectKV::CopyParentEvents()
{
    for (CObjectKV* a = m_pParent; a; a = a->m_pParent)
        for (auto& e : a->m_eventsMap)
            if (!m_eventsMap.Find(e.k)) m_eventsMap.Insert(e.k, e.v);
}

void CObjectKV::AddEventForChildrenRecursively(CEvent* event, CObjectKV* target, int type)
{
    for (auto& c : target->m_childrenMap) {
        const uint64_t key = EventKey(type, c.v->m_ID);
        if (m_eventsMap.Find(key)) continue;  // own handler for it: its subtree keeps it
        m_eventsMap.Insert(key, event);
        AddEventForChildrenRecursively(event, c.v, type);
    }
}

void CObjectKV::ExpandCollisionEvents()
{
    if (m_Flags & OBJECT_FLAG_EXPANDED) return;
    m_Flags |= OBJECT_FLAG_EXPANDED;  // set first: a chain of parents is walked once
    if (m_pParent && !(m_pParent->m_Flags & OBJECT_FLAG_EXPANDED)) m_pParent->ExpandCollisionEvents();
    std::vector<std::pair<CEvent*, CObjectKV*>> work;
    work.reserve(256);
    for (auto& e : m_eventsMap) {
        if ((e.k >> 32) != 4) continue;
        CObjectKV* target = Object_Data(int(uint32_t(e.k)));
        if (target && target->m_childrenMap.GetCount()) work.emplace_back(e.v, target);
    }
    for (auto& [event, target] : work) AddEventForChildrenRecursively(event, target, 4);
    if (m_pParent) {
        for (auto& e : m_pParent->m_eventsMap)
            if ((e.k >> 32) == 4 && Object_Exists(int(uint32_t(e.k))) && !m_eventsMap.Find(e.k))
                m_eventsMap.Insert(e.k, e.v);
    }
}

void CObjectKV::ClearParentEvents()
{
    std::vector<uint64_t> inherited;
    for (auto& e : m_eventsMap)
        if (e.v->m_OwnerObjectID != m_ID) inherited.push_back(e.k);
    for (uint64_t k : inherited) m_eventsMap.Delete(k);
}

void CObjectKV::SetInCollisionRecursive()
{
    if (m_Flags & (OBJECT_FLAG_COLLISION | OBJECT_FLAG_IN_COLLISION)) return;
    m_Flags |= OBJECT_FLAG_IN_COLLISION;
    for (auto& c : m_childrenMap) c.v->SetInCollisionRecursive();
}

// ---- The object table -----------------------------------------------------------

void Object_Init()
{
    FINALIZE_Object_Lists();
    FINALIZE_Object_Main();
}

bool Object_Load(const ImageView& im, uint32_t p, uint32_t, int version)
{
    const uint32_t n = im.Count(p, 4);
    g_ObjectNumber = int(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t r = im.Slot(p, i, 36);
        if (!r) continue;
        auto* o = new CObjectKV(int(i));
        g_objects[int(i)] = o;  // owned by the table from here, even if loading fails
        o->LoadFromChunk(im, r, version);
        o->SetName(im.Text(r));
    }
    PatchParents();
    CreateDummyObject();
    return true;
}

bool Object_Prepare() { return true; }

int Object_Add()
{
    const int index = g_ObjectNumber++;
    auto* o = new CObjectKV(index);
    o->SetName((kInternalPrefix + std::to_string(index)).c_str());
    g_objects[index] = o;
    return index;
}

void CreateDummyObject() { g_DummyObjectIndex = Object_Add(); }

CObjectKV* Object_Data(int index)
{
    auto it = g_objects.find(index);
    return it == g_objects.end() ? nullptr : it->second;
}

bool Object_Exists(int index) { return Object_Data(index) != nullptr; }

const char* Object_Name(int index)
{
    CObjectKV* o = Object_Data(index);
    return o && o->m_pName ? o->m_pName : "<undefined>";
}

int Object_Find(const char* name)
{
    if (!name) return -1;
    for (auto& [index, o] : g_objects)
        if (o->m_pName && std::strcmp(o->m_pName, name) == 0) return index;
    return -1;
}

void Object_List(std::vector<int>& out)
{
    for (auto& [index, o] : g_objects)
        if (!o->m_pName || std::strncmp(o->m_pName, kInternalPrefix, sizeof kInternalPrefix - 1) != 0)
            out.push_back(index);
}

void Object_Delete(int index)
{
    auto it = g_objects.find(index);
    if (it == g_objects.end()) return;
    CObjectKV* o = it->second;
    g_objects.erase(it);
    for (auto& [i, other] : g_objects) {
        if (other->m_pParent == o) other->m_pParent = nullptr;
        other->m_childrenMap.Delete(index);
    }
    delete o;
}

void Object_ClearAllInstanceInfo()
{
    for (auto& [index, o] : g_objects) o->ClearInstanceInfo();
}

void PatchParents()
{
    // Parent links (O2): a link that would close a cycle is dropped.
    for (auto& [index, o] : g_objects) {
        o->m_pParent = nullptr;
        Reset(o->m_childrenMap);
    }
    for (auto& [index, o] : g_objects) {
        const int p = o->m_ParentIndex;
        if (p < 0 || p > 99999) continue;
        CObjectKV* parent = Object_Data(p);
        if (!parent) {
            dbg_csol->Output("Object %s: parent index %d names no object; no parent\n", Object_Name(index), p);
            continue;
        }
        bool loops = parent == o;
        for (CObjectKV* a = parent->m_pParent; a && !loops; a = a->m_pParent) loops = a == o;
        if (loops) {
            dbg_csol->Output("Object %s: parent %s would close a parent cycle; link dropped\n", Object_Name(index),
                             Object_Name(p));
            continue;
        }
        o->m_pParent = parent;
        parent->m_childrenMap.Insert(index, o);
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto& [index, o] : g_objects) o->CopyParentEvents();
    for (auto& [index, o] : g_objects) o->ExpandCollisionEvents();
    dbg_csol->Output("Collision Event time(microsecs)=%ld\n", long(MicrosecondsSince(start)));
}

void CreateList(int type, int highestSubtype)
{
    for (int s = 0; s < 256; ++s) {
        obj_numb_event[type * 256 + s] = 0;
        obj_has_event[type * 256 + s].clear();
    }
    for (int s = 0; s <= highestSubtype && s < 256; ++s) {
        std::vector<int>& list = obj_has_event[type * 256 + s];
        for (auto& [index, o] : g_objects) {
            if (index >= g_ObjectNumber) continue;
            CEvent* e = o->GetEventRecursive(type, s);
            if (!e || (!e->m_pCode && type != 2)) continue;
            list.push_back(index);
            ++obj_numb_event[type * 256 + s];
        }
    }
}

void CreateColPairs(uint64_t categoryMask)
{
    const auto start = std::chrono::steady_clock::now();
    bool physics = false;
    for (auto& [index, o] : g_objects) physics = physics || o->m_physicsObject;
    const bool pairMode = g_AnyManagedObject || physics || (categoryMask >> 57 & 1);
    g_col_pairs.clear();
    int counted = 0;
    for (auto& [i, o] : g_objects) {
        for (auto& e : o->m_eventsMap) {
            if ((e.k >> 32) != 4) continue;
            ++counted;
            o->m_Flags |= OBJECT_FLAG_COLLISION;
            const int t = int(uint32_t(e.k));
            CObjectKV* target = Object_Data(t);
            if (!target) continue;
            target->m_Flags |= OBJECT_FLAG_COLLISION;
            if (pairMode) g_col_pairs.insert(uint64_t(uint32_t(std::max(i, t))) << 32 | uint32_t(std::min(i, t)));
        }
    }
    const int64_t us = MicrosecondsSince(start);
    dbg_csol->Output("CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d resizes %d "
                     "final size %d\n",
                     double(us) / 1e6, (long long)us, g_ObjectNumber, 0, pairMode ? counted : 0, 0,
                     int(g_col_pairs.size()));
}

void Create_Object_Lists(uint64_t categoryMask)
{
    CreateList(0, 0);
    CreateList(1, 0);
    CreateList(2, 12);
    CreateList(3, 16);
    for (int s = 0; s < 256; ++s) {
        obj_numb_event[4 * 256 + s] = 0;
        obj_has_event[4 * 256 + s].clear();
    }
    for (int type : {5, 6, 7}) CreateList(type, 128);
    CreateList(8, 77);
    CreateList(9, 128);
    CreateList(10, 128);
    CreateList(13, 128);
    CreateList(14, 0);
    CreateColPairs(categoryMask);
}

void FINALIZE_Object_Lists()
{
    for (int i = 0; i < 15 * 256; ++i) {
        obj_numb_event[i] = 0;
        obj_has_event[i].clear();
        obj_has_event[i].shrink_to_fit();
    }
    g_col_pairs.clear();
}

void FINALIZE_Object_Main()
{
    // Inherited entries point at ancestors' events: drop them all first.
    for (auto& [index, o] : g_objects) o->ClearParentEvents();
    for (auto& [index, o] : g_objects) delete o;
    g_objects.clear();
    g_ObjectNumber = 0;
    g_DummyObjectIndex = -1;
    g_AnyManagedObject = false;
}

}  // namespace gamedata
