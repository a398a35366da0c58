// Stress: large graphs of structs, cycles, arrays of structs, method values
// and weak references are built and dropped while incremental collections
// run (with mutations during marking); an independent census checks that
// nothing reachable is ever freed and that a full collection leaves nothing
// unreachable.
#include "tests/support/gc_graph_walk.h"
#include "tests/support/gc_test_support.h"
#include "tests/support/loaded_game.h"

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

#include "runtime/script/object/weak_ref.h"

namespace {

using GCStress = GCWorld;

// Every object reachable from the global object, found by walking what each
// kind holds (the collector's own marking is not used).
std::unordered_set<VXObjectBase*> Reachable() {
    std::unordered_set<VXObjectBase*> seen;
    std::vector<VXObjectBase*> work{g_pGlobal};
    auto push = [&](VXObjectBase* o) {
        if (o != nullptr && seen.insert(o).second) work.push_back(o);
    };
    seen.insert(g_pGlobal);
    while (!work.empty()) {
        VXObjectBase* o = work.back();
        work.pop_back();
        ForEachHeldObject(o, push);
    }
    return seen;
}

class Graph {
public:
    explicit Graph(uint32_t seed) : m_rng(seed) {}

    // A new struct tagged with a unique id (remembered for the census).
    VXObjectBase* NewTagged() {
        VXObjectBase* s = GCWorld::NewStruct();
        const double id = ++m_nextId;
        s->Add("id", id, 0);
        m_ids[s] = id;
        m_all.push_back(s);
        return s;
    }

    VXObjectBase* Any() { return m_all.empty() ? nullptr : m_all[Pick(m_all.size())]; }

    size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }

    // One random mutation among live tagged structs.
    void Mutate() {
        VXObjectBase* a = AnyLive();
        switch (Pick(10)) {
        case 0: {  // a new subgraph under global or an existing struct
            VXObjectBase* s = NewTagged();
            GCWorld::Set(a != nullptr && Pick(2) ? a : g_pGlobal, Name(), s);
            break;
        }
        case 1:  // a cycle
            if (VXObjectBase* b = AnyLive(); a != nullptr && b != nullptr) {
                GCWorld::Set(a, "c1", b);
                GCWorld::Set(b, "c2", a);
            }
            break;
        case 2:  // an array of structs
            if (a != nullptr) {
                const int n = 1 + int(Pick(8));
                for (int i = 0; i < n; ++i) SetElement(a, "arr", i, Pick(3) ? NewTagged() : AnyLive());
            }
            break;
        case 3:  // a method value bound to a struct
            if (a != nullptr) {
                RValue m;
                SetUndefined(&m);
                VXSetScriptRef(&m);
                static_cast<CScriptRef*>(m.pObj)->SetBoundSelf(Pick(2) ? NewTagged() : a);
                PushContextStack(a);
                a->Add("method", m, 0);
                PopContextStack(1);
            }
            break;
        case 4:  // a weak reference held by one struct to another
            if (VXObjectBase* b = AnyLive(); a != nullptr && b != nullptr) {
                auto* w = new CWeakRef();
                w->SetReference(b);
                b->AddWeakReference(w);
                GCWorld::Set(a, "weak", w);
            }
            break;
        case 5:
        case 6:
        case 7:
        case 8:  // more structs hung on existing ones
            if (a != nullptr) GCWorld::Set(a, Name(), NewTagged());
            break;
        case 9:  // drops
            if (a != nullptr) {
                GCWorld::Clear(Pick(3) == 0 ? g_pGlobal : a, Name());
                if (Pick(2)) GCWorld::Clear(a, "arr");
                if (Pick(4) == 0) SetElement(a, "arr", int(Pick(4)), nullptr);
            }
            break;
        }
    }

    // Every reachable tagged struct still carries its own id.
    void CheckReachable(const std::unordered_set<VXObjectBase*>& reachable) {
        for (VXObjectBase* o : reachable) {
            ASSERT_TRUE(GCWorld::IsLive(o)) << "a reachable object was freed";
            auto it = m_ids.find(o);
            if (it == m_ids.end()) continue;
            RValue* id = o->FindValue("id");
            ASSERT_NE(id, nullptr);
            ASSERT_EQ(id->val, it->second) << "a reachable struct was freed and reused";
        }
    }

    // Forgets structs that are no longer live (their pointers may be reused).
    void Prune() {
        std::vector<VXObjectBase*> kept;
        for (VXObjectBase* o : m_all) {
            if (GCWorld::IsLive(o) && o->FindValue("id") != nullptr && o->FindValue("id")->val == m_ids[o])
                kept.push_back(o);
            else
                m_ids.erase(o);
        }
        m_all.swap(kept);
    }

private:
    VXObjectBase* AnyLive() {
        for (int tries = 0; tries < 4; ++tries) {
            VXObjectBase* o = Any();
            if (o != nullptr && GCWorld::IsLive(o)) return o;
        }
        return nullptr;
    }

    const char* Name() {
        static const char* names[] = {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7"};
        return names[Pick(8)];
    }

    static void SetElement(VXObjectBase* holder, const char* name, int index, VXObjectBase* obj) {
        RValue* var = holder->FindOrAllocValue(name);
        PushContextStack(holder);
        RValue* element = ARRAY_LVAL_RValue(var, index);
        PopContextStack(1);
        RValue v;
        if (obj != nullptr) {
            v.pObj = obj;
            v.flags = 0;
            v.kind = VALUE_OBJECT;
        } else {
            SetUndefined(&v);
        }
        PushContextStack(var->pRefArray->m_pProxy);
        COPY_RValue(element, &v);
        PopContextStack(1);
    }

    std::mt19937 m_rng;
    double m_nextId = 0;
    std::vector<VXObjectBase*> m_all;
    std::unordered_map<VXObjectBase*, double> m_ids;
};

}  // namespace

TEST_F(GCStress, BuildAndDrop_NothingReachableFreed_NothingUnreachableLeft) {
    struct Mode {
        const char* name;
        bool multithreaded;
        int64_t budget;
    };
    for (const Mode mode : {Mode{"free thread, 30us steps", true, 30}, Mode{"main thread, 10us steps", false, 10},
                            Mode{"free thread, 200us steps", true, 200}}) {
        SCOPED_TRACE(mode.name);
        g_TargetMultithreadedGC = mode.multithreaded;
        Graph graph(1234);
        g_GCminrefstotestmul = 0.05f;  // let the budget, not the minimum work, end steps
        // A large base graph: chains of structs hung on the global object.
        for (int c = 0; c < 20; ++c) {
            static const char* bases[] = {"b0",  "b1",  "b2",  "b3",  "b4",  "b5",  "b6",  "b7",  "b8",  "b9",
                                          "b10", "b11", "b12", "b13", "b14", "b15", "b16", "b17", "b18", "b19"};
            VXObjectBase* at = graph.NewTagged();
            Set(g_pGlobal, bases[c], at);
            for (int i = 0; i < 1000; ++i) {
                VXObjectBase* next = graph.NewTagged();
                Set(at, "next", next);
                at = next;
            }
        }
        int stepsLeftMarking = 0;
        size_t peakLive = 0;
        for (int round = 0; round < 40; ++round) {
            g_GC_opt_targetframeexectime = mode.budget;
            // A frame: mutations (landing during incremental marking), then a step.
            for (int i = 0; i < 2000; ++i) graph.Mutate();
            DoGenerationalGC(-1);
            stepsLeftMarking += g_GCstate == GC_STATE_MARKING;
            for (int i = 0; i < 500; ++i) graph.Mutate();
            DoGenerationalGC(-1);
            stepsLeftMarking += g_GCstate == GC_STATE_MARKING;
            peakLive = std::max(peakLive, size_t(LiveCount()));
            if (round % 4 == 3) {
                graph.CheckReachable(Reachable());
                if (HasFatalFailure()) return;
                graph.Prune();
            }
            if (round % 20 == 19) {
                DoFullGC();
                const auto reachable = Reachable();
                graph.CheckReachable(reachable);
                if (HasFatalFailure()) return;
                const auto live = LiveSet();
                int unreachableLeft = 0;
                for (VXObjectBase* o : live) unreachableLeft += reachable.count(o) == 0;
                EXPECT_EQ(unreachableLeft, 0) << "round " << round;
                EXPECT_EQ(live.size(), reachable.size());
                graph.Prune();
            }
        }
        EXPECT_GT(stepsLeftMarking, 10) << "mutations landed during incremental marking";
        EXPECT_GT(peakLive, size_t(30000)) << "large graphs";
        // Drop everything the graph hung on the global object.
        g_pGlobal->m_vxvarsMap->ForEach([](int, RValue* cell) {
            if (!((cell->kind & KIND_MASK) == VALUE_OBJECT && cell->pObj == g_pGCObjectContainer)) FREE_RValue(cell);
        });
        DoFullGC();
        EXPECT_EQ(LiveCount(), m_baseline);
    }
}
