/*
 * Draws line graphs into the current Dear ImGui window, one plot at a time, through the single
 * state g_plot. BeginPlot reserves the item and resets that state, the set-up calls choose labels
 * and limits, and the PlotLine overloads copy their samples. Drawing waits for EndPlot, which fits
 * the axes, maps the points to pixels and adds the legend. SetFrameColours has to come before
 * BeginPlot, which carries the colours over its reset. The last finished mapping stays in g_last.
 */
#include "runtime/debug/overlay/overlay_plot.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace overlay_plot {

namespace {

struct Colormap {
    std::string name;
    std::vector<uint32_t> colours;
};
std::vector<Colormap> g_maps;
// Indices into g_maps, not pointers, since adding a map may move the elements; maps are not
// removed, so an index stays valid.
std::vector<int> g_mapStack;

struct Line {
    std::string name;
    std::vector<ImVec2> points;
};

struct Plot {
    bool open = false;
    ImRect frame;
    ImRect area;
    // Labels are kept as plain pointers, so the caller's strings must live until EndPlot has drawn
    // them; line names are copied.
    const char* xLabel = nullptr;
    const char* yLabel = nullptr;
    bool fitX = false, fitY = false, forced = false;
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    ImU32 frameColour = 0, backgroundColour = 0;
    bool coloursSet = false;
    std::vector<Line> lines;
};
Plot g_plot;
Plot g_last;  // the last ended plot's mapping, for LastPlotPoint

const uint32_t kDefaultCycle[] = {0xffb4771f, 0xff0e7fff, 0xff2ca02c, 0xff2827d6,
                                  0xffbd6794, 0xff4b568c, 0xffc277e3, 0xff7f7f7f};

// Colours repeat when the entries run out: in the default cycle of eight, index 9 takes entry 1.
uint32_t LineColour(int index) {
    if (!g_mapStack.empty()) {
        const Colormap& map = g_maps[size_t(g_mapStack.back())];
        if (!map.colours.empty()) return map.colours[size_t(index) % map.colours.size()];
    }
    return kDefaultCycle[size_t(index) % (sizeof kDefaultCycle / sizeof kDefaultCycle[0])];
}

// Places a point by its fraction of the axis range, with y flipped because screen y grows
// downwards. With limits 0 to 10 over pixels 100 to 300, x = 2.5 gives 150. A zero range gives
// fraction 0 instead of a division by zero.
ImVec2 Map(const Plot& p, double x, double y) {
    const double w = p.xMax - p.xMin, h = p.yMax - p.yMin;
    const double fx = w != 0 ? (x - p.xMin) / w : 0.0, fy = h != 0 ? (y - p.yMin) / h : 0.0;
    return ImVec2(float(p.area.Min.x + fx * p.area.GetWidth()), float(p.area.Max.y - fy * p.area.GetHeight()));
}

void Fit(Plot& p) {
    if (p.forced || (!p.fitX && !p.fitY)) return;
    bool any = false;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (const Line& line : p.lines)
        for (const ImVec2& q : line.points) {
            if (!any) {
                x0 = x1 = q.x, y0 = y1 = q.y;
                any = true;
            }
            x0 = std::min(x0, double(q.x)), x1 = std::max(x1, double(q.x));
            y0 = std::min(y0, double(q.y)), y1 = std::max(y1, double(q.y));
        }
    if (!any) return;
    // A flat extent is widened by one: a constant line at 5 gets the range 5 to 6 and lies on the
    // bottom edge.
    if (x1 == x0) x1 = x0 + 1;
    if (y1 == y0) y1 = y0 + 1;
    if (p.fitX) p.xMin = x0, p.xMax = x1;
    if (p.fitY) p.yMin = y0, p.yMax = y1;
}

}  // namespace

int AddColormap(const char* name, const uint32_t* colours, int count) {
    for (size_t i = 0; i < g_maps.size(); ++i)
        if (g_maps[i].name == name) return int(i);
    g_maps.push_back({name, std::vector<uint32_t>(colours, colours + std::max(count, 0))});
    return int(g_maps.size() - 1);
}

void PushColormap(const char* name) {
    for (size_t i = 0; i < g_maps.size(); ++i)
        if (g_maps[i].name == name) {
            g_mapStack.push_back(int(i));
            return;
        }
    // An unknown name repeats the top entry, so that its PopColormap stays balanced. On an empty
    // stack the -1 is taken off again at once, and a later pop of an empty stack does nothing.
    g_mapStack.push_back(g_mapStack.empty() ? -1 : g_mapStack.back());
    if (g_mapStack.back() < 0) g_mapStack.pop_back();
}

void PopColormap() {
    if (!g_mapStack.empty()) g_mapStack.pop_back();
}

void SetFrameColours(ImU32 frame, ImU32 background) {
    g_plot.frameColour = frame;
    g_plot.backgroundColour = background;
    g_plot.coloursSet = true;
}

bool BeginPlot(const char* id, ImVec2 size) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 pos = window->DC.CursorPos;
    // A width of -1 takes the whole remaining row, -11 leaves ten pixels free at the right.
    const float width = size.x < 0 ? std::max(ImGui::GetContentRegionAvail().x + size.x + 1, 1.0f) : size.x;
    const ImRect frame(pos, ImVec2(pos.x + width, pos.y + size.y));
    ImGui::ItemSize(frame);
    // Saved here because the reset below clears them. A clipped item then leaves open false, which
    // turns PlotLine and EndPlot into no-ops.
    const bool coloursSet = g_plot.coloursSet;
    const ImU32 frameColour = g_plot.frameColour, backgroundColour = g_plot.backgroundColour;
    g_plot = Plot();
    if (!ImGui::ItemAdd(frame, window->GetID(id))) return false;
    g_plot.open = true;
    g_plot.frame = frame;
    g_plot.frameColour = coloursSet ? frameColour : ImGui::GetColorU32(ImGuiCol_FrameBg);
    g_plot.backgroundColour = coloursSet ? backgroundColour : ImGui::GetColorU32(ImGuiCol_WindowBg);
    const float text = ImGui::GetTextLineHeight();
    // Room for the legend above and the axis labels below and at the left.
    g_plot.area =
        ImRect(ImVec2(frame.Min.x + 8 + text, frame.Min.y + 8 + text), ImVec2(frame.Max.x - 8, frame.Max.y - 8 - text));
    return true;
}

void SetupAxes(const char* xLabel, const char* yLabel, bool fitX, bool fitY) {
    g_plot.xLabel = xLabel;
    g_plot.yLabel = yLabel;
    g_plot.fitX = fitX;
    g_plot.fitY = fitY;
}

void SetupAxesLimits(double xMin, double xMax, double yMin, double yMax) {
    g_plot.forced = true;
    g_plot.xMin = xMin, g_plot.xMax = xMax, g_plot.yMin = yMin, g_plot.yMax = yMax;
}

void SetupAxisLimitsX(double xMin, double xMax) {
    // Call this after SetupAxes, which sets fitX again and would let the fit replace these limits.
    g_plot.fitX = false;
    g_plot.xMin = xMin, g_plot.xMax = xMax;
}

void PlotLine(const char* name, const float* xs, const float* ys, int count, int offset, int stride) {
    if (!g_plot.open) return;
    Line line{name, {}};
    line.points.reserve(size_t(std::max(count, 0)));
    const auto* xb = reinterpret_cast<const unsigned char*>(xs);
    const auto* yb = reinterpret_cast<const unsigned char*>(ys);
    for (int k = 0; k < count; ++k) {
        // Reads a ring from `offset` on: count 4 and offset 3 visit 3, 0, 1, 2. The byte index
        // serves both pointers, so xs and ys may point into one array of interleaved pairs.
        const size_t i = size_t((offset + k) % count) * size_t(stride);
        line.points.emplace_back(*reinterpret_cast<const float*>(xb + i), *reinterpret_cast<const float*>(yb + i));
    }
    g_plot.lines.push_back(std::move(line));
}

void PlotLine(const char* name, const double* values, int count, double xStart, double xStep) {
    if (!g_plot.open) return;
    Line line{name, {}};
    for (int k = 0; k < count; ++k) line.points.emplace_back(float(xStart + k * xStep), float(values[k]));
    g_plot.lines.push_back(std::move(line));
}

void PlotLine(const char* name, const int* values, int count, double xStart, double xStep) {
    if (!g_plot.open) return;
    Line line{name, {}};
    for (int k = 0; k < count; ++k) line.points.emplace_back(float(xStart + k * xStep), float(values[k]));
    g_plot.lines.push_back(std::move(line));
}

void EndPlot() {
    if (!g_plot.open) return;
    Plot& p = g_plot;
    Fit(p);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(p.frame.Min, p.frame.Max, p.frameColour);
    draw->AddRectFilled(p.area.Min, p.area.Max, p.backgroundColour);
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    if (p.xLabel)
        draw->AddText(ImVec2(p.area.GetCenter().x - ImGui::CalcTextSize(p.xLabel).x / 2, p.area.Max.y + 4), text,
                      p.xLabel);
    if (p.yLabel) draw->AddText(ImVec2(p.frame.Min.x + 4, p.area.Min.y), text, p.yLabel);
    draw->PushClipRect(p.area.Min, p.area.Max, true);
    for (size_t i = 0; i < p.lines.size(); ++i) {
        const Line& line = p.lines[i];
        std::vector<ImVec2> pixels;
        pixels.reserve(line.points.size());
        for (const ImVec2& q : line.points) pixels.push_back(Map(p, q.x, q.y));
        if (pixels.size() >= 2) draw->AddPolyline(pixels.data(), int(pixels.size()), LineColour(int(i)), 0, 1.0f);
    }
    draw->PopClipRect();
    // The legend: north-east, one entry after another.
    float x = p.frame.Max.x - 8;
    // Goes backwards from the right edge so that the entries read left to right in plotting order.
    // Each takes its text width plus 14, of which 11 hold the colour square and its gap.
    for (size_t i = p.lines.size(); i-- > 0;) {
        const float w = ImGui::CalcTextSize(p.lines[i].name.c_str()).x;
        x -= w + 14;
        const float y = p.frame.Min.y + 4;
        draw->AddRectFilled(ImVec2(x, y + 3), ImVec2(x + 8, y + 11), LineColour(int(i)));
        draw->AddText(ImVec2(x + 11, y), text, p.lines[i].name.c_str());
    }
    // Copied after Fit, so LastPlotPoint sees the fitted limits.
    g_last = p;
    g_last.lines.clear();
    p = Plot();
}

ImVec2 LastPlotPoint(double x, double y) { return Map(g_last, x, y); }

}  // namespace overlay_plot
