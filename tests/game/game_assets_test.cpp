// Paths, tilesets, timelines and asset tags as the data file gives them.
#include <cmath>

#include "runtime/game/game_assets.h"
#include "tests/support/game_data_fixture.h"

using gametest::GameData;
namespace gd = gamedata;

TEST_F(GameData, PathsFromTheFile)
{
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
    EXPECT_NEAR(square->GetPathLength(), 200 + 100 * std::sqrt(2.0f), 1e-3);
    float x, y, speed;
    square->GetPosition(0.5f, x, y, speed);
    EXPECT_NEAR(x, 100, 1e-3);
    EXPECT_NEAR(y, 70.71, 1e-2);

    gd::CPath* curve = gd::Path_Data(2);
    const auto& in = curve->Internal();
    EXPECT_EQ(in.front().x, 0);
    EXPECT_EQ(in.back().y, 100);
    bool throughMiddle = false;  // (P0 + 6 P1 + P2) / 8
    for (const auto& p : in) throughMiddle = throughMiddle || (std::fabs(p.x - 87.5f) < 1e-3 && std::fabs(p.y - 12.5f) < 1e-3);
    EXPECT_TRUE(throughMiddle);

    gd::Path_Data(3)->GetPosition(0.7f, x, y, speed);
    EXPECT_EQ(gd::Path_Data(3)->GetPathLength(), 0);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(speed, 70);

    // A closed smooth path of precision 0 has no piece points: it stays empty
    // and positions give the defaults.
    gd::CPath* loop = gd::Path_Data(4);
    EXPECT_TRUE(loop->Internal().empty());
    loop->GetPosition(0.5f, x, y, speed);
    EXPECT_EQ(speed, 100);
    loop->SetPrecision(12);
    EXPECT_EQ(loop->GetPrecision(), 8);
    EXPECT_FALSE(loop->Internal().empty());
    loop->SetPrecision(-3);
    EXPECT_EQ(loop->GetPrecision(), 0);
    loop->SetKind(5);
    EXPECT_EQ(loop->GetKind(), 0);

    EXPECT_EQ(gd::Path_Add(), 5);
    EXPECT_STREQ(gd::Path_Name(5), "__newpath5");
    EXPECT_EQ(gd::CountPaths(), 5);
    EXPECT_TRUE(gd::Path_Delete(0));
    EXPECT_FALSE(gd::Path_Exists(0));
    std::vector<int> listed;
    gd::Path_List(listed);
    EXPECT_EQ(listed, (std::vector<int>{2, 3, 4, 5}));
}

TEST_F(GameData, PathTransforms)
{
    gd::CPath path;
    path.SetKind(0);
    path.SetClosed(false);
    path.AddPoint(0, 0, 100);
    path.AddPoint(10, 0, 50);
    path.AddPoint(10, 20, 25);
    float cx, cy;
    path.Center(cx, cy);
    EXPECT_EQ(cx, 5);
    EXPECT_EQ(cy, 10);
    path.Mirror();
    EXPECT_EQ(path.Points()[0].x, 10);
    path.Flip();
    EXPECT_EQ(path.Points()[2].y, 0);
    path.Shift(1, 2);
    EXPECT_EQ(path.Points()[2].x, 1);
    path.Reverse();
    EXPECT_EQ(path.Points()[0].speed, 25) << "speeds travel with their points";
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
    turn.Append(&turn);
    EXPECT_EQ(turn.Points().size(), 4u);
    EXPECT_NEAR(turn.GetPathLength(), 30, 1e-3);
}

TEST_F(GameData, TilesetsFromTheFile)
{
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
    EXPECT_EQ(ground->frames[2], 1u);
    EXPECT_STREQ(gd::Tileset_Name(1), "<undefined>");
    gd::CTileset* old = gd::Tileset_Data(2);
    EXPECT_EQ(old->tileWidth, 0) << "version 1: no tile fields";
    EXPECT_EQ(old->spriteIndex, -1);
    EXPECT_EQ(old->frames, nullptr);
    // Without page entry or image: no size and no texture.
    gd::CTileset* bare = gd::Tileset_Data(3);
    EXPECT_EQ(bare->pageEntry, nullptr);
    EXPECT_EQ(bare->width, 0);
    EXPECT_EQ(bare->textureId, -1);
}

TEST_F(GameData, TimelinesFromTheFile)
{
    SetCode({"kvl_Timeline_tl_0", "kvl_Timeline_tl_5", "kvl_Timeline_tl_10"});
    ASSERT_TRUE(Load(R"({"code_names": ["kvl_Timeline_tl_0", "kvl_Timeline_tl_5", "kvl_Timeline_tl_10"],
        "timelines": [null, {"name": "tl", "moments": [{"step": 0}, {"step": 5}, {"step": 10}]}]})"));
    EXPECT_EQ(gd::TimeLine_Data(0), nullptr);
    gd::CTimeLine* t = gd::TimeLine_Data(1);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(gd::TimeLine_Name(1), "tl");
    EXPECT_EQ(t->GetCount(), 3);
    EXPECT_EQ(t->FindLarger(2.5), 1);
    EXPECT_EQ(t->FindSmaller(2.5), 0);
    EXPECT_EQ(t->FindSmaller(-1), -1);
    EXPECT_EQ(t->FindLarger(11), 3);
    EXPECT_EQ(t->Find(5), 1);
    t->AddMomentScript(7, 3);
    t->AddMomentScript(7, 4);
    EXPECT_EQ(t->GetCount(), 4);
    EXPECT_EQ(t->GetStep(2), 7);
    EXPECT_EQ(t->GetEvent(2), uintptr_t(2 * 3 + 1)) << "a second add of the same step changes nothing";
    t->MakeMomentScript(5, 9);
    EXPECT_EQ(t->GetEvent(1), uintptr_t(2 * 9 + 1)) << "the code block is replaced by the script call";
    t->DeleteMoment(6);
    EXPECT_EQ(t->GetCount(), 4);
    t->DeleteMoment(0);
    EXPECT_EQ(t->GetStep(0), 5);
    EXPECT_TRUE(gd::TimeLine_Prepare());

    EXPECT_EQ(gd::TimeLine_Add(), 2);
    EXPECT_STREQ(gd::TimeLine_Name(2), "__newtimeline2");
    EXPECT_EQ(gd::TimeLine_Find("__newtimeline2"), 2);
    EXPECT_EQ(gd::CountTimelines(), 2);
    EXPECT_TRUE(gd::TimeLine_Delete(1));
    EXPECT_FALSE(gd::TimeLine_Delete(1));
    EXPECT_EQ(gd::TimeLine_Number(), 3) << "deleting leaves the slot";
    EXPECT_EQ(gd::CountTimelines(), 1);
    EXPECT_FALSE(gd::TimeLine_Exists(1));
    EXPECT_STREQ(gd::TimeLine_Name(1), "<undefined>");
    std::vector<int> listed;
    gd::TimeLine_List(listed);
    EXPECT_EQ(listed, std::vector<int>{2});
}

TEST_F(GameData, TagsFromTheFile)
{
    EXPECT_EQ(gd::Tags_Get(0, 0), nullptr) << "no TAGS chunk: no asset has tags";
    EXPECT_TRUE(gd::Tags_FindAssets("a", -1).empty());
    SetCode({"kvl_Script_sc"});
    ASSERT_TRUE(Load(R"({"code_names": ["kvl_Script_sc"], "scripts": [null, null, "sc"],
        "objects": ["o0", "o1", "o2"],
        "tags": {"assets": [{"name": "o2", "tags": ["a", "b"]}, {"type": "script", "name": "sc", "tags": ["a"]}]}})"));
    const gd::STagList* tags = gd::Tags_Get(2, 0);
    ASSERT_NE(tags, nullptr);
    ASSERT_EQ(tags->tags.size(), 2u);
    EXPECT_STREQ(tags->tags[1], "b");
    EXPECT_EQ(gd::Tags_FindAssets("a", -1), (std::vector<int>{2, 2})) << "bare indices of every type";
    EXPECT_EQ(gd::Tags_FindAssets("a", 5), (std::vector<int>{2}));
    EXPECT_TRUE(gd::Tags_FindAssets("c", -1).empty());
}

TEST_F(GameData, TagQueriesAndChanges)
{
    ASSERT_TRUE(Load(R"({"objects": ["o0", "o1", "o2"],
        "tags": {"assets": [{"name": "o0", "tags": ["a", "b"]}, {"name": "o1", "tags": ["first", "second", "third"]}]}})"));
    EXPECT_TRUE(gd::Tags_AssetHas(0, 0, {"a", "c"}, false));
    EXPECT_FALSE(gd::Tags_AssetHas(0, 0, {"a", "c"}, true)) << "c is not registered";
    EXPECT_TRUE(gd::Tags_AssetHas(0, 0, {}, true));
    EXPECT_FALSE(gd::Tags_AssetHas(0, 0, {}, false));
    EXPECT_FALSE(gd::Tags_AssetHas(2, 0, {}, true)) << "an asset that never had tags";
    EXPECT_TRUE(gd::Tags_Add(2, 0, {"new", "new", ""}));
    ASSERT_EQ(gd::Tags_Get(2, 0)->tags.size(), 1u);
    EXPECT_FALSE(gd::Tags_Add(2, 0, {"new"}));
    EXPECT_FALSE(gd::Tags_Add(-1, 0, {"new"}));
    EXPECT_TRUE(gd::Tags_Remove(1, 0, {"first"}));
    const auto& left = gd::Tags_Get(1, 0)->tags;
    ASSERT_EQ(left.size(), 2u);
    EXPECT_STREQ(left[0], "third");
    EXPECT_STREQ(left[1], "second");
    EXPECT_FALSE(gd::Tags_Remove(1, 0, {"unknown"}));
    EXPECT_TRUE(gd::Tags_RemoveAll(1, 0));
    EXPECT_TRUE(gd::Tags_Get(1, 0)->tags.empty());
    EXPECT_FALSE(gd::Tags_RemoveAll(2, 5));
}
