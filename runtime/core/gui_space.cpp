/*
 * Keeps the GUI layer's size, scale and offsets in one global record, answers size queries from it
 * and converts points between mouse and GUI coordinates. Setting a size or maximising replaces the
 * earlier choice and, inside a GUI zone, runs the scale hook at once. The conversions only read
 * the record's matrices, so these must be up to date beforehand.
 */
#include "runtime/core/gui_space.h"

#include <cmath>
#include "runtime/core/seams.h"

SVXGuiSpace g_GuiSpace;
KV_SEAM(g_GuiSpace, calcGuiScale, fullScreenOffset);

namespace {

// G2, then the scale.
double GuiExtent(int32_t size, int32_t display, int32_t application, float scale) {
    const SVXGuiSpace& g = g_GuiSpace;
    int32_t extent = size;
    // A negative size means that none was fixed, so the extent follows the display or the
    // application surface.
    if (extent < 0) extent = (g.applicationSurface == kNoApplicationSurface || g.maximise) ? display : application;
    // A scale of 0 counts as 1 to avoid dividing by zero. An extent of 1366 at scale 1.5 gives
    // 910, the fraction dropped.
    const double s = scale == 0 ? 1.0 : double(scale);
    return std::trunc(double(extent) / s);
}

}  // namespace

void GuiSpace_Reset(int displayWidth, int displayHeight) {
    SVXGuiSpace fresh;
    // The two hooks are carried over, since the fresh record would otherwise lose them.
    fresh.calcGuiScale = g_GuiSpace.calcGuiScale;
    fresh.fullScreenOffset = g_GuiSpace.fullScreenOffset;
    g_GuiSpace = fresh;
    g_GuiSpace.displayWidth = g_GuiSpace.applicationWidth = g_GuiSpace.previousApplicationWidth = displayWidth;
    g_GuiSpace.displayHeight = g_GuiSpace.applicationHeight = g_GuiSpace.previousApplicationHeight = displayHeight;
}

void GuiSpace_SetSize(int width, int height) {
    SVXGuiSpace& g = g_GuiSpace;
    g.guiWidth = width;
    g.guiHeight = height;
    g.maximise = false;
    g.xOffset = g.yOffset = kGuiNoOffset;
    g.xScale = g.yScale = 1;
    if (g.inGuiZone) Calc_GUI_Scale();
}

void GuiSpace_SetMaximise(int argc, const double* args) {
    SVXGuiSpace& g = g_GuiSpace;
    g.maximise = true;
    g.xOffset = g.yOffset = kGuiNoOffset;
    g.xScale = g.yScale = 1;
    g.guiWidth = g.guiHeight = -1;
    if (argc == 2) {
        // The pair (-1, -1) keeps the scale of 1 set above.
        if (args[0] != -1 || args[1] != -1) {
            g.xScale = float(args[0]);
            g.yScale = float(args[1]);
        }
    } else if (argc >= 1) {
        // One argument sets the x scale alone; three add the y scale and x offset, and a fourth
        // the y offset.
        g.xScale = float(args[0]);
        if (argc >= 3) {
            g.yScale = float(args[1]);
            g.xOffset = float(args[2]);
        }
        if (argc >= 4) g.yOffset = float(args[3]);
    }
    if (g.inGuiZone) Calc_GUI_Scale();
}

double GuiSpace_Width() {
    const SVXGuiSpace& g = g_GuiSpace;
    return GuiExtent(g.guiWidth, g.displayWidth, g.applicationWidth, g.xScale);
}

double GuiSpace_Height() {
    const SVXGuiSpace& g = g_GuiSpace;
    return GuiExtent(g.guiHeight, g.displayHeight, g.applicationHeight, g.yScale);
}

void GuiSpace_SurfaceEnable(bool enable) {
    SVXGuiSpace& g = g_GuiSpace;
    // Saved only while the surface is on, so switching it off twice keeps the size it had when
    // last in use.
    if (g.surfaceEnabled) {
        g.previousApplicationWidth = g.applicationWidth;
        g.previousApplicationHeight = g.applicationHeight;
    }
    g.surfaceEnabled = enable;
}

void Calc_GUI_Scale() {
    if (g_GuiSpace.calcGuiScale != nullptr) g_GuiSpace.calcGuiScale();
}

void Get_FullScreenOffset(int* left, int* top, int* right, int* bottom) {
    if (g_GuiSpace.fullScreenOffset != nullptr) {
        g_GuiSpace.fullScreenOffset(left, top, right, bottom);
        return;
    }
    *left = *top = 0;
    *right = g_GuiSpace.displayWidth;
    *bottom = g_GuiSpace.displayHeight;
}

void ConvertRawToGUI(float x, float y, float* guiX, float* guiY) {
    // Elements 12 and 13 hold the translation; there is no division by w.
    const float* m = g_GuiSpace.screenToGui.m;
    *guiX = x * m[0] + y * m[4] + m[12];
    *guiY = x * m[1] + y * m[5] + m[13];
}

float mouse_x_to_gui(float x, float y) {
    float gx, gy;
    ConvertRawToGUI(x, y, &gx, &gy);
    return gx;
}

float mouse_y_to_gui(float x, float y) {
    float gx, gy;
    ConvertRawToGUI(x, y, &gx, &gy);
    return gy;
}

float gui_x_to_mouse_x(float x, float y) {
    const float* v = g_GuiSpace.view.m;
    // The view matrix gives a position relative to the display's centre. The half is an integer
    // division: a width of 1367 adds 683.
    return float(g_GuiSpace.displayWidth / 2) + (x * v[0] + y * v[4] + v[12]);
}

float gui_y_to_mouse_y(float x, float y) {
    const float* v = g_GuiSpace.view.m;
    return float(g_GuiSpace.displayHeight / 2) + (x * v[1] + y * v[5] + v[13]);
}
