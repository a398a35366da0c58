/*
 * Lays text out inside a frame and draws it at the origin of the world transform, masking it
 * through the stencil when wrapped text overflows. DrawLayerTextElement turns an element's anchor,
 * scale, angle and position into a world matrix, then calls DrawTextItem, which splits the text
 * into lines and brackets the drawing with PushClip and PopClip when a clip is needed. Those two
 * share the clip list and the render states recorded by the outermost push, so a push must be
 * matched by a pop.
 */
#include "runtime/draw/scene/text_item_draw.h"

#include "runtime/core/matrix.h"
#include "runtime/draw/font/text.h"
#include "runtime/draw/font/text_element.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/room/layers.h"

namespace {

// The order here, in the enum below and in ClippingMaskState::values is the same, so one index
// serves all three; reorder them together.
constexpr uint32_t kStates[9] = {eRS_StencilRef,       eRS_StencilEnable,   eRS_StencilFunc,
                                 eRS_StencilPass,      eRS_ColorWriteEnable, eRS_ZWriteEnable,
                                 eRS_AlphaTestEnable,  eRS_AlphaRef,         eRS_AlphaFunc};
enum { kRef, kEnable, kFunc, kPass, kColourMask, kZWrite, kAlphaTest, kAlphaRef, kAlphaFunc };
constexpr uint32_t kGreater = 5, kEqual = 3, kLessEqual = 4;
constexpr uint32_t kReplace = 3, kIncrement = 7, kZero = 2;

struct ClipStack {
    ClippingMaskState* first = nullptr;
    ClippingMaskState* last = nullptr;
    int count = 0;
};
ClipStack g_clippingMaskStack;
// The caller's nine states, read by the outermost PushClip alone and applied again by the pop that
// brings the count back to 0.
ClippingMaskState g_globalClippingMaskState;

void Set(uint32_t slot, uint32_t value) { g_States.SetRenderState(kStates[slot], value); }

// Asks the recorded value rather than the live one, because PushClip and PopClip switch the live
// alpha test themselves.
bool RecordedAlphaTestOff() { return g_globalClippingMaskState.values[kAlphaTest] == 0; }

void AlphaTestGreaterThanZero() {
    Set(kAlphaTest, 1);
    Set(kAlphaRef, 0);
    Set(kAlphaFunc, kGreater);
}

// The frame (one pixel wider and taller) as a white strip into the stencil.
void FrameQuad(int width, int height) {
    // Three floats and a 32-bit colour make the 16 bytes a vertex passed to AllocVerts; change
    // both together.
    struct V {
        float x, y, z;
        uint32_t colour;
    };
    V* v = static_cast<V*>(Graphics::AllocVerts(PT_TRIANGLESTRIP, g_SolidWhiteTexturePtr, 16, 4));
    const float w = float(width) + 1.0f, h = float(height) + 1.0f;
    v[0] = {0, 0, GR_Depth, 0xFFFFFFFFu};
    v[1] = {0, h, GR_Depth, 0xFFFFFFFFu};
    v[2] = {w, 0, GR_Depth, 0xFFFFFFFFu};
    v[3] = {w, h, GR_Depth, 0xFFFFFFFFu};
    // Sends the quad out now, while its stencil states are in force; the caller changes them
    // straight afterwards.
    Graphics::Flush();
}

void PushClip(int width, int height) {
    // A nested push must not record, or it would take the enclosing clip's states for the
    // caller's.
    if (g_clippingMaskStack.count == 0) {
        for (int i = 0; i < 9; ++i) g_globalClippingMaskState.values[i] = g_States.GetRenderState(kStates[i]);
        Set(kEnable, 1);
    }
    auto* s = new ClippingMaskState;
    // The reference is the clip's depth counted from 1: the first clip marks with 1, one inside it
    // with 2.
    s->values[kRef] = uint32_t(g_clippingMaskStack.count + 1);
    s->values[kFunc] = kGreater;
    s->values[kPass] = kReplace;
    s->values[kColourMask] = 0;
    s->values[kZWrite] = 0;
    if (g_clippingMaskStack.last) g_clippingMaskStack.last->next = s;
    else g_clippingMaskStack.first = s;
    g_clippingMaskStack.last = s;
    s->Apply();
    ++g_clippingMaskStack.count;
    if (RecordedAlphaTestOff()) AlphaTestGreaterThanZero();
    FrameQuad(width, height);
    // The text passes where the stencil holds this clip's frame.
    const bool outermost = g_clippingMaskStack.count < 2;
    Set(kPass, kIncrement);
    // Drawn text raises the stencil above the reference, and less-or-equal still lets overlapping
    // glyphs of the outermost clip through: 1 passes against 1 and against 2.
    Set(kFunc, outermost ? kLessEqual : kEqual);
    Set(kColourMask, outermost ? g_globalClippingMaskState.values[kColourMask] : 0);
    Set(kZWrite, outermost ? g_globalClippingMaskState.values[kZWrite] : 0);
    if (RecordedAlphaTestOff()) {
        Set(kAlphaTest, 0);
        Set(kAlphaRef, g_globalClippingMaskState.values[kAlphaRef]);
        Set(kAlphaFunc, g_globalClippingMaskState.values[kAlphaFunc]);
    }
}

void PopClip(int width, int height) {
    if (RecordedAlphaTestOff()) AlphaTestGreaterThanZero();
    // Clear this clip's marks from the stencil.
    Set(kPass, kZero);
    Set(kFunc, kEqual);
    Set(kColourMask, 0);
    Set(kZWrite, 0);
    FrameQuad(width, height);
    ClippingMaskState* s = g_clippingMaskStack.first;
    g_clippingMaskStack.first = s->next;
    if (g_clippingMaskStack.last == s) g_clippingMaskStack.last = nullptr;
    --g_clippingMaskStack.count;
    s->Apply();
    delete s;
    if (g_clippingMaskStack.count == 0) g_globalClippingMaskState.Apply();
}

}  // namespace

void ClippingMaskState::Apply() const {
    for (int i = 0; i < 9; ++i)
        if (values[i] != kKeep) g_States.SetRenderState(kStates[i], values[i]);
}

int TextItem_ClipDepth() { return g_clippingMaskStack.count; }

void DrawTextItem(const char* text, int font, uint32_t colour, float alpha, int frameWidth, int frameHeight,
                  int align, bool wrap, int wrapMode, float charSpacing, float lineSpacing, float paraSpacing,
                  const FontEffectParams* params, bool baseline) {
    const int oldFont = GR_Text_Get_Font();
    const uint32_t oldColour = Draw_Color;
    const int32_t oldAlpha = Draw_Alpha;
    GR_Text_Set_Font(font);
    VXKVL_draw_set_colour(colour);
    VXKVL_draw_set_alpha(alpha);
    SetFont();
    TStringList lines;
    float width = 0.0f, height = 0.0f;
    Split_TextBlock_IDEstyle(text, lines, frameWidth, frameHeight, align, wrap, wrapMode, charSpacing, lineSpacing,
                             paraSpacing, &width, &height);
    // For a frame 100 wide, text 102 wide draws unclipped and 102.5 clips; one axis is enough, and
    // unwrapped text is not clipped at any size.
    const bool clip = wrap && (width > float(frameWidth) + 2.0f || height > float(frameHeight) + 2.0f);
    if (clip) PushClip(frameWidth, frameHeight);
    GR_StringList_Draw_IDEstyle(0.0f, 0.0f, lines, charSpacing, 0.0f, float(frameWidth), params, baseline);
    if (clip) PopClip(frameWidth, frameHeight);
    GR_Text_Set_Font(oldFont);
    // The raw globals were saved, so they go back directly; the alpha setter takes a float, while
    // Draw_Alpha is an integer.
    Draw_Color = oldColour;
    Draw_Alpha = oldAlpha;
}

void DrawLayerTextElement(const float*, rooms::CLayer*, rooms::CLayerTextElement* element) {
    if (element == nullptr || element->m_pText == nullptr) return;
    const rooms::CLayerTextElement& e = *element;
    const int frameWidth = int(e.m_frameW), frameHeight = int(e.m_frameH);
    float ox = e.m_xorigin, oy = e.m_yorigin;
    if (e.m_origin != 0) {
        float w = float(frameWidth), h = float(frameHeight);
        // Wrapped text uses its frame as the block, but unwrapped text ignores the frame width, so
        // its real size is measured.
        if (!e.m_wrap)
            GR_Text_Measure_IDEStyle(e.m_pText, e.m_fontIndex, e.m_charSpacing, e.m_lineSpacing, e.m_paragraphSpacing,
                                     &w, &h);
        // The remainder picks the column and the quotient the row: origin 5 gives 2 and 1, a shift
        // of the full width and half the height.
        ox += float(e.m_origin % 3) * w * 0.5f;
        oy += float(e.m_origin / 3) * h * 0.5f;
    }
    const int align = int(e.m_alignH) | int(e.m_alignV) << 8;
    auto draw = [&] {
        DrawTextItem(e.m_pText, e.m_fontIndex, e.m_blend, e.m_alpha, frameWidth, frameHeight, align, e.m_wrap,
                     e.m_wrapMode, e.m_charSpacing, e.m_lineSpacing, e.m_paragraphSpacing, nullptr, false);
    };
    vxMatrix transform{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    bool any = false;
    // Steps combine in call order: anchor to the origin first, then scale, then angle, so both act
    // about the anchor, and the position last so that neither affects it.
    auto then = [&](const vxMatrix& next) {
        transform.Multiply(transform, next);
        any = true;
    };
    auto translation = [](float x, float y) { return vxMatrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1}}; };
    if (ox != 0.0f || oy != 0.0f) then(translation(-ox, -oy));
    if (e.m_xscale != 1.0f || e.m_yscale != 1.0f)
        then(vxMatrix{{e.m_xscale, 0, 0, 0, 0, e.m_yscale, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
    if (e.m_angle != 0.0f) {
        vxMatrix rotation;
        vxMatrix::SetZRotation(rotation, e.m_angle);
        then(rotation);
    }
    if (e.m_x != 0.0f || e.m_y != 0.0f) then(translation(e.m_x, e.m_y));
    // With nothing to transform, the world matrix is left untouched.
    if (!any) {
        draw();
        return;
    }
    vxMatrix saved;
    Graphics::GetMatrix(eMT_World, saved.m);
    vxMatrix world;
    world.Multiply(transform, saved);
    Graphics::SetMatrix(eMT_World, world.m);
    draw();
    Graphics::SetMatrix(eMT_World, saved.m);
}
