#pragma once
// The TGIN chunk: the texture group table (texts into the pool, lists after
// the records).
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/image_writer.h"

namespace kvpack {

void WriteTextureGroups(ImageWriter& w, const std::vector<TextureGroup>& groups);

}  // namespace kvpack
