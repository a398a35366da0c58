// Objects: parents and children, inherited handlers, collision handlers
// expanded to the target's descendants, parent cycles, the per-event tables
// and the collision pair set.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "runtime/script/call/registry.h"
#include "runtime/script/object/method.h"
#include "tests/support/game_data_fixture.h"
#include "tests/support/test_manifest.h"

using gametest::GameData;
namespace gd = gamedata;

namespace {

// Owner of the handler an object answers (type, subtype) with, or -1.
int Owner(int object, int type, int subtype) {
    // An inherited handler keeps the index of the object that defined it, so asking a grandchild
    // can answer with its ancestor's index.
    const gd::CEvent* e = gd::Object_Data(object)->GetEventRecursive(type, subtype);
    return e ? e->m_OwnerObjectID : -1;
}

// The code index of that handler, or -1.
int CodeOf(int object, int type, int subtype) {
    // The result -1 covers both no handler and a handler without code. Asking for Code() also
    // makes the reserved code blocks, so a test that watches g_pFirstCode must check it before
    // calling this.
    gd::CEvent* e = gd::Object_Data(object)->GetEventRecursive(type, subtype);
    return e && e->Code() ? e->Code()->m_codeIndex : -1;
}

// A code index is the position in code_names: base's Step is 0, a's handler for c is 3. Handlers
// marked "code": false have no name there, which is why seven events beyond the collisions'
// expansion give only five coded handlers.
constexpr const char* kFamily = R"({
  "code_names": ["kvl_Object_base_Step_0", "kvl_Object_child_Step_0", "kvl_Object_a_Collision_1",
                 "kvl_Object_a_Collision_2", "kvl_Object_base_Create_0"],
  "objects": [
    {"name": "base", "events": [{"event": "Step"}, {"event": "Create"}, {"event": "Alarm", "subtype": 4, "code": false},
                                {"event": "Draw", "code": false}]},
    {"name": "b"},
    {"name": "c", "parent": "b"},
    {"name": "d", "parent": "b"},
    {"name": "e", "parent": "c"},
    {"name": "a", "events": [{"event": "Collision", "with": "b"}, {"event": "Collision", "with": "c"}]},
    {"name": "a_child", "parent": "a"},
    {"name": "child", "parent": "base", "events": [{"event": "Step"}]},
    {"name": "grandchild", "parent": "child"},
    {"name": "other_child", "parent": "base"}
  ]
})";
// The values are the positions in kFamily's object list, so the two must be kept in the same
// order; the collision names there also spell out the targets' positions, 1 and 2.
enum { BASE, B, C, D, E, A, A_CHILD, CHILD, GRANDCHILD, OTHER_CHILD };

}  // namespace

TEST_F(GameData, HandlersAreInheritedFromTheNearestAncestor) {
    ASSERT_TRUE(Load(kFamily)) << gd::g_GameData.loadError;
    EXPECT_EQ(Owner(CHILD, 3, 0), CHILD) << "own handler kept";
    EXPECT_EQ(Owner(GRANDCHILD, 3, 0), CHILD) << "nearest ancestor's";
    EXPECT_EQ(Owner(OTHER_CHILD, 3, 0), BASE);
    EXPECT_EQ(Owner(GRANDCHILD, 0, 0), BASE);
    // The direct lookup does not climb to the parents: grandchild answers null here although the
    // recursive lookup above found child's handler.
    EXPECT_EQ(gd::Object_Data(GRANDCHILD)->GetEventDirect(3, 0), nullptr);
    EXPECT_NE(gd::Object_Data(CHILD)->GetEventDirect(3, 0), nullptr);
    EXPECT_TRUE(gd::Object_Data(GRANDCHILD)->IsDecendentOf(BASE));
    EXPECT_FALSE(gd::Object_Data(GRANDCHILD)->IsDecendentOf(GRANDCHILD));
    EXPECT_FALSE(gd::Object_Data(BASE)->IsDecendentOf(CHILD));
    EXPECT_EQ(gd::Object_Data(C)->m_pParent, gd::Object_Data(B));
}

TEST_F(GameData, HandlerBlocksAreMadeOnFirstNeedInTheirLoadPlace) {
    SetCode({"kvl_Object_base_Step_0", "kvl_Object_child_Step_0", "kvl_Object_a_Collision_1",
             "kvl_Object_a_Collision_2", "kvl_Object_base_Create_0"});
    VXKVL_ResetStaticObjectCache();
    const int before = g_TotalCodeBlocks;
    // Newer blocks are put in front of this one, so walking from g_pFirstCode until head visits
    // just the blocks made during the test.
    CCode* head = g_pFirstCode;
    ASSERT_TRUE(Load(kFamily));
    EXPECT_EQ(g_TotalCodeBlocks, before + 5) << "one block per handler with code";
    // Dispatch runs the compiled handler without its block.
    CInstance* inst = Make(GRANDCHILD);
    EXPECT_TRUE(gd::Perform_Event(inst, inst, 3, 0));
    EXPECT_EQ(gametest::g_calls, (std::vector<std::pair<int, int>>{{1, CHILD}}));

    // Made after the load but before the handlers' blocks. It shows that those take the place
    // reserved for them at load time, behind this one, and not the front of the list.
    auto* later = new CCode(7, false);
    // Looking a static struct up by code index walks the list: the blocks are
    // made, below the later block, newest first.
    VXObjectBase* statics = VXKVL_GetStaticObject(VX_SCRIPT_INDEX_BASE + 3);
    std::vector<int> indices;
    for (CCode* c = g_pFirstCode; c && c != head; c = c->m_pNextCode) indices.push_back(c->m_codeIndex);
    EXPECT_EQ(indices, (std::vector<int>{7, 1, 3, 2, 0, 4})) << "later; child, a's two, base's Step and Create";
    CCode* code = gd::Object_Data(A)->GetEventRecursive(4, C)->Code();
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->m_codeIndex, 3);
    EXPECT_EQ(code->m_pFunc, &m_code[3]);
    EXPECT_STREQ(code->m_pCodeName, "kvl_Object_a_Collision_2");
    EXPECT_EQ(code->m_pStatic, statics) << "the struct is the handler block's";
    // Five blocks from the load plus the one made by hand: reserved blocks were counted at load
    // time and are not counted again when they are made.
    EXPECT_EQ(g_TotalCodeBlocks, before + 6);
    // This block belongs to the test, not to the game data, so it has to go before the total can
    // be compared with the starting value.
    delete later;
    gd::GameData_Free();
    EXPECT_EQ(g_TotalCodeBlocks, before);
    EXPECT_EQ(g_pFirstCode, head);
    VXKVL_ResetStaticObjectCache();
}

TEST_F(GameData, UnmadeHandlerBlocksAreGivenBack) {
    const int before = g_TotalCodeBlocks;
    CCode* head = g_pFirstCode;
    ASSERT_TRUE(Load(kFamily));
    EXPECT_EQ(g_TotalCodeBlocks, before + 5);
    EXPECT_EQ(g_pFirstCode, head) << "none made yet";
    EXPECT_EQ(CodeOf(BASE, 0, 0), 4) << "asking for one makes them";
    EXPECT_NE(g_pFirstCode, head);
    gd::GameData_Free();
    EXPECT_EQ(g_TotalCodeBlocks, before);
    EXPECT_EQ(g_pFirstCode, head);
    // This second load is freed without anyone asking for a block, so it covers the reservations
    // alone; the first one covered blocks that had been made.
    ASSERT_TRUE(Load(kFamily));
    gd::GameData_Free();
    EXPECT_EQ(g_TotalCodeBlocks, before) << "reservations never made are given back";
    EXPECT_EQ(g_pFirstCode, head);
}

TEST_F(GameData, CollisionHandlersCoverTheTargetsDescendants) {
    ASSERT_TRUE(Load(kFamily));
    // a collides with b (code 2) and has its own handler for c (code 3).
    EXPECT_EQ(CodeOf(A, 4, B), 2);
    EXPECT_EQ(CodeOf(A, 4, D), 2) << "b's child d answers with a's b handler";
    EXPECT_EQ(CodeOf(A, 4, C), 3) << "a's own c handler stays";
    EXPECT_EQ(CodeOf(A, 4, E), 3) << "c's subtree keeps a's c handler";
    EXPECT_EQ(CodeOf(A_CHILD, 4, D), 2) << "expanded entries are inherited too";
    // Two steps meet here: a's handler for c is spread to c's child e, then a_child inherits that
    // entry, and the owner is still a.
    EXPECT_EQ(Owner(A_CHILD, 4, E), A);
}

TEST_F(GameData, PerEventTablesAndCollisionPairs) {
    ASSERT_TRUE(Load(kFamily));
    gd::Create_Object_Lists(0);
    // The tables are indexed by type * 256 + subtype, so step 0 is entry 768 and alarm 4 is entry
    // 516. Objects that merely inherit the handler are listed as well.
    const std::vector<int> step = gd::obj_has_event[3 * 256 + 0];
    EXPECT_EQ(step, (std::vector<int>{BASE, CHILD, GRANDCHILD, OTHER_CHILD}));
    EXPECT_EQ(gd::obj_numb_event[3 * 256], 4);
    EXPECT_EQ(gd::obj_has_event[2 * 256 + 4].size(), 4u) << "alarm handlers count without code";
    EXPECT_TRUE(gd::obj_has_event[8 * 256].empty()) << "a draw handler without code does not";
    EXPECT_TRUE(gd::g_col_pairs.empty()) << "no managed or physics object: no pair mode";
    // The flag goes to both sides of a collision: a has the handler, while e has none and is
    // marked as a target through its ancestors. Base takes part in neither way.
    EXPECT_TRUE(gd::Object_Data(A)->m_Flags & gd::OBJECT_FLAG_COLLISION);
    EXPECT_TRUE(gd::Object_Data(E)->m_Flags & gd::OBJECT_FLAG_COLLISION);
    EXPECT_FALSE(gd::Object_Data(BASE)->m_Flags & gd::OBJECT_FLAG_COLLISION);

    // With this option bit the pairs are collected even though no object of the family is managed.
    // A key holds one object in the upper 32 bits and the other in the lower, here 5 with 1 and 6
    // with 4.
    gd::Create_Object_Lists(1ull << 57);
    EXPECT_TRUE(gd::g_col_pairs.count(uint64_t(A) << 32 | B));
    EXPECT_TRUE(gd::g_col_pairs.count(uint64_t(A_CHILD) << 32 | E));
}

TEST_F(GameData, CollisionPairCountedOnceForBothDirections) {
    SetCode({"kvl_Object_o3_Collision_7", "kvl_Object_o7_Collision_3"});
    // The null slots keep o3 at index 3 and o7 at index 7, matching the code names. The managed o3
    // is what turns the pair mode on, since the option bits passed below are 0.
    ASSERT_TRUE(Load(R"({"code_names": ["kvl_Object_o3_Collision_7", "kvl_Object_o7_Collision_3"], "objects": [
        null, null, null, {"name": "o3", "managed": true, "events": [{"event": "Collision", "with": "o7"}]},
        null, null, null, {"name": "o7", "events": [{"event": "Collision", "with": "o3"}]}]})"));
    gd::Create_Object_Lists(0);
    EXPECT_EQ(gd::g_col_pairs.size(), 1u);
    // The larger index is in the upper half. With one fixed order, 3 against 7 and 7 against 3
    // give the same key, and the set keeps one entry.
    EXPECT_TRUE(gd::g_col_pairs.count(uint64_t(7) << 32 | 3));
    EXPECT_FALSE(gd::Object_Exists(0)) << "empty slots leave no object";
}

TEST_F(GameData, ParentCyclesAndMissingParentsAreDropped) {
    kvpack::Game game = kvtest::ReadTestManifest(R"({"code_names": ["kvl_Object_x_Step_0"],
        "objects": [{"name": "x", "events": [{"event": "Step"}]}, {"name": "y"}, {"name": "z"}]})",
                                             ".");
    // The writer refuses cycles; write one by hand: x -> y -> z -> x, and z's
    // sibling slot pointing nowhere.
    game.objects[0]->parent = 1;
    game.objects[1]->parent = 2;
    game.objects[2]->parent = 0;
    kvpack::Object orphan;
    orphan.name = "w";
    orphan.parent = 99;
    // Lands in slot 3, so the table has four objects and parent 99 lies far outside it.
    game.objects.push_back(orphan);
    Write(game);
    ASSERT_TRUE(LoadImage());
    // Only the number of surviving links is checked: three would mean the cycle is still closed,
    // fewer than two that a good link was lost too.
    int links = 0;
    for (int i = 0; i < 3; ++i) links += gd::Object_Data(i)->m_pParent != nullptr;
    EXPECT_EQ(links, 2) << "the link that closes the cycle is dropped";
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(gd::Object_Data(i)->IsDecendentOf(i));
    EXPECT_EQ(gd::Object_Data(3)->m_pParent, nullptr);
    EXPECT_FALSE(gd::Object_Data(3)->IsDecendentOf(99));
}

TEST_F(GameData, ObjectTableLookups) {
    ASSERT_TRUE(Load(kFamily));
    std::vector<int> listed;
    gd::Object_List(listed);
    EXPECT_EQ(listed.size(), 10u) << "the dummy object is left out";
    // The family fills slots 0 to 9, so the dummy takes 10 and the object added below gets 11.
    EXPECT_EQ(gd::g_DummyObjectIndex, 10);
    EXPECT_EQ(gd::Object_Find("__VXInternalObject__10"), 10);
    EXPECT_EQ(gd::Object_Find("grandchild"), GRANDCHILD);
    EXPECT_STREQ(gd::Object_Name(99), "<undefined>");
    EXPECT_EQ(gd::Object_Add(), 11);
    EXPECT_EQ(gd::Object_Data(11)->GetEventRecursive(3, 0), nullptr) << "added objects inherit nothing";
    gd::Object_Data(GRANDCHILD)->SetName("renamed");
    EXPECT_EQ(gd::Object_Find("renamed"), GRANDCHILD);
    // SetNameRef keeps the pointer, so the text must outlive the object; static storage sees to
    // that. EXPECT_EQ on the two char pointers below compares addresses, not letters.
    static const char kReferenced[] = "referenced";
    gd::Object_Data(11)->SetNameRef(kReferenced);
    EXPECT_EQ(gd::Object_Name(11), kReferenced) << "the text itself, not a copy";
    gd::Object_Delete(D);  // one of b's two children
    gd::Object_Data(B)->SetInCollisionRecursive();
    EXPECT_TRUE(gd::Object_Data(E)->m_Flags & gd::OBJECT_FLAG_IN_COLLISION) << "c and its child e still b's";
    gd::Object_Delete(B);
    EXPECT_FALSE(gd::Object_Exists(B));
    // Deleting a parent clears the link in its remaining child, which would otherwise point at a
    // deleted object.
    EXPECT_EQ(gd::Object_Data(C)->m_pParent, nullptr);
}

// Removing a set of instances at once leaves every list of the family as
// removing them one by one does: own lists, the ancestors' recursive lists,
// order and duplicates (removed with the rest), random cases, the set in
// any order, and every instance at once.
TEST_F(GameData, RemovingInstancesTogetherEqualsOneByOne) {
    ASSERT_TRUE(Load(kFamily));
    const int family[] = {BASE, CHILD, GRANDCHILD, OTHER_CHILD, A, A_CHILD};
    // These are distinct addresses with no instance behind them, 0x10000, 0x10040 and so on. The
    // list functions tested here may therefore store and compare the pointers but must not read
    // through them.
    auto fake = [](int i) { return reinterpret_cast<CInstance*>(uintptr_t(0x10000 + 64 * i)); };
    // Copies both lists of each object by value, so the one-by-one result survives the refill that
    // follows.
    auto lists = [&] {
        std::vector<std::vector<CInstance*>> out;
        for (int o : family) {
            out.push_back(gd::Object_Data(o)->m_Instances);
            out.push_back(gd::Object_Data(o)->m_InstancesRecursive);
        }
        return out;
    };
    // A fixed seed gives the same cases in each run, so a failing round can be repeated. The
    // generator wraps in 32 bits, and the low 8 bits are dropped because they vary with short
    // periods.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 40; ++round) {
        std::vector<std::pair<int, CInstance*>> added;  // (object, instance), some added twice
        const int n = 1 + int(next(60));
        for (int i = 0; i < n; ++i) {
            const int object = family[next(6)];
            added.emplace_back(object, fake(i));
            if (next(8) == 0) added.emplace_back(object, fake(i));
        }
        // Every few rounds all of them go, in the order added (as a room's
        // clear takes them): whole lists go at once then.
        const bool all = round % 4 == 2;
        std::vector<std::pair<int, CInstance*>> gone;
        for (size_t i = 0; i < added.size(); ++i) {
            // Drawn even when everything is taken, so the later random numbers do not depend on
            // that choice.
            const bool take = next(3) != 0;
            // A duplicate is always added right behind its first copy, so comparing with the last
            // entry is enough to name each instance once.
            if ((all || take) && (gone.empty() || gone.back() != added[i])) gone.push_back(added[i]);
        }
        auto fill = [&] {
            // Both ways of removing must start from the same lists, so whatever the previous one
            // left is cleared before the instances are added again.
            for (int o : family) gd::Object_Data(o)->ClearInstanceInfo();
            for (auto [object, inst] : added) gd::Object_Data(object)->AddInstance(inst);
        };
        fill();
        for (auto [object, inst] : gone) gd::Object_Data(object)->RemoveInstance(inst);
        const auto oneByOne = lists();
        fill();
        for (int o : family) {
            // RemoveInstances works on the members of one object, so the set is split by owner;
            // owners with nothing to remove are passed over.
            std::vector<CInstance*> members;
            for (auto [object, inst] : gone)
                if (object == o) members.push_back(inst);
            // In any order: reversed every other round.
            if (round % 2) std::reverse(members.begin(), members.end());
            if (!members.empty()) gd::Object_Data(o)->RemoveInstances(members);
        }
        EXPECT_EQ(lists(), oneByOne) << "round " << round;
    }
    // The made-up pointers must not stay behind in the objects when the fixture cleans up.
    for (int o : family) gd::Object_Data(o)->ClearInstanceInfo();
}

TEST_F(GameData, ASecondObjectChunkReplacesTheTable) {
    Write(kFamily);
    // Append a copy of the OBJT chunk holding only its first five slots: its
    // offsets still name the first copy's records.
    uint32_t at = 8, objt = 0, length = 0;
    while (at < m_image.size()) {
        std::memcpy(&length, &m_image[at + 4], 4);
        if (std::memcmp(&m_image[at], "OBJT", 4) == 0) {
            objt = at;
            break;
        }
        at += 8 + length;
    }
    ASSERT_NE(objt, 0u);
    std::vector<uint8_t> copy(m_image.begin() + objt, m_image.begin() + objt + 8 + length);
    const uint32_t five = 5;
    // The slot count is the first field after the 8-byte header. Setting it to 5 keeps base, b, c,
    // d and e, while the chunk's length stays as it was.
    std::memcpy(&copy[8], &five, 4);
    m_image.insert(m_image.end(), copy.begin(), copy.end());
    ASSERT_TRUE(LoadImage());
    EXPECT_EQ(Owner(B, 4, 0), -1);
    EXPECT_FALSE(gd::Object_Exists(CHILD)) << "the first table's later objects are gone";
    EXPECT_EQ(gd::g_DummyObjectIndex, 5);
    EXPECT_EQ(Owner(E, 0, 0), -1);
    EXPECT_EQ(gd::Object_Data(E)->m_pParent, gd::Object_Data(C));
    gd::Create_Object_Lists(0);
    // With the first table this count was 4; child, grandchild and other_child went with it.
    EXPECT_EQ(gd::obj_numb_event[3 * 256], 1) << "base only";
}
