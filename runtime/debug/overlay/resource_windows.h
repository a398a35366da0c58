#pragma once
// The overlay's resource windows: "Texture" (the texture table, with a
// checkerboard, the alpha channel and a zoom tooltip), "Texture Groups" (load
// status, load and unload) and "FlexPanel" (a flex-panel layout written as
// JSON, laid out and drawn as nested boxes).
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/debug/overlay/overlay_frame.h"

struct YGNode;
struct ImDrawList;
struct ImDrawCmd;

class KVTextureView : public KVDebugWindowBase {
public:
    KVTextureView();
    void Render() override;

    // Draw-list callbacks (the window is their user data): point sampling,
    // the blend states kept, the alpha drawn as grey levels, both put back.
    static void setNoTexFilter(const ImDrawList* list, const ImDrawCmd* cmd);
    static void storeDrawAlphaBlend(const ImDrawList* list, const ImDrawCmd* cmd);
    static void setDrawAlphaBlend(const ImDrawList* list, const ImDrawCmd* cmd);
    static void restoreDrawAlphaBlend(const ImDrawList* list, const ImDrawCmd* cmd);
    static void restoreTexFilter(const ImDrawList* list, const ImDrawCmd* cmd);

    int selected = 0;
    bool grid = true;
    bool drawAlpha = false;
    bool tooltipZoom = true;
    uint32_t savedBlend[4] = {};   // render states 6, 34, 7, 35
    uint32_t savedFilter[2] = {};  // stage 0's magnification and minification filters
    float dark[3] = {0.125f, 0.125f, 0.125f};
    float light[3] = {0.5f, 0.5f, 0.5f};
    int zoom = 1;
};

class KVTextureGroupView : public KVDebugWindowBase {
public:
    KVTextureGroupView();
    void Render() override;

    std::vector<uint8_t> prefetch;  // one flag a group
};

class KVFlexPanelView : public KVDebugWindowBase {
public:
    KVFlexPanelView();
    void Render() override;
    // Applies the source text to the root node; true when an error was set.
    bool ConvertJSONToFLEXPANEL();

    std::vector<char> source;  // 16384 bytes, zero-terminated
    YGNode* root = nullptr;
    int32_t rootTable = -1;  // g_flexpanelTablesFreed when the root was made
    std::string error;       // empty: none
    bool needsConversion = true;
};

// The sample layout the flex-panel window starts with.
extern const char* const kFlexPanelSample;
// The packed colours of the flex-panel boxes, by depth-first order modulo 14.
extern const uint32_t g_colours[14];
