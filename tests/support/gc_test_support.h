#pragma once
// A small loaded-game world for collector tests: the name tables, a global
// object of generation 4 with its object container, the free thread, and
// helpers to build and inspect object graphs. Each test starts from the
// collector's defaults (but no step budget) and ends with everything freed
// and the defaults back.
#include <gtest/gtest.h>

#include <unordered_set>

#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/array_proxy.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_free_thread.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"
#include "tests/support/loaded_game.h"

class GCWorld : public ::testing::Test {
public:
    void SetUp() override {
        // The variable tables and the slot names of a game, as the loader
        // makes them, kept for the whole program as the world below is.
        ASSERT_TRUE(kvtest::EnsureGameLoaded()) << gamedata::g_GameData.loadError;
        InstallRuntimeServices();
        GC_RestoreDefaults();
        g_GC_opt_targetframeexectime = 1000000000;  // no time limit unless a test sets one
        if (g_pGlobal == nullptr) {
            // One loaded world for the whole program: prototypes that the
            // runtime caches (method values, generic structs) live in it.
            GC_LoadGameBegin();
            g_pGlobal = VXObjectBase::Alloc(4, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
            GC_SetupGlobalObject(g_pGlobal);
            // The loader's global object brings the standard prototype.
            if (g_VXJSStandardBuiltInObjectPrototype == nullptr) Create_StandardBuiltInObjectPrototype();
            RValue warm;
            SetUndefined(&warm);
            VXSetScriptRef(&warm);
            SetUndefined(&warm);
            VXSetInstance(&warm);
            JS_GenericObjectConstructor(warm, nullptr, nullptr, 0, nullptr);
            GC_LoadGameEnd();
        }
        DoFullGC();
        m_baseline = LiveCount();
    }

    // Drops every global variable but the object container and collects
    // everything: nothing the test made may stay.
    void TearDown() override {
        g_GC_opt_targetframeexectime = 1000000000;
        g_pGlobal->m_vxvarsMap->ForEach([](int, RValue* cell) {
            if (!((cell->kind & KIND_MASK) == VALUE_OBJECT && cell->pObj == g_pGCObjectContainer)) FREE_RValue(cell);
        });
        for (int i = 0; i < 3; ++i) DoFullGC();  // dispose methods abandon a collection
        EXPECT_EQ(LiveCount(), m_baseline) << "everything the test made was freed";
        GC_RestoreDefaults();
    }

    // Forgets every generation's statistics (not its roots).
    static void ResetStatistics() {
        for (auto& G : g_GCGens) {
            G.m_lastFrame = -1;
            G.m_baselineMarked = G.m_baselineFreed = G.m_objectsTouched = G.m_objectsCollected = 0;
            G.m_efficiency = g_GCinitialcollectionefficiency;
            G.m_traversalTime = G.m_prevTraversalTime = -1;
        }
    }

    static int LiveCount() { return g_slotObjects.Count(); }

    // A struct of the given generation.
    static VXObjectBase* NewStruct(int gen = 0) {
        const int saved = g_NewObjGCgen;
        g_NewObjGCgen = gen;
        VXObjectBase* obj = VXObjectBase::Alloc(4, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
        g_NewObjGCgen = saved;
        return obj;
    }

    static void Set(VXObjectBase* container, const char* name, VXObjectBase* obj) { container->Add(name, obj, 0); }
    static void Clear(VXObjectBase* container, const char* name) { container->Add(name, g_undefinedRV, 0); }
    static VXObjectBase* Get(VXObjectBase* container, const char* name) {
        RValue* cell = container->FindValue(name);
        return cell != nullptr && (cell->kind & KIND_MASK) == VALUE_OBJECT ? cell->pObj : nullptr;
    }

    // Whether the object is still registered (alive) in the slot table.
    // A swept object's fields are the free thread's once its batch is handed
    // over: the batch is waited for before the object is read.
    static bool IsLive(VXObjectBase* obj) {
        if (GCThreadRunning()) WaitForGCThread();
        return obj->m_slot >= 0 && g_slotObjects.Get(obj->m_slot) == obj;
    }

    static std::unordered_set<VXObjectBase*> LiveSet() {
        std::unordered_set<VXObjectBase*> live;
        for (int slot = 0; slot < g_slotObjects.Capacity(); ++slot)
            if (VXObjectBase* obj = g_slotObjects.Get(slot)) live.insert(obj);
        return live;
    }

    // Runs unforced steps until the collection in progress (or a new one)
    // has finished; returns the number of steps.
    static int FinishCollection(int maxSteps = 100000) {
        int steps = 0;
        do {
            DoGenerationalGC(-1);
            ++steps;
        } while (g_GCstate != GC_STATE_IDLE && steps < maxSteps);
        return steps;
    }

    int m_baseline = 0;
};
