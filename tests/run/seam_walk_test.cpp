// The seam walk: after the program's own start-up (HostMain) has loaded a
// data file that kvpack wrote and is running its first room, every
// registered seam (runtime/core/seams.h) is set, or listed by name as
// waiting for a subject not built yet; and neither list keeps an entry that
// no longer holds (a seam now set, a name no seam has, a subject whose
// folder exists).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "runtime/core/seams.h"
#include "runtime/run/runtime_services.h"
#include "tests/support/host_run_fixture.h"

namespace {

// One object in one room; its create event takes the walk.
const char* const kSeamWalkGame = R"(
  "header": {"speed": 60},
  "objects": [{"name": "ob_walk", "events": [{"event": "Create"}]}],
  "rooms": [{"name": "rm_walk", "instances": [{"id": 100001, "object": "ob_walk"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}])";

class SeamWalk : public hosttest::HostRun {
protected:
    // Runs the game (-debug when asked); the walk is taken in the room.
    void RunWalk(bool debug) {
        const std::string game = Write("seam_walk.ios", {"kvl_Object_ob_walk_Create_0"}, kSeamWalkGame);
        hosttest::g_onEvent = [this](const hosttest::Entry&, CInstance*) {
            m_walked = true;
            m_missing = RuntimeServicesMissing();
            m_unset.clear();
            for (const seams::Member& m : seams::All())
                if (!m.isSet()) m_unset.insert(m.name);
        };
        std::vector<std::string> args = {"-game", game, "--kv-frames", "1"};
        if (debug) args.insert(args.begin(), "-debug");
        ASSERT_EQ(Run(args), 0) << m_console.text;
        ASSERT_TRUE(m_walked) << m_console.text;
        EXPECT_EQ(m_console.text.find("not installed"), std::string::npos) << m_console.text;
    }
    bool m_walked = false;
    std::vector<std::string> m_missing;
    std::set<std::string> m_unset;
};

TEST_F(SeamWalk, EverySeamIsSetOrWaitsForItsSubject) {
    RunWalk(false);
    std::string unlisted;
    for (const std::string& name : m_missing) unlisted += "\n  " + name;
    EXPECT_TRUE(m_missing.empty()) << "unset and not listed as waiting (set them from the start-up):" << unlisted;
    std::set<std::string> registered;
    for (const seams::Member& m : seams::All()) registered.insert(m.name);
    EXPECT_GT(registered.size(), 300u) << "the registrations were not linked in";
    const std::filesystem::path runtime = std::filesystem::path(KV_SOURCE_DIR) / "runtime";
    for (const SeamWait& w : RuntimeServicesWaiting()) {
        EXPECT_TRUE(registered.count(w.seam)) << w.seam << ": no seam of this name";
        EXPECT_TRUE(m_unset.count(w.seam)) << w.seam << " is set now: delete it from the waiting list";
        EXPECT_FALSE(std::filesystem::exists(runtime / w.subject))
            << w.seam << " waits for " << w.subject << ", which exists: wire it";
    }
    for (const auto& list :
         {RuntimeServicesOfTheGLContext(), RuntimeServicesNotWired()})
        for (const SeamWait& w : list) {
            EXPECT_TRUE(registered.count(w.seam)) << w.seam << ": no seam of this name";
            EXPECT_TRUE(m_unset.count(w.seam)) << w.seam << " (" << w.subject << ") is set now: delete its entry";
        }
}

TEST_F(SeamWalk, DebugStartUpPrintsTheWaitingListOnce) {
    RunWalk(true);
    const std::string& out = m_console.text;
    const std::string heading = "Runtime services waiting for a subject not built yet:";
    ASSERT_NE(out.find(heading), std::string::npos) << out;
    EXPECT_EQ(out.find(heading), out.rfind(heading)) << "printed twice";
    for (const SeamWait& w : RuntimeServicesWaiting())
        EXPECT_NE(out.find(std::string(w.seam) + " (" + w.subject + ")"), std::string::npos) << w.seam;
}

}  // namespace
