#pragma once
// The GIF built-ins, a run of the miscellaneous table: gif_add_surface,
// gif_save, gif_save_buffer, gif_open.
#include "runtime/script/value/value.h"

void InitGifFunctions();

// (width, height, [background colour]) -> handle or -1.
void F_GifOpen(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// (gif, surface, delay, [x offset, y offset, [quantise]]) -> 0, or -1 when
// nothing was added; a lone fourth argument is ignored.
void F_GifAddSurface(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// (gif, file name) -> 0, or -1 for a handle without a writer.
void F_GifSave(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// (gif) -> index of the buffer holding the file (the script's), or -1.
void F_GifSaveBuffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
