// STAND-IN: asynchronous sprite loading. The run-time sprite loading subject
// replaces this file once the texture load manager takes sprite requests;
// until then an asynchronous load is refused and no request finishes.
#include "runtime/draw/sprite.h"

bool CSprite::LoadFromFileAsync(const char*, int, int, int, bool, bool) { return false; }
bool CSprite::SetupFromRequest(SSpriteLoadRequest*) { return false; }
