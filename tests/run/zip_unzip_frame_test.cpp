// A background zip extraction seen by a running game: an instance's step
// calls zip_unzip_async on an archive Python's zipfile made; the frames go
// on (main-thread jobs, then the step) until the instance's asynchronous
// save/load event (other 72) runs with async_load holding the request id
// and status 0, and the entries are in the save area with their modes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/async/async_request.h"
#include "runtime/core/job_manager.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "tests/support/async_event_support.h"
#include "tests/support/event_log_fixture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/save_and_game_folders.h"

using eventlog::Entry;
using eventlog::g_log;

namespace {

// Event numbers compared with a logged Entry's type and subtype. Type 7 with subtype 72 is the
// asynchronous save/load event that kGame declares for ob_z.
enum : int { kStep = 3, kOther = 7, kSaveLoad = 72 };

// One code name for each event kGame declares, built from the object name, the event and its
// number, so a change to either constant needs the same change in the other.
const std::vector<std::string> kCodes = {"kvl_Object_ob_z_Step_0", "kvl_Object_ob_z_Other_72"};
const char* const kGame = R"(
  "objects": [{"name": "ob_z", "events": [{"event": "Step"}, {"event": "Other", "subtype": 72}]}],
  "rooms": [{"name": "rm", "instances": [{"object": "ob_z"}],
             "layers": [{"name": "Inst", "type": "instances", "depth": 0, "instances": [100001]}]}])";

// Gives the test its own job manager and its own save folder. The job manager is a process-wide
// global, so SetUp keeps the old pointer and TearDown puts it back.
class ZipInFrame : public eventlog::EventLog, protected kvtest::SaveAndGameFolders {
protected:
    void SetUp() override {
        EventLog::SetUp();
        ASSERT_TRUE(CreateFolders("kvzipframetest"));
        int index = -1;
        // Another test in the same process may have registered the built-ins already, so they are
        // registered only when the lookup fails.
        if (!Code_Function_Find("zip_unzip_async", &index)) InitKVLFunctions();  // as start-up does
        m_savedJobs = g_pJobMan;                                                 // a start-up's, earlier in the process
        g_pJobMan = new JobManager();
        g_pJobMan->Init(2);
    }
    void TearDown() override {
        // Terminate comes before the delete, and the earlier manager is back in the global before
        // the base fixture tears down.
        g_pJobMan->Terminate();
        delete g_pJobMan;
        g_pJobMan = m_savedJobs;
        EventLog::TearDown();
        RemoveFolders();
    }
    JobManager* m_savedJobs = nullptr;
};

TEST_F(ZipInFrame, UnzipAsyncEventReachesTheInstanceHandler) {
    // The shift puts the Unix mode in the high half of external_attr: a regular file with mode
    // 0640. An entry given as a ZipInfo keeps that object's own compression, stored by default,
    // while the named ones are deflated, so both forms get extracted.
    const kvtest::PythonResult made = kvtest::RunPython(
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1] + 'in.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    i = zipfile.ZipInfo('notes/a.txt'); i.external_attr = 0o100640 << 16; z.writestr(i, 'alpha' * 100)\n"
        "    z.writestr('b.txt', 'beta')\n"
        "    z.writestr('../escape.txt', 'no')\n",
        "", {save});
    ASSERT_EQ(made.status, 0) << made.out;

    // The start values differ from each other and from any expected result, so a request or an
    // event that never happens cannot pass the comparisons below.
    double requested = -2;
    double seenId = -3, seenStatus = -3;
    int handlerFrame = -1;
    eventlog::g_onEvent = [&](const Entry& e, CInstance*) {
        // Limited to frame 1, so later steps make no second request.
        if (e.type == kStep && e.frame == 1) {
            int index = -1;
            // A failed ASSERT leaves just this lambda; requested then stays -2 and the check after
            // the loop fails the test.
            ASSERT_TRUE(Code_Function_Find("zip_unzip_async", &index));
            RValue args[2] = {};
            VXCreateString(&args[0], "in.zip");
            VXCreateString(&args[1], "out");
            RValue* pointers[2] = {&args[0], &args[1]};
            RValue result{};
            VXKVL_CallLegacyFunction(nullptr, nullptr, result, 2, index, pointers);
            requested = REAL_RValue_Ex(&result);
            for (RValue& a : args) FREE_RValue(&a);
        }
        if (e.type == kOther && e.subtype == kSaveLoad) {
            // The map is copied while the event runs, because async_load is back to -1 once the
            // event is over.
            const asynctest::MapCopy map = asynctest::CopyMap(g_HTTP_AsyncLoad);
            seenId = map.Real("id");
            seenStatus = map.Real("status");
            handlerFrame = e.frame;
        }
    };
    Start(kCodes, kGame);
    // The extraction takes an unknown number of frames, so the loop is bounded by time. On a
    // timeout handlerFrame is still -1 and the check for a later frame fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (handlerFrame < 0 && std::chrono::steady_clock::now() < deadline) {
        g_pJobMan->Process(100000);  // the frame's main-thread jobs, before its step
        Steps(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(requested, 0);
    ASSERT_GT(handlerFrame, 1) << "delivered in a later frame's asynchronous phase";
    EXPECT_EQ(seenId, requested);
    EXPECT_EQ(seenStatus, 0);
    std::ifstream a(save + "out/notes/a.txt");
    std::stringstream text;
    text << a.rdbuf();
    std::string alpha;
    for (int i = 0; i < 100; ++i) alpha += "alpha";
    EXPECT_EQ(text.str(), alpha);
    struct stat st {};
    // stat also reports the file type, so the mask keeps the permission bits: 0100640 & 0777 is
    // 0640.
    ASSERT_EQ(stat((save + "out/notes/a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // From the destination "out", "../escape.txt" would land directly in the save folder, so that
    // is where its absence is checked.
    EXPECT_EQ(stat((save + "escape.txt").c_str(), &st), -1) << "the climbing entry is refused";
    EXPECT_EQ(g_HTTP_AsyncLoad, -1) << "async_load only inside the event";
}

}  // namespace
