#pragma once
// The GUI coordinate space, the application surface's switches and the
// window-to-GUI conversions, in one record that the drawing and graphics
// layers take over. Until they exist the window-to-GUI transform and the
// view matrix stay the identity and the display is the initial window size.
//
//  G1. An offset of kGuiNoOffset (2^31) was not given and stands for 0.
//  G2. A GUI width or height below 0 follows the application surface, or the
//      display when there is no surface or the GUI is maximised.
//  G3. A setting changed while the GUI pass draws (inGuiZone) is applied at
//      once (Calc_GUI_Scale); otherwise the next GUI pass picks it up.
// Main thread only.
#include <cstdint>

#include "runtime/core/matrix.h"

inline constexpr float kGuiNoOffset = 2147483648.0f;
inline constexpr int32_t kNoApplicationSurface = int32_t(0xFEEEDEADu);
inline constexpr vxMatrix kGuiIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

struct SVXGuiSpace {
    // GUI settings.
    int32_t guiWidth = -1, guiHeight = -1;
    bool maximise = false;
    float xOffset = -1, yOffset = -1;
    float xScale = 1, yScale = 1;
    bool inGuiZone = false;
    // Window pixels to GUI coordinates (translation in m[12], m[13]).
    vxMatrix screenToGui = kGuiIdentity;
    // The view matrix loaded for drawing (the GUI view during the GUI pass).
    vxMatrix view = kGuiIdentity;
    // The window's drawable size in pixels.
    int32_t displayWidth = 0, displayHeight = 0;
    // The application surface.
    int32_t applicationSurface = kNoApplicationSurface;
    bool surfaceAutoDraw = true;
    bool surfaceEnabled = true;
    int32_t applicationWidth = 0, applicationHeight = 0;
    int32_t previousApplicationWidth = 0, previousApplicationHeight = 0;

    // What the drawing layer provides; null until it does.
    // Recomputes screenToGui (and the GUI view) from the settings.
    void (*calcGuiScale)() = nullptr;
    // The window area the application surface is shown in; null: the whole
    // display.
    void (*fullScreenOffset)(int* left, int* top, int* right, int* bottom) = nullptr;
};
extern SVXGuiSpace g_GuiSpace;

// Every setting to its start value (the drawing hooks kept), identity
// matrices, no application surface, and the display and application sizes
// the given window size.
void GuiSpace_Reset(int displayWidth, int displayHeight);

// display_set_gui_size: a fixed GUI size, not maximised, no offsets, scale 1.
void GuiSpace_SetSize(int width, int height);
// display_set_gui_maximise over its arguments (count and values; any count):
// maximised at GUI size -1; two arguments set both scales unless both are
// -1; one, three or four set x scale, then y scale and x offset, then y
// offset.
void GuiSpace_SetMaximise(int argc, const double* args);
// display_get_gui_width / _height: the GUI size (G2) divided by the scale (1
// for a scale of 0), truncated.
double GuiSpace_Width();
double GuiSpace_Height();

// application_surface_enable: the current application size becomes the
// previous one when the surface was enabled.
void GuiSpace_SurfaceEnable(bool enable);

// Applies the GUI settings now (the drawing layer's recompute, when present).
void Calc_GUI_Scale();
// Where the application surface is shown in the window.
void Get_FullScreenOffset(int* left, int* top, int* right, int* bottom);

// Window position to GUI coordinates through screenToGui.
void ConvertRawToGUI(float x, float y, float* guiX, float* guiY);
float mouse_x_to_gui(float x, float y);
float mouse_y_to_gui(float x, float y);
// GUI coordinates back to the window through the view matrix; meaningful
// while the GUI view is loaded.
float gui_x_to_mouse_x(float x, float y);
float gui_y_to_mouse_y(float x, float y);
