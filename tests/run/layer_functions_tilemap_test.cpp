// Tilemap, tileset and tile data built-ins: the tile data bit layout, cells
// and masks, resizing, room pixels to cells at the map's edges, tile data
// expanded from the data file on first use, the size mends, immediate draws.
#include "runtime/game/game_assets.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/transforms.h"
#include "runtime/room/room_record.h"
#include "runtime/script/call/name_tables.h"
#include "tests/run/layer_functions_fixture.h"
#include "tests/support/loaded_game.h"

namespace layerfntest {
namespace {

TEST(TileData, BitLayout) {
    struct SCase {
        const char* name;
        std::vector<double> args;
        double result;
    };
    const std::vector<SCase> cases = {
        {"tile_set_empty", {double(0x10000007)}, 268435456},
        {"tile_set_index", {0, 5}, 5},
        {"tile_set_index", {double(0x30000009), 2}, double(0x30000002)},
        {"tile_set_index", {0, double(0x80000)}, double(0x80000)},  // not cut to 19 bits
        {"tile_get_index", {5}, 5},
        {"tile_get_index", {double(0x80001)}, 1},
        {"tile_get_empty", {5}, 0},
        {"tile_get_empty", {double(0x70000000)}, 1},
        {"tile_set_flip", {0, 0.5}, 0},
        {"tile_set_flip", {0, 0.51}, double(0x20000000)},
        {"tile_set_mirror", {double(0x10000005), 0}, 5},
        {"tile_set_rotate", {-2147483648.0, 1}, -1073741824},  // bit 31 kept: negative
        {"tile_get_mirror", {double(0x10000000)}, 1},
        {"tile_get_flip", {double(0x10000000)}, 0},
        {"tile_get_rotate", {double(0x40000000)}, 1},
    };
    ASSERT_TRUE(kvtest::LoadGame());  // the game's variable tables
    int index = -1;
    if (!Code_Function_Find("tile_set_empty", &index)) rooms::CLayerManager::InitLayerFunctions();
    for (const SCase& c : cases) {
        std::vector<V> args(c.args.begin(), c.args.end());
        EXPECT_EQ(Call(c.name, args).Real(), c.result) << c.name << " " << c.args[0];
    }
    FINALIZE_Code_Function();
    kvtest::UnloadGame();
    Code_Variable_Shutdown();
}

class Tilemaps : public LayerFns {
protected:
    void SetUp() override {
        LayerFns::SetUp();
        m_map = TilemapId("Tiles");
    }
    double Cell(double map, int x, int y) { return Call("tilemap_get", {map, x, y}).Real(); }
    std::vector<double> Cells(double map) {
        std::vector<double> out;
        const int w = int(Call("tilemap_get_width", {map}).Real()), h = int(Call("tilemap_get_height", {map}).Real());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.push_back(Cell(map, x, y));
        return out;
    }
    double m_map = -1;
};

TEST_F(Tilemaps, FindSizeAndCells) {
    EXPECT_EQ(RefOf(Call("layer_tilemap_get_id", {"Tiles"})).first, kRefTilemap);
    EXPECT_EQ(Call("layer_tilemap_exists", {"Tiles", m_map}).Real(), 1);
    EXPECT_EQ(Cells(m_map), (std::vector<double>{1, 2, 3, 268435457, 0, 2}));
    EXPECT_EQ(Cell(m_map, 3, 0), -1);
    EXPECT_EQ(Cell(m_map, 0, -1), -1);
    EXPECT_EQ(RefOf(Call("tilemap_get_tileset", {m_map})), std::make_pair(kRefTileset, 0));
    EXPECT_EQ(Call("tilemap_get_tile_width", {m_map}).Real(), 16);
    EXPECT_EQ(Call("tilemap_get_tile_height", {m_map}).Real(), 8);
    EXPECT_EQ(RefOf(Call("layer_tilemap_get_id", {"Assets"})).second, -1);
    EXPECT_EQ(m_warnings.text, "");
    Call("layer_tilemap_get_id", {"nope"});
    EXPECT_THAT(m_warnings.text, HasSubstr("layer_tilemap_get_id() - specified tilemap not found\n"));
    // The layer's own-name tilemap first, else the one nearest the tail.
    Call("layer_create", {0, "Pick"});
    const int older = RefOf(Call("layer_tilemap_create", {"Pick", 0, 0, 0, 1, 1})).second;
    const int newer = RefOf(Call("layer_tilemap_create", {"Pick", 0, 0, 0, 1, 1})).second;
    Call("layer_sprite_create", {"Pick", 0, 0, 1});
    rooms::CLayerManager::GetElementFromID(&R(),
                                           int(Call("layer_get_all_elements", {"Pick"}).v.pRefArray->m_Array[0].val))
        ->m_pName = "pick";
    EXPECT_EQ(RefOf(Call("layer_tilemap_get_id", {"Pick"})).second, older);
    // One marked for removal is passed over by the walk from the tail.
    Call("layer_tilemap_destroy", {older});
    EXPECT_EQ(RefOf(Call("layer_tilemap_get_id", {"Pick"})).second, newer);
}

TEST_F(Tilemaps, SetChecksTheMaskedIndexAndStoresTheValueUnmasked) {
    EXPECT_EQ(Call("tilemap_set", {m_map, 3, 1, 1}).Real(), 1);
    EXPECT_EQ(Cell(m_map, 1, 1), 3);
    EXPECT_EQ(Call("tilemap_set", {m_map, 4, 0, 0}).Real(), 0);
    EXPECT_THAT(m_warnings.text, HasSubstr("tilemap_set() - tile index outside tile set size\n"));
    EXPECT_EQ(Call("tilemap_set", {m_map, 1, 3, 0}).Real(), 0);  // outside: no message
    // Flags and bit 31 pass the check and come back unsigned.
    EXPECT_EQ(Call("tilemap_set", {m_map, -2147483645.0, 0, 0}).Real(), 1);
    EXPECT_EQ(Cell(m_map, 0, 0), 2147483651.0);
    // With the global mask 0 every value passes, stored as given.
    Call("tilemap_set_global_mask", {0});
    EXPECT_EQ(Call("tilemap_set", {m_map, 4, 2, 0}).Real(), 1);
    EXPECT_EQ(Cell(m_map, 2, 0), 4);
    Call("tilemap_set_global_mask", {-1});
    EXPECT_EQ(Call("tilemap_get_global_mask", {}).Real(), 4294967295.0);
    Call("tilemap_set_mask", {m_map, 3});
    EXPECT_EQ(Call("tilemap_get_mask", {m_map}).Real(), 3);
    EXPECT_EQ(Call("tilemap_set", {m_map, 7, 0, 1}).Real(), 1);  // 7 & 3 = 3 < 4
    // tilemap_clear stores the value into every cell, unchecked.
    Call("tilemap_clear", {m_map, 9});
    EXPECT_EQ(Cells(m_map), std::vector<double>(6, 9));
    // A map without cells.
    const double empty = RefOf(Call("layer_tilemap_create", {"Tiles", 0, 0, 0, 0, 3})).second;
    m_warnings.text.clear();
    EXPECT_EQ(Call("tilemap_set", {empty, 1, 0, 0}).Real(), 0);
    EXPECT_THAT(m_warnings.text, HasSubstr("tilemap_set() - tilemap is 0 by 0, not setting anything\n"));
    EXPECT_EQ(ErrorOf([&] { Call("tilemap_get", {empty, 0, 0}); }), "tilemap_get() - tilemap element corrupted");
    EXPECT_EQ(ErrorOf([&] { Call("draw_tilemap", {empty, 0, 0}); }), "draw_tilemap() - tilemap element corrupted");
    Call("tilemap_get_mask", {SpriteId()});
    EXPECT_THAT(m_warnings.text, HasSubstr("tilemap_get_mask() - couldn't find specified tilemap\n"));
}

TEST_F(Tilemaps, Resize_KeepsCellsInPlaceAndEmptiesTheRest) {
    Call("tilemap_set_width", {m_map, 0});  // at least one cell
    EXPECT_EQ(Cells(m_map), (std::vector<double>{1, 268435457}));
    Call("tilemap_set_width", {m_map, 3});
    Call("tilemap_set_height", {m_map, 3});
    EXPECT_EQ(Cells(m_map), (std::vector<double>{1, 0, 0, 268435457, 0, 0, 0, 0, 0}));
    // A map 2 x 0: the same width changes nothing; another makes it 1 high.
    const double flat = RefOf(Call("layer_tilemap_create", {"Tiles", 0, 0, 0, 2, 0})).second;
    Call("tilemap_set_width", {flat, 2});
    EXPECT_EQ(Call("tilemap_get_height", {flat}).Real(), 0);
    Call("tilemap_set_width", {flat, 3});
    EXPECT_EQ(Call("tilemap_get_height", {flat}).Real(), 1);
    EXPECT_EQ(Cells(flat), (std::vector<double>{0, 0, 0}));
    // A negative size is below 1 as well: one cell, no error.
    Call("tilemap_set_height", {m_map, -4});
    EXPECT_EQ(Cells(m_map), (std::vector<double>{1, 0, 0}));
    Call("tilemap_set_width", {m_map, -2});
    EXPECT_EQ(Cells(m_map), (std::vector<double>{1}));
    // The element's own resize, as the built-ins call it: both sizes at once.
    auto* map = static_cast<rooms::CLayerTilemapElement*>(rooms::CLayerManager::GetElementFromID(&R(), int(m_map)));
    map->Resize(2, 2);
    EXPECT_EQ(Cells(m_map), (std::vector<double>{1, 0, 0, 0}));
}

// Sizes are counted in 64 bits: a negative size for a new map, or one past
// what a cell index or the allocator can hold, is a script error naming the
// built-in, and the map stays as it was.
TEST_F(Tilemaps, Sizes_NegativeAndTooLargeAreScriptErrors) {
    const std::vector<std::pair<std::vector<V>, std::string>> creates = {
        {{"Tiles", 0, 0, 0, -1, 3}, "layer_tilemap_create() - invalid tilemap size -1 by 3"},
        {{"Tiles", 0, 0, 0, 100000, 100000},
         "layer_tilemap_create() - could not allocate a tilemap of 100000 by 100000 cells"},
        {{"Tiles", 0, 0, 0, 2147483647, 2147483647},
         "layer_tilemap_create() - could not allocate a tilemap of 2147483647 by 2147483647 cells"},
    };
    for (const auto& [args, message] : creates) {
        std::vector<V> a = args;
        EXPECT_EQ(ErrorOf([&] { Call("layer_tilemap_create", a); }), message);
    }
    EXPECT_EQ(ErrorOf([&] {
                  Call("tilemap_set_height", {m_map, 1000000000});
              }),
              "tilemap_set_height() - could not allocate a tilemap of 3 by 1000000000 cells");
    EXPECT_EQ(Cells(m_map), (std::vector<double>{1, 2, 3, 268435457, 0, 2}));
}

// Map origin (104, 0): layer offset 100 plus element x 4; 3 x 2 tiles of
// 16 x 8 pixels, so the map covers [104, 152) x [0, 16).
TEST_F(Tilemaps, PixelToCell_AtTheEdges) {
    Call("layer_x", {"Tiles", 100});
    Call("tilemap_x", {m_map, 4});
    struct SCase {
        double px, py, cx, cy, value;
    };
    const std::vector<SCase> cases = {
        {104, 0, 0, 0, 1},      {151.9, 15.9, 2, 1, 2},  {152, 0, -1, -1, -1}, {104, 16, -1, -1, -1},
        {103.9, 5, -1, -1, -1}, {110, -0.1, -1, -1, -1}, {120, 8, 1, 1, 0},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(Call("tilemap_get_cell_x_at_pixel", {m_map, c.px, c.py}).Real(), c.cx) << c.px << "," << c.py;
        EXPECT_EQ(Call("tilemap_get_cell_y_at_pixel", {m_map, c.px, c.py}).Real(), c.cy) << c.px << "," << c.py;
        EXPECT_EQ(Call("tilemap_get_at_pixel", {m_map, c.px, c.py}).Real(), c.value) << c.px << "," << c.py;
    }
    EXPECT_EQ(Call("tilemap_set_at_pixel", {m_map, 3, 120, 9}).Real(), 1);
    EXPECT_EQ(Cell(m_map, 1, 1), 3);
    EXPECT_EQ(Call("tilemap_set_at_pixel", {m_map, 4, 120, 9}).Real(), 0);
    EXPECT_THAT(m_warnings.text, HasSubstr("tilemap_set_at_pixel() - tile index outside tile set count\n"));
    EXPECT_EQ(Call("tilemap_set_at_pixel", {m_map, 3, 0, 0}).Real(), 0);
    // A map whose tileset is missing.
    Call("tilemap_tileset", {m_map, 7});
    EXPECT_EQ(ErrorOf([&] {
                  Call("tilemap_get_cell_x_at_pixel", {m_map, 104, 0});
              }),
              "tilemap_get_cell_x_at_pixel() - could not find tileset for this map");
    EXPECT_EQ(ErrorOf([&] { Call("tilemap_get_tile_width", {m_map}); }),
              "tilemap_get_tile_width() - could not find tileset for this map");
}

// A room never entered keeps its cells encoded in the data file: the first
// built-in that addresses them decodes them into storage of the map's own.
TEST_F(Tilemaps, TemplateCells_ExpandedOnFirstUse) {
    Call("layer_set_target_room", {1});
    rooms::CLayer* layer = rooms::CLayerManager::GetLayerFromName(rooms::Room_Data(1), "Map");
    auto* map = static_cast<rooms::CLayerTilemapElement*>(layer->m_elements.m_pFirst);
    ASSERT_TRUE(rooms::MemoryInWad(map->m_pTiles));
    Call("tilemap_set_width", {map->m_id, 2});
    EXPECT_FALSE(rooms::MemoryInWad(map->m_pTiles));
    EXPECT_EQ(Cells(map->m_id), (std::vector<double>{1, 1, 2, 2, 3, 3}));

    // Listing the elements expands too; the whole map reads as in the file.
    EnterRoom(0);
    Call("layer_set_target_room", {1});
    LeaveRoom();
    rooms::Room_Free();
    ASSERT_TRUE(LoadGame(kManifest, {}));
    Call("layer_set_target_room", {1});
    layer = rooms::CLayerManager::GetLayerFromName(rooms::Room_Data(1), "Map");
    map = static_cast<rooms::CLayerTilemapElement*>(layer->m_elements.m_pFirst);
    ASSERT_TRUE(rooms::MemoryInWad(map->m_pTiles));
    Call("layer_get_all_elements", {"Map"});
    EXPECT_FALSE(rooms::MemoryInWad(map->m_pTiles));
    EXPECT_EQ(Cells(map->m_id), (std::vector<double>{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 2147483651.0}));
}

TEST_F(Tilemaps, CollisionMaskSprite) {
    EXPECT_EQ(RefOf(Call("layer_tilemap_get_colmask", {m_map})), std::make_pair(kRefSprite, 0));
    EXPECT_EQ(ErrorOf([&] {
                  Call("layer_tilemap_set_colmask", {m_map, SpriteRef(4)});
              }),
              "layer_tilemap_set_colmask size mismatch, expecting 32 by 16 and received 8 by 8\n");
    EXPECT_EQ(RefOf(Call("layer_tilemap_get_colmask", {m_map})), std::make_pair(kRefSprite, 0));
    EXPECT_EQ(Call("layer_tilemap_set_colmask", {m_map, SpriteRef(3)}).Real(), 0);
    EXPECT_EQ(RefOf(Call("layer_tilemap_get_colmask", {m_map})), std::make_pair(kRefSprite, 3));
}

TEST_F(Tilemaps, ImmediateDraws_DepthAndChecks) {
    // The calls as the built-ins make them, recorded instead of drawn.
    const rooms::STileDrawHooks hooks = rooms::g_TileDrawHooks;
    rooms::g_TileDrawHooks = {};
    ::GR_Depth = 30000;
    Call("draw_tilemap", {m_map, 5, 6});
    Call("layer_force_draw_depth", {true, -7});
    Call("draw_tile", {0, 3, 1, 2, 3});
    const auto& draws = rooms::TileDraws_Recorded();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_TRUE(draws[0].tilemap);
    EXPECT_EQ(draws[0].x, 5);
    EXPECT_EQ(draws[0].depth, 16000);
    EXPECT_FALSE(draws[1].tilemap);
    EXPECT_EQ(draws[1].value, 3u);
    EXPECT_EQ(draws[1].frame, 1);
    EXPECT_EQ(draws[1].depth, -7);
    Call("draw_tile", {5, 1, 0, 0, 0});
    EXPECT_THAT(m_warnings.text, HasSubstr("draw_tile() - couldn't find specified tilemap\n"));
    Call("draw_tile", {0, 4 | 0x10000000, 0, 0, 0});
    EXPECT_THAT(m_warnings.text, HasSubstr("draw_tile() - tile index outside tile set count\n"));
    EXPECT_EQ(draws.size(), 2u);
    // Without a calling instance the tile takes the current draw depth.
    Call("layer_force_draw_depth", {false, 0});
    ::GR_Depth = 250;
    Call("draw_tile", {0, 3, 1, 2, 3});
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[2].depth, 250);
    ::GR_Depth = 0;
    rooms::g_TileDrawHooks = hooks;
}

TEST_F(Tilemaps, Tilesets_NameInfoAndMissing) {
    EXPECT_EQ(Call("tileset_get_name", {TypedRef(kRefTileset, 0)}).Text(), "ts");
    V info = Call("tileset_get_info", {0});
    ASSERT_EQ(info.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(Call("tileset_get_name", {3}).Text(), "<undefined>");
    EXPECT_EQ(Call("tileset_get_name", {-1}).Text(), "<undefined>");
    EXPECT_EQ(ErrorOf([] { Call("tileset_get_texture", {3}); }), "Trying to get texture from non-existing tileset.");
    EXPECT_EQ(Reals(Call("tileset_get_uvs", {0})).size(), 8u);
}

// The texture handle: the page entry, else the plain texture index, else -1.
TEST_F(Tilemaps, Tilesets_TextureHandle) {
    gamedata::CTileset& ts = *gamedata::Tileset_Data(0);
    gamedata::STexturePageEntry* savedEntry = ts.pageEntry;
    const int32_t savedId = ts.textureId;
    gamedata::STexturePageEntry entry{};
    const auto handle = [] {
        V texture = Call("tileset_get_texture", {0});
        EXPECT_EQ(texture.Kind(), uint32_t(VALUE_PTR));
        return reinterpret_cast<intptr_t>(texture.v.ptr);
    };
    ts.pageEntry = &entry;
    EXPECT_EQ(handle(), reinterpret_cast<intptr_t>(&entry));
    ts.pageEntry = nullptr;
    ts.textureId = 5;
    EXPECT_EQ(handle(), 5);
    ts.textureId = -1;
    EXPECT_EQ(handle(), -1);
    ts.pageEntry = savedEntry;
    ts.textureId = savedId;
}

// Tile 1 shows only itself, tile 2 starts with a zero before any other
// tile, tile 3 shows 3, 3, 5 then stops, tile 4 animates to the row's end;
// the image lies at (8, 4) on a 32 x 16 page.
TEST_F(Tilemaps, Tilesets_AnimatedTilesAndUVs) {
    gamedata::CTileset& ts = *gamedata::Tileset_Data(0);
    const uint32_t frames[] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 0, 7, 7, 3, 3, 5, 0, 4, 6, 4, 6};
    const uint32_t* savedFrames = ts.frames;
    gamedata::STexturePageEntry* savedEntry = ts.pageEntry;
    const int32_t savedPerTile = ts.framesPerTile, savedCount = ts.tileCount;
    ts.frames = frames;
    ts.framesPerTile = 4;
    ts.tileCount = 5;
    int page = -1;
    for (int i = 0; i < tex_numb && page < 0; ++i)
        if (const RTexture* t = GR_Texture_Get(i, false, true, true, false); t && t->width == 32 && t->height == 16)
            page = i;
    if (page < 0) page = GR_Texture_Create_Empty(32, 16, false, false, 6);
    gamedata::STexturePageEntry entry{8, 4, 16, 8, 1, 2, 16, 8, 32, 16, int16_t(page)};
    ts.pageEntry = &entry;

    V info = Call("tileset_get_info", {0});
    ASSERT_EQ(info.Kind(), uint32_t(VALUE_OBJECT));
    const RValue* animated = info.v.pObj->FindValue("frames");
    ASSERT_NE(animated, nullptr);
    ASSERT_EQ(KindOf(animated), uint32_t(VALUE_OBJECT));
    for (const char* still : {"0", "1", "2"}) EXPECT_EQ(animated->pObj->FindValue(still), nullptr) << still;
    const RValue* three = animated->pObj->FindValue("3");
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(Reals(V(*three)), (std::vector<double>{3, 3, 5}));
    const RValue* four = animated->pObj->FindValue("4");
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(Reals(V(*four)), (std::vector<double>{4, 6, 4, 6}));
    EXPECT_EQ(info.v.pObj->FindValue("texture")->val, page) << "the page entry's page";
    EXPECT_EQ(info.v.pObj->FindValue("frame_count")->val, 4);
    EXPECT_EQ(info.v.pObj->FindValue("sprite_index")->val, ts.spriteIndex);

    EXPECT_EQ(Reals(Call("tileset_get_uvs", {0})), (std::vector<double>{0.25, 0.25, 0.75, 0.75, 1, 2, 0.5, 0.5}));
    entry.texturePage = 999;  // a page that cannot be had
    EXPECT_EQ(Reals(Call("tileset_get_uvs", {0})), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    EXPECT_EQ(ErrorOf([] { Call("tileset_get_uvs", {3}); }), "Trying to get texture from non-existing tileset.");

    ts.frames = savedFrames;
    ts.pageEntry = savedEntry;
    ts.framesPerTile = savedPerTile;
    ts.tileCount = savedCount;
}

}  // namespace
}  // namespace layerfntest
