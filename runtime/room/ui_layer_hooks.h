#pragma once
// The UI layers as the layer built-ins reach them: the UI-layer layer above
// fills these hooks at start-up. A UI layer and a UI element are opaque
// here (the UI layer, and the UI element a room-layer element points back at
// through m_pUIElement).
#include <cstdint>

namespace rooms {

class CLayer;

struct SUILayerHooks {
    // The UI layer of that name (case-sensitive) / whose room layer this is; null for none.
    void* (*byName)(const char* name) = nullptr;
    void* (*byLayer)(const CLayer* layer) = nullptr;
    // Its x or y offset (layer_x, layer_y), applied by the next layout.
    float (*getOffset)(const void* ui, bool x) = nullptr;
    void (*setOffset)(void* ui, bool x, float value) = nullptr;
    // Lays it out again with its last rectangle and flags.
    void (*updateLayout)(void* ui) = nullptr;
    // Lays it out as its room layer is shown: the GUI rectangle (GUI space)
    // or the view rectangle (view space).
    void (*layoutShown)(void* ui) = nullptr;
    // The table index of its root flex-panel node.
    int32_t (*flexpanelNode)(const void* ui) = nullptr;
    // A UI element's x or y offset moves by `delta`; a text element's x or y scale becomes `value`.
    void (*shiftElement)(void* uiElement, bool x, float delta) = nullptr;
    void (*scaleElement)(void* uiElement, bool x, float value) = nullptr;
};
extern SUILayerHooks g_UILayerHooks;

}  // namespace rooms
