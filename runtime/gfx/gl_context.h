#pragma once
// The back end's contact with the OpenGL context: preparing it when the
// window opens, the capability probe, scene brackets, viewport and scissor
// in top-left coordinates, surface format support and the release of the
// back end's GL objects at shutdown. Main thread, context current.
//
//  C1. The probe runs once (Graphics::OpenWindow); afterwards every decision
//      about formats, stencil, anisotropy and LOD bias is a flag read.
//  C2. Viewport and scissor take top-left coordinates; y is flipped only
//      while the window is the target (g_RenderTargetActive 1).
#include <cstdint>
#include <string>

class CDS_Map;

// What the platform gives the back end; filled by the platform layer's
// start-up. A null hook does nothing (or answers the default noted).
struct SGraphicsPlatform {
    bool (*createOpenGLContext)() = nullptr;  // the view already owns it
    void (*graphicsResetM)() = nullptr;
    int (*windowHeight)() = nullptr;  // null: g_DeviceHeight
    void (*warpMouse)(int x, int y) = nullptr;
    // The mouse position the input layer last recorded (display pixels).
    int (*mouseX)() = nullptr;
    int (*mouseY)() = nullptr;
};
extern SGraphicsPlatform g_GraphicsPlatform;

// Context and frame state.
extern bool g_GraphicsInitialised;
extern int begin_end;   // 1 inside a scene
extern int g_SceneBegin;  // scenes begun
extern bool g_fFlip;      // frame ready: set by Flip, read and reset by the view
extern uint8_t g_Sync;    // vertical sync wanted (swap interval; the frame loop and the view read it)
extern bool g_InterpolatePixels, g_KeepAspectRatio;
extern int g_DisplayWidth, g_DisplayHeight;  // 1024 x 768 until the view knows
extern int g_DeviceWidth, g_DeviceHeight;    // the window's drawing buffer
extern int old_view_port_x, old_view_port_y, old_view_port_w, old_view_port_h;
extern int g_scissorRect[4];

// Capabilities (C1).
extern int g_GLVersionMajor, g_GLVersionMinor;
extern std::string g_GLSLVersionString;
extern int MAX_TEXTURE_SIZE;
extern bool g_SupportVBOs, g_SupportNPOT, g_Support24bitDepth, g_SupportPackedDepthStencil,
    g_SupportSeparate8bitStencil;
extern float g_MaxLODBias;
extern bool g_SupportAniso;
extern int g_MaxAniso;
// Immutable texture storage (glTexStorage2D): version 4.2 or the extension,
// with its entry point loaded.
extern bool g_SupportTextureStorage;
extern bool g_SupportDepthTexture, g_SupportMinMaxBlending, g_SupportMinMaxLOD, g_SupportLODBias;
extern bool g_SupportHalfFloatSurfs, g_SupportSubFourChannelHalfFloatSurfs, g_HalfFloatSurfsUseSizedFormats,
    g_SupportFloatSurfs, g_SupportSubFourChannelFloatSurfs, g_FloatSurfsUseSizedFormats,
    g_SupportSubFourChannelIntSurfs, g_IntSurfsUseSizedFormats;
// The driver rasterises on the CPU (llvmpipe, softpipe, swrast): a copy of
// unflipped rows between framebuffer objects of one format is a memory copy
// there, while any flipped or scaled copy is shaded pixel by pixel.
extern bool g_RasterisesOnCpu;
// The window's colour buffer keeps its 8-bit channels in memory as blue,
// green, red, alpha (an X window's or an EGL window-system surface's usual
// order); set by the platform layer when it makes the window's context.
// Where the rasteriser is on the CPU, RGBA8 render targets are stored in
// that order too, so that copying one onto the window is a memory copy and
// not a conversion shaded pixel by pixel. What GL reads, writes and samples
// is the same in either order.
extern bool g_WindowStoresBGRA;

namespace Graphics {

// Flag bit 3: interpolate pixels; bit 4: keep the aspect ratio.
bool OpenWindow(void* view, int width, int height, int flags);
void SceneBegin();
void SceneEnd();
bool Flip();
void SetVSync(bool sync);
void SetMultiSample(int count);
void EndInit();
void UpdateWindowSize();
void Quit();
bool PickResolution(int width, int height);
bool CheckDoFrameFirst();
bool GraphicsReset();
bool ShadersSupported();
// C2.
void SetViewPort(int x, int y, int width, int height);
void ScissorRect(int x, int y, int width, int height);
bool IsTextureFormatSupported(int format);

}  // namespace Graphics

void GetOpenGLInfo();
// Whole-word test: an occurrence counts when the character after it is not a
// letter, digit or '_'.
bool HasExtension(const char* extensions, const char* name);
// Sets g_GLVersionMajor/Minor from a GL version string; false when it has
// not two numbers (the ES names are then tried).
bool ParseVersionString(const char* text);
bool CheckGLVersion(int major, int minor);
void GLError(const char* tag);
// "OpenGL Error Check: %s: 0x%04X\n" when an error is pending.
void GLErrorCheck(const char* tag);
void AddGraphicsInfo(CDS_Map* map);
void InitOGLResources();
void InvalidateOGLResources();
void DeleteOGLResources();
void DisplayReset();
void ExitFullScreen();
int Graphics_DisplayWidth();
int Graphics_DisplayHeight();
// The window's height in pixels (the platform's, else g_DeviceHeight).
int GR_Window_Get_Height();
// Releases every back-end GL object and record (at quit), then reports the
// frames, batch draw calls and GL objects left since the window opened:
// "Graphics: %d frames, %lld batch draw calls, %d GL objects left\n".
void FINALIZE_Graphics_Display();
// Notes the GL objects alive now (names 1..4096 of each kind), so that what
// the back end leaves can be counted at the end.
void GLObjects_RecordStart();
// Objects alive now that were not at GLObjects_RecordStart.
int GLObjects_LeftSinceStart();
