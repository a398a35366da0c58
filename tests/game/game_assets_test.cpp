// Paths, tilesets, timelines and asset tags as the data file gives them.
#include <cmath>

#include "runtime/core/bitmap.h"
#include "runtime/core/console.h"
#include "runtime/game/game_assets.h"
#include "runtime/game/game_data.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/conversion.h"
#include "tests/support/capture_console.h"
#include "tests/support/game_data_fixture.h"
#include "tests/support/kvpack_test_support.h"

using gametest::GameData;
namespace gd = gamedata;

// Null entries in the file keep their slot, so indices match the file's order. The five slots
// cover a closed straight path, an empty slot, an open smooth path, a single point and a closed
// smooth path of precision 0.
TEST_F(GameData, PathsFromTheFile) {
    ASSERT_TRUE(Load(R"({"paths": [
        {"name": "square", "points": [[0, 0, 100], [100, 0, 100], [100, 100, 50]]},
        null,
        {"name": "curve", "kind": 1, "closed": false, "points": [[0, 0, 100], [100, 0, 100], [100, 100, 100]]},
        {"name": "dot", "closed": false, "points": [[5, 6, 70]]},
        {"name": "empty_loop", "kind": 1, "precision": 0, "points": [[0, 0, 100], [50, 0, 100], [50, 50, 100]]}]})"));
    EXPECT_EQ(gd::Path_Number(), 5);
    EXPECT_EQ(gd::Path_Data(1), nullptr);
    EXPECT_STREQ(gd::Path_Name(1), "<undefined>");
    EXPECT_EQ(gd::Path_Find("curve"), 2);
    EXPECT_EQ(gd::Path_Find("Curve"), -1);

    gd::CPath* square = gd::Path_Data(0);
    ASSERT_EQ(square->Internal().size(), 4u) << "closed: point 0 again at the end";
    // Two sides of 100 and the closing diagonal of 141.42, 341.42 in all. Half of that is 170.71:
    // the whole first side and 70.71 down the second, which gives the point (100, 70.71) below.
    EXPECT_NEAR(square->GetPathLength(), 200 + 100 * std::sqrt(2.0f), 1e-3);
    float x, y, speed;
    square->GetPosition(0.5f, x, y, speed);
    EXPECT_NEAR(x, 100, 1e-3);
    EXPECT_NEAR(y, 70.71, 1e-2);

    gd::CPath* curve = gd::Path_Data(2);
    const auto& in = curve->Internal();
    // An open smooth path still begins and ends exactly on its first and last points.
    EXPECT_EQ(in.front().x, 0);
    EXPECT_EQ(in.back().y, 100);
    // For x this is (0 + 600 + 100) / 8 = 87.5, for y (0 + 0 + 100) / 8 = 12.5. The loop searches
    // for the point because its index depends on the precision.
    bool throughMiddle = false;  // (P0 + 6 P1 + P2) / 8
    for (const auto& p : in)
        throughMiddle = throughMiddle || (std::fabs(p.x - 87.5f) < 1e-3 && std::fabs(p.y - 12.5f) < 1e-3);
    EXPECT_TRUE(throughMiddle);

    // With one point the length is 0, and whatever the position, the answer has to be that point
    // and its speed.
    gd::Path_Data(3)->GetPosition(0.7f, x, y, speed);
    EXPECT_EQ(gd::Path_Data(3)->GetPathLength(), 0);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(speed, 70);

    // A closed smooth path of precision 0 has no piece points: it stays empty
    // and positions give the defaults.
    gd::CPath* loop = gd::Path_Data(4);
    EXPECT_TRUE(loop->Internal().empty());
    loop->GetPosition(0.5f, x, y, speed);
    // With no internal points the speed is the default 100, even though the path still has its own
    // points.
    EXPECT_EQ(speed, 100);
    // Precision is clamped to 0..8, so 12 becomes 8, and setting it recomputes the internal points
    // at once: the loop that was empty now has some.
    loop->SetPrecision(12);
    EXPECT_EQ(loop->GetPrecision(), 8);
    EXPECT_FALSE(loop->Internal().empty());
    loop->SetPrecision(-3);
    EXPECT_EQ(loop->GetPrecision(), 0);
    // A kind outside the known ones falls back to 0, straight lines.
    loop->SetKind(5);
    EXPECT_EQ(loop->GetKind(), 0);

    // Adding appends at the end and does not fill the empty slot 1. The generated name carries the
    // new index.
    EXPECT_EQ(gd::Path_Add(), 5);
    EXPECT_STREQ(gd::Path_Name(5), "__newpath5");
    // Counts the slots in use: six slots now, one of them empty.
    EXPECT_EQ(gd::CountPaths(), 5);
    EXPECT_TRUE(gd::Path_Delete(0));
    EXPECT_FALSE(gd::Path_Exists(0));
    std::vector<int> listed;
    gd::Path_List(listed);
    // Deleting empties slot 0 without moving the others, so the remaining paths keep their
    // indices, and the list skips slots 0 and 1.
    EXPECT_EQ(listed, (std::vector<int>{2, 3, 4, 5}));
}

// The steps build on each other, so each expected value depends on the steps before it.
TEST_F(GameData, PathTransforms) {
    gd::CPath path;
    path.SetKind(0);
    path.SetClosed(false);
    path.AddPoint(0, 0, 100);
    path.AddPoint(10, 0, 50);
    path.AddPoint(10, 20, 25);
    float cx, cy;
    // The middle of the bounding box, not the average of the points: x runs from 0 to 10, giving
    // 5, where the average would be 6.67.
    path.Center(cx, cy);
    EXPECT_EQ(cx, 5);
    EXPECT_EQ(cy, 10);
    // Mirror and Flip reflect about that centre. Mirror turns x 0, 10, 10 into 10, 0, 0, and Flip
    // turns y 0, 0, 20 into 20, 20, 0.
    path.Mirror();
    EXPECT_EQ(path.Points()[0].x, 10);
    path.Flip();
    EXPECT_EQ(path.Points()[2].y, 0);
    path.Shift(1, 2);
    EXPECT_EQ(path.Points()[2].x, 1);
    path.Reverse();
    EXPECT_EQ(path.Points()[0].speed, 25) << "speeds travel with their points";
    // Scaling is about the centre too: x runs from 1 to 11 before and from -4 to 16 after, so the
    // centre stays at 6. Scaling about the origin would have moved it to 12.
    path.Scale(2, 1);
    path.Center(cx, cy);
    EXPECT_EQ(cx, 6);
    gd::CPath turn;
    turn.SetClosed(false);
    turn.AddPoint(0, 0, 100);
    turn.AddPoint(10, 0, 100);
    turn.Rotate(90);  // about (5, 0): counter-clockwise on the screen, so up (y decreases)
    EXPECT_NEAR(turn.Points()[1].x, 5, 1e-4);
    EXPECT_NEAR(turn.Points()[1].y, -5, 1e-4);
    // Appending a path to itself must copy just the points it had at the start, or it would not
    // end. The result runs (5, 5), (5, -5), (5, 5), (5, -5): three segments of 10, length 30.
    turn.Append(&turn);
    EXPECT_EQ(turn.Points().size(), 4u);
    EXPECT_NEAR(turn.GetPathLength(), 30, 1e-3);
}

// Four slots: a complete tileset, an empty slot, one of version 1, and one without page or image.
TEST_F(GameData, TilesetsFromTheFile) {
    ASSERT_TRUE(Load(R"({"pages": [[0, 0, 64, 32, 0, 0, 64, 32, 64, 32, 0]],
        "tilesets": [
          {"name": "ground", "page": 0, "tile_width": 8, "tile_height": 8, "columns": 8, "tile_count": 2,
           "frames_per_tile": 2, "frames": [0, 1, 1, 0], "frame_length": 100000, "transparent": 1},
          null,
          {"name": "old", "version": 1, "page": 0},
          {"name": "bare", "frames": [0]}]})"));
    gd::CTileset* ground = gd::Tileset_Data(0);
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->width, 64) << "the page entry's untrimmed size";
    EXPECT_EQ(ground->height, 32);
    EXPECT_TRUE(ground->transparent);
    EXPECT_EQ(ground->tileCount, 2);
    EXPECT_EQ(ground->frameLength / 1000, 100);
    // Two tiles of two frames give a flat list of four entries, kept in the file's order.
    EXPECT_EQ(ground->frames[2], 1u);
    EXPECT_STREQ(gd::Tileset_Name(1), "<undefined>");
    gd::CTileset* old = gd::Tileset_Data(2);
    EXPECT_EQ(old->tileWidth, 0) << "version 1: no tile fields";
    EXPECT_EQ(old->spriteIndex, -1);
    // The frame list can be null for a tileset that exists, so code has to check it before
    // indexing.
    EXPECT_EQ(old->frames, nullptr);
    // Without page entry or image: no size and no texture.
    gd::CTileset* bare = gd::Tileset_Data(3);
    EXPECT_EQ(bare->pageEntry, nullptr);
    EXPECT_EQ(bare->width, 0);
    EXPECT_EQ(bare->textureId, -1);
}

TEST_F(GameData, TimelinesFromTheFile) {
    SetCode({"kvl_Timeline_tl_0", "kvl_Timeline_tl_5", "kvl_Timeline_tl_10"});
    ASSERT_TRUE(Load(R"({"code_names": ["kvl_Timeline_tl_0", "kvl_Timeline_tl_5", "kvl_Timeline_tl_10"],
        "timelines": [null, {"name": "tl", "moments": [{"step": 0}, {"step": 5}, {"step": 10}]}]})"));
    EXPECT_EQ(gd::TimeLine_Data(0), nullptr);
    gd::CTimeLine* t = gd::TimeLine_Data(1);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(gd::TimeLine_Name(1), "tl");
    EXPECT_EQ(t->GetCount(), 3);
    // Steps are 0, 5 and 10. The first one above 2.5 is at index 1, the last one below it at index
    // 0.
    EXPECT_EQ(t->FindLarger(2.5), 1);
    EXPECT_EQ(t->FindSmaller(2.5), 0);
    // The two searches report "none" differently: FindSmaller gives -1, FindLarger gives the
    // count, here 3. Either value lies just outside the valid indices.
    EXPECT_EQ(t->FindSmaller(-1), -1);
    EXPECT_EQ(t->FindLarger(11), 3);
    EXPECT_EQ(t->Find(5), 1);
    // Moments stay sorted by step, so 7 goes between 5 and 10 at index 2.
    t->AddMomentScript(7, 3);
    t->AddMomentScript(7, 4);
    EXPECT_EQ(t->GetCount(), 4);
    EXPECT_EQ(t->GetStep(2), 7);
    // A script call is stored as twice the script's index plus one, so 7 for script 3 and 19 for
    // script 9 below.
    EXPECT_EQ(t->GetEvent(2), uintptr_t(2 * 3 + 1)) << "a second add of the same step changes nothing";
    // Replaces what the step already had, where AddMomentScript leaves an existing moment alone.
    t->MakeMomentScript(5, 9);
    EXPECT_EQ(t->GetEvent(1), uintptr_t(2 * 9 + 1)) << "the code block is replaced by the script call";
    // The argument is a step, not an index. No moment has step 6, so nothing changes; deleting
    // step 0 then moves step 5 to the front.
    t->DeleteMoment(6);
    EXPECT_EQ(t->GetCount(), 4);
    t->DeleteMoment(0);
    EXPECT_EQ(t->GetStep(0), 5);
    EXPECT_TRUE(gd::TimeLine_Prepare());

    EXPECT_EQ(gd::TimeLine_Add(), 2);
    EXPECT_STREQ(gd::TimeLine_Name(2), "__newtimeline2");
    EXPECT_EQ(gd::TimeLine_Find("__newtimeline2"), 2);
    // Counts the timelines in use, two of three slots, while TimeLine_Number counts the slots
    // themselves.
    EXPECT_EQ(gd::CountTimelines(), 2);
    EXPECT_TRUE(gd::TimeLine_Delete(1));
    // The slot is already empty, so a second delete answers false.
    EXPECT_FALSE(gd::TimeLine_Delete(1));
    EXPECT_EQ(gd::TimeLine_Number(), 3) << "deleting leaves the slot";
    EXPECT_EQ(gd::CountTimelines(), 1);
    EXPECT_FALSE(gd::TimeLine_Exists(1));
    EXPECT_STREQ(gd::TimeLine_Name(1), "<undefined>");
    std::vector<int> listed;
    gd::TimeLine_List(listed);
    EXPECT_EQ(listed, std::vector<int>{2});
}

TEST_F(GameData, TagsFromTheFile) {
    EXPECT_EQ(gd::CTagManager::GetTags(0, 0), nullptr) << "no TAGS chunk: no asset has tags";
    EXPECT_TRUE(gd::CTagManager::FindAssetsIds({"a"}, -1).empty());
    SetCode({"kvl_Script_sc"});
    // The object o2 and the script sc both have index 2 on purpose: the tag queries have to keep
    // them apart by type, 0 for objects and 5 for scripts.
    ASSERT_TRUE(Load(R"({"code_names": ["kvl_Script_sc"], "scripts": [null, null, "sc"],
        "objects": ["o0", "o1", "o2"],
        "tags": {"assets": [{"name": "o2", "tags": ["a", "b"]}, {"type": "script", "name": "sc", "tags": ["a"]}]}})"));
    const gd::STagList* tags = gd::CTagManager::GetTags(2, 0);
    ASSERT_NE(tags, nullptr);
    ASSERT_EQ(tags->tags.size(), 2u);
    EXPECT_STREQ(tags->tags[1], "b");
    // With type -1 the two results cannot be told apart: both are 2, one for the object and one
    // for the script. Asking for scripts alone adds the script base to the index.
    EXPECT_EQ(gd::CTagManager::FindAssetsIds({"a"}, -1), (std::vector<int>{2, 2})) << "bare indices of every type";
    EXPECT_EQ(gd::CTagManager::FindAssetsIds({"a"}, 5), (std::vector<int>{VX_SCRIPT_INDEX_BASE + 2}))
        << "run-time script index";
    EXPECT_EQ(gd::CTagManager::FindAssetsIds({"b"}, 0), (std::vector<int>{2}));
    EXPECT_EQ(gd::CTagManager::FindAssetsIds({"c", "b"}, -1), (std::vector<int>{2}))
        << "unregistered texts are ignored";
    EXPECT_TRUE(gd::CTagManager::FindAssetsIds({"c"}, -1).empty());
}

// Queries answer in the order of the asset table's slots: key k sits at
// (k x 0x9E3779B1 + 1) & 7 of the 8 slots, so object 7 (slot 0) comes before
// object 2 (slot 3) although the file lists it second.
TEST_F(GameData, TagQueriesWalkTheAssetTableInSlotOrder) {
    // The multiplier ends in the bits 001, so with 8 slots the formula comes down to (k + 1) & 7:
    // key 7 goes to slot 0, key 1 to slot 2 and key 2 to slot 3.
    ASSERT_TRUE(Load(R"({"objects": ["o0", "o1", "o2", "o3", "o4", "o5", "o6", "o7"],
        "tags": {"assets": [{"name": "o2", "tags": ["z"]}, {"name": "o7", "tags": ["z"]}]}})"));
    EXPECT_EQ(gd::CTagManager::FindAssetsIds({"z"}, 0), (std::vector<int>{7, 2}));
    EXPECT_EQ(gd::CTagManager::FindAssetsIds({"z"}, -1), (std::vector<int>{7, 2}));
    // The third entry has to fit without the table growing, since another slot count would change
    // the order expected below.
    EXPECT_TRUE(gd::CTagManager::AddTags(1, 0, {"z"}));  // key 1: slot 2, between them
    EXPECT_EQ(gd::CTagManager::FindAssetsIds({"z"}, 0), (std::vector<int>{7, 1, 2}));
}

// A TAGS chunk of another version is refused where a user sees it: the
// release console, not the debug one.
TEST_F(GameData, TagsOfAnotherVersionAreReportedToTheUser) {
    // Writing the image and loading it are separate steps here, so that the version can be changed
    // in between.
    Write(R"({"objects": ["o0"], "tags": {"assets": [{"name": "o0", "tags": ["a"]}]}})");
    const uint32_t version = kvtest::ChunkAt(m_image, "TAGS");
    ASSERT_NE(version, 0u);
    // Makes sure the byte about to be changed really is the version, still at its expected value
    // 1.
    ASSERT_EQ(m_image[version], 1);
    m_image[version] = 2;
    kvtest::CaptureConsole release, debug;
    tagIConsole* savedRelease = rel_csol;
    tagIConsole* savedDebug = dbg_csol;
    rel_csol = &release;
    dbg_csol = &debug;
    const bool loaded = LoadImage();
    // The consoles go back before the checks that follow: a failed ASSERT leaves the function, and
    // the global pointers would then refer to destroyed locals.
    rel_csol = savedRelease;
    dbg_csol = savedDebug;
    ASSERT_TRUE(loaded) << "the loader goes on without tags";
    EXPECT_NE(release.text.find("unknown TAGS_VERSION:2 expected:1\n"), std::string::npos) << release.text;
    EXPECT_EQ(debug.text.find("TAGS_VERSION"), std::string::npos) << debug.text;
    EXPECT_EQ(gd::CTagManager::GetTags(0, 0), nullptr);
    EXPECT_TRUE(gd::CTagManager::FindAssetsIds({"a"}, -1).empty());
}

TEST_F(GameData, TagQueriesAndChanges) {
    ASSERT_TRUE(Load(R"({"objects": ["o0", "o1", "o2"],
        "tags": {"assets": [{"name": "o0", "tags": ["a", "b"]}, {"name": "o1", "tags": ["first", "second", "third"]}]}})"));
    // The last argument asks for all tags (true) or for at least one (false). With "a" present and
    // "c" unknown, the first question fails and the second succeeds.
    EXPECT_TRUE(gd::CTagManager::AssetHasTags(0, 0, {"a", "c"}, false));
    EXPECT_FALSE(gd::CTagManager::AssetHasTags(0, 0, {"a", "c"}, true)) << "c is not registered";
    // An empty list is satisfied when all are asked for and not when one is enough, but the asset
    // must have a tag record: object 2 has none and answers false even so.
    EXPECT_TRUE(gd::CTagManager::AssetHasTags(0, 0, {}, true));
    EXPECT_FALSE(gd::CTagManager::AssetHasTags(0, 0, {}, false));
    EXPECT_FALSE(gd::CTagManager::AssetHasTags(2, 0, {}, true)) << "an asset that never had tags";
    // Repeated and empty texts are dropped, so one tag is stored. The result tells whether
    // something was added, hence false for the second call.
    EXPECT_TRUE(gd::CTagManager::AddTags(2, 0, {"new", "new", ""}));
    ASSERT_EQ(gd::CTagManager::GetTags(2, 0)->tags.size(), 1u);
    EXPECT_FALSE(gd::CTagManager::AddTags(2, 0, {"new"}));
    EXPECT_FALSE(gd::CTagManager::AddTags(-1, 0, {"new"}));
    EXPECT_TRUE(gd::CTagManager::RemoveTags(1, 0, {"first"}));
    const auto& left = gd::CTagManager::GetTags(1, 0)->tags;
    ASSERT_EQ(left.size(), 2u);
    // Removal puts the last tag into the gap instead of shifting the rest, so "third" now comes
    // before "second". The order of the tags is not kept.
    EXPECT_STREQ(left[0], "third");
    EXPECT_STREQ(left[1], "second");
    EXPECT_FALSE(gd::CTagManager::RemoveTags(1, 0, {"unknown"}));
    // Empties the list but keeps the asset's record, so GetTags still returns a list and not null.
    EXPECT_TRUE(gd::CTagManager::RemoveAllTags(1, 0));
    EXPECT_TRUE(gd::CTagManager::GetTags(1, 0)->tags.empty());
    // Type 5 with index 2 has no record, so there is nothing to remove.
    EXPECT_FALSE(gd::CTagManager::RemoveAllTags(2, 5));
}

// Each case edits a fresh open path with x values 0 and 10. Inserting accepts positions 0 to the
// count, here 0 to 2; changing and deleting accept just existing points, 0 and 1. Other positions
// are ignored.
TEST_F(GameData, PathPointEdits) {
    struct Case {
        const char* what;
        void (*edit)(gd::CPath&);
        std::vector<float> xs;  // x of each point after the edit
    };
    const Case cases[] = {
        {"insert at the front", [](gd::CPath& p) { p.InsertPoint(0, 5, 0, 100); }, {5, 0, 10}},
        {"insert at the end", [](gd::CPath& p) { p.InsertPoint(2, 5, 0, 100); }, {0, 10, 5}},
        {"insert past the end", [](gd::CPath& p) { p.InsertPoint(3, 5, 0, 100); }, {0, 10}},
        {"insert before 0", [](gd::CPath& p) { p.InsertPoint(-1, 5, 0, 100); }, {0, 10}},
        {"change", [](gd::CPath& p) { p.ChangePoint(1, 20, 0, 100); }, {0, 20}},
        {"change at count", [](gd::CPath& p) { p.ChangePoint(2, 20, 0, 100); }, {0, 10}},
        {"delete", [](gd::CPath& p) { p.DeletePoint(0); }, {10}},
        {"delete at count", [](gd::CPath& p) { p.DeletePoint(2); }, {0, 10}},
    };
    for (const Case& c : cases) {
        gd::CPath path;
        path.SetClosed(false);
        path.AddPoint(0, 0, 100);
        path.AddPoint(10, 0, 100);
        c.edit(path);
        std::vector<float> xs;
        for (int i = 0; i < path.GetCount(); ++i) xs.push_back(path.GetPoint(i).x);
        EXPECT_EQ(xs, c.xs) << c.what;
        // An open straight path has one internal point per point, so the sizes would differ if an
        // insert or delete did not recompute them.
        EXPECT_EQ(path.Internal().size(), xs.size()) << c.what << ": internal points recomputed";
    }
    gd::CPath path;
    // An empty path still answers GetPoint, with speed 1, unlike the default speed 100 that
    // GetPosition gives.
    const gd::SPathPoint none = path.GetPoint(0);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.speed, 1) << "the shared default point";
}

TEST_F(GameData, PathDuplicateAndAssign) {
    ASSERT_TRUE(Load(R"({"paths": [{"name": "line", "kind": 1, "closed": false, "precision": 3,
        "points": [[0, 0, 100], [100, 0, 50], [100, 100, 100]]}, null]})"));
    // An empty slot and an index past the table both give -1, and neither adds a path: the real
    // copy just below gets index 2.
    EXPECT_EQ(gd::Path_Duplicate(1), -1);
    EXPECT_EQ(gd::Path_Duplicate(7), -1);
    const int copy = gd::Path_Duplicate(0);
    ASSERT_EQ(copy, 2);
    EXPECT_STREQ(gd::Path_Name(copy), "__newpath2");
    const gd::CPath* source = gd::Path_Data(0);
    const gd::CPath* dup = gd::Path_Data(copy);
    // The copy is a separate path with the same points and settings; only its name is new.
    EXPECT_NE(dup, source);
    EXPECT_EQ(dup->GetKind(), 1);
    EXPECT_FALSE(dup->GetClosed());
    EXPECT_EQ(dup->GetPrecision(), 3);
    EXPECT_EQ(dup->GetPoint(1).speed, 50);
    EXPECT_EQ(dup->Internal().size(), source->Internal().size());

    // The arguments are destination, then source. Assigning can fill an empty slot but does not
    // extend the table, so destination 3 is refused and the count stays at 3.
    EXPECT_TRUE(gd::Path_Assign(1, 0)) << "an empty slot gets a new path";
    EXPECT_EQ(gd::Path_Data(1)->GetCount(), 3);
    EXPECT_STREQ(gd::Path_Name(1), "<undefined>") << "its name stays as it was";
    EXPECT_FALSE(gd::Path_Assign(3, 0)) << "destination past the table";
    EXPECT_FALSE(gd::Path_Assign(0, 5)) << "no source";
    EXPECT_EQ(gd::Path_Number(), 3);

    // With errors suppressed the failure can be read from the flag. The flag is cleared first so
    // that an older error cannot pass for this one, and both globals are reset afterwards.
    g_fSuppressErrors = true;
    Code_Error_Occured = false;
    EXPECT_FALSE(gd::Path_Assign(0, 0));
    EXPECT_TRUE(Code_Error_Occured) << "self-assignment is a runtime error";
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
}

// The vertex count is a quarter of the path's length, rounded with ties going to the even number,
// plus one for a closed path. Length 10 gives 2.5 and so 2, length 14 gives 3.5 and so 4, and
// length 1 gives 0.
TEST_F(GameData, PathDrawRecordsItsStrip) {
    struct Case {
        const char* what;
        std::vector<gd::SPathPoint> points;
        bool closed;
        size_t vertices;
    };
    const Case cases[] = {
        {"open, length 10: round(2.5) = 2", {{0, 0, 100}, {10, 0, 100}}, false, 2},
        {"closed, length 10: one more", {{0, 0, 100}, {5, 0, 100}}, true, 3},
        {"open, length 14: round(3.5) = 4", {{0, 0, 100}, {14, 0, 100}}, false, 4},
        {"length 1: nothing", {{0, 0, 100}, {1, 0, 100}}, false, 0},
        {"no points", {}, true, 0},
    };
    for (const Case& c : cases) {
        gd::CPath path;
        path.SetClosed(c.closed);
        for (const auto& p : c.points) path.AddPoint(p.x, p.y, p.speed);
        path.Draw(0, 0, true);
        // The strip is recorded again for each draw, even with no vertices, so a short path does
        // not leave the previous strip behind.
        EXPECT_EQ(gd::Path_LastStrip().kind, 3) << c.what;
        EXPECT_EQ(gd::Path_LastStrip().vertices.size(), c.vertices) << c.what;
    }
    gd::CPath path;
    path.SetClosed(false);
    path.AddPoint(10, 20, 100);
    path.AddPoint(30, 20, 100);  // length 20: 5 vertices at t = k / 5
    path.Draw(100, 200, false);
    const auto& relative = gd::Path_LastStrip().vertices;
    ASSERT_EQ(relative.size(), 5u);
    EXPECT_EQ(relative[0].x, 100) << "relative: the start lies at (x, y)";
    EXPECT_EQ(relative[0].y, 200);
    // One fifth of length 20 is 4 along the path, added to the start at 100.
    EXPECT_NEAR(relative[1].x, 104, 1e-4);
    path.Draw(100, 200, true);
    EXPECT_EQ(gd::Path_LastStrip().vertices[0].x, 110) << "absolute: offset by (x, y)";
}

// Follows who owns a tileset's page entry: entries from the file are shared, entries made from a
// loaded image belong to their tileset.
TEST_F(GameData, TilesetTexturesAndCopies) {
    ASSERT_TRUE(Load(R"({"pages": [[0, 0, 64, 32, 0, 0, 64, 32, 64, 32, 0]],
        "tilesets": [{"name": "ground", "page": 0, "tile_width": 8, "tile_count": 1, "frames_per_tile": 1,
                      "frames": [0]}, {"name": "bare", "frames": [0]}]})"));
    EXPECT_EQ(gd::Tileset_Original_Number(), 2);
    gd::CTileset* ground = gd::Tileset_Data(0);
    gd::Tileset_InitTextures();
    EXPECT_EQ(ground->textureId, -1) << "file tilesets live on the file's pages";
    EXPECT_FALSE(ground->ownsPageEntry);
    EXPECT_EQ(ground->GetTexture().pageEntry, ground->pageEntry);
    EXPECT_EQ(gd::Tileset_Data(1)->pageEntry, nullptr) << "no image to measure: no local entry";

    gd::CTileset shared;
    shared.Assign(*ground);
    EXPECT_EQ(shared.pageEntry, ground->pageEntry) << "the file's entry is shared";
    EXPECT_EQ(shared.width, 64);
    EXPECT_EQ(shared.tileWidth, 0) << "tile fields are not copied";
    EXPECT_EQ(shared.textureId, -1);

    // Built by hand to stand for a tileset with its own image, since those from the file have
    // none.
    gd::CTileset loaded;
    loaded.preload = true;
    loaded.image = IBitmap::Create();
    loaded.image->SetWidth(16);
    loaded.image->SetHeight(8);
    EXPECT_EQ(loaded.GetTexture().textureId, -1);
    // Makes an owned page entry from the image's size, 16 by 8, and points it at the tileset's own
    // texture.
    loaded.InitLocalTPE();
    ASSERT_TRUE(loaded.ownsPageEntry);
    EXPECT_EQ(loaded.pageEntry->w, 16);
    EXPECT_EQ(loaded.pageEntry->originalHeight, 8);
    EXPECT_EQ(loaded.pageEntry->texturePage, loaded.textureId);

    gd::CTileset copy;
    copy.Assign(loaded);
    EXPECT_NE(copy.image, loaded.image) << "the image is copied";
    EXPECT_EQ(copy.image->GetWidth(), 16);
    EXPECT_TRUE(copy.ownsPageEntry);
    // Two tilesets that both owned one entry would both release it, so the copy makes its own from
    // its copied image.
    EXPECT_NE(copy.pageEntry, loaded.pageEntry) << "an owned entry is rebuilt, not shared";

    // File tilesets are never freed by deletion: reset brings the same one back.
    EXPECT_TRUE(gd::Tileset_Delete(0));
    EXPECT_FALSE(gd::Tileset_Exists(0));
    EXPECT_FALSE(gd::Tileset_Delete(0));
    gd::Tileset_Reset_to_Original(0);
    // The same object returns to its slot, not a copy, so pointers taken before the deletion are
    // still good.
    EXPECT_EQ(gd::Tileset_Data(0), ground);
    EXPECT_STREQ(gd::Tileset_Name(0), "ground");
    // Index 2 is past the tilesets the file gave, so there is nothing to bring back and the table
    // does not grow.
    gd::Tileset_Reset_to_Original(2);
    EXPECT_EQ(gd::Tileset_Number(), 2);
    EXPECT_TRUE(gd::Tileset_Delete(1));  // left deleted: freed with the table
}

TEST_F(GameData, TilesetDrawNeedsAPageOrTexture) {
    ASSERT_TRUE(Load(R"({"tilesets": [{"name": "bare", "frames": [0]}]})"));
    EXPECT_FALSE(gd::Tileset_Data(0)->DrawGeneral(0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1))
        << "neither page entry nor texture: nothing to draw";
}

// A deleted file tileset has left its slot but is still kept for a reset, so freeing has to cover
// those set aside as well as those in the table.
TEST_F(GameData, TilesetFreeAndShutdown) {
    ASSERT_TRUE(Load(R"({"tilesets": [{"name": "a", "frames": [0]}, {"name": "b", "frames": [0]}]})"));
    ASSERT_TRUE(gd::Tileset_Delete(0));  // a file tileset moved out of its slot
    gd::Tileset_Free();
    EXPECT_EQ(gd::Tileset_Number(), 0);
    EXPECT_EQ(gd::Tileset_Original_Number(), 0);
    gd::Tileset_Reset_to_Original(0);
    EXPECT_EQ(gd::Tileset_Number(), 0) << "nothing left to reset to";

    // Loading after a free has to work, and finalizing has to empty the table in the same way.
    ASSERT_TRUE(Load(R"({"tilesets": [{"name": "a", "frames": [0]}]})"));
    gd::FINALIZE_Tileset();
    EXPECT_EQ(gd::Tileset_Number(), 0);
    EXPECT_STREQ(gd::Tileset_Name(0), "<undefined>");
}

TEST_F(GameData, TimelineClearAndFinalize) {
    const int index = gd::TimeLine_Add();
    gd::CTimeLine* t = gd::TimeLine_Data(index);
    t->AddMomentScript(10, 1);
    t->AddMomentScript(5, 2);
    // Added as 10, then 5, but kept in step order.
    EXPECT_EQ(t->GetStep(0), 5);
    t->Clear();
    EXPECT_EQ(t->GetCount(), 0) << "script-call moments hold nothing to release";
    gd::FINALIZE_Timeline_Main();
    EXPECT_EQ(gd::TimeLine_Number(), 0);
    // The table starts again at index 0 after finalizing.
    EXPECT_EQ(gd::TimeLine_Add(), 0);
}

namespace {
// Global because g_pOutputFunc is a plain function pointer with no room for a context.
std::string g_console;
// The text comes with its length and is appended by it. The bool serves as a repeat count: one
// newline at the end of a line, none otherwise.
void Capture(const char* text, size_t length, bool lineEnd) { g_console.append(text, length).append(lineEnd, '\n'); }
// Knows the names of objects 0 and 1 and returns null for everything else, which leaves o2 without
// a name in the test below.
const char* NameOf(int type, int index) { return type == 0 && index < 2 ? (index ? "o1" : "o0") : nullptr; }
}  // namespace

TEST_F(GameData, TagNamesAndDump) {
    ASSERT_TRUE(Load(R"({"objects": ["o0", "o1", "o2"],
        "tags": {"assets": [{"name": "o0", "tags": ["a", "b"]}, {"name": "o2", "tags": ["b"]}]}})"));
    const auto saved = g_ConversionServices;
    g_ConversionServices.resourceName = NameOf;
    const auto names = gd::CTagManager::FindAssetNames({"b", "zz"});
    // The whole set of services was saved and goes back before the first ASSERT, which could
    // otherwise leave the replacement in place.
    g_ConversionServices = saved;
    ASSERT_EQ(names.size(), 1u) << "o2 has no name: skipped";
    EXPECT_STREQ(names[0], "o0");
    EXPECT_TRUE(gd::CTagManager::FindAssetNames({"zz"}).empty());

    gd::STagList longList;
    const std::string tag(1500, 't');
    // The list holds pointers into tag, which therefore has to outlive it.
    longList.tags = {tag.c_str(), tag.c_str()};
    // Two texts of 1500 characters and a comma would make 3001; the joined text is cut at 2047.
    EXPECT_EQ(gd::CTagManager::ConcatStrings(longList).size(), 2047u);

    g_console.clear();
    g_pOutputFunc = Capture;
    gd::CTagManager::Debug_ShowAllTags();
    g_pOutputFunc = nullptr;
    EXPECT_EQ(g_console.find("--- all tag names ----\n"), 0u);
    // Checks just the end of the line, so the id printed before the colon is left open.
    EXPECT_NE(g_console.find(": a\n"), std::string::npos);
    // Each line is the asset's index and its tags joined with commas. Object 1 has no tags and
    // does not appear.
    EXPECT_NE(g_console.find("--- all asset tags ----\n0:a,b\n2:b\n"), std::string::npos) << g_console;
}
