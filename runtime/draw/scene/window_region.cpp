/*
 * Holds the view table and the window's settings, and converts window positions to GUI, port and
 * room positions. On the way to the room a position loses the letterbox bars, is scaled to the
 * application surface, has the view's port origin taken off and goes through the inverse matrix of
 * the view's camera. GR_Window_View_Define has to fill a slot before that view can convert
 * anything. Mouse positions come in through g_WindowInput and window operations go out through
 * g_WindowPlatform, where a null hook means a fixed answer or no action.
 */
#include "runtime/draw/scene/window_region.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "runtime/core/console.h"
#include "runtime/core/gui_space.h"
#include "runtime/core/seams.h"
#include "runtime/draw/camera.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/room/room_table.h"

SViewDefinition _views[kMaxViews];
int32_t _views_count = 0;
bool g_AppSurfaceEnabled = true;
bool g_bUsingAppSurface = true;
int32_t g_WindowMinWidth = -1, g_WindowMaxWidth = -1, g_WindowMinHeight = -1, g_WindowMaxHeight = -1;
uint32_t g_OutsideViewColour = 0xFF000000u;
bool wind_fullscreen = false;
bool wind_fullscreen_borderless = false;
int32_t g_WindowCursorValue = 0;
SWindowPlatform g_WindowPlatform;
KV_SEAM(g_WindowPlatform, setSize, setPosition, center, getX, getY, regionWidth, regionHeight, setRegion, mouseSet,
        displayMouseSet, hideCursor, showCursor, minimise, restore, setCaption, applyLimits, setFullScreen,
        visibleRects, displayFrequency);
SWindowInput g_WindowInput;
KV_SEAM(g_WindowInput, stepMouseX, stepMouseY, liveMouseX, liveMouseY, deltaX, deltaY, skipMouseStep, mouseLocked,
        requestReset, drawAutomatic, timingMethod);

namespace {

std::string s_caption;
bool s_hasCaption = false;
bool s_mouseLocked = false;

// Returns a reference so that a write lands in the same flag that reads use: the one g_WindowInput
// points to, or s_mouseLocked without it.
bool& MouseLocked() { return g_WindowInput.mouseLocked ? *g_WindowInput.mouseLocked : s_mouseLocked; }

double AppWidth() { return double(g_GuiSpace.applicationWidth); }
double AppHeight() { return double(g_GuiSpace.applicationHeight); }

// A finite value that fits an int32, truncated towards zero (W2).
bool TruncInt(double v, int* out) {
    // The bounds allow for truncation: -2147483648.9 still becomes the smallest int32. NaN and
    // infinities are refused as well, and out keeps its value on failure.
    if (!std::isfinite(v) || v <= -2147483649.0 || v >= 2147483648.0) return false;
    *out = int(v);
    return true;
}

// With the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int Nearest(double v) { return int(std::nearbyint(v)); }

bool Letterboxed() {
    // The positive sizes tested here are what lets BarsAboveBelow and its callers divide without a
    // check.
    return g_KeepAspectRatio && g_bUsingAppSurface && AppWidth() > 0 && AppHeight() > 0 && g_DeviceWidth > 0 &&
           g_DeviceHeight > 0;
}

// Bars above and below (true) or at the sides.
bool BarsAboveBelow() {
    const double aw = AppWidth(), ah = AppHeight(), dw = g_DeviceWidth, dh = g_DeviceHeight;
    return dh > dw / (aw / ah);
}

bool InView(int view) { return view >= 0 && view < kMaxViews && _views[view].defined; }

// Window position to the application surface's pixels (before the port).
bool ToSurface(int x, int y, double* sx, double* sy) {
    // The bars are cut off first. For a 640x360 surface on a 1280x1024 window with display scales
    // of 1, offY is 152 and h is 720, so window point (640, 512) gives (320, 180), the centre of
    // the surface.
    int offX = 0, offY = 0;
    GetLetterboxOffsets(&offX, &offY);
    const double w = double(g_DeviceWidth) - 2.0 * offX, h = double(g_DeviceHeight) - 2.0 * offY;
    const double scaleX = rooms::g_GuiDisplay.displayScaleX, scaleY = rooms::g_GuiDisplay.displayScaleY;
    if (w == 0 || h == 0 || scaleX == 0 || scaleY == 0) return false;
    *sx = AppWidth() / w / scaleX * double(x - offX);
    *sy = AppHeight() / h / scaleY * double(y - offY);
    return std::isfinite(*sx) && std::isfinite(*sy);
}

// Port-space position of a window position; false when it has none.
bool ToPort(const SViewDefinition& v, int x, int y, int* px, int* py) {
    // Surface position and port origin are truncated separately: 100.2 with a port at 10.9 gives
    // 100 - 10 = 90, not 89.
    double sx = 0, sy = 0;
    int tx = 0, ty = 0, portX = 0, portY = 0;
    if (!ToSurface(x, y, &sx, &sy) || !TruncInt(sx, &tx) || !TruncInt(sy, &ty) || !TruncInt(v.portX, &portX) ||
        !TruncInt(v.portY, &portY))
        return false;
    *px = tx - portX;
    *py = ty - portY;
    return true;
}

bool PortContains(const SViewDefinition& v, int x, int y) {
    double sx = 0, sy = 0;
    int px = 0, py = 0;
    if (!ToSurface(x, y, &sx, &sy) || !TruncInt(sx, &px) || !TruncInt(sy, &py)) return false;
    // The right and bottom edges are outside, so of two ports meeting at x 320 only the right one
    // takes a point there.
    return v.portX <= float(px) && float(px) < v.portX + v.portWidth && v.portY <= float(py) &&
           float(py) < v.portY + v.portHeight;
}

bool IsCandidate(int view) {
    rooms::CRoom* room = rooms::Run_Room;
    if (!room || !InView(view) || view >= int(rooms::kRoomViewCount)) return false;
    const rooms::CViewKV& rv = *room->m_views[view];
    return rv.visible && rv.surfaceId == -1;
}

bool AnyCandidate() {
    for (int i = kMaxViews - 1; i >= 0; --i)
        if (IsCandidate(i)) return true;
    return false;
}

int StepMouseX(int device) { return g_WindowInput.stepMouseX ? g_WindowInput.stepMouseX(device) : 0; }
int StepMouseY(int device) { return g_WindowInput.stepMouseY ? g_WindowInput.stepMouseY(device) : 0; }

bool Overlaps(double x, double y, double w, double h, const double* s) {
    // s[4] to s[7] are left, top, right and bottom; edges that only touch count as overlap.
    return !(x + w < s[4] || s[6] < x || y + h < s[5] || s[7] < y);
}

// Signed distance from the range lo to hi to the screen's range, 0 when they meet: 100 to 300
// against a screen starting at 500 gives 200.
double Gap(double lo, double hi, double screenLo, double screenHi) {
    if (screenLo > hi) return screenLo - hi;
    if (screenHi < lo) return screenHi - lo;
    return 0;
}

}  // namespace

// ---- set-up and region ----

void GR_View_Undefine_All() {
    for (SViewDefinition& v : _views) v.defined = false;
    _views_count = 0;
}

void INITIALIZE_Graphics_Window() {
    g_AppSurfaceEnabled = true;
    g_bUsingAppSurface = true;
    GR_View_Undefine_All();
}

int GR_Window_Get_Region_Width() { return g_WindowPlatform.regionWidth ? g_WindowPlatform.regionWidth() : 640; }
int GR_Window_Get_Region_Height() { return g_WindowPlatform.regionHeight ? g_WindowPlatform.regionHeight() : 480; }

namespace {
void SetLimit(int32_t& limit, int value) {
    // Stored before the call, since the hook gets no arguments.
    limit = value;
    if (g_WindowPlatform.applyLimits) g_WindowPlatform.applyLimits();
}
}  // namespace

void GR_Window_Set_Min_Width(int w) { SetLimit(g_WindowMinWidth, w); }
void GR_Window_Set_Max_Width(int w) { SetLimit(g_WindowMaxWidth, w); }
void GR_Window_Set_Min_Height(int h) { SetLimit(g_WindowMinHeight, h); }
void GR_Window_Set_Max_Height(int h) { SetLimit(g_WindowMaxHeight, h); }

// ---- view table ----

void GR_Window_View_Define(int view, float portX, float portY, float portW, float portH, float viewX, float viewY,
                           float viewW, float viewH, float angle, int surfaceId, int cameraId) {
    if (view < 0 || view >= kMaxViews) return;
    SViewDefinition& v = _views[view];
    // Tested before the slot is overwritten, so defining a view again doesn't raise the count.
    if (!v.defined) ++_views_count;
    // The struct takes the view rectangle first and the port second, the reverse of the
    // parameters.
    v = SViewDefinition{true, viewX, viewY, viewW, viewH, portX, portY, portW, portH, angle, surfaceId, cameraId};
}

void GR_Window_View_UnDefine(int view) {
    if (view < 0 || view >= kMaxViews || !_views[view].defined) return;
    _views[view].defined = false;
    --_views_count;
}

// ---- conversions ----

void GetLetterboxOffsets(int* offX, int* offY) {
    *offX = *offY = 0;
    if (!Letterboxed()) return;
    const double aw = AppWidth(), ah = AppHeight(), dw = g_DeviceWidth, dh = g_DeviceHeight;
    // At most one offset is set: a 640x480 surface on 1920x1080 is shown 1440 wide, leaving 240 on
    // each side.
    if (BarsAboveBelow())
        *offY = Nearest((dh - ah / aw * dw) * 0.5);
    else
        *offX = Nearest((dw - aw / ah * dh) * 0.5);
}

void Window_FullScreenOffset(int* left, int* top, int* right, int* bottom) {
    // right and bottom are edges, not sizes: 640x360 on 1280x1024 gives 0, 152, 1280 and 872.
    GetLetterboxOffsets(left, top);
    const double dw = g_DeviceWidth, dh = g_DeviceHeight;
    if (!Letterboxed()) {
        *right = g_DeviceWidth;
        *bottom = g_DeviceHeight;
        return;
    }
    const double aw = AppWidth(), ah = AppHeight();
    if (BarsAboveBelow()) {
        *right = Nearest(dw);
        *bottom = Nearest(*top + ah / aw * dw);
    } else {
        *right = Nearest(*left + aw / ah * dh);
        *bottom = Nearest(dh);
    }
}

void GR_Window_GUI_Convert(int x, int y, int* guiX, int* guiY) {
    const int64_t dw = g_DeviceWidth, dh = g_DeviceHeight;
    // A negative GUI size stands for the window size, so the position passes through unchanged.
    // With a GUI 640 wide on a window of 1920, x 960 gives 320. A zero window size leaves the
    // output alone.
    const int64_t gw = g_GuiSpace.guiWidth < 0 ? dw : g_GuiSpace.guiWidth;
    const int64_t gh = g_GuiSpace.guiHeight < 0 ? dh : g_GuiSpace.guiHeight;
    if (dw != 0) *guiX = int(int64_t(x) * gw / dw);
    if (dh != 0) *guiY = int(int64_t(y) * gh / dh);
}

// Writes the port position first and replaces it with the room position only when a camera is
// found and both coordinates fit. An earlier failure leaves rx and ry untouched, so a caller that
// needs a defined result sets them beforehand.
void GR_Window_View_Convert(int view, int x, int y, int* rx, int* ry, bool toRoom) {
    if (!InView(view)) return;
    const SViewDefinition& v = _views[view];
    if (v.portWidth == 0 || v.portHeight == 0) return;
    int px = 0, py = 0;
    if (!ToPort(v, x, y, &px, &py)) return;
    *rx = px;
    *ry = py;
    if (!toRoom) return;
    CCamera* camera = g_CM.GetCamera(v.cameraId);
    if (!camera) return;
    // The inverse matrix is read next and has to match the camera's current state.
    camera->RebuildIfDirty();
    // Maps the port to -1..1: in a port 640 wide, px 0 gives -1 and px 320 gives 0. y isn't turned
    // over.
    const double nx = double(px) / v.portWidth * 2 - 1, ny = double(py) / v.portHeight * 2 - 1;
    const vxMatrix m = camera->GetInvViewProjMat();
    int outX = 0, outY = 0;
    // Row-vector product with z 0 and no division by w. Adding 0.5 before truncation rounds
    // positive results to the nearest integer, 10.6 to 11.
    if (!TruncInt(m.at(0, 0) * nx + m.at(1, 0) * ny + m.at(3, 0) + 0.5, &outX) ||
        !TruncInt(m.at(0, 1) * nx + m.at(1, 1) * ny + m.at(3, 1) + 0.5, &outY))
        return;
    *rx = outX;
    *ry = outY;
}

void GR_Window_View_Convert_World(int view, float x, float y, int* wx, int* wy) {
    *wx = Nearest(x);
    *wy = Nearest(y);
    if (!InView(view)) return;
    const SViewDefinition& v = _views[view];
    if (v.viewWidth == 0 || v.viewHeight == 0) return;
    CCamera* camera = g_CM.GetCamera(v.cameraId);
    if (!camera) return;
    const vxMatrix m = camera->GetViewProjMat();
    const double cx = x * m.at(0, 0) + y * m.at(1, 0) + m.at(3, 0);
    const double cy = x * m.at(0, 1) + y * m.at(1, 1) + m.at(3, 1);
    const double cw = x * m.at(0, 3) + y * m.at(1, 3) + m.at(3, 3);
    int outX = 0, outY = 0;
    // From -1..1 to the port: 0 in a port 640 wide at x 100 gives 420. A cw of 0 yields infinity
    // or NaN, which TruncInt refuses.
    if (!TruncInt((cx / cw * 0.5 + 0.5) * v.portWidth + v.portX, &outX) ||
        !TruncInt((cy / cw * 0.5 + 0.5) * v.portHeight + v.portY, &outY))
        return;
    *wx = outX;
    *wy = outY;
}

int GR_Window_Views_Get_ID(int x, int y) {
    if (!rooms::Run_Room) return -1;
    for (int i = kMaxViews - 1; i >= 0; --i)
        if (IsCandidate(i) && PortContains(_views[i], x, y)) return i;
    return -1;
}

rooms::CViewKV* GetViewForMouse(int x, int y, int* rx, int* ry, bool toRoom) {
    rooms::CRoom* room = rooms::Run_Room;
    if (!room) return nullptr;
    for (int i = kMaxViews - 1; i >= 0; --i) {
        if (!IsCandidate(i)) continue;
        // Converted before the port test, so a point outside every port still leaves the result of
        // the lowest candidate whose conversion worked, along with a null return.
        GR_Window_View_Convert(i, x, y, rx, ry, toRoom);
        if (PortContains(_views[i], x, y)) return room->m_views[i];
    }
    return nullptr;
}

// Without a room only the bars are taken off; without a candidate view the whole room is spread
// over the area inside the bars; else views are tried from the highest down, with the same
// leftover result as in GetViewForMouse.
void GR_Window_Views_Convert(int x, int y, int* rx, int* ry, bool toRoom) {
    int offX = 0, offY = 0;
    GetLetterboxOffsets(&offX, &offY);
    rooms::CRoom* room = rooms::Run_Room;
    if (!room) {
        *rx = x - offX;
        *ry = y - offY;
        return;
    }
    if (!AnyCandidate()) {
        const double w = double(g_DeviceWidth) - 2.0 * offX, h = double(g_DeviceHeight) - 2.0 * offY;
        int outX = 0, outY = 0;
        if (w == 0 || h == 0 || !TruncInt(double(x - offX) * room->m_width / w, &outX) ||
            !TruncInt(double(y - offY) * room->m_height / h, &outY))
            return;
        *rx = outX;
        *ry = outY;
        return;
    }
    for (int i = kMaxViews - 1; i >= 0; --i) {
        if (!IsCandidate(i)) continue;
        GR_Window_View_Convert(i, x, y, rx, ry, toRoom);
        if (PortContains(_views[i], x, y)) return;
    }
}

// ---- mouse ----

int GR_Window_Mouse_Get_X() { return StepMouseX(0); }
int GR_Window_Mouse_Get_Y() { return StepMouseY(0); }

int GR_Window_View_Mouse_Get_X(int view) {
    // Preset to the window position, which is what an undefined view returns.
    int x = StepMouseX(0), y = StepMouseY(0);
    GR_Window_View_Convert(view, StepMouseX(0), StepMouseY(0), &x, &y, true);
    return x;
}

int GR_Window_View_Mouse_Get_Y(int view) {
    int x = StepMouseX(0), y = StepMouseY(0);
    GR_Window_View_Convert(view, StepMouseX(0), StepMouseY(0), &x, &y, true);
    return y;
}

void GR_Window_Views_Mouse_Get_XY(int* x, int* y, int index) {
    if (index < 0 || index > 9) {
        *x = *y = 0;
        return;
    }
    const int wx = StepMouseX(index), wy = StepMouseY(index);
    *x = wx;
    *y = wy;
    if (!rooms::Run_Room) return;
    GR_Window_Views_Convert(wx, wy, x, y, true);
}

int GR_Window_Views_Mouse_Get_X(int index) {
    int x = 0, y = 0;
    GR_Window_Views_Mouse_Get_XY(&x, &y, index);
    return x;
}

int GR_Window_Views_Mouse_Get_Y(int index) {
    int x = 0, y = 0;
    GR_Window_Views_Mouse_Get_XY(&x, &y, index);
    return y;
}

void GR_Window_View_Mouse_Set(int view, int x, int y) {
    // Without this test an undefined or empty view would pass its room position straight through
    // as a window position and the cursor would jump.
    if (!InView(view) || _views[view].viewWidth == 0 || _views[view].viewHeight == 0) return;
    int wx = 0, wy = 0;
    GR_Window_View_Convert_World(view, float(x), float(y), &wx, &wy);
    GR_Window_Mouse_Set(wx, wy);
}

void GR_Window_Views_Mouse_Set(int x, int y) {
    // The lowest defined view is used, visible or not, where reading the mouse starts from the
    // highest.
    for (int i = 0; i < kMaxViews; ++i)
        if (_views[i].defined) return GR_Window_View_Mouse_Set(i, x, y);
}

// ---- window properties ----

void GR_Window_Set_Rectangle(int x, int y, int w, int h) {
    GR_Window_Set_Position(x, y);
    GR_Window_Set_Size(w, h);
}

void GR_Window_Set_Color(uint32_t colour) { g_OutsideViewColour = colour | 0xFF000000u; }
uint32_t GR_Window_Get_Color() { return g_OutsideViewColour & 0xFFFFFFu; }

void GR_Window_Set_Caption(const char* text, bool) {
    // Null becomes empty text. The copy kept here is what GR_Window_Get_Caption points into, so
    // that pointer holds only until the next call.
    s_caption = text ? text : "";
    s_hasCaption = true;
    if (g_WindowPlatform.setCaption) g_WindowPlatform.setCaption(s_caption.c_str());
}

const char* GR_Window_Get_Caption() { return s_hasCaption ? s_caption.c_str() : nullptr; }

// ---- displays ----

int GetDisplayFromWindow(double x, double y, double w, double h, int count, const double* rects, bool nearest) {
    int best = -1, closest = -1;
    // Starting at -1 lets a display that the window merely touches, with area 0, win over no
    // display; equal areas keep the lower index.
    double bestArea = -1, closestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < count; ++i) {
        const double* s = rects + 8 * i;
        if (Overlaps(x, y, w, h, s)) {
            const double area =
                (std::min(s[6], x + w) - std::max(s[4], x)) * (std::min(s[7], y + h) - std::max(s[5], y));
            if (area > bestArea) {
                bestArea = area;
                best = i;
            }
        } else {
            const double dx = Gap(x, x + w, s[4], s[6]), dy = Gap(y, y + h, s[5], s[7]);
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d < closestDistance) {
                closestDistance = d;
                closest = i;
            }
        }
    }
    if (best >= 0) return best;
    return nearest ? closest : -1;
}

void EnsureWindowIsVisible() {
    const double x = GR_Window_Get_X(), y = GR_Window_Get_Y();
    const double w = g_DeviceWidth, h = g_DeviceHeight;
    double* rects = nullptr;
    // The hook's array is released here with std::free, so it has to come from malloc and hold 8
    // doubles for each rectangle.
    const int count = GR_Display_Get_Visible_Rects(x, y, x + w, y + h, &rects);
    if (count < 1 || !rects) {
        std::free(rects);
        return;
    }
    for (int i = 0; i < count; ++i)
        if (Overlaps(x, y, w, h, rects + 8 * i)) {
            std::free(rects);
            return;
        }
    const int n = GetDisplayFromWindow(x, y, w, h, count, rects, true);
    const double* s = rects + 8 * n;
    double nx = x, ny = y;
    // Moves the window just inside on the side where it lies: with a screen from 0 to 1920, a
    // window 800 wide at 2000 goes to 1920 - 800 = 1120, and one at -900 goes to 0.
    if (s[4] > x + w)
        nx = s[4];
    else if (s[6] < x)
        nx = s[6] - w;
    if (s[5] > y + h)
        ny = s[5];
    else if (s[7] < y)
        ny = s[7] - h;
    std::free(rects);
    GR_Window_Set_Position(int(nx), int(ny));
    GR_Window_Set_Size(int(w), int(h));
}

// ---- platform entry points ----

void GR_Window_Set_FullScreen(bool on) {
    wind_fullscreen = on;
    // The borderless choice is read at the switch; changing it later takes effect with the next
    // call.
    if (g_WindowPlatform.setFullScreen) g_WindowPlatform.setFullScreen(on, wind_fullscreen_borderless);
    if (g_WindowInput.requestReset) g_WindowInput.requestReset();
}
bool GR_Window_Get_FullScreen() { return wind_fullscreen; }
void GR_Window_Enable_Borderless_Fullscreen(bool on) { wind_fullscreen_borderless = on; }
bool GR_Window_Get_Borderless_Fullscreen() { return wind_fullscreen_borderless; }
void GR_Window_Set_Showborder(bool) {}
bool GR_Window_Get_Showborder() { return true; }

void GR_Window_Mouse_Set(int x, int y) {
    if (g_WindowPlatform.mouseSet) g_WindowPlatform.mouseSet(x, y);
}

void GR_Window_Mouse_Set_Locked(bool lock) {
    bool& locked = MouseLocked();
    if (lock == locked) return;
    if (g_WindowInput.skipMouseStep) g_WindowInput.skipMouseStep();
    locked = lock;
    // Locking hides the cursor; unlocking leaves it hidden until GR_Window_Set_Cursor is called.
    if (lock && g_WindowCursorValue != -1) {
        g_WindowCursorValue = -1;
        if (g_WindowPlatform.hideCursor) g_WindowPlatform.hideCursor();
    }
}

bool GR_Window_Mouse_Get_Locked() { return MouseLocked(); }
int GR_Window_Mouse_Get_Delta_X() { return g_WindowInput.deltaX ? g_WindowInput.deltaX() : 0; }
int GR_Window_Mouse_Get_Delta_Y() { return g_WindowInput.deltaY ? g_WindowInput.deltaY() : 0; }

void GR_Window_Set_Cursor(int cursor) {
    // While locked, a requested cursor is dropped rather than remembered.
    if (MouseLocked()) cursor = -1;
    if (cursor == g_WindowCursorValue) return;
    g_WindowCursorValue = cursor;
    if (cursor == -1) {
        if (g_WindowPlatform.hideCursor) g_WindowPlatform.hideCursor();
    } else if (g_WindowPlatform.showCursor) {
        g_WindowPlatform.showCursor(cursor);
    }
}

int GR_Window_Get_Cursor() { return g_WindowCursorValue; }

void GR_Window_Center() {
    if (g_WindowPlatform.center) g_WindowPlatform.center();
}

void GR_Window_Set_Position(int x, int y) {
    if (g_WindowPlatform.setPosition) g_WindowPlatform.setPosition(x, y);
}

void GR_Window_Set_Size(int w, int h) {
    // A size with a zero or negative side is ignored as a whole.
    if (w > 0 && h > 0 && g_WindowPlatform.setSize) g_WindowPlatform.setSize(w, h);
}

int GR_Window_Get_X() { return g_WindowPlatform.getX ? g_WindowPlatform.getX() : 0; }
int GR_Window_Get_Y() { return g_WindowPlatform.getY ? g_WindowPlatform.getY() : 0; }
int GR_Window_Get_Width() { return g_DeviceWidth; }

// Clears out first, so the caller can free it even when there is no hook.
int GR_Display_Get_Visible_Rects(double l, double t, double r, double b, double** out) {
    *out = nullptr;
    return g_WindowPlatform.visibleRects ? g_WindowPlatform.visibleRects(l, t, r, b, out) : 0;
}

void GR_Window_Minimise() {
    dbg_csol->Output("Minimising window\n");
    if (g_WindowPlatform.minimise) g_WindowPlatform.minimise();
}

void GR_Window_Restore() {
    dbg_csol->Output("Attempting to restore window\n");
    if (g_WindowPlatform.restore) g_WindowPlatform.restore();
}
