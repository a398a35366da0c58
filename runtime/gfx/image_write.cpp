/*
 * Encodes RGBA pixels as PNG into a buffer, a save file or a plain file, and builds 24-bit BMP
 * files in memory. The PNG writers share WritePNGTo, which sets up the library and hands each
 * piece of output to a PngSink chosen by the caller. WriteStages records its progress in an
 * SPngWrite, from which ReportStage picks the message after a failure. CreateBMP uses neither
 * libpng nor a sink and lays out its bytes by hand.
 */
#include "runtime/gfx/image_write.h"

#include <png.h>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/io/file_layer.h"

namespace {

// Where the PNG bytes go: false when they could not all be written.
using PngSink = bool (*)(void* target, const uint8_t* bytes, size_t count);

enum EPngStage { eStageInitIO, eStageHeader, eStageBytes, eStageEnd };

// One write. Lives outside the frame that calls setjmp, so the stage reached
// is still known after the library jumps back.
struct SPngWrite {
    PngSink sink;
    void* target;
    EPngStage stage = eStageInitIO;
};

void WriteToSink(png_structp png, png_bytep bytes, size_t count) {
    auto* write = static_cast<SPngWrite*>(png_get_io_ptr(png));
    // png_error does not return: it jumps back to the setjmp in WriteStages, so no further output
    // follows a short write.
    if (!write->sink(write->target, bytes, count)) png_error(png, "the output took fewer bytes");
}

// Given to the library because a null flush function would select its default, which treats the
// target as a FILE*.
void NoFlush(png_structp) {}

void ReportStage(EPngStage stage, bool lineBreaks) {
    const char* end = lineBreaks ? "\n" : "";
    switch (stage) {
    case eStageInitIO:
        dbg_csol->Output("[write_png_file] Error during init_io\n");
        break;
    case eStageHeader:
        dbg_csol->Output("[write_png_file] Error during writing header\n");
        break;
    case eStageBytes:
        dbg_csol->Output("[write_png_file] Error during writing bytes%s", end);
        break;
    case eStageEnd:
        dbg_csol->Output("[write_png_file] Error during end of write%s", end);
        break;
    }
}

// The stages after the structures exist; false at the first that fails.
bool WriteStages(png_structp png, png_infop info, SPngWrite* write, png_bytepp rows, int width, int height) {
    // Errors in all the calls below land here. The rows and library structures belong to
    // WritePNGTo, which releases them on either result.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, write, WriteToSink, NoFlush);
    // Each stage is set before its calls, so a failure is reported under the step that was
    // running.
    write->stage = eStageHeader;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    write->stage = eStageBytes;
    png_write_image(png, rows);
    write->stage = eStageEnd;
    png_write_end(png, nullptr);
    return true;
}

// 8-bit RGBA, no interlace, default compression and filtering; the rows are
// the pixels as stored. `lineBreaks`: every stage message ends its line.
bool WritePNGTo(PngSink sink, void* target, const void* pixels, int width, int height, bool lineBreaks) {
    if (pixels == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        dbg_csol->Output("[write_png_file] png_create_write_struct failed\n");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        dbg_csol->Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    png_bytepp rows = nullptr;
    // Without a positive size no rows are built. png_set_IHDR then rejects the size, so the null
    // rows are not reached and the failure is reported as a header error.
    if (width > 0 && height > 0) {
        rows = static_cast<png_bytepp>(KV_ALLOC(size_t(height) * sizeof(png_bytep)));
        // The cast only satisfies the library's non-const row type; the pixels are read, not
        // changed.
        auto* base = static_cast<png_bytep>(const_cast<void*>(pixels));
        // Widened to 64 bits before multiplying, as the byte offset of a large image can exceed an
        // int.
        for (int y = 0; y < height; ++y) rows[y] = base + int64_t(y) * width * 4;
    }
    SPngWrite write{sink, target};
    const bool ok = WriteStages(png, info, &write, rows, width, height);
    if (!ok) ReportStage(write.stage, lineBreaks);
    png_destroy_write_struct(&png, &info);
    KV_FREE(rows);
    return ok;
}

bool ToStdio(void* target, const uint8_t* bytes, size_t count) {
    // With an element size of 1 the result counts bytes, so it can be compared with count
    // directly.
    return std::fwrite(bytes, 1, count, static_cast<FILE*>(target)) == count;
}

bool ToSaveFile(void* target, const uint8_t* bytes, size_t count) {
    return LoadSave::fwrite(bytes, 1, count, static_cast<_VXFILE*>(target)) == count;
}

// The target is the buffer index itself carried in the pointer value, and must not be
// dereferenced. The buffer call takes an int count, hence the range test first; its result 0 means
// success.
bool ToBuffer(void* target, const uint8_t* bytes, size_t count) {
    return count <= size_t(INT_MAX) &&
           Buffer_Write_Array(int(reinterpret_cast<intptr_t>(target)), bytes, int(count)) == 0;
}

void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Low half first, and PutU16 puts the low byte first: 0x12345678 is stored as 78 56 34 12.
void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, uint16_t(v));
    PutU16(p + 2, uint16_t(v >> 16));
}

}  // namespace

bool WritePNG32(const char* path, const void* pixels, int width, int height, int bufferIndex) {
    if (path == nullptr) {
        // Tested up front so that a bad index raises its error once and no encoding starts.
        if (GetIBuffer(bufferIndex) == nullptr) {
            Buffer_Write_Array(bufferIndex, nullptr, 0);  // raises the illegal-index error
            return false;
        }
        return WritePNGTo(ToBuffer, reinterpret_cast<void*>(intptr_t(bufferIndex)), pixels, width, height, false);
    }
    char full[2048];
    // Cleared first, so an empty result from the name lookup can be recognised and refused below.
    full[0] = '\0';
    LoadSave::_GetSaveFileName(full, sizeof full, path);
    if (full[0] == '\0') return false;
    EnsureDirectoryIsCreated(full);
    _VXFILE* file = LoadSave::fopen(full, "wb");
    if (file == nullptr) return false;
    const bool written = WritePNGTo(ToSaveFile, file, pixels, width, height, false);
    // Only a complete PNG is closed normally; otherwise the file is discarded and the comma
    // expression yields false. A failing close also makes the whole write fail.
    const bool closed = written ? LoadSave::fclose(file) : (LoadSave::fdiscard(file), false);
    return written && closed;
}

bool WritePNGFile(const char* path, const void* pixels, int width, int height) {
    FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (file == nullptr) {
        dbg_csol->Output("[write_png_file] File %s could not be opened for writing\n", path ? path : "");
        return false;
    }
    const bool written = WritePNGTo(ToStdio, file, pixels, width, height, true);
    // fclose comes first in the expression so the file is closed even after a failed write. Its
    // result counts because buffered bytes may reach the disk only then.
    return std::fclose(file) == 0 && written;
}

uint8_t* CreateBMP(const void* pixels, int width, int height, int* fileSize, int bytesPerPixel) {
    *fileSize = 0;
    const bool empty = width <= 0 || height <= 0;
    // Rows are padded to a multiple of four bytes: width 5 needs 15 and takes 16, width 2 needs 6
    // and takes 8.
    const int64_t rowBytes = empty ? 0 : (int64_t(width) * 3 + 3) & ~int64_t(3);
    const int64_t pixelBytes = empty ? 0 : rowBytes * height;
    // Red, green and blue are read from each pixel, so fewer than three bytes cannot work. The
    // total must fit the int in *fileSize. An empty image passes even with null pixels and gives a
    // 54-byte file of headers only.
    if (bytesPerPixel < 3 || 54 + pixelBytes > INT_MAX || (!empty && pixels == nullptr)) return nullptr;
    const int size = int(54 + pixelBytes);
    // The header fields and row padding not written below keep what KV_ALLOC put there, so a block
    // with undefined contents would leave stray bytes in the file. The block passes to the caller.
    auto* file = static_cast<uint8_t*>(KV_ALLOC(size_t(size)));
    file[0] = 'B';
    file[1] = 'M';
    PutU32(file + 2, uint32_t(size));
    // The pixels start after the 14-byte file header and the 40-byte info header.
    PutU32(file + 10, 54);
    PutU32(file + 14, 40);
    PutU32(file + 18, uint32_t(width));
    // A positive height means rows stored bottom up, which the copy loop below must match.
    PutU32(file + 22, uint32_t(height));
    PutU16(file + 26, 1);
    PutU16(file + 28, 24);
    PutU32(file + 34, uint32_t(pixelBytes));
    const auto* source = static_cast<const uint8_t*>(pixels);
    for (int64_t row = 0; row < (empty ? 0 : height); ++row) {
        // Last source row first; the file's bytes are blue, green, red.
        const uint8_t* in = source + (int64_t(height) - 1 - row) * width * bytesPerPixel;
        uint8_t* out = file + 54 + row * rowBytes;
        // Steps by bytesPerPixel in the source and by 3 in the file, so a fourth byte such as
        // alpha is dropped. For a 2 x 2 image with 4 bytes per pixel, file row 0 starts reading at
        // source byte 8.
        for (int64_t x = 0; x < width; ++x, in += bytesPerPixel, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    *fileSize = size;
    return file;
}
