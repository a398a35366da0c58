#pragma once
// How built-ins read a texture argument: a texture table index, -1 for none,
// or a texture page entry reference.
#include <cstdint>

struct Texture;

enum class eTextureArg { None, Live, DeadIndex, PageEntry, Missing };

// The argument's texture (null for none); `kind` says which case it was.
// DeadIndex: an index below the table size that is not live. Missing: a page
// entry (or other value) whose texture is not live.
Texture* TextureFromArg(int64_t value, eTextureArg* kind);
