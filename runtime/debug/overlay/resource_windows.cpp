/*
 * Shows three tool windows: one inspects a texture, one lists the texture groups with load and
 * unload buttons, and one lays out flex panels from JSON typed into it. Each Render builds its
 * window between Begin and End, and calls UpdateWindowState before End even when collapsed, so
 * that the collapse is recorded too. The texture window only queues its image; the sampler and
 * blend changes are draw-list callbacks that run later, when the list is rendered, and find the
 * window through their user data. The flex panel window keeps one root node across frames and
 * converts the text again when it changes or when the root has gone.
 */
#include "runtime/debug/overlay/resource_windows.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <json-c/json_tokener.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/flex/flexbox/flexbox.h"
#include "runtime/flex/flexpanel.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/texture_load.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/json/json.h"
#include "runtime/script/value/value.h"

const char* const kFlexPanelSample = R"({
  "width": 250, "height": 475, "padding": 10,
  "nodes": [
    { "flex": 1, "rowGap": 10,
      "nodes": [
        { "height": 60 },
        { "flex": 1, "marginInline": 10 },
        { "flex": 2, "marginInline": 10 },
        { "position": "absolute", "width": "100%", "bottom": 0, "height": 64,
          "flexDirection": "row", "alignItems": "center", "justifyContent": "space-around",
          "nodes": [
            { "width": 40, "height": 40 }, { "width": 40, "height": 40 },
            { "width": 40, "height": 40 }, { "width": 40, "height": 40 }
          ] }
      ] }
  ]
})";

const uint32_t g_colours[14] = {0xff808080, 0xff000080, 0xff008000, 0xff800000, 0xff008080, 0xff808000, 0xff800080,
                                0xffc0c0c0, 0xff0000c0, 0xff00c000, 0xffc00000, 0xff00c0c0, 0xffc0c000, 0xffc000c0};

namespace {

KVTextureView* ViewOf(const ImDrawCmd* cmd) { return static_cast<KVTextureView*>(cmd->UserCallbackData); }
constexpr uint32_t kBlendStates[4] = {eRS_SrcBlend, eRS_SrcBlendAlpha, eRS_DestBlend, eRS_DestBlendAlpha};

// Packs red into the low byte, as Dear ImGui expects, with full alpha; the fraction is cut off, so
// 0.5 becomes 127.
ImU32 Opaque(const float c[3]) {
    auto channel = [](float v) { return ImU32(int(v * 255) & 0xff); };
    return channel(c[0]) | channel(c[1]) << 8 | channel(c[2]) << 16 | 0xff000000u;
}

// Cells of `cell` pixels over w x h from p, light at the top left.
void Checkerboard(ImDrawList* draw, ImVec2 p, float w, float h, float cell, ImU32 lightColour, ImU32 darkColour) {
    int row = 0;
    for (float y = 0; y < h; y += cell, ++row) {
        int column = 0;
        for (float x = 0; x < w; x += cell, ++column)
            draw->AddRectFilled(ImVec2(p.x + x, p.y + y), ImVec2(p.x + x + cell, p.y + y + cell),
                                (row + column) % 2 == 0 ? lightColour : darkColour);
    }
}

// The half of the smallest power of two not below `width`.
float DisplayWidth(float width) {
    // A width of 500 finds 512 and gives 256. A width of 1 or less gives 0, for which the image
    // code skips the checkerboard.
    int p = 1;
    while (float(p) < width) p *= 2;
    return float(p / 2);
}

// Finds the furthest right and bottom edges of the root's descendants. Yoga positions are relative
// to the parent, so `offset` carries the parent's absolute corner down: a child at left 10, 230
// wide, in a parent at 10 ends at 250. The root's own size is not counted.
void GetFlexPanelChildMaxContentXY(YGNode* node, ImVec2 offset, float* maxX, float* maxY, bool isRoot) {
    const float left = YGNodeLayoutGetLeft(node), top = YGNodeLayoutGetTop(node);
    if (!isRoot) {
        *maxX = std::max(*maxX, std::trunc(offset.x + left + YGNodeLayoutGetWidth(node)));
        *maxY = std::max(*maxY, std::trunc(offset.y + top + YGNodeLayoutGetHeight(node)));
    }
    const ImVec2 inner(offset.x + left, offset.y + top);
    for (uint32_t i = 0, n = YGNodeGetChildCount(node); i < n; ++i)
        GetFlexPanelChildMaxContentXY(YGNodeGetChild(node, i), inner, maxX, maxY, false);
}

// Draws a parent before its children, so that they appear on top of it. Only the relative offsets
// are scaled, as `origin` is already in screen pixels. The shared colour counter gives each node
// the next of the 14 colours, in the order drawn.
void DrawFlexPanel(YGNode* node, ImVec2 origin, ImDrawList* draw, float scale, int* colour) {
    const ImVec2 a(origin.x + YGNodeLayoutGetLeft(node) * scale, origin.y + YGNodeLayoutGetTop(node) * scale);
    const ImVec2 b(a.x + YGNodeLayoutGetWidth(node) * scale, a.y + YGNodeLayoutGetHeight(node) * scale);
    draw->AddRectFilled(a, b, g_colours[*colour % 14]);
    draw->AddRect(a, b, 0xff000000u, 0, 0, 1.0f);
    ++*colour;
    for (uint32_t i = 0, n = YGNodeGetChildCount(node); i < n; ++i)
        DrawFlexPanel(YGNodeGetChild(node, i), a, draw, scale, colour);
}

}  // namespace

KVTextureView::KVTextureView() : KVDebugWindowBase("Texture", 0x400) {}

// Runs while the draw list is rendered. The view has one slot for the saved filters, so
// restoreTexFilter must run before the next setNoTexFilter; the image code queues them in pairs
// for that reason.
void KVTextureView::setNoTexFilter(const ImDrawList*, const ImDrawCmd* cmd) {
    KVTextureView* v = ViewOf(cmd);
    v->savedFilter[0] = g_States.GetSamplerState(0, eSamp_MagFilter);
    v->savedFilter[1] = g_States.GetSamplerState(0, eSamp_MinFilter);
    g_States.SetSamplerState(0, eSamp_MagFilter, 0);
    g_States.SetSamplerState(0, eSamp_MinFilter, 0);
}
void KVTextureView::restoreTexFilter(const ImDrawList*, const ImDrawCmd* cmd) {
    KVTextureView* v = ViewOf(cmd);
    g_States.SetSamplerState(0, eSamp_MagFilter, v->savedFilter[0]);
    g_States.SetSamplerState(0, eSamp_MinFilter, v->savedFilter[1]);
}
void KVTextureView::storeDrawAlphaBlend(const ImDrawList*, const ImDrawCmd* cmd) {
    for (int i = 0; i < 4; ++i) ViewOf(cmd)->savedBlend[i] = g_States.GetRenderState(kBlendStates[i]);
}
// Drawn over white, the texture shows its alpha as grey levels.
void KVTextureView::setDrawAlphaBlend(const ImDrawList*, const ImDrawCmd*) {
    // Saves nothing itself: storeDrawAlphaBlend must have run earlier in the same list, or the
    // restore would bring back old values.
    g_States.SetRenderState(eRS_SrcBlend, 1);
    g_States.SetRenderState(eRS_SrcBlendAlpha, 1);
    g_States.SetRenderState(eRS_DestBlend, 5);
    g_States.SetRenderState(eRS_DestBlendAlpha, 2);
}
void KVTextureView::restoreDrawAlphaBlend(const ImDrawList*, const ImDrawCmd* cmd) {
    for (int i = 0; i < 4; ++i) g_States.SetRenderState(kBlendStates[i], ViewOf(cmd)->savedBlend[i]);
}

void KVTextureView::Render() {
    const uint8_t autoLoad = g_pTexLoadMan ? g_pTexLoadMan->m_AutoLoad : 0;
    // Automatic loading is off while the window is built and gets its former value back on the
    // last line; an early return in between would leave it off.
    if (g_pTexLoadMan) g_pTexLoadMan->m_AutoLoad = 0;
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
    ImGui::Begin("Textures", &open);
    if (!ImGui::IsWindowCollapsed()) {
        ImGui::Columns(2);
        // Looked up before the slider runs, so a newly chosen index shows its details in the next
        // frame.
        const RTexture* entry = GR_Texture_Get_NoLoad(selected);
        ImGui::TextUnformatted("Texture Index");
        ImGui::NextColumn();
        ImGui::SliderInt("##1", &selected, 0, std::max(tex_numb - 1, 0), "%d");
        ImGui::NextColumn();
        if (entry) {
            const bool grouped = entry->groupIndex >= 0 && entry->groupIndex < g_NumTextureGroupInfo &&
                                 g_TextureGroupInfo[entry->groupIndex].m_inUse;
            auto row = [](const char* label, const char* format, auto value) {
                ImGui::TextUnformatted(label);
                ImGui::NextColumn();
                ImGui::Text(format, value);
                ImGui::NextColumn();
            };
            row("width", "%d", int(entry->width));
            row("height", "%d", int(entry->height));
            row("group", "%s",
                grouped && g_TextureGroupInfo[entry->groupIndex].m_pName ? g_TextureGroupInfo[entry->groupIndex].m_pName
                                                                         : "<unknown>");
            row("index in group", "%d", entry->groupPosition);
            row("num mips", "%d", entry->mipLevels);
        }
        ImGui::Columns(1);
        ImGui::Checkbox("Grid Enable", &grid);
        ImGui::SameLine();
        ImGui::ColorEdit3("dark", dark, ImGuiColorEditFlags_NoInputs);
        ImGui::SameLine();
        ImGui::ColorEdit3("light", light, ImGuiColorEditFlags_NoInputs);
        ImGui::SameLine();
        ImGui::Checkbox("Draw Alpha Enable", &drawAlpha);
        ImGui::SameLine();
        ImGui::Checkbox("Tooltip Zoom Enable", &tooltipZoom);
        ImGui::TextUnformatted("zoom");
        ImGui::SameLine();
        ImGui::SliderInt("##2", &zoom, 1, 5, "%d");
        // The width is tested because the height is scaled by it: 1024 x 512 with 500 pixels of
        // room is drawn at 256 x 128.
        if (entry && entry->texture && entry->width > 0) {
            const float w = DisplayWidth(ImGui::GetContentRegionAvail().x);
            const float h = float(entry->height) * w / float(entry->width);
            const ImU32 darkColour = Opaque(dark), lightColour = Opaque(light);
            ImDrawList* draw = ImGui::GetWindowDrawList();
            const ImVec2 p = ImGui::GetCursorScreenPos();
            // The order matters: states are saved first, the grid and the white base are drawn
            // with the normal blend, and only the image gets the alpha blend. Changing the states
            // directly here would have no effect on the image, which is drawn later. Both restores
            // are queued even without the alpha view, since the filter has changed and the blend
            // was stored.
            auto image = [&](ImDrawList* list, ImVec2 at, float iw, float ih, ImVec2 uv0, ImVec2 uv1, float cell) {
                list->AddCallback(setNoTexFilter, this);
                list->AddCallback(storeDrawAlphaBlend, this);
                if (grid && iw > 0 && ih > 0) Checkerboard(list, at, iw, ih, cell, lightColour, darkColour);
                if (drawAlpha) {
                    list->AddRectFilled(at, ImVec2(at.x + iw, at.y + ih), 0xffffffffu);
                    list->AddCallback(setDrawAlphaBlend, this);
                }
                list->AddImage(static_cast<ImTextureID>(entry->texture), at, ImVec2(at.x + iw, at.y + ih), uv0, uv1,
                               0xffffffffu);
                list->AddCallback(restoreDrawAlphaBlend, this);
                list->AddCallback(restoreTexFilter, this);
            };
            image(draw, p, w, h, ImVec2(0, 0), ImVec2(1, 1), 32);
            // Drawing into the list does not move the layout cursor, so this reserves the image's
            // space.
            ImGui::Dummy(ImVec2(w, h));
            const ImVec2 mouse = ImGui::GetIO().MousePos;
            if (tooltipZoom && mouse.x >= p.x && mouse.y >= p.y && mouse.x <= p.x + w && mouse.y <= p.y + h) {
                // The tooltip shows a square of r pixels of the drawn image around the mouse,
                // enlarged to s pixels. Zoom 3 gives z = 8, r = 16 and s = 256; zoom 1 gives z =
                // 2, r = 64 and s = 128. The clamps keep the square inside the image near its
                // edges.
                const float z = float(1 << zoom);
                const float r = 128.0f / z;
                const float cx = std::clamp(mouse.x - p.x - r / 2, 0.0f, std::max(w - r, 0.0f));
                const float cy = std::clamp(mouse.y - p.y - r / 2, 0.0f, std::max(h - r, 0.0f));
                const float s = std::floor(std::min(z * 64, 256.0f));
                ImGui::BeginTooltip();
                const ImVec2 q = ImGui::GetCursorScreenPos();
                image(ImGui::GetWindowDrawList(), q, s, s, ImVec2(cx / w, cy / h), ImVec2((cx + r) / w, (cy + r) / h),
                      16);
                ImGui::Dummy(ImVec2(s, s));
                ImGui::EndTooltip();
            }
        } else if (!entry) {
            ImGui::TextUnformatted("texture is NULL");
        }
    }
    UpdateWindowState();
    ImGui::End();
    if (g_pTexLoadMan) g_pTexLoadMan->m_AutoLoad = autoLoad;
}

KVTextureGroupView::KVTextureGroupView() : KVDebugWindowBase("Texture Groups", 0x80) {}

void KVTextureGroupView::Render() {
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
    ImGui::Begin("TextureGroup", &open);
    if (!ImGui::IsWindowCollapsed() && g_pTexLoadMan) {
        bool autoLoad = g_pTexLoadMan->m_AutoLoad != 0, async = g_pTexLoadMan->m_AsyncLoad != 0;
        if (ImGui::Checkbox("Autoload textures", &autoLoad)) g_pTexLoadMan->m_AutoLoad = autoLoad ? 1 : 0;
        if (ImGui::Checkbox("Async textures", &async)) g_pTexLoadMan->m_AsyncLoad = async ? 1 : 0;
        ImGui::Text("Default Sprite : %d", g_pTexLoadMan->m_LoadingSprite);
        const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                                      ImGuiTableFlags_Hideable | ImGuiTableFlags_BordersOuterH |
                                      ImGuiTableFlags_BordersV | ImGuiTableFlags_SizingFixedFit;
        if (ImGui::BeginTable("Texture Groups", 4, flags)) {
            ImGui::TableSetupColumn("Name  ");
            ImGui::TableSetupColumn("Status");
            ImGui::TableHeadersRow();
            // One flag per possible group, on by default; growth keeps the choices already made.
            // The loop below is bounded by this size as well.
            if (int(prefetch.size()) != g_CapacityTextureGroupInfo)
                prefetch.resize(size_t(std::max(g_CapacityTextureGroupInfo, 0)), 1);
            for (int i = 0; i < g_NumTextureGroupInfo && i < int(prefetch.size()); ++i) {
                const STextureGroupInfo& group = g_TextureGroupInfo[i];
                if (!group.m_inUse || !group.m_pName || strncasecmp(group.m_pName, "__VX__", 6) == 0) continue;
                // The rows repeat the same button and checkbox labels, so the index keeps their
                // IDs apart. Skipped groups continue before this push, which keeps the ID stack
                // balanced.
                ImGui::PushID(i);
                const int status = TextureGroupInfo_GetStatus(i);
                static const char* const kStatus[] = {"Unloaded", "Loading", "Loaded", "Fetched"};
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(group.m_pName);
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(status >= 0 && status <= 3 ? kStatus[status] : "Unknown");
                ImGui::TableNextColumn();
                bool flag = prefetch[size_t(i)] != 0;
                if (ImGui::Checkbox("prefetch", &flag)) prefetch[size_t(i)] = flag ? 1 : 0;
                ImGui::TableNextColumn();
                // A group that is still loading (status 1) gets no button.
                if (status == 2 || status == 3) {
                    if (ImGui::Button("Unload")) g_pTexLoadMan->UnloadGroup(i);
                } else if (status == 0) {
                    if (ImGui::Button("Load")) g_pTexLoadMan->LoadGroup(i, prefetch[size_t(i)] != 0, async);
                }
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
    }
    UpdateWindowState();
    ImGui::End();
}

KVFlexPanelView::KVFlexPanelView() : KVDebugWindowBase("FlexPanel", 0x1000), source(16384, '\0') {
    // The edit box writes into this buffer in place, so its size is the text limit: 16383 bytes
    // and the terminator.
    std::strncpy(source.data(), kFlexPanelSample, source.size() - 1);
}

// Parses the text twice: json-c supplies a readable error, and its object is dropped; JsonParse
// then makes the value that initialises the root. Returns true when there is an error to show.
// Unfinished text counts as an error, since the tokener then reports that it wants more input.
bool KVFlexPanelView::ConvertJSONToFLEXPANEL() {
    // The window outlives a game: its root went with the nodes at the quit.
    if (root && rootTable != g_flexpanelTablesFreed) root = nullptr;
    if (!root) {
        root = FLEXPANEL_Create_Node(nullptr);
        // A later mismatch with this count marks root as stale; the pointer is then dropped
        // without being freed, as its node is already gone.
        rootTable = g_flexpanelTablesFreed;
    }
    error.clear();
    if (!root) return false;
    json_tokener* tokener = json_tokener_new();
    json_object* parsed = json_tokener_parse_ex(tokener, source.data(), int(std::strlen(source.data())));
    const json_tokener_error status = json_tokener_get_error(tokener);
    json_tokener_free(tokener);
    if (!parsed || status != json_tokener_success) {
        if (parsed) json_object_put(parsed);
        if (status != json_tokener_success) error = json_tokener_error_desc(status);
        return !error.empty();
    }
    json_object_put(parsed);
    RValue value{};
    // Set first so that FREE_RValue has a valid value even if JsonParse fails.
    value.kind = VALUE_UNDEFINED;
    if (JsonParse(&value, source.data()) && !FLEXPANEL_Init_From_Struct(root, &value)) error = g_FLEXPANEL_InitError;
    FREE_RValue(&value);
    return !error.empty();
}

void KVFlexPanelView::Render() {
    // A root that went with the nodes at a quit is made again from the text.
    if (root && rootTable != g_flexpanelTablesFreed) {
        // This must come before the layout below, which would otherwise use the stale node. While
        // the window is collapsed the request waits in needsConversion.
        root = nullptr;
        needsConversion = true;
    }
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
    ImGui::Begin("FlexPanel", &open);
    if (!ImGui::IsWindowCollapsed()) {
        ImGui::Columns(2);
        ImGui::BeginGroup();
        bool changed = false;
        if (!needsConversion) {
            const ImVec2 size(ImGui::GetColumnWidth() - ImGui::GetStyle().ItemSpacing.x * 2,
                              ImGui::GetContentRegionAvail().y - ImGui::GetTextLineHeightWithSpacing());
            changed = ImGui::InputTextMultiline("##flexpanelsource", source.data(), source.size(), size,
                                                ImGuiInputTextFlags_AllowTabInput);
        }
        // In a frame with a pending conversion the edit box is left out and returns in the next
        // one.
        if (changed || needsConversion) {
            ConvertJSONToFLEXPANEL();
            needsConversion = false;
        }
        ImGui::Text("%s", error.empty() ? "ok" : error.c_str());
        ImGui::EndGroup();
        ImGui::NextColumn();
        if (root) {
            const ImVec2 available = ImGui::GetContentRegionAvail();
            YGNodeCalculateLayout(root, 1920, 1080, YGDirectionLTR);
            float maxX = -1, maxY = -1;
            GetFlexPanelChildMaxContentXY(root, ImVec2(0, 0), &maxX, &maxY, true);
            // The two reductions multiply: content of 500 x 1000 in 250 x 400 gives 0.5, then 0.4
            // times that, so 0.2. Content that fits is not enlarged.
            float scale = maxX > available.x ? available.x / maxX : 1.0f;
            if (maxY > available.y) scale = available.y / maxY * scale;
            int colour = 0;
            DrawFlexPanel(root, ImGui::GetCursorScreenPos(), ImGui::GetWindowDrawList(), scale, &colour);
        }
        ImGui::Columns(1);
    }
    UpdateWindowState();
    ImGui::End();
}
