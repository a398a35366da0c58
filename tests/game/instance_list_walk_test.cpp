// Walks of a room's instance list through its array: the same instances in
// the same order as a walk of the links, also when the walk's own work
// changes the list, and the array kept up to date across list changes.
#include <functional>
#include <memory>
#include <vector>

#include "runtime/game/instance_list_walk.h"
#include "tests/support/instance_fixture.h"
#include "tests/support/loaded_game.h"

using insttest::Instances;

namespace {

// Five instances a..e; a, b, c, d in the list, e outside it.
struct Five {
    Five() {
        for (int i = 0; i < 5; ++i) inst[i].reset(CInstance::Alloc(0, 0, 100001 + i, -1, false));
        for (int i = 0; i < 4; ++i) list.Append(inst[i].get());
    }
    ~Five() {
        while (list.m_pFirst) list.Unlink(list.m_pFirst);
    }
    std::unique_ptr<CInstance> inst[5];
    SInstanceList list;
};

// The ids visited, `change` applied to the list when b is visited.
using Change = std::function<void(Five&)>;
std::vector<int> ThroughLinks(const Change& change) {
    Five f;
    std::vector<int> seen;
    for (CInstance* i = f.list.m_pFirst; i; i = i->m_pNextActive) {
        seen.push_back(i->i_id);
        if (i == f.inst[1].get()) change(f);
    }
    return seen;
}
std::vector<int> ThroughArray(const Change& change) {
    Five f;
    std::vector<int> seen;
    ForEachInList(f.list, [&](CInstance* i) {
        seen.push_back(i->i_id);
        if (i == f.inst[1].get()) change(f);
    });
    return seen;
}

}  // namespace

TEST_F(Instances, ArrayWalkVisitsWhatALinkWalkVisitsWhenTheWorkChangesTheList) {
    const struct {
        const char* name;
        Change change;
    } cases[] = {
        {"nothing", [](Five&) {}},
        {"append", [](Five& f) { f.list.Append(f.inst[4].get()); }},
        {"prepend", [](Five& f) { f.list.Prepend(f.inst[4].get()); }},
        {"unlink a later one", [](Five& f) { f.list.Unlink(f.inst[2].get()); }},
        {"unlink the last", [](Five& f) { f.list.Unlink(f.inst[3].get()); }},
        {"unlink the current one", [](Five& f) { f.list.Unlink(f.inst[1].get()); }},
        {"unlink an earlier one", [](Five& f) { f.list.Unlink(f.inst[0].get()); }},
        {"unlink and append back",
         [](Five& f) {
             f.list.Unlink(f.inst[2].get());
             f.list.Append(f.inst[2].get());
         }},
        {"append, then a nested walk",
         [](Five& f) {
             f.list.Append(f.inst[4].get());
             f.list.Unlink(f.inst[0].get());
             int n = 0;
             ForEachInList(f.list, [&](CInstance*) { ++n; });
             EXPECT_EQ(n, 4);
         }},
    };
    for (const auto& c : cases) EXPECT_EQ(ThroughArray(c.change), ThroughLinks(c.change)) << c.name;
}

TEST_F(Instances, ListArrayFollowsEveryChange) {
    Five f;
    auto ids = [&] {
        std::vector<int> out;
        for (CInstance* i : f.list.Array()) out.push_back(i->i_id);
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<int>{100001, 100002, 100003, 100004}));
    f.list.Append(f.inst[4].get());  // an append onto an up-to-date array
    EXPECT_EQ(ids(), (std::vector<int>{100001, 100002, 100003, 100004, 100005}));
    f.list.Unlink(f.inst[4].get());
    f.list.Prepend(f.inst[4].get());
    f.list.Unlink(f.inst[2].get());
    EXPECT_EQ(ids(), (std::vector<int>{100005, 100001, 100002, 100004}));
    f.list.Unlink(f.inst[0].get());
    f.list.Append(f.inst[0].get());  // an append onto a stale array
    EXPECT_EQ(ids(), (std::vector<int>{100005, 100002, 100004, 100001}));
    SInstanceList empty;
    EXPECT_TRUE(empty.Array().empty());
}
