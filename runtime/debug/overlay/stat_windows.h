#pragma once
// The "FPS" and "Memory" windows of the overlay.
#include <imgui.h>

#include <vector>

#include "runtime/debug/overlay/overlay_frame.h"

// One series of a scrolling graph: up to maxSize points, then each new point
// overwrites the oldest (offset is the slot the next one takes).
struct ScrollingBuffer {
    int maxSize = 2000;
    int offset = 0;
    std::vector<ImVec2> data;
    ScrollingBuffer() { data.reserve(2000); }
    void AddPoint(float x, float y);
};

class KVFPSWindow : public KVDebugWindowBase {
public:
    KVFPSWindow();
    void Render() override;

    std::vector<ScrollingBuffer> buffers;  // 0 the frame, i the i-th block (stacked)
    double yTop = 0;                       // seconds
    float time = 0;                        // summed time steps, seconds
    float history = 10;                    // seconds shown
    bool stacked = false;
    int framesToSkip = 5;
    int bufferCount = 0;
    int colourMap = -1;

private:
    void TitleBar(const char* title);
};

class KVMemoryView : public KVDebugWindowBase {
public:
    KVMemoryView();
    void Render() override;

    std::vector<double> allocated, freeBytes;  // megabytes, the last 999 frames
    std::vector<int> touched, collected;
    int frameCounter = 0;
};

class KVAudioWindow : public KVDebugWindowBase {
public:
    KVAudioWindow();
    void Render() override;
};

// The running extent of the audio window's mix plot (it widens, never shrinks).
struct AudioPlotRange {
    double minimum = 1.7976931348623157e308;
    double maximum = 2.2250738585072014e-308;
    bool debugModeOn = false;
};
extern AudioPlotRange g_audioPlotRange;
