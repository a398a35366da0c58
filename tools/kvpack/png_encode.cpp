/*
 * Writes pixel rows as a PNG into memory through libpng. The two public functions differ in the
 * row maker they give to Encode: one points straight into the caller's RGBA pixels, the other
 * fills a row buffer from alpha bytes. The file's bytes are added to the end of `out` as libpng
 * delivers them, and a false result can leave part of a file there.
 */
#include "tools/kvpack/png_encode.h"

#include <png.h>

namespace kvpack {

namespace {

// Called by libpng many times per file; the io pointer is the vector given to png_set_write_fn.
void Append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Writes height rows of `colourType`, each made by row(y, buffer).
template <class Row>
bool Encode(int width, int height, int colourType, size_t rowBytes, Row row, std::vector<uint8_t>& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error inside libpng jumps back to this line with a nonzero value, so it shares the
    // cleanup with a failed creation.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, Append, nullptr);
    // Pages are mostly clear runs: the quickest deflate level without
    // filters packs them within a tenth of the default level's size, in a
    // fraction of its time.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> buffer(rowBytes);
    for (int y = 0; y < height; ++y) png_write_row(png, row(y, buffer.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool EncodePngRGBA(const uint8_t* pixels, int width, int height, std::vector<uint8_t>& out) {
    // Widened before multiplying, so that large pages do not overflow int.
    const size_t stride = size_t(width) * 4;
    // Needs no row buffer, hence the 0 bytes.
    return Encode(
        width, height, PNG_COLOR_TYPE_RGBA, 0,
        [&](int y, uint8_t*) { return const_cast<png_bytep>(pixels + size_t(y) * stride); }, out);
}

bool EncodePngWhiteAlpha(const uint8_t* alpha, int width, int height, std::vector<uint8_t>& out) {
    return Encode(
        width, height, PNG_COLOR_TYPE_GRAY_ALPHA, size_t(width) * 2,
        [&](int y, uint8_t* row) {
            const uint8_t* a = alpha + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) {
                // Grey is fixed at white: alpha bytes 0, 128 become FF 00 FF 80.
                row[2 * x] = 0xFF;
                row[2 * x + 1] = a[x];
            }
            return row;
        },
        out);
}

}  // namespace kvpack
