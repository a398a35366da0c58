#pragma once
// Drawing calls taken from a view's picture beforehand and sent straight to
// the drawing batch: the reference side of the views' repaint benchmarks.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/code.h"
#include "runtime/draw/font/text.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/primitives.h"

namespace benchtavrin {

// One drawing call of the picture, as the batch takes it.
struct Prim {
    enum Kind { Colour, Alpha, Font, HAlign, VAlign, Rect, Line, Wedge, Label } kind;
    std::array<float, 6> v;  // corners or the text's place
    uint32_t colour = 0;
    int font = -1;
    std::string text;
    Prim(Kind k, std::array<float, 6> at, uint32_t c = 0, int f = -1, std::string t = {})
        : kind(k), v(at), colour(c), font(f), text(std::move(t)) {}
};

inline int FontIndex(CInstance* self, CInstance* other, const VXRValue& font) {
    KVL_CALL(draw_set_font, font);
    return GR_Text_Get_Font();
}

// The batch flushed and its drawing finished: one pixel read back.
inline void Settle() {
    RValue pixel{};  // a real: the pixel's colour
    benchmark::DoNotOptimize(GR_D3D_GetPixel(0, 0, &pixel));
    benchmark::DoNotOptimize(pixel.val);
}

inline void Replay(const std::vector<Prim>& picture) {
    for (const Prim& p : picture) switch (p.kind) {
        case Prim::Colour:
            VXKVL_draw_set_colour(p.colour);
            break;
        case Prim::Alpha:
            VXKVL_draw_set_alpha(p.v[0]);
            break;
        case Prim::Font:
            GR_Text_Set_Font(p.font);
            break;
        case Prim::HAlign:
            GR_Text_Set_HAlign(int(p.v[0]));
            break;
        case Prim::VAlign:
            GR_Text_Set_VAlign(int(p.v[0]));
            break;
        case Prim::Rect:
            VXKVL_draw_rectangle(p.v[0], p.v[1], p.v[2], p.v[3], false);
            break;
        case Prim::Line:
            GR_Draw_Line(p.v[0], p.v[1], p.v[2], p.v[3]);
            break;
        case Prim::Wedge:
            GR_Draw_Triangle(p.v[0], p.v[1], p.v[2], p.v[3], p.v[4], p.v[5], false);
            break;
        case Prim::Label:
            GR_Text_Draw(p.v[0], p.v[1], p.text.c_str(), -1, -1);
            break;
        }
}

// A view's repaint, `draw(true)`, measured frame by frame.
template <typename Draw>
void RepaintRuns(benchmark::State& state, Draw&& draw) {
    for (auto _ : state) {
        draw(true);
        Settle();
    }
}

// Its reference: `surface` cleared to `background`, `picture` replayed into
// it, then the view's idle draw, `draw(false)`.
template <typename Draw>
void DirectRuns(benchmark::State& state, CInstance* self, CInstance* other, const VXRValue& surface,
                const VXRValue& background, const std::vector<Prim>& picture, Draw&& draw) {
    for (auto _ : state) {
        KVL_CALL(surface_set_target, surface);
        KVL_CALL(draw_clear, background);
        Replay(picture);
        KVL_CALL(surface_reset_target);
        draw(false);
        Settle();
    }
    state.counters["calls"] = double(picture.size());
}

}  // namespace benchtavrin
