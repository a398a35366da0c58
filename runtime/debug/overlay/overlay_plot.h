#pragma once
// A small plot layer on a window's draw list for the overlay's graphs: one
// plot at a time between BeginPlot and EndPlot, its axes forced or fitted to
// the lines, lines from (x, y) pairs or from values, a legend in the
// north-east corner laid out horizontally, and named qualitative colour maps.
// Main thread, inside a Dear ImGui frame.
#include <imgui.h>

#include <cstdint>

namespace overlay_plot {

// Adds a colour map of `count` packed colours (red in the low byte) under
// `name`; returns its index (an existing name keeps its map and index).
int AddColormap(const char* name, const uint32_t* colours, int count);
// While pushed, line i takes entry i of the map; without one, a default cycle.
void PushColormap(const char* name);
void PopColormap();

// The plot's frame and background colours (packed) until EndPlot.
void SetFrameColours(ImU32 frame, ImU32 background);

// Reserves an item of `size` (a negative width fills the row) and begins a
// plot; false when it is clipped away (nothing else is to be called then).
bool BeginPlot(const char* id, ImVec2 size);
// Axis labels (may be null) and whether each axis fits the lines' extent.
void SetupAxes(const char* xLabel, const char* yLabel, bool fitX, bool fitY);
// Limits forced for this frame (replacing a fit).
void SetupAxesLimits(double xMin, double xMax, double yMin, double yMax);
// The x axis' limits forced for this frame; the y axis keeps its fit.
void SetupAxisLimitsX(double xMin, double xMax);
// Lines from `count` (x, y) float pairs, read from `offset` on (wrapping),
// `stride` bytes apart.
void PlotLine(const char* name, const float* xs, const float* ys, int count, int offset, int stride);
// Lines from values: point k at x = xStart + k * xStep.
void PlotLine(const char* name, const double* values, int count, double xStart, double xStep);
void PlotLine(const char* name, const int* values, int count, double xStart, double xStep);
// Draws the lines and the legend.
void EndPlot();

// Where the last plot's data (x, y) was drawn, in screen pixels (tests).
ImVec2 LastPlotPoint(double x, double y);

}  // namespace overlay_plot
