// STAND-IN until the game view lands.
#include "platform/gl_view.h"

namespace kvplatform {

bool GLView_Create(SDL_Window*, int, int) { return false; }
void GLView_Destroy() {}
bool GLView_HasContext() { return false; }
void GLView_BeginRender(bool) {}
void GLView_EndRender(float, float, bool, bool) {}
void GLView_SetSplashFile(const char*) {}
void GLView_SetWaitForVBlank(bool) {}

}  // namespace kvplatform
