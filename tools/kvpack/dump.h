#pragma once
// Readable listing of a game data image: the chunk table (tag, offset,
// length), then one line per asset of the asset-list chunks kvpack writes.
#include <cstdint>
#include <string>
#include <vector>

namespace kvpack {

// The listing; a malformed image ends it with a line starting "error:".
std::string DumpImage(const std::vector<uint8_t>& image);

}  // namespace kvpack
