#pragma once
// Text items: a layer's text element and a sequence's text key, laid out in
// their frame and drawn at the origin of the world transform. Wrapped text
// that overflows its frame by more than 2 pixels is clipped to the frame
// through the stencil buffer; nested clips stack (each deeper frame inside
// the one before). Afterwards the font, draw colour, draw alpha, world
// matrix and render states are as they were. Main thread only.
#include <cstdint>

namespace rooms {
class CLayer;
struct CLayerTextElement;
}  // namespace rooms
struct FontEffectParams;

// Nine render states in a fixed order (stencil reference, enable, function
// and pass operation, colour write mask, depth writes, alpha test enable,
// reference and function); kKeep leaves one alone.
struct ClippingMaskState {
    static constexpr uint32_t kKeep = 0xCAFEBABEu;
    uint32_t values[9] = {kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep};
    ClippingMaskState* next = nullptr;
    void Apply() const;
};

// Nesting depth of the clips being drawn (0 outside any text item).
int TextItem_ClipDepth();

// `align`: horizontal in the low byte, vertical in the next.
void DrawTextItem(const char* text, int font, uint32_t colour, float alpha, int frameWidth, int frameHeight,
                  int align, bool wrap, int wrapMode, float charSpacing, float lineSpacing, float paraSpacing,
                  const FontEffectParams* params, bool baseline);

// The layer walk's text element drawing: the element's origin, scale, angle
// and position as a world transform around DrawTextItem. Origins 1 to 9 move
// the anchor along a 3 x 3 grid of the block's size (9, "Custom", keeps the
// grid formula: 1.5 block heights down). `roomExtents` and `layer` are not
// read: layer offsets do not move text.
void DrawLayerTextElement(const float* roomExtents, rooms::CLayer* layer, rooms::CLayerTextElement* element);
