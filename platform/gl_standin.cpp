// STAND-IN bodies until the game view's drawing lands.
#include "platform/gl_standin.h"

namespace kvplatform::standin {

void BeginDraw(int, int) {}
void FillRect(float, float, float, float, uint32_t, float) {}
void DrawText(float, float, const char*, uint32_t, float) {}
float TextWidth(const char*) { return 0; }
float LineHeight() { return 0; }
bool LoadPng(const char*, STexture*) { return false; }
void DrawTexture(const STexture&, float, float, float, float) {}
void FreeTexture(STexture* texture) { *texture = {}; }

}  // namespace kvplatform::standin
