// The overlay's "FPS" and "Memory" windows: the frame's timing blocks as a
// scrolling graph and a bar in the title, and heap use with the collector's
// work.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/audio/runner_audio.h"
#include "runtime/audio/vxal_main.h"
#include "runtime/core/console.h"
#include "runtime/debug/debugger/debug_interface.h"
#include "runtime/debug/overlay/overlay_plot.h"
#include "runtime/debug/overlay/stat_windows.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_free_thread.h"
#include "runtime/script/gc/gc_generations.h"
#include "runtime/script/object/object.h"

// Below maxSize the points go on the end and offset stays 0, so slot 0 is the oldest. Once full,
// the oldest point is at offset: with maxSize 2000, point 2001 overwrites slot 0 and moves offset
// to 1, and after slot 1999 it wraps to 0. A reader must start at offset to get the points in time
// order.
void ScrollingBuffer::AddPoint(float x, float y) {
    if (int(data.size()) < maxSize) {
        data.push_back(ImVec2(x, y));
    } else {
        data[size_t(offset)] = ImVec2(x, y);
        offset = (offset + 1) % maxSize;
    }
}

KVFPSWindow::KVFPSWindow() : KVDebugWindowBase("FPS", 0x2) {}

// Samples are taken on each call after the skipped ones, before the collapsed test, so the graph
// has no gap when the window is folded and opened again.
void KVFPSWindow::Render() {
    // With framesToSkip starting at 5, the first five calls draw nothing and record nothing.
    if (framesToSkip > 0) {
        --framesToSkip;
        return;
    }
    const int n = GraphicsPerf::ms_blockCount;
    const TimingData* blocks = GraphicsPerf::ms_blocks;
    // A changed block count throws away the recorded history, since buffer i stands for block i
    // and the old curves would no longer match. The colour map is registered once, while colourMap
    // is still negative.
    if (buffers.empty() || bufferCount != n) {
        buffers.assign(size_t(std::max(n, 0)), ScrollingBuffer());
        bufferCount = n;
        if (colourMap < 0) {
            std::vector<uint32_t> colours(1024, 0xffffffffu);
            for (int i = 1; i < n && i < 1024; ++i) colours[size_t(i)] = blocks[i].colour;
            colourMap = overlay_plot::AddColormap("FPS", colours.data(), 1024);
        }
    }
    time += ImGui::GetIO().DeltaTime;
    // The difference is divided by a million to get seconds: a block from 2000 to 18000 gives
    // 0.016.
    auto seconds = [](const TimingData& b) { return float(double(b.end - b.start) / 1e6); };
    if (n > 0) buffers[0].AddPoint(time, seconds(blocks[0]));
    double s = 0;
    // Each buffer holds the running sum up to its block, not the block's own time, so the curves
    // lie on top of each other. Blocks 1 to 3 of 4, 2 and 3 ms are stored as 0.004, 0.006 and
    // 0.009.
    for (int i = 1; i < n; ++i) {
        s += seconds(blocks[i]);
        buffers[size_t(i)].AddPoint(time, float(s));
    }
    // The top of the graph is the sum rounded up to a power of ten, and it never comes down. A sum
    // of 0.012 s has a logarithm of about -1.92, rounded up to -1, which gives 0.1 s. When there
    // are blocks beyond the first, a sum of a thirtieth of a second or more is ignored, so a
    // single long stall doesn't flatten the graph. The test for s > 0 keeps zero out of the
    // logarithm.
    if (n < 2 || s < 1.0 / 30.0) yTop = std::max(yTop, s > 0 ? std::pow(10.0, std::ceil(std::log10(s))) : 0.0);

    ImGui::SetNextWindowSize(ImVec2(0.8f * float(g_DeviceWidth), -1), ImGuiCond_FirstUseEver);
    char title[160];
    // ImGui takes a window's identity from the part after "###" alone. The counters before it can
    // change each frame without making a new window and losing its position and size.
    std::snprintf(title, sizeof title, "FPS - tswaps=%d, vbatches=%d, %dfps###%s", GraphicsPerf::ms_frameTextureSwaps,
                  GraphicsPerf::ms_frameVertexBatches, int(g_curRoomFPS), name.c_str());
    ImGui::Begin(title, &open);
    // Drawn outside the collapsed test, so the bar stays visible when the window is folded to its
    // title.
    TitleBar(title);
    if (!ImGui::IsWindowCollapsed()) {
        ImGui::BeginGroup();
        ImGui::Checkbox("Stacked", &stacked);
        ImGui::SameLine();
        ImGui::TextUnformatted("       ");
        ImGui::SameLine();
        ImGui::SliderFloat("History", &history, 1, 30, "%.1f s");
        ImGui::EndGroup();
        const float alpha = GraphicsPerf::ms_debugAlpha;
        overlay_plot::SetFrameColours(ImGui::GetColorU32(ImVec4(0.2f, 0.2f, 0.2f, alpha)),
                                      ImGui::GetColorU32(ImVec4(0.2f, 0.2f, 0.2f, alpha)));
        if (overlay_plot::BeginPlot("##Scrolling", ImVec2(-1, 200))) {
            overlay_plot::SetupAxes(nullptr, nullptr, false, false);
            // The view slides with the summed time. Points older than history stay in the buffer
            // but fall off the left edge; at 60 frames a second 2000 points reach back about 33
            // seconds, a little more than the slider's 30.
            overlay_plot::SetupAxesLimits(time - history, time, 0, yTop);
            if (stacked) {
                overlay_plot::PushColormap("FPS");
                for (int i = 1; i < n; ++i) {
                    const ScrollingBuffer& b = buffers[size_t(i)];
                    // The address of element 0 is taken below, which needs at least one point.
                    if (b.data.empty()) continue;
                    // x and y lie next to each other in one ImVec2 array, so both pointers step by
                    // the size of an ImVec2. The offset tells the plot where the oldest point is;
                    // without it a full buffer would draw a line back across the graph.
                    overlay_plot::PlotLine(blocks[i].name ? blocks[i].name : "", &b.data[0].x, &b.data[0].y,
                                           int(b.data.size()), b.offset, int(sizeof(ImVec2)));
                }
                overlay_plot::PopColormap();
            }
            // The frame's own time is drawn in both modes, after the pop, so it doesn't use the
            // "FPS" colour map.
            if (!buffers.empty() && !buffers[0].data.empty())
                overlay_plot::PlotLine("FrameTime", &buffers[0].data[0].x, &buffers[0].data[0].y,
                                       int(buffers[0].data.size()), buffers[0].offset, int(sizeof(ImVec2)));
            overlay_plot::EndPlot();
        }
    }
    UpdateWindowState();
    // ImGui wants End for each Begin, whether or not the window is collapsed, so it stands outside
    // the test.
    ImGui::End();
}

// The frame's blocks as a bar in the title bar, drawn collapsed or not.
void KVFPSWindow::TitleBar(const char* title) {
    // This reads ImGui's current window, so it must be called between Begin and End.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImDrawList* draw = window->DrawList;
    const ImVec2 pos = window->Pos, size = window->Size;
    const char* shown = title;
    // The part from "###" on isn't shown in the title, so it must not count towards the text's
    // width.
    const char* end = std::strstr(title, "###");
    const ImVec2 text = ImGui::CalcTextSize(shown, end);
    // The bar starts at the next multiple of 75 pixels past the text, so it holds still while the
    // digits of the counters change the title's width. Text 160 wide gives (160 + 75) / 75 = 3 in
    // whole numbers, thus 225; text 149 wide gives 150.
    const float x0 = std::floor(pos.x) + float((int(text.x) + 75) / 75 * 75);
    // Another 75 pixels stay free on the right. A window 1000 wide with an offset of 225 leaves a
    // bar of 700.
    const float bw = size.x - 75 - float((int(text.x) + 75) / 75 * 75);
    const float y0 = std::floor(pos.y + ImGui::GetStyle().FramePadding.y);
    const float h = std::floor(text.y);
    // A window too narrow for a bar leaves here, before the clip rectangle is pushed, so push and
    // pop stay balanced.
    if (bw <= 0) return;
    // The last argument stops ImGui from intersecting this with the current clip rectangle, which
    // after Begin covers the content and would cut off the title bar.
    draw->PushClipRect(pos, ImVec2(pos.x + size.x, pos.y + size.y), false);
    const float res = GraphicsPerf::ms_Resolution;
    const int n = GraphicsPerf::ms_blockCount;
    const TimingData* blocks = GraphicsPerf::ms_blocks;
    const int64_t start = GraphicsPerf::ms_Time;
    const float render = n > 0 ? float(blocks[0].end - blocks[0].start) : 0.0f;
    // ms_Resolution is the time that fills the whole bar: a block 0 of half that length paints
    // half of it white. The other blocks are painted over it, so white shows where none of them
    // covers block 0.
    draw->AddRectFilled(ImVec2(x0, y0), ImVec2(std::floor(x0 + render / res * bw), y0 + h), 0xffffffffu);
    for (int i = 1; i < n; ++i) {
        // The start of the frame is subtracted before the conversion to float, because a large
        // time stamp would lose its low digits in a float. Flooring both edges puts blocks that
        // touch in time on the same pixel, with no seam.
        const float a = std::floor(x0 + float(blocks[i].start - start) / res * bw);
        const float b = std::floor(x0 + float(blocks[i].end - start) / res * bw);
        draw->AddRectFilled(ImVec2(a, y0), ImVec2(b, y0 + h), blocks[i].colour);
    }
    // Five lines mark the quarters. The whole-number step can leave the last one a few pixels
    // short of the end: a width of 702 gives 175, so the last line is at 700.
    const int q = int(bw) / 4;
    for (int k = 0; k <= 4; ++k)
        draw->AddLine(ImVec2(x0 + float(k * q), y0), ImVec2(x0 + float(k * q), y0 + h), 0xffffffffu);
    draw->PopClipRect();
}

// Roll keeps at most 999 entries, so with room for 1000 these vectors don't reallocate while the
// game runs.
KVMemoryView::KVMemoryView() : KVDebugWindowBase("Memory", 0x200) {
    allocated.reserve(1000);
    freeBytes.reserve(1000);
    touched.reserve(1000);
    collected.reserve(1000);
}

namespace {

// Drops the oldest entry once there are 999, then appends, so index 0 is the oldest sample and the
// vector can go to the plot without an offset.
template <typename T>
void Roll(std::vector<T>& history, T value) {
    if (history.size() >= 999) history.erase(history.begin());
    history.push_back(value);
}

// Live script objects of each generation, by a walk of the slot table.
void LiveObjectsByGeneration(int out[5]) {
    for (int g = 0; g < 5; ++g) out[g] = 0;
    // The walk ends as soon as it has met as many objects as the table says it holds, which saves
    // going through the empty slots at the end.
    const int live = g_slotObjects.m_count;
    int seen = 0;
    for (int slot = 0; slot < g_slotObjects.m_capacity && seen < live; ++slot) {
        const VXObjectBase* object = g_slotObjects.m_ppSlots[slot];
        if (!object) continue;
        ++seen;
        // An object whose generation is outside 0 to 4 counts as seen, so the early stop still
        // works, but appears in no row.
        if (object->m_gen >= 0 && object->m_gen < 5) ++out[object->m_gen];
    }
}

}  // namespace

void KVMemoryView::Render() {
    // The heap figures the debugger reports: bytes in use, and the bytes
    // waiting in the memory manager's free lists.
    uint64_t heapInUse = 0, freeList = 0, peak = 0;
    Debug_QueryHeapMem(heapInUse, freeList, peak);
    const int64_t inUse = int64_t(heapInUse), available = int64_t(freeList);
    Roll(allocated, double(inUse) / 1048576.0);
    Roll(freeBytes, double(available) / 1048576.0);
    int touchedNow = 0, collectedNow = 0;
    // The generation is checked before it indexes g_GCGens. A frame without a collection records
    // zeros, which keeps all four histories one entry a frame and aligned with each other.
    if (g_fDidGC && g_LastGenCollected >= 0 && g_LastGenCollected < 5) {
        touchedNow = g_GCGens[g_LastGenCollected].m_objectsTouched;
        collectedNow = g_GCGens[g_LastGenCollected].m_objectsCollected;
    }
    Roll(touched, touchedNow);
    Roll(collected, collectedNow);

    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
    ImGui::Begin("Memory", &open);
    if (!ImGui::IsWindowCollapsed()) {
        // The frame number given to the first sample; sample k is drawn at start + k. At frame
        // 2500 the axis runs from 1500 to 2500.
        const double start = std::max(0, frameCounter - 1000);
        ImGui::Columns(1);
        if (ImGui::CollapsingHeader("Memory##header", ImGuiTreeNodeFlags_DefaultOpen)) {
            ImGui::Columns(2);
            ImGui::TextUnformatted("Allocated memory");
            ImGui::NextColumn();
            ImGui::Text("%lld (0x%08llx) bytes %.2fMB", (long long)inUse, (unsigned long long)inUse,
                        double(inUse) / 1048576.0);
            ImGui::NextColumn();
            ImGui::TextUnformatted("Free memory");
            ImGui::NextColumn();
            ImGui::Text("%lld (0x%08llx) bytes %.2fMB", (long long)available, (unsigned long long)available,
                        double(available) / 1048576.0);
            ImGui::NextColumn();
            // Back to one column, so the graph takes the full width and not one cell of the table.
            ImGui::Columns(1);
            if (overlay_plot::BeginPlot("Memory Graph", ImVec2(-1, 200))) {
                overlay_plot::SetupAxes("frames", "MB", true, true);
                overlay_plot::SetupAxisLimitsX(start, start + 1000);
                overlay_plot::PlotLine("alloc", allocated.data(), int(allocated.size()), start, 1);
                overlay_plot::PlotLine("free", freeBytes.data(), int(freeBytes.size()), start, 1);
                overlay_plot::EndPlot();
            }
        }
        if (ImGui::CollapsingHeader("Garbage Collector##header", ImGuiTreeNodeFlags_DefaultOpen)) {
            if (ImGui::Button("Force Collection")) {
                // The button only sets the request in these globals; no collection runs inside
                // this window's drawing.
                g_fForceSingleGC = true;
                g_GenToCollect = 3;
            }
            ImGui::SameLine();
            if (ImGui::Button("Toggle GC")) g_fDoGC = !g_fDoGC;
            const bool collectedGen = g_fDidGC && g_LastGenCollected >= 0 && g_LastGenCollected < 5;
            const long long traversal = collectedGen ? (long long)g_GCGens[g_LastGenCollected].m_traversalTime : 0;
            int live[5];
            // A walk of the slot table on each frame that this section is open, so its cost grows
            // with the number of objects.
            LiveObjectsByGeneration(live);
            ImGui::Columns(2);
            // The value goes through a C-style variable argument list, so its type must match the
            // format exactly. That is why callers cast, for example to long long for "%lld".
            auto row = [](const char* label, const char* format, auto value) {
                ImGui::TextUnformatted(label);
                ImGui::NextColumn();
                ImGui::Text(format, value);
                ImGui::NextColumn();
            };
            row("GC Enabled", "%s", g_fDoGC ? "true" : "false");
            row("Objects Touched", "%d", touchedNow);
            row("Objects Collected", "%d", collectedNow);
            row("Traversal Time", "%lld", traversal);
            row("Collection Time", "%d", int(g_GCThreadExecutionTime.load()));
            row("GC Frame", "%d", g_GCframe);
            row("Generation Collected", "%d", g_LastGenCollected);
            for (int g = 0; g < 5; ++g) {
                char label[32];
                std::snprintf(label, sizeof label, "Generation %d", g);
                row(label, "%d", live[g]);
            }
            ImGui::Columns(1);
            if (overlay_plot::BeginPlot("GC graph", ImVec2(-1, 200))) {
                overlay_plot::SetupAxes("frames", "num objects", true, true);
                overlay_plot::SetupAxisLimitsX(start, start + 1000);
                overlay_plot::PlotLine("touched", touched.data(), int(touched.size()), start, 1);
                overlay_plot::PlotLine("collected", collected.data(), int(collected.size()), start, 1);
                overlay_plot::EndPlot();
            }
        }
    }
    UpdateWindowState();
    ImGui::End();
    // Counts collapsed frames too, in step with the samples recorded above.
    ++frameCounter;
}

AudioPlotRange g_audioPlotRange;

KVAudioWindow::KVAudioWindow() : KVDebugWindowBase("Audio", 0x10) {}

void KVAudioWindow::Render() {
    ImGui::SetNextWindowPos(ImVec2(20, 40), ImGuiCond_Once);
    ImGui::SetNextWindowSize(ImVec2(520, 400), ImGuiCond_Once);
    ImGui::Begin("Audio", &open);
    if (!ImGui::IsWindowCollapsed()) {
        if (ImGui::BeginChild("##Audio")) {
            AudioPlotRange& range = g_audioPlotRange;
            if (ImGui::CollapsingHeader("Main Mix", ImGuiTreeNodeFlags_DefaultOpen)) {
                // Debug mode is asked for the first time the section is open, and the flag is set
                // whatever the answer, so a refusal isn't repeated each frame.
                if (!range.debugModeOn) {
                    CheckVXAL(VXAL_EngineSetDebugMode(true));  // a refusal is the audio layer's warning
                    range.debugModeOn = true;
                }
                // Through the runner's audio layer, which reports what the
                // library refuses; the block stays locked until released.
                const VXAL_DebugSignal signal = Audio_EngineAcquireDebugSignal();
                // Without data both counts become zero, and the loops and the plot below run on
                // empty input.
                const int frames = signal.data != nullptr ? signal.frames : 0;
                const int channels = signal.data != nullptr ? signal.channels : 0;
                std::vector<std::vector<double>> lines(size_t(std::max(channels, 0)));
                for (int c = 0; c < channels; ++c) {
                    lines[size_t(c)].resize(size_t(frames));
                    for (int i = 0; i < frames; ++i) {
                        // Samples are interleaved by channel: in stereo, channel 1 of frame 3 is
                        // at 3 * 2 + 1 = 7. Each channel gets its own array because the plot draws
                        // one contiguous line at a time.
                        const double v = signal.data[size_t(i) * size_t(channels) + size_t(c)];
                        lines[size_t(c)][size_t(i)] = v;
                        range.minimum = std::min(range.minimum, v);
                        range.maximum = std::max(range.maximum, v);
                    }
                }
                // The samples have been copied into lines by now. signal.data must not be read
                // after this call.
                Audio_EngineReleaseDebugSignal();
                const double spread = range.maximum - range.minimum;
                // Half the spread is added above and below: a signal seen between -0.5 and 0.5
                // gets an axis from -1 to 1. A nearly flat signal gets a fixed margin of 0.5, so
                // the axis doesn't shrink to nothing.
                const double e = spread > 0.000001 ? spread * 0.5 : 0.5;
                if (overlay_plot::BeginPlot("##MainMix", ImVec2(-1, 200))) {
                    overlay_plot::SetupAxes(nullptr, nullptr, false, false);
                    overlay_plot::SetupAxesLimits(0, frames, range.minimum - e, range.maximum + e);
                    for (int c = 0; c < channels; ++c) {
                        char name[16];
                        std::snprintf(name, sizeof name, "ch%d", c);
                        overlay_plot::PlotLine(name, lines[size_t(c)].data(), frames, 0, 1);
                    }
                    overlay_plot::EndPlot();
                }
            }
            int count = 0;
            const std::unique_ptr<VXAL_SourceDebugInfo[]> records = Audio_EngineGetDebugInfo(&count);
            if (records == nullptr) count = 0;
            if (ImGui::BeginTable("Sources", 8)) {
                static const struct {
                    const char* name;
                    float width;
                } kColumns[] = {{"source", 45},   {"buffer", 45}, {"syncSource", 70}, {"numQueued", 65},
                                {"gain", 40},     {"name", 100},  {"pos", 80}};
                for (const auto& c : kColumns) ImGui::TableSetupColumn(c.name, ImGuiTableColumnFlags_WidthFixed, c.width);
                ImGui::TableHeadersRow();
                for (int r = 0; r < count; ++r) {
                    const VXAL_SourceDebugInfo& info = records[size_t(r)];
                    // ImGui packs these as alpha, blue, green, red from the top byte down, so
                    // states 1 to 5 show as magenta, white, yellow, cyan and red.
                    static const ImU32 kStateColours[] = {0xffff00ff, 0xffffffff, 0xff00ffff, 0xffffff00, 0xff0000ff};
                    // State 1 is entry 0 of the colours. Records with a state outside 1 to 5 get
                    // no row, and the test comes before TableNextRow so that no blank one is left.
                    if (info.state < 1 || info.state > 5) continue;
                    const ImVec4 colour = ImGui::ColorConvertU32ToFloat4(kStateColours[info.state - 1]);
                    ImGui::TableNextRow();
                    ImGui::TableNextColumn();
                    ImGui::TextColored(colour, "%d", info.source);
                    ImGui::TableNextColumn();
                    ImGui::TextColored(colour, "%d", info.buffer);
                    ImGui::TableNextColumn();
                    ImGui::TextColored(colour, "%d", info.syncSource);
                    ImGui::TableNextColumn();
                    ImGui::TextColored(colour, "%d", info.numQueued);
                    ImGui::TableNextColumn();
                    ImGui::TextColored(colour, "%d", info.gain);
                    ImGui::TableNextColumn();
                    ImGui::TextColored(colour, "%-10s", info.name ? info.name : "");
                    ImGui::TableNextColumn();
                    ImGui::TextColored(colour, "%08x", info.pos);
                }
                ImGui::EndTable();
            }
        }
        // ImGui wants EndChild even when BeginChild returned false, unlike EndTable and the plot's
        // end, which are called only after a successful begin.
        ImGui::EndChild();
    }
    UpdateWindowState();
    ImGui::End();
}
