// The GIF built-ins: gif_open, gif_add_surface, gif_save, gif_save_buffer
// over the writer table (gif_writer.h). Surfaces are read through the
// buffers' graphics seam (buffer_graphics.h).
#include "runtime/buffer/gif_functions.h"

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_graphics.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/buffer/gif_writer.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"

namespace {

constexpr int kSurfaceTag = 0x8000004;
// The encoder reads each pixel as 32 bits with red in the lowest byte, so a surface with another
// texel layout would come out with wrong colours or a wrong size.
constexpr int kGifSurfaceFormat = 6;  // rgba8unorm

}  // namespace

void F_GifOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Set before any check, so each early return already reports failure.
    VXSetReal(&result, -1);
    if (argc < 2) {
        VXError("gif_open: must specify dimensions for gif");
        return;
    }
    const int width = VXGetInt32(args, 0), height = VXGetInt32(args, 1);
    int background = 0;
    if (argc >= 3) {
        // Red sits in the lowest byte. The value 0x0000FF has red 255 and the rest 0, and becomes
        // palette entry 7 * 32 = 224; without a third argument the background is entry 0.
        const uint32_t colour = uint32_t(VXGetInt32(args, 2));
        background = gif::FixedIndex(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
    }
    VXSetReal(&result, gif::Open(width, height, background));
}

void F_GifAddSurface(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    const int handle = VXGetInt32(args, 0);
    const int surface = VXGetRef(args, 1, kSurfaceTag, 0, nullptr, true);
    const int delay = VXGetInt32(args, 2);
    int xOffset = 0, yOffset = 0;
    bool quantise = true;
    // The offsets are read only as a pair, so args[4] is never touched when four arguments came.
    if (argc >= 5) {
        xOffset = VXGetInt32(args, 3);
        yOffset = VXGetInt32(args, 4);
    }
    if (argc >= 6) quantise = VXGetReal(args, 5) != 0.0;

    SBufferSurface s;
    // The handle is tested first, so a stale one costs no surface lookup or pixel readback.
    if (!gif::IsOpen(handle) || g_BufferGraphics.surfaceGet == nullptr || !g_BufferGraphics.surfaceGet(surface, &s))
        return;
    // With no format query the value is -1, which differs from the wanted format, so the surface
    // is refused.
    const int format = g_BufferGraphics.textureFormat ? g_BufferGraphics.textureFormat(s.colourTexture) : -1;
    if (format != kGifSurfaceFormat) {
        dbg_csol->Output("gif_add_surface - can't add surface with format %s, must be %s\n",
                         BufferSurfaceFormatName(format), BufferSurfaceFormatName(kGifSurfaceFormat));
        return;
    }
    unsigned char* pixels =
        g_BufferGraphics.grabRect ? g_BufferGraphics.grabRect(s.colourTexture, 0, 0, s.width, s.height) : nullptr;
    if (pixels == nullptr) {  // nothing to add, yet the frame was made
        VXSetReal(&result, 0);
        return;
    }
    const gif::Frame frame{
        reinterpret_cast<const uint32_t*>(pixels), s.width, s.height, delay, xOffset, yOffset, quantise};
    // AddFrame converts the pixels into its own raster before it returns, so they can be freed
    // right after, whatever the outcome.
    const gif::AddResult added = gif::AddFrame(handle, frame);
    KV_FREE(pixels);
    // The result is still -1 here for every outcome but Added.
    if (added == gif::AddResult::TooSmall) VXError("Gif too small");
    if (added == gif::AddResult::Added) VXSetReal(&result, 0);
}

void F_GifSave(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    const int handle = VXGetInt32(args, 0);
    const char* name = VXGetString(args, 1);
    // Finish empties the slot even when encoding fails, so the handle is spent either way. On
    // success the buffer belongs to this function, which must free it after saving.
    const int buffer = gif::Finish(handle);
    if (buffer < 0) return;
    GetIBuffer(buffer)->Save(name, 0, -1);
    FreeIBuffer(buffer);
    VXSetReal(&result, 0);
}

void F_GifSaveBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Unlike gif_save, nothing is freed here: the index goes to the script, and the buffer lives
    // on.
    VXSetReal(&result, gif::Finish(VXGetInt32(args, 0)));
}

void InitGifFunctions() {
    Function_Add("gif_add_surface", F_GifAddSurface, 3, false);
    Function_Add("gif_save", F_GifSave, 2, false);
    Function_Add("gif_save_buffer", F_GifSaveBuffer, 1, false);
    // Registered with -1 in place of a count; F_GifOpen tests argc itself.
    Function_Add("gif_open", F_GifOpen, -1, false);
}
