#pragma once
// The window module: the table of defined views, window <-> view <-> room
// conversions through the letterboxed application surface, the mouse in
// window, view and room terms, the window's colour and caption, the rules
// that bring a window back onto a display, and the GR_Window_* entry points
// over the platform's window.
//
//  W1. Letterbox: with g_KeepAspectRatio and g_bUsingAppSurface the
//      application surface (aw x ah) is fitted into the drawable (dw x dh)
//      keeping its aspect; the bars' offsets round to nearest, ties to even.
//  W2. Conversions that would divide by zero (a zero drawable, an empty
//      port, view or application surface) or give a non-finite number leave
//      their outputs untouched, as an undefined view or empty port does.
//  W3. Candidate views for the position functions are the defined entries
//      whose room view is visible and draws to the application surface;
//      they are tried from 31 down to 0, so the topmost wins.
//  W4. The mouse converted through a view that is undefined or has an empty
//      port reads as the mouse's window position.
//  W5. What the platform and the input layer own is reached through
//      g_WindowPlatform and g_WindowInput; without them the window does
//      nothing and the mouse is at (0, 0).
// Main thread only.
#include <cstdint>
#include <string>

namespace rooms {
struct CViewKV;
}  // namespace rooms

struct SViewDefinition {
    bool defined = false;
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
    float portX = 0, portY = 0, portWidth = 0, portHeight = 0;
    float angle = 0;
    int32_t surfaceId = -1;
    int32_t cameraId = -1;
};
inline constexpr int kMaxViews = 32;
extern SViewDefinition _views[kMaxViews];
extern int32_t _views_count;

extern bool g_AppSurfaceEnabled;
extern bool g_bUsingAppSurface;
extern int32_t g_WindowMinWidth, g_WindowMaxWidth, g_WindowMinHeight, g_WindowMaxHeight;
extern uint32_t g_OutsideViewColour;
extern bool wind_fullscreen;
extern bool wind_fullscreen_borderless;
extern int32_t g_WindowCursorValue;

// The platform's window (W5); every entry may be null.
struct SWindowPlatform {
    void (*setSize)(int w, int h) = nullptr;
    void (*setPosition)(int x, int y) = nullptr;
    void (*center)() = nullptr;
    int (*getX)() = nullptr;
    int (*getY)() = nullptr;
    int (*regionWidth)() = nullptr;
    int (*regionHeight)() = nullptr;
    // The drawing region takes the application surface's size.
    void (*setRegion)(int w, int h) = nullptr;
    // Warps the pointer in window pixels and records it as the live position.
    void (*mouseSet)(int x, int y) = nullptr;
    // Warps the pointer in global display coordinates.
    void (*displayMouseSet)(int x, int y) = nullptr;
    void (*hideCursor)() = nullptr;
    // Shows the pointer in the shape for the cursor value.
    void (*showCursor)(int cursor) = nullptr;
    void (*minimise)() = nullptr;
    void (*restore)() = nullptr;
    void (*setCaption)(const char* text) = nullptr;
    // The window limits changed (g_WindowMin/Max*).
    void (*applyLimits)() = nullptr;
    // The full-screen request changed (taken up by the next graphics reset).
    void (*setFullScreen)(bool on, bool borderless) = nullptr;
    // Records of 8 doubles per screen (overlap with the rectangle, then the
    // screen), allocated with malloc; returns the screen count.
    int (*visibleRects)(double l, double t, double r, double b, double** out) = nullptr;
    // Refresh rate of the main display in Hz, 0 when unknown.
    double (*displayFrequency)() = nullptr;
};
extern SWindowPlatform g_WindowPlatform;

// The input layer's mouse and the frame loop's switches (W5).
struct SWindowInput {
    // Per-step positions of pointer 0-9 (window pixels).
    int (*stepMouseX)(int device) = nullptr;
    int (*stepMouseY)(int device) = nullptr;
    // Live position kept by the mouse events.
    int (*liveMouseX)() = nullptr;
    int (*liveMouseY)() = nullptr;
    int (*deltaX)() = nullptr;
    int (*deltaY)() = nullptr;
    // The next input step reports no movement.
    void (*skipMouseStep)() = nullptr;
    // The input layer's lock flag; the module's own while null.
    bool* mouseLocked = nullptr;
    // A full graphics reset at the start of the next frame.
    void (*requestReset)() = nullptr;
    // The frame loop's automatic-draw flag and timing method.
    bool* drawAutomatic = nullptr;
    int32_t* timingMethod = nullptr;
};
extern SWindowInput g_WindowInput;

void INITIALIZE_Graphics_Window();
void GR_View_Undefine_All();
int GR_Window_Get_Region_Width();
int GR_Window_Get_Region_Height();
void GR_Window_Set_Min_Width(int w);
void GR_Window_Set_Max_Width(int w);
void GR_Window_Set_Min_Height(int h);
void GR_Window_Set_Max_Height(int h);

void GR_Window_View_Define(int view, float portX, float portY, float portW, float portH, float viewX, float viewY,
                           float viewW, float viewH, float angle, int surfaceId, int cameraId);
void GR_Window_View_UnDefine(int view);

// The letterbox offsets (W1).
void GetLetterboxOffsets(int* offX, int* offY);
// Where the application surface lies in the window (g_GuiSpace's
// fullScreenOffset, so Get_FullScreenOffset answers through it).
void Window_FullScreenOffset(int* left, int* top, int* right, int* bottom);
void GR_Window_GUI_Convert(int x, int y, int* guiX, int* guiY);
void GR_Window_View_Convert(int view, int x, int y, int* rx, int* ry, bool toRoom);
void GR_Window_View_Convert_World(int view, float x, float y, int* wx, int* wy);
int GR_Window_Views_Get_ID(int x, int y);
// The running room's view record under the position, null when none.
rooms::CViewKV* GetViewForMouse(int x, int y, int* rx, int* ry, bool toRoom);
void GR_Window_Views_Convert(int x, int y, int* rx, int* ry, bool toRoom);

int GR_Window_Mouse_Get_X();
int GR_Window_Mouse_Get_Y();
int GR_Window_View_Mouse_Get_X(int view);
int GR_Window_View_Mouse_Get_Y(int view);
int GR_Window_Views_Mouse_Get_X(int index);
int GR_Window_Views_Mouse_Get_Y(int index);
void GR_Window_Views_Mouse_Get_XY(int* x, int* y, int index);
void GR_Window_View_Mouse_Set(int view, int x, int y);
void GR_Window_Views_Mouse_Set(int x, int y);

void GR_Window_Set_Rectangle(int x, int y, int w, int h);
void GR_Window_Set_Color(uint32_t colour);
uint32_t GR_Window_Get_Color();
void GR_Window_Set_Caption(const char* text, bool unused);
// Null before the first caption.
const char* GR_Window_Get_Caption();

// Which of `count` screen records (8 doubles each) the window rectangle
// belongs to: the largest overlap, else the nearest when asked, else -1.
int GetDisplayFromWindow(double x, double y, double w, double h, int count, const double* rects, bool nearest);
void EnsureWindowIsVisible();

void GR_Window_Set_FullScreen(bool on);
bool GR_Window_Get_FullScreen();
void GR_Window_Enable_Borderless_Fullscreen(bool on);
bool GR_Window_Get_Borderless_Fullscreen();
void GR_Window_Set_Showborder(bool on);
bool GR_Window_Get_Showborder();
void GR_Window_Mouse_Set(int x, int y);
void GR_Window_Mouse_Set_Locked(bool lock);
bool GR_Window_Mouse_Get_Locked();
int GR_Window_Mouse_Get_Delta_X();
int GR_Window_Mouse_Get_Delta_Y();
void GR_Window_Set_Cursor(int cursor);
int GR_Window_Get_Cursor();
void GR_Window_Center();
void GR_Window_Set_Position(int x, int y);
void GR_Window_Set_Size(int w, int h);
int GR_Window_Get_X();
int GR_Window_Get_Y();
int GR_Window_Get_Width();
// The screen records of the rectangle (malloc'd, the caller frees); count.
int GR_Display_Get_Visible_Rects(double l, double t, double r, double b, double** out);
void GR_Window_Minimise();
void GR_Window_Restore();
