/*
 * Turns a PNG held in memory into 8-bit RGBA pixels, or reads just its size, with the work done by
 * Decode on a vxPNGFile record. The public functions differ in whose record they use: the shared
 * g_pPNGFile slot, one supplied by the caller, or a local one that lives for a single call. Decode
 * leaves its results in the record; FinishSlot then hands out size and pixels, or the texture
 * functions copy them into a Texture. The ownsPixels flag decides whether a release frees the
 * pixels, so a caller's destination block survives it.
 */
#include "runtime/gfx/image_png.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/gfx/texture.h"

vxPNGFile* g_pPNGFile = nullptr;

namespace {

// Copies from the record's block; a read past its end fails the decode.
void ReadFromRecord(png_structp png, png_bytep out, size_t count) {
    auto* record = static_cast<vxPNGFile*>(png_get_io_ptr(png));
    // Decode starts position at 8 and requires length to be at least 8, and this check keeps
    // position at or below length, so the difference cannot be negative before the cast. With
    // length 100 and position 90, a request for 10 bytes succeeds and one for 12 fails.
    if (count > size_t(record->length - record->position)) png_error(png, "read past the end of the data");
    std::memcpy(out, record->data + record->position, count);
    record->position += int32_t(count);
}

void DestroyDecoder(vxPNGFile* record) {
    // Lets calls repeat: Decode destroys the objects itself, and FreePNG comes here again with
    // readState already null.
    if (record->readState == nullptr) return;
    auto png = static_cast<png_structp>(record->readState);
    auto info = static_cast<png_infop>(record->info);
    auto end = static_cast<png_infop>(record->endInfo);
    png_destroy_read_struct(&png, info ? &info : nullptr, end ? &end : nullptr);
    record->readState = record->info = record->endInfo = nullptr;
}

void ReleaseRows(vxPNGFile* record, bool freePixels) {
    KV_FREE(record->rows);
    record->rows = nullptr;
    // A caller's pixels keep their pointer in the record, so a later decode writes into them
    // again. Owned pixels are cleared here, which makes the next Decode allocate a block for its
    // own size.
    if (freePixels && record->ownsPixels) {
        KV_FREE(record->pixels);
        record->pixels = nullptr;
        record->ownsPixels = false;
    }
}

constexpr const char* kReadFailure = "ReadPNG :: a PNG error occured\n";

// Steps 1 to 4 (signature, decoder, read function, transforms) and, with
// `whole`, the pixels. The decoder objects are destroyed before returning; a
// failure in the library prints `failure`.
bool Decode(vxPNGFile* record, bool whole, const char* failure = kReadFailure) {
    // The length test must come before png_sig_cmp, which reads eight bytes.
    if (record->data == nullptr || record->length < 8 || png_sig_cmp(record->data, 0, 8) != 0) {
        dbg_csol->Output("Not a PNG\n");
        record->error = true;
        return false;
    }
    // The version asked for is the one built against: the library refuses a
    // structure for another minor version. Its own handlers report errors
    // (back to the jump below) and warnings (on the standard error).
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        record->error = true;
        return false;
    }
    // Stored in the record rather than in locals, so the failure branch below finds whatever had
    // been created before the jump.
    record->readState = png;
    record->info = png_create_info_struct(png);
    record->endInfo = png_create_info_struct(png);
    // No object with a destructor lives in this frame: the library's errors
    // return here by longjmp.
    if (setjmp(png_jmpbuf(png))) {
        DestroyDecoder(record);
        ReleaseRows(record, true);
        record->error = true;
        dbg_csol->Output("%s", failure);
        return false;
    }
    // Raised only now because png_error needs the jump target set above; the failure branch then
    // does the cleanup.
    if (record->info == nullptr || record->endInfo == nullptr) png_error(png, "no info structure");
    auto info = static_cast<png_infop>(record->info);
    // The signature was compared directly in the data, so reading starts behind it.
    // png_set_sig_bytes must name the same count, or the library would look for a signature at
    // byte 8.
    record->position = 8;
    png_set_read_fn(png, record, ReadFromRecord);
    png_set_sig_bytes(png, 8);
    const int64_t limit = record->maxSide > 0 ? record->maxSide : MAX_TEXTURE_SIZE;
    // Set before png_read_info, so a header with a larger side fails while it is being read.
    png_set_user_limits(png, png_uint_32(limit), png_uint_32(limit));
    png_read_info(png, info);

    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    png_bytep transparency = nullptr;
    int transparentCount = 0;
    // Expanding a palette yields an alpha channel only when the file has transparency entries, so
    // this decides whether the filler is needed.
    const bool paletteAlpha = colourType == PNG_COLOR_TYPE_PALETTE &&
                              png_get_tRNS(png, info, &transparency, &transparentCount, nullptr) != 0 &&
                              transparentCount > 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // The types left out already end up with a fourth channel; these get 255 after blue.
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB ||
        (colourType == PNG_COLOR_TYPE_PALETTE && !paletteAlpha)) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    if (depth == 16) png_set_strip_16(png);
    png_set_interlace_handling(png);
    // Must follow all the transform requests: it updates info, and the row size tested below is
    // the one after conversion.
    png_read_update_info(png, info);

    const int64_t width = png_get_image_width(png, info);
    const int64_t height = png_get_image_height(png, info);
    // The row size proves that the transforms gave four one-byte channels. The row pointers below
    // step by width * 4, so any other size would make rows overlap or run past the block.
    if (!ImageSizeAllowed(width, height, limit) || int64_t(png_get_rowbytes(png, info)) != width * 4) {
        png_error(png, "unusable image size");
    }
    record->width = int32_t(width);
    record->height = int32_t(height);
    if (whole) {
        // Preset pixels are the caller's destination and must hold width * height * 4 bytes; their
        // size is not known here.
        if (record->pixels == nullptr) {
            record->pixels = static_cast<uint8_t*>(KV_ALLOC_NOCLEAR(size_t(width * height * 4)));
            record->ownsPixels = true;
        }
        record->rows = static_cast<uint8_t**>(KV_ALLOC(size_t(height) * sizeof(uint8_t*)));
        // For a 3 x 2 image the block has 24 bytes and rows[1] points at byte 12.
        for (int64_t y = 0; y < height; ++y) record->rows[y] = record->pixels + y * width * 4;
        png_read_image(png, record->rows);
    }
    DestroyDecoder(record);
    return true;
}

void ReportFailure(int* width, int* height) { *width = *height = -1; }

uint8_t* FinishSlot(vxPNGFile* record, int* width, int* height, bool halve) {
    // The scaled image is returned through the same pixels pointer; only the record's width and
    // height can change, so they are read afterwards.
    if (halve) ApplyTextureScale(record->pixels, &record->width, &record->height);
    *width = record->width;
    *height = record->height;
    return record->pixels;
}

uint8_t* ReadIntoSlot(const void* data, int length, int* width, int* height, void* destination, bool halve) {
    // A filled slot wins over all the arguments: destination stays unwritten and halve is not
    // applied to the held image again.
    if (g_pPNGFile != nullptr) {
        *width = g_pPNGFile->width;
        *height = g_pPNGFile->height;
        return g_pPNGFile->pixels;
    }
    g_pPNGFile = new vxPNGFile;
    g_pPNGFile->data = static_cast<const uint8_t*>(data);
    g_pPNGFile->length = length;
    g_pPNGFile->pixels = static_cast<uint8_t*>(destination);
    if (!ReadPNG(g_pPNGFile)) {
        // The failed record has to go, or the next call would take it for a held image and return
        // its null or unfilled pixels.
        FreePNGFile();
        ReportFailure(width, height);
        return nullptr;
    }
    return FinishSlot(g_pPNGFile, width, height, halve);
}

}  // namespace

bool ReadPNG(vxPNGFile* record) { return Decode(record, true); }

bool getTextureInfo(Texture* texture) {
    if (texture == nullptr) return false;
    vxPNGFile record;
    record.data = texture->source;
    // Clamped before the cast, since a source length above INT32_MAX would turn negative in the
    // record.
    record.length = int32_t(std::min<uint32_t>(texture->sourceLength, INT32_MAX));
    if (!Decode(&record, false, "getTextureInfo :: a PNG error occured\n")) return false;
    texture->width = record.width;
    texture->height = record.height;
    texture->format = 6;
    return true;
}

int loadTexture(Texture* texture) {
    if (texture == nullptr) return -1;
    vxPNGFile record;
    record.data = texture->source;
    record.length = int32_t(std::min<uint32_t>(texture->sourceLength, INT32_MAX));
    if (!Decode(&record, true, "a PNG error occured\n")) return -1;
    texture->width = record.width;
    texture->height = record.height;
    texture->format = 6;
    // The rows are 8-bit RGBA whatever the file held: the upload takes bytes.
    _PNG_setTexture(texture, PNG_COLOR_TYPE_RGB_ALPHA, record.width, record.height, record.width * 4, 8, record.pixels);
    // Runs after the upload call, which reads record.pixels. When Decode fails it has already
    // released its own allocations, so the early return above needs no cleanup.
    FreePNG(&record, true);
    return int(texture->texture);
}

bool ReadPNGHeader(vxPNGFile* record) { return Decode(record, false); }

uint8_t* ReadPNGFile(const void* data, int length, int* width, int* height, bool halve) {
    return ReadIntoSlot(data, length, width, height, nullptr, halve);
}

uint8_t* ReadPNGFilePreallocated(const void* data, int length, int* width, int* height, void* destination, bool halve) {
    return ReadIntoSlot(data, length, width, height, destination, halve);
}

uint8_t* ReadPNGFileCustomContext(vxPNGFile* record, const void* data, int length, int* width, int* height,
                                  bool halve) {
    if (record == nullptr || data == nullptr) return nullptr;
    FreePNG(record, true);  // pixels of an earlier decode may be smaller than this image
    record->data = static_cast<const uint8_t*>(data);
    record->length = length;
    // A reused record may still carry the flag of an earlier failure, and Decode sets it but does
    // not clear it.
    record->error = false;
    if (!ReadPNG(record)) {
        ReportFailure(width, height);
        return nullptr;
    }
    return FinishSlot(record, width, height, halve);
}

bool ReadPNGFileHeader(const void* data, int length, int* width, int* height, bool) {
    vxPNGFile record;
    record.data = static_cast<const uint8_t*>(data);
    record.length = length;
    if (!ReadPNGHeader(&record)) {
        ReportFailure(width, height);
        return false;
    }
    *width = record.width;
    *height = record.height;
    return true;
}

void FreePNG(vxPNGFile* record, bool freePixels) {
    if (record == nullptr) return;
    DestroyDecoder(record);
    ReleaseRows(record, freePixels);
}

void FreePNGFile() {
    if (g_pPNGFile == nullptr) return;
    FreePNG(g_pPNGFile, true);
    delete g_pPNGFile;
    g_pPNGFile = nullptr;
}

uint8_t* DecodePNG(const void* data, int length, int* width, int* height, bool halve) {
    vxPNGFile record;
    uint8_t* pixels = ReadPNGFileCustomContext(&record, data, length, width, height, halve);
    // Passing false frees the row array but leaves the pixels, which now belong to the caller. The
    // record has no destructor, so they outlive it.
    FreePNG(&record, false);
    return pixels;
}

bool ReadPNGFileAsync(const void* data, int length, ImageDecodedCallback callback, int64_t user, int token,
                      bool halve) {
    return QueueImageDecode(DecodePNG, data, length, callback, user, token, halve);
}
