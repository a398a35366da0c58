// The collision and position query built-ins against a brute-force scan of
// every instance (single and list forms, ordered and not, notme, arrays of
// targets, -1 and -2), and against the tiles of a tile map (alone, in
// arrays, masked, animated, and with script-set tile words beyond the
// tileset's tables).
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <tuple>

#include "runtime/game/game_assets.h"
#include "runtime/game/game_standin.h"
#include "runtime/room/collision_tree_domains.h"
#include "runtime/room/collision_upkeep.h"
#include "tests/gamelib/game_functions_fixture.h"

namespace gamefntest {
namespace {

using ::testing::HasSubstr;

class GameQueries : public GameFns {
protected:
    // A room of n instances of ob_a, ob_b and ob_plain at random places,
    // about one in ten destroyed or deactivated afterwards.
    void RandomRoom(int n, unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(0, 300);
        const char* objects[] = {"ob_a", "ob_b", "ob_plain"};
        std::vector<Placed> placed;
        for (int i = 0; i < n; ++i) placed.push_back({100001 + i, objects[rng() % 3], pos(rng), pos(rng)});
        StartWith(placed);
        for (int i = 0; i < n; ++i) {
            CInstance* inst = I(100001 + i);
            m_all.push_back(inst);
            if (rng() % 10 == 0) inst->m_Instflags |= rng() % 2 ? INSTANCE_FLAG_MARKED : INSTANCE_FLAG_DEACTIVATED;
        }
    }
    // The scan: ids of live instances of the target passing `test`, not me.
    template <class Test>
    std::vector<int> Scan(int target, CInstance* me, Test test) const {
        std::vector<int> out;
        for (CInstance* inst : m_all) {
            const bool of = target == -3 || inst->i_id == target ||
                            (target >= 0 && target < 100000 &&
                             (inst->i_objectindex == target || (target == OB_A && inst->i_objectindex == OB_B)));
            if (of && !(inst->m_Instflags & 0x100003) && inst != me && test(inst)) out.push_back(inst->i_id);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<int> Sorted(std::vector<int> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    std::vector<CInstance*> m_all;
};

// Every shape query's list form gives the scan's set; its single form gives
// a member of it (noone when it is empty); the count is of this call only.
TEST_F(GameQueries, ShapeQueriesMatchTheScan) {
    RandomRoom(120, 7);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> pos(-10, 310), len(-60, 60);
    const V list = NewList();
    Call("ds_list_add", {list, 12345});  // a value already there stays
    for (int round = 0; round < 30; ++round) {
        const float x1 = pos(rng), y1 = pos(rng), x2 = x1 + len(rng), y2 = y1 + len(rng), r = std::fabs(len(rng));
        CInstance* self = m_all[rng() % m_all.size()];
        while (self->m_Instflags & 0x100003) self = m_all[rng() % m_all.size()];
        const bool notme = rng() % 2, precise = rng() % 2;
        CInstance* me = notme ? self : nullptr;
        for (int target : {-3, int(OB_A), int(OB_B), int(OB_PLAIN), m_all[rng() % m_all.size()]->i_id}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " target " << target);
            struct Kind {
                const char* single;
                const char* listed;
                std::vector<V> shape;
                std::vector<int> expected;
            };
            const Kind kinds[] = {
                {"collision_point",
                 "collision_point_list",
                 {x1, y1},
                 Scan(target, me, [&](CInstance* i) { return i->Collision_Point(x1, y1, precise); })},
                {"collision_rectangle",
                 "collision_rectangle_list",
                 {x1, y1, x2, y2},
                 Scan(target, me, [&](CInstance* i) { return i->Collision_Rectangle(x1, y1, x2, y2, precise); })},
                {"collision_circle",
                 "collision_circle_list",
                 {x1, y1, r},
                 Scan(target, me,
                      [&](CInstance* i) { return i->Collision_Ellipse(x1 - r, y1 - r, x1 + r, y1 + r, precise); })},
                {"collision_ellipse",
                 "collision_ellipse_list",
                 {x1, y1, x2, y2},
                 Scan(target, me, [&](CInstance* i) { return i->Collision_Ellipse(x1, y1, x2, y2, precise); })},
                {"collision_line",
                 "collision_line_list",
                 {x1, y1, x2, y2},
                 Scan(target, me, [&](CInstance* i) { return i->Collision_Line(x1, y1, x2, y2, precise); })},
            };
            for (const Kind& k : kinds) {
                SCOPED_TRACE(k.single);
                std::vector<V> args = k.shape;
                args.insert(args.end(), {target, precise, notme});
                const int single = IdOf(CallAs(self, k.single, args));
                if (k.expected.empty())
                    EXPECT_EQ(single, kNoone);
                else
                    EXPECT_TRUE(std::binary_search(k.expected.begin(), k.expected.end(), single)) << single;
                Call("ds_list_clear", {list});
                args.insert(args.end(), {list, false});
                EXPECT_EQ(CallAs(self, k.listed, args).Real(), double(k.expected.size()));
                EXPECT_EQ(Sorted(ListIds(list)), k.expected);
            }
            // The point and own-mask forms: (x, y, target [, list, ordered]).
            const std::vector<int> covering =
                Scan(target, nullptr, [&](CInstance* i) { return i->Collision_Point(x1, y1, true); });
            const std::vector<int> meeting = Scan(target, self, [&](CInstance* i) {
                const float x = self->i_x, y = self->i_y;
                self->SetPosition(x1, y1);
                const bool met = self->Collision_Instance(i, true);
                self->SetPosition(x, y);
                return met;
            });
            for (const auto& [single, listed, expected] :
                 {std::tuple{"instance_position", "instance_position_list", covering},
                  std::tuple{"instance_place", "instance_place_list", meeting}}) {
                SCOPED_TRACE(single);
                const int hit = IdOf(CallAs(self, single, {x1, y1, target}));
                EXPECT_TRUE(expected.empty() ? hit == kNoone
                                             : std::binary_search(expected.begin(), expected.end(), hit));
                Call("ds_list_clear", {list});
                EXPECT_EQ(CallAs(self, listed, {x1, y1, target, list, true}).Real(), double(expected.size()));
                EXPECT_EQ(Sorted(ListIds(list)), expected);
            }
        }
    }
}

// Ordered lists by the distance of each instance's position from the
// reference point of the form.
TEST_F(GameQueries, OrderedListsSortByDistanceFromTheReferencePoint) {
    StartWith({{100001, "ob_a", 40, 0}, {100002, "ob_a", 10, 0}, {100003, "ob_a", 25, 0}, {100004, "ob_plain", 0, 40}});
    const V list = NewList();
    EXPECT_EQ(Call("collision_rectangle_list", {0, 0, 60, 16, OB_A, false, false, list, true}).Real(), 3);
    EXPECT_EQ(ListIds(list), (std::vector<int>{100003, 100001, 100002}));  // from (30, 8)
    Call("ds_list_clear", {list});
    Call("collision_line_list", {60, 5, 0, 5, OB_A, false, false, list, true});
    EXPECT_EQ(ListIds(list), (std::vector<int>{100001, 100003, 100002}));  // from the start (60, 5)
    // Registered with four arguments: without a fifth the list is in the
    // order found; with one it is ordered.
    Call("ds_list_clear", {list});
    Call("instance_position_list", {25.5, 5, OB_A, list});
    EXPECT_EQ(ListIds(list).size(), 2u);
    Call("ds_list_clear", {list});
    Call("instance_position_list", {25.5, 5, OB_A, list, true});
    EXPECT_EQ(ListIds(list), (std::vector<int>{100003, 100002}));
    // A hit found through two targets is appended twice.
    Call("ds_list_clear", {list});
    EXPECT_EQ(Call("collision_point_list", {42, 5, V::Array({OB_A, 100001}), false, false, list, false}).Real(), 2);
    EXPECT_EQ(ListIds(list), (std::vector<int>{100001, 100001}));
}

// position_meeting searches the caller's domain tree for an object target,
// in the collision compatibility mode at the whole pixel nearest the point:
// a box the exact point meets only in the fraction past its right edge is
// not found there, while the scan an instance target takes finds it.
TEST_F(GameQueries, PositionMeetingSearchesTheTreeAtTheWholePixel) {
    StartWith({{100001, "ob_plain", 0, 0}, {100002, "ob_a", 100, 0}});
    struct SCompat {
        SCompat() { g_Collision_Compatibility_Mode = true; }
        ~SCompat() { g_Collision_Compatibility_Mode = false; }
    };
    auto compat = std::make_unique<SCompat>();
    CInstance* self = I(100001);
    CInstance* target = I(100002);
    target->Compute_BoundingBox(true);
    const float right = target->i_bbox.right;
    ASSERT_TRUE(target->Collision_Point(right + 0.75f, 5, true));
    const double beyond = right + 0.75, within = right + 0.25;
    const double object = OB_A, id = 100002;
    EXPECT_EQ(CallAs(self, "position_meeting", {beyond, 5, object}).Real(), 0);
    EXPECT_EQ(CallAs(self, "position_meeting", {within, 5, object}).Real(), 1);
    EXPECT_EQ(CallAs(self, "position_meeting", {beyond, 5, id}).Real(), 1);
    compat.reset();
    target->Compute_BoundingBox(true);
    EXPECT_EQ(CallAs(self, "position_meeting", {right - 0.5, 5, object}).Real(), 1);
}

// -1 and -2 name self and other in every form, as they do for
// place_meeting; notme still leaves self out.
TEST_F(GameQueries, SelfAndOtherTargetsResolveToTheirIds) {
    StartWith({{100001, "ob_plain", 0, 0}, {100002, "ob_a", 100, 0}});
    CInstance* self = I(100001);
    CInstance* other = I(100002);
    EXPECT_EQ(IdOf(CallAs(self, "collision_point", {5, 5, -1, true, false})), 100001);
    EXPECT_EQ(IdOf(CallAs(self, "collision_point", {5, 5, -1, true, true})), kNoone);
    EXPECT_EQ(IdOf(CallAs(self, "collision_rectangle", {90, 0, 110, 10, -2, true, false}, other)), 100002);
    EXPECT_EQ(IdOf(CallAs(self, "instance_position", {105, 5, -2}, other)), 100002);
    EXPECT_EQ(CallAs(self, "position_meeting", {105, 5, -2}, other).Real(), 1);
    EXPECT_EQ(CallAs(self, "place_meeting", {0, 0, -1}).Real(), 0);  // self never meets itself
    EXPECT_EQ(CallAs(self, "place_meeting", {95, 0, -2}, other).Real(), 1);
    EXPECT_EQ(IdOf(CallAs(self, "instance_place", {95, 0, OB_A})), 100002);
    EXPECT_EQ(CallAs(self, "place_empty", {95, 0}).Real(), 0);
    EXPECT_EQ(CallAs(self, "place_empty", {95, 0, OB_PLAIN}).Real(), 1);
    EXPECT_EQ(CallAs(self, "place_free", {95, 0}).Real(), 1);  // not solid
    EXPECT_EQ(Call("position_empty", {105, 5}).Real(), 0);
    EXPECT_EQ(Call("position_empty", {50, 5}).Real(), 1);
    EXPECT_THAT(ErrorOf([] {
                    Call("collision_point", {0, 0, Ref(kRoomRefTag, 0), true, false});
                }),
                HasSubstr("collision_point being called with handle that isn't a tilemap, instance or object"));
    EXPECT_THAT(ErrorOf([self] {
                    CallAs(self, "place_meeting", {0, 0, Ref(kRoomRefTag, 0)});
                }),
                HasSubstr("Collision test being called with handle"));
    Call("position_destroy", {105, 5});
    EXPECT_NE(other->m_Instflags & INSTANCE_FLAG_MARKED, 0u);
}

// The rectangle, line and position forms search the caller's collision
// domain only; the point, circle and ellipse forms every domain.
TEST_F(GameQueries, DomainsOfTheCaller) {
    StartWith({{100001, "ob_plain", 0, 0}, {100002, "ob_a", 100, 0}});
    CInstance* self = I(100001);
    CInstance* ui = I(100002);
    CollisionRemove(ui);
    ui->m_Instflags |= INSTANCE_FLAG_UI_LAYER;
    CollisionInsert(ui);
    EXPECT_EQ(IdOf(CallAs(self, "collision_rectangle", {90, 0, 110, 10, OB_A, false, false})), kNoone);
    EXPECT_EQ(IdOf(CallAs(self, "collision_line", {90, 5, 110, 5, OB_A, false, false})), kNoone);
    EXPECT_EQ(IdOf(CallAs(self, "instance_position", {105, 5, OB_A})), kNoone);
    EXPECT_EQ(IdOf(CallAs(self, "collision_point", {105, 5, OB_A, false, false})), 100002);
    EXPECT_EQ(IdOf(CallAs(self, "collision_circle", {105, 5, 2, OB_A, false, false})), 100002);
    EXPECT_EQ(IdOf(CallAs(ui, "collision_rectangle", {90, 0, 110, 10, OB_A, false, false})), 100002);
    EXPECT_EQ(IdOf(CallAs(ui, "instance_position", {105, 5, OB_A})), 100002);
}

// ---- Tile maps -----------------------------------------------------------------------------

TEST_F(GameQueries, TilemapPointTestsAndTheirEdges) {
    StartWith({{100001, "ob_a", 330, 0}});
    const V map = Tilemap();
    ASSERT_GE(TilemapId(), 0);
    auto at = [&](float x, float y) { return RefOf(Call("collision_point", {x, y, map, true, false})); };
    EXPECT_EQ(at(321, 1), std::make_pair(kTilemapRefTag, TilemapId()));  // tile 1
    EXPECT_EQ(at(337, 1).second, kNoone);                                // empty cell
    EXPECT_EQ(at(352, 1).second, TilemapId());                           // tile 2, frame 0
    EXPECT_EQ(at(383.9f, 31).second, TilemapId());                       // last cell, tile 1
    EXPECT_EQ(at(384, 31).second, kNoone);                               // column = width: outside
    EXPECT_EQ(at(319.9f, 1).second, kNoone);
    EXPECT_EQ(at(321, 17).second, TilemapId());  // a mirrored tile 3
    // An array [tilemap, object] answers the tile map first.
    EXPECT_EQ(RefOf(Call("collision_point", {321, 1, V::Array({map, OB_A}), true, false})).first, kTilemapRefTag);
    EXPECT_EQ(IdOf(Call("collision_point", {340, 1, V::Array({map, OB_A}), true, false})), 100001);
    EXPECT_EQ(Call("position_meeting", {321, 1, map}).Real(), 1);

    auto* element =
        static_cast<rooms::CLayerTilemapElement*>(rooms::CLayerManager::GetElementFromID(rooms::Run_Room, TilemapId()));
    element->m_animationFrame = 1;  // tile 2 shows frame entry 0: nothing
    EXPECT_EQ(at(352, 1).second, kNoone);
    element->m_animationFrame = 0;
    element->m_tiledataMask = 0x7FFFFFFE;  // clears the index of tile 1 and 3
    EXPECT_EQ(at(321, 1).second, kNoone);
    EXPECT_EQ(at(352, 1).second, TilemapId());
    element->m_tiledataMask = 0x7FFFFFFF;
    rooms::CLayerManager::m_TiledataMask = 0x7FFFFFFC;
    EXPECT_EQ(at(352, 1).second, kNoone);
    rooms::CLayerManager::m_TiledataMask = 0x7FFFFFFF;
    // Words a script may set beyond the tileset's four tiles give nothing.
    element->m_pTiles[1] = 0x7FFFF;
    element->m_pTiles[3] = 4;
    EXPECT_EQ(at(337, 1).second, kNoone);
    EXPECT_EQ(at(369, 1).second, kNoone);
    EXPECT_EQ(Call("collision_rectangle", {320, 0, 384, 32, map, true, false}).Kind(), VALUE_REF);
    // A tileset of zero tile size divides nothing and hits nothing.
    gamedata::Tileset_Data(element->m_backgroundIndex)->tileWidth = 0;
    EXPECT_EQ(at(321, 1).second, kNoone);
    EXPECT_EQ(IdOf(Call("collision_rectangle", {320, 0, 384, 32, map, true, false})), kNoone);
    gamedata::Tileset_Data(element->m_backgroundIndex)->tileWidth = 16;
}

TEST_F(GameQueries, TilemapShapesAndPlacement) {
    StartWith({{100001, "ob_plain", 200, 0}});
    CInstance* self = I(100001);
    const V map = Tilemap();
    // Shapes over the empty cell (336..352, 0..16) only meet nothing; an
    // edge exactly on the next cell's border takes that cell in.
    EXPECT_EQ(IdOf(Call("collision_rectangle", {337, 1, 351, 15, map, false, false})), kNoone);
    EXPECT_EQ(IdOf(Call("collision_rectangle", {337, 1, 352, 15, map, false, false})), TilemapId());
    // A shape wholly left of (or above) the map, less than a cell away,
    // reaches no column (or row) 0: cell numbers of points before the
    // origin round down, not toward zero.
    EXPECT_EQ(IdOf(Call("collision_rectangle", {306, 1, 318, 15, map, false, false})), kNoone);
    EXPECT_EQ(IdOf(Call("collision_line", {306, 8, 318, 8, map, false, false})), kNoone);
    EXPECT_EQ(IdOf(Call("collision_rectangle", {321, -12, 330, -2, map, false, false})), kNoone);
    EXPECT_EQ(IdOf(Call("collision_line", {337, 1, 351, 15, map, false, false})), kNoone);
    EXPECT_EQ(IdOf(Call("collision_line", {337, 8, 360, 8, map, false, false})), TilemapId());
    EXPECT_EQ(IdOf(Call("collision_ellipse", {337, 1, 351, 15, map, false, false})), kNoone);
    EXPECT_EQ(IdOf(Call("collision_circle", {344, 8, 9, map, false, false})), TilemapId());
    // The ellipse's bounding box reaches cell (352, 16) diagonally, its curve does not.
    EXPECT_EQ(IdOf(Call("collision_ellipse", {338, 2, 354, 18, map, false, false})), TilemapId());
    // Whole cells are met on the pixel grid: a segment is stepped a pixel at
    // a time along its major axis from the cell's near edge, an ellipse
    // tested at whole points. A segment that enters the tile of cell (352, 0)
    // through its top and ends before its next step, and an ellipse inside
    // the first tile that holds no whole point, meet nothing.
    EXPECT_EQ(IdOf(Call("collision_line", {350, -1.5f, 352.9f, 0.5f, map, false, false})), kNoone);
    EXPECT_EQ(IdOf(Call("collision_line", {350, -1.5f, 353.5f, 0.9f, map, false, false})), TilemapId());
    EXPECT_EQ(IdOf(Call("collision_line", {353.5f, 0.9f, 350, -1.5f, map, false, false})), TilemapId())
        << "the endpoints in either order";
    EXPECT_EQ(IdOf(Call("collision_ellipse", {324.2f, 4.2f, 324.8f, 4.8f, map, false, false})), kNoone);
    EXPECT_EQ(IdOf(Call("collision_ellipse", {324.2f, 4.2f, 325.8f, 5.8f, map, false, false})), TilemapId());
    const V list = NewList();
    EXPECT_EQ(
        Call("collision_rectangle_list", {320, 0, 384, 32, V::Array({map, map}), false, false, list, true}).Real(), 2);
    // Placement: self's 16 x 16 box overlapping the first cell by less than
    // half a pixel does not meet it; the position and box are unchanged.
    const SInstanceBBox before = self->i_bbox;
    EXPECT_EQ(CallAs(self, "place_meeting", {336 - 0.4f, 0, map}).Real(), 0);
    EXPECT_EQ(CallAs(self, "place_meeting", {336 - 0.6f, 0, map}).Real(), 1);
    EXPECT_EQ(self->i_x, 200);
    EXPECT_EQ(self->i_bbox.left, before.left);
    EXPECT_EQ(self->i_bbox.right, before.right);
    EXPECT_EQ(RefOf(CallAs(self, "instance_place", {320, 0, V::Array({OB_A, map})})).first, kTilemapRefTag);
    // move_and_collide slides over the tiles (up, out of the map) and lists
    // the map once.
    self->SetPosition(280, 0);
    EXPECT_EQ(Ids(CallAs(self, "move_and_collide", {60, 0, map, 6})), std::vector<int>{TilemapId()});
    EXPECT_LT(self->i_y, 0);
    EXPECT_EQ(CallAs(self, "place_meeting", {self->i_x, self->i_y, map}).Real(), 0);
    // Precise tiles answer through the tile image's mask: here only the
    // right half of tiles 1 and 3 (image columns 8..15 of the second and
    // fourth 16) is solid; asked not precise, a valid tile counts over its
    // whole cell. The image is 64 wide, so four tiles a row, whatever column
    // count the tileset stores (the game's says 2: tile 3 would be read from
    // below the image).
    CSprite* image = Sprite_Data(1);
    image->m_colCheck = SPRITE_MASK_PRECISE;
    image->m_bbox = tagVXRECT{0, 0, 63, 15};
    auto* element =
        static_cast<rooms::CLayerTilemapElement*>(rooms::CLayerManager::GetElementFromID(rooms::Run_Room, TilemapId()));
    ASSERT_EQ(gamedata::Tileset_Data(element->m_backgroundIndex)->columns, 2);
    testsprites::Masks(*image, [](int, int x, int) { return x % 16 >= 8 && (x / 16) % 2 == 1; });
    EXPECT_EQ(IdOf(Call("collision_point", {321, 1, map, false, false})), kNoone);
    EXPECT_EQ(IdOf(Call("collision_point", {330, 1, map, false, false})), TilemapId());
    // Cell (320, 16) holds tile 3 mirrored: its solid half is on the left.
    EXPECT_EQ(IdOf(Call("collision_point", {322, 17, map, false, false})), TilemapId());
    EXPECT_EQ(IdOf(Call("collision_point", {330, 17, map, false, false})), kNoone);
    EXPECT_EQ(IdOf(Call("collision_rectangle", {320, 0, 327, 10, map, true, false})), kNoone);
    EXPECT_EQ(IdOf(Call("collision_rectangle", {320, 0, 330, 10, map, true, false})), TilemapId());
    EXPECT_EQ(IdOf(Call("collision_rectangle", {320, 0, 327, 10, map, false, false})), TilemapId());
    EXPECT_EQ(IdOf(Call("collision_line", {320, 5, 327, 5, map, true, false})), kNoone);
    EXPECT_EQ(IdOf(Call("collision_line", {334, 5, 320, 5, map, true, false})), TilemapId());
    EXPECT_EQ(IdOf(Call("collision_ellipse", {318, 2, 326, 10, map, true, false})), kNoone);
    EXPECT_EQ(IdOf(Call("collision_ellipse", {324, 2, 332, 10, map, true, false})), TilemapId());
    // Self's 16 x 16 box over the clear left half of the first cell.
    EXPECT_EQ(CallAs(self, "place_meeting", {312, 0, map}).Real(), 0);
    EXPECT_EQ(CallAs(self, "place_meeting", {314, 0, map}).Real(), 1);
}

// The tile's image corners: mirrored, flipped and rotated in that order.
TEST(GameTilemapUVs, MirrorFlipRotate) {
    float uv[8];
    GenerateTileMapUVs(uv, 5, 4, 16, 8, 2, 1, 0);  // column 1, row 1
    EXPECT_EQ(std::vector<float>(uv, uv + 8), (std::vector<float>{18, 9, 34, 9, 34, 17, 18, 17}));
    GenerateTileMapUVs(uv, 5, 4, 16, 8, 2, 1, 0x10000000);
    EXPECT_EQ(std::vector<float>(uv, uv + 8), (std::vector<float>{34, 9, 18, 9, 18, 17, 34, 17}));
    GenerateTileMapUVs(uv, 5, 4, 16, 8, 2, 1, 0x20000000);
    EXPECT_EQ(std::vector<float>(uv, uv + 8), (std::vector<float>{18, 17, 34, 17, 34, 9, 18, 9}));
    GenerateTileMapUVs(uv, 5, 4, 16, 8, 2, 1, 0x40000000);
    EXPECT_EQ(std::vector<float>(uv, uv + 8), (std::vector<float>{18, 17, 18, 9, 34, 9, 34, 17}));
    GenerateTileMapUVs(uv, 5, 0, 16, 8, 2, 1, 0);  // no tiles a row: the first tile, no division
    EXPECT_EQ(uv[0], 0);
}

}  // namespace
}  // namespace gamefntest
