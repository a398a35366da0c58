// The shader filter host on a real context: a filter found through the FEDS
// description and the game's shader, in whole-target mode (everything drawn
// so far through the shader) and single-layer mode (the layer alone,
// premultiplied, over what lies below), each against the image Pillow makes
// of the same drawing; hooks outside the draw event; game start putting a
// filter on a "filter_" layer; and the temporary-surface pool's reuse and
// ageing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/effects/effects_manager.h"
#include "runtime/effects/filter_host.h"
#include "runtime/game/game_events.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/room/layers.h"
#include "runtime/room/room_table.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/python_oracle.h"
#include "tests/support/run_room_gl_fixture.h"

namespace {

using V = kvtest::OwnedValue;
using kvtest::SImage;

// The filter: (a - r, a - g, a - b, a) of each texel, which inverts opaque
// colour and keeps premultiplied colour premultiplied.
constexpr const char* kGame = R"({
  "shaders": [{"name": "_filter_probe_shader",
    "vertex": "#version 120\nattribute vec3 in_Position;\nattribute vec4 in_Colour;\nattribute vec2 in_TextureCoord;\nuniform mat4 kv_Matrices[5];\nvarying vec2 v_uv;\nvoid main() { gl_Position = kv_Matrices[4] * vec4(in_Position, 1.0); v_uv = in_TextureCoord; }\n",
    "fragment": "#version 120\nuniform sampler2D kv_BaseTexture;\nuniform sampler2D g_Tex;\nuniform vec2 g_TexDimensions;\nuniform vec2 g_TexTexelSize;\nuniform float g_Level;\nuniform vec2 kv_pSurfaceDimensions;\nvarying vec2 v_uv;\nvoid main() { vec4 t = texture2D(g_Tex, v_uv) + texture2D(kv_BaseTexture, v_uv); gl_FragColor = vec4(g_TexDimensions.x / 255.0, g_TexDimensions.y / 255.0, g_TexTexelSize.y * 2040.0 / 255.0, g_Level + kv_pSurfaceDimensions.x / 128.0) + min(t, vec4(0.0)); }\n"},
    {"name": "_filter_inv_shader",
    "vertex": "#version 120\nattribute vec3 in_Position;\nattribute vec4 in_Colour;\nattribute vec2 in_TextureCoord;\nuniform mat4 kv_Matrices[5];\nvarying vec2 v_uv;\nvoid main() { gl_Position = kv_Matrices[4] * vec4(in_Position, 1.0); v_uv = in_TextureCoord; }\n",
    "fragment": "#version 120\nuniform sampler2D kv_BaseTexture;\nuniform float kv_pTime;\nvarying vec2 v_uv;\nvoid main() { vec4 c = texture2D(kv_BaseTexture, v_uv); gl_FragColor = vec4(vec3(c.a) - c.rgb, c.a) + vec4(kv_pTime * 0.0); }\n"}],
  "sprites": [{"name": "spr_tex", "generate": {"width": 64, "height": 32, "frames": 1}}],
  "effects": [{"name": "_filter_inv", "description": {"name": "_filter_inv", "type": "filter"}},
              {"name": "_filter_probe", "description": {"name": "_filter_probe", "type": "filter", "parameters": [
                {"name": "g_Tex", "type": "sampler", "elements": 1, "default": "spr_tex", "options": "filter"},
                {"name": "g_Level", "type": "float", "elements": 1, "default": 0.5}]}}],
  "rooms": [{"name": "rm", "width": 64, "height": 64, "layers": [
    {"name": "filter_inv", "id": 3, "type": "instances"},
    {"name": "filter_missing", "id": 4, "type": "instances"}]}],
  "room_order": ["rm"]
})";

V Call(const char* name, std::vector<V> args) { return kvtest::CallBuiltin(name, args); }

// The image Pillow makes: red below, the left half green at `alpha`
// (0..255); `single`: the layer inverted in premultiplied form and composited
// over red; else the whole drawing's colour inverted.
SImage Expected(int alpha, bool single) {
    const std::string program = std::string(R"(
import sys
from PIL import Image, ImageChops, ImageOps
alpha, single = int(sys.argv[1]), sys.argv[2] == '1'
below = Image.new('RGBA', (64, 64), (255, 0, 0, 255))
layer = Image.new('RGBA', (64, 64), (0, 0, 0, 0))
layer.paste((0, 255, 0, alpha), (0, 0, 32, 64))
if single:
    r, g, b, a = layer.split()
    pre = [ImageChops.multiply(c, a) for c in (r, g, b)]
    inv = [ImageChops.subtract(a, c) for c in pre]
    straight = [c.point(lambda v: v) for c in inv]
    px = Image.merge('RGBA', straight + [a])
    data = []
    for (pr, pg, pb, pa) in px.getdata():
        data.append((pr * 255 // pa, pg * 255 // pa, pb * 255 // pa, pa) if pa else (0, 0, 0, 0))
    px.putdata(data)
    out = Image.alpha_composite(below, px)
else:
    out = Image.alpha_composite(below, layer)
    out = Image.merge('RGBA', list(ImageOps.invert(out.convert('RGB')).split()) + [out.split()[3]])
sys.stdout.write(out.tobytes().hex())
)");
    const kvtest::PythonResult r =
        kvtest::RunPython(program, "", {std::to_string(alpha), single ? "1" : "0"});
    SImage image(64, 64, 0);
    EXPECT_EQ(r.status, 0) << r.out;
    if (r.status != 0 || r.out.size() != image.rgba.size() * 2) return image;
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = uint8_t(std::stoi(r.out.substr(2 * i, 2), nullptr, 16));
    return image;
}

class FilterHostGL : public runtest::RunRoomGL {
protected:
    void SetUp() override {
        RunRoomGL::SetUp();
        int index = -1;
        if (!Code_Function_Find("draw_rectangle", &index)) InitKVLFunctions();  // as start-up registers them
        StartRoom(kGame, {});
        if (HasFatalFailure()) return;
        m_fx = Call("fx_create", {"_filter_inv"});
        ASSERT_EQ(m_fx.Kind(), VALUE_OBJECT);
        m_host = EffectsManager::GetEffectFromRValue(m_fx.v);
        ASSERT_NE(m_host, nullptr);
        ASSERT_EQ(m_host->m_kind, OBJECT_KIND_FILTER_HOST);
        // The surface the room draws into (as the application surface is).
        m_target = GR_Surface_Create(64, 64, -1, 6);
        VXKVL_surface_set_target_ext(0, m_target, -1);
        GR_Draw_Clear_Alpha(0x0000FF, 1);
        gamedata::Current_Event_Type = 8;
        gamedata::Current_Event_Number = 0;
    }
    void TearDown() override {
        gamedata::Current_Event_Type = gamedata::Current_Event_Number = -1;
        g_EffectsManager.Clean();
        RunRoomGL::TearDown();
    }
    // The layer: a green rectangle over the left half at `alpha`, between
    // the host's hooks.
    void DrawLayer(double alpha) {
        RValue id{};  // a real 0: VXSetInt32 frees what the value held
        VXSetInt32(&id, 3);
        CallObjectFunc(m_host, "layer_begin", 1, &id);
        Call("draw_set_colour", {0x00FF00});
        Call("draw_set_alpha", {alpha});
        Call("draw_rectangle", {0, 0, 32, 64, V::Bool(false)});
        Call("draw_set_alpha", {1});
        CallObjectFunc(m_host, "layer_end", 1, &id);
    }
    SImage Target() {
        EXPECT_EQ(VXKVL_surface_get_target(), m_target) << "the room's surface is the target again";
        return m_gl.ReadBack(64, 64);
    }

    V m_fx;
    VXObjectBase* m_host = nullptr;
    int m_target = -1;
};

TEST_F(FilterHostGL, WholeTargetModeFiltersEverythingDrawnSoFar) {
    DrawLayer(1.0);
    m_gl.CompareImages(Target(), Expected(255, false), 2, true);
    EXPECT_EQ(static_cast<FilterHost*>(m_host)->CaptureSurface(), -1);
}

TEST_F(FilterHostGL, SingleLayerModeBlendsTheFilteredLayerOverWhatLiesBelow) {
    Call("fx_set_single_layer", {m_fx, V::Bool(true)});
    DrawLayer(0.5);
    m_gl.CompareImages(Target(), Expected(128, true), 3, true);
    EXPECT_EQ(static_cast<FilterHost*>(m_host)->CaptureSurface(), -1) << "the capture went back to the pool";
    ASSERT_EQ(g_EffectsManager.TempSurfaces().size(), 1u);
    EXPECT_FALSE(g_EffectsManager.TempSurfaces()[0].inUse);
}

TEST_F(FilterHostGL, HooksOutsideTheDrawEventDoNothing) {
    Call("fx_set_single_layer", {m_fx, V::Bool(true)});
    for (int number : {64, 72}) {
        gamedata::Current_Event_Number = number;
        DrawLayer(1.0);
    }
    EXPECT_TRUE(g_EffectsManager.TempSurfaces().empty()) << "nothing captured";
    gamedata::Current_Event_Number = 0;
    SImage plain(64, 64, kvtest::kRed);
    plain.FillRect(0, 0, 32, 64, kvtest::kGreen);
    m_gl.CompareImages(Target(), plain, 2, true);
}

TEST_F(FilterHostGL, GameStartPutsTheFilterOnItsLayer) {
    g_EffectsManager.Init();
    rooms::CRoom* def = rooms::Room_Data(0);
    EXPECT_EQ(def->m_effectLayerIDs, std::vector<int32_t>{3}) << "no _filter_missing_shader: no effect";
    VXObjectBase* host = EffectsManager::GetEffectFromRValue(rooms::CLayerManager::GetLayerFromID(def, 3)->m_effect);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->m_kind, OBJECT_KIND_FILTER_HOST);
    auto* filter = static_cast<FilterHost*>(host);
    EXPECT_EQ(filter->Time(), 0);
    g_EffectsManager.StepEffectsForRoom(def);
    EXPECT_EQ(filter->Time(), 0) << "the first step starts the clock";
}

TEST_F(FilterHostGL, TemporarySurfacesAreReusedBySizeAndAgeOut) {
    EffectsManager& m = g_EffectsManager;
    const int a = m.AcquireTempSurface(320, 240), b = m.AcquireTempSurface(320, 240);
    EXPECT_NE(a, b);
    m.ReleaseTempSurface(a);
    EXPECT_EQ(m.AcquireTempSurface(320, 240), a);
    const int c = m.AcquireTempSurface(321, 240);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);

    kvtest::CaptureConsole console;
    tagIConsole* saved = dbg_csol;
    dbg_csol = &console;
    m.ReleaseTempSurface(c);
    EXPECT_EQ(console.text, "");
    m.ReleaseTempSurface(c);
    dbg_csol = saved;
    EXPECT_EQ(console.text, "Trying to release temp surface " + std::to_string(c) + " which isn't in use\n");

    // Released in frame F: kept through the steps of F and F + 1, freed at
    // the step of F + 2 after it (the third step).
    m.ReleaseTempSurface(b);
    for (int step = 1; step <= 3; ++step) {
        m.StepEffectsForRoom(rooms::Run_Room);
        EXPECT_EQ(GR_Surface_Exists(b), step < 3) << "after step " << step;
    }
    EXPECT_TRUE(GR_Surface_Exists(a)) << "in use";
    EXPECT_EQ(m.TempSurfaces().size(), 1u);
    // A pooled surface freed behind the pool's back is never handed out.
    GR_Surface_Free(a, false);
    m.ReleaseTempSurface(a);
    const int d = m.AcquireTempSurface(320, 240);
    EXPECT_TRUE(GR_Surface_Exists(d));
    m.StepEffectsForRoom(rooms::Run_Room);
    EXPECT_EQ(m.TempSurfaces().size(), 1u) << "the dead record dropped";
}

// A sampler parameter's sprite gives its Dimensions and TexelSize uniforms
// (64 x 32: (64, 32) and (1/64, 1/32)); floats and the surface's size reach
// their uniforms.
TEST_F(FilterHostGL, UniformsOfTheParametersAndTheSurface) {
    V probe = Call("fx_create", {"_filter_probe"});
    ASSERT_EQ(probe.Kind(), VALUE_OBJECT);
    m_host = EffectsManager::GetEffectFromRValue(probe.v);
    DrawLayer(1.0);
    // (64, 32, 1/32 x 2040 = 63.75, 0.5 + 64 / 128 = 1) in every pixel.
    SImage expected(64, 64, 0xFF402040u);
    m_gl.CompareImages(Target(), expected, 1, true);
}

TEST(FilterTime, ModulationOfFloatParameters) {
    const struct {
        double v;
        float m;
        double t, expected;
    } cases[] = {{0.5, 1, 0, 0},      {0.5, 1, 0.5, 0.25}, {0.5, 1, 2, 0}, {-0.5, 1, 0.5, -0.25},
                 {0, 1, 0.7, 0},      {0.5, 0, 0.5, 0.5},  {2, 1, 0.75, 0.5}, {0.5, -1, 0.5, 0.5}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(FilterHost::TimeModulated(c.v, c.m, c.t), c.expected) << c.v << " " << c.m << " " << c.t;
}

}  // namespace
