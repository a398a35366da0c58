// The collector's stress mode (gc_stress.h).
#include "runtime/script/gc/gc_stress.h"

#include <cstdlib>
#include <cstring>

#include "runtime/script/gc/gc.h"
#include "runtime/script/object/object.h"

namespace {

bool EnabledByEnvironment() {
    const char* value = std::getenv("KV_GC_STRESS");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

int g_stressCollections = 0;
bool g_inStressCollection = false;

// The caller's values of the safe point being collected (S1).
struct Held {
    VXObjectBase* self;
    VXObjectBase* other;
    const RValue* result;
    int argc;
    RValue* const* args;
};
const Held* g_held = nullptr;
void (*g_roomRoots)(CGCGeneration*) = nullptr;

void AddHeldRoots(CGCGeneration* generation) {
    if (g_roomRoots != nullptr) g_roomRoots(generation);
    const Held& h = *g_held;
    // An older object counts as live anyway; marking it as a root would
    // reach what it holds without the barrier's root sets.
    auto add = [generation](VXObjectBase* obj) {
        if (obj != nullptr && obj->m_gen <= generation->m_genNumber) generation->AddDynamicRoot(obj, true);
    };
    add(h.self);
    add(h.other);
    if (h.result != nullptr) add(GCObjectOfValue(h.result));
    for (int i = 0; i < h.argc && h.args != nullptr; ++i)
        if (h.args[i] != nullptr) add(GCObjectOfValue(h.args[i]));
}

}  // namespace

bool g_GCStressMode = EnabledByEnvironment();

void GCStressSetEnabled(bool on) { g_GCStressMode = on; }
int GCStressCollections() { return g_stressCollections; }

void GCStressCollect(VXObjectBase* self, VXObjectBase* other, const RValue* result, int argc, RValue* const* args) {
    if (!g_fGarbageCollection || g_inStressCollection || g_GCstate == GC_STATE_DISPOSED || g_pGlobal == nullptr) return;
    const Held held{self, other, result, argc, args};
    // The held values join the dynamic roots through the room layer's hook,
    // which the collection calls for every generation it marks.
    struct Restore {
        void (*roomRoots)(CGCGeneration*);
        ~Restore() {
            g_pGCAddRoomRoots = roomRoots;
            g_held = nullptr;
            g_inStressCollection = false;
        }
    } restore{g_pGCAddRoomRoots};
    g_inStressCollection = true;
    g_held = &held;
    g_roomRoots = g_pGCAddRoomRoots;
    g_pGCAddRoomRoots = AddHeldRoots;
    ++g_stressCollections;
    DoGenerationalGC(g_stressCollections % 16 == 0 ? 2 : 0);
}
