// Textures of the built-in image store.
#include "runtime/core/image_store.h"
#include "runtime/gfx/texture.h"

Texture* RomDisk::LoadTexture(int i) {
    SImageInfo info;
    return Graphics::CreateTextureFromFile(Load(i), uint32_t(Size(i)), &info, 0, true, true);
}
