/*
 * Decodes JPEG files from memory through libjpeg, turning the library's fatal errors into a null
 * or false result. DecodeTo and ReadJPEGFileHeader each set a jump point and then call
 * StartHeader, which installs the error handlers and the memory source. A library error formats
 * its message and jumps back to that point, where Release frees whatever exists so far. DecodeJPEG
 * owns the decode record and copies the message out; ReadJPEGFile raises it as a script error,
 * while the job version passes no buffer for it.
 */
#include "runtime/gfx/image_jpeg.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "runtime/core/memory_manager.h"
#include "runtime/script/call/error.h"

namespace {

// One decode. Everything that must be released after a jump lives here, not
// in the frame that called setjmp.
struct SJpegDecode {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jmp_buf recovery;
    char message[JMSG_LENGTH_MAX];
    uint8_t* pixels = nullptr;
    // Set once the decompressor exists, so that Release does not destroy one whose creation
    // failed.
    bool created = false;
};

// libjpeg requires that its error exit does not return. The message is formatted before the jump,
// while the error state is at hand, and the function holding the jump point must still be running.
void LeaveByJump(j_common_ptr common) {
    auto* decode = static_cast<SJpegDecode*>(common->client_data);
    (*common->err->format_message)(common, decode->message);
    std::longjmp(decode->recovery, 1);
}

// Replaces the library's default, which prints messages to stderr.
void IgnoreMessage(j_common_ptr) {}

// The whole block is in memory, so the source needs neither a start nor an end step.
void SourceNothing(j_decompress_ptr) {}

// Called only once every byte of the block has been handed out.
boolean SourceAtEnd(j_decompress_ptr info) {
    // Raising an error makes a truncated file fail as a whole instead of yielding a partly decoded
    // image. The jump leaves here, so the return below only satisfies the signature.
    ERREXIT(info, JERR_INPUT_EOF);
    return FALSE;
}

void SourceSkip(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = info->src;
    // Without this test the unsigned count would wrap: skipping 12 bytes with 10 left would leave
    // a huge remainder and let reads run past the block.
    if (size_t(count) > source->bytes_in_buffer) ERREXIT(info, JERR_INPUT_EOF);
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

// Sets up the decompressor and reads the header; false when the library
// failed (message set) or the image has no usable size.
bool StartHeader(SJpegDecode* decode, const void* data, int length) {
    // jpeg_std_error fills in every handler, so the two replacements have to come after it. All of
    // this precedes the creation call, which can itself raise an error.
    decode->info.err = jpeg_std_error(&decode->errors);
    decode->errors.error_exit = LeaveByJump;
    decode->errors.output_message = IgnoreMessage;
    decode->info.client_data = decode;  // kept by jpeg_create_decompress
    jpeg_create_decompress(&decode->info);
    decode->created = true;
    jpeg_memory_src(&decode->info, data, length);
    int status;
    // FALSE lets a stream holding only tables return instead of raising an error. The loop then
    // looks for an image after the tables, and running out of data ends it through SourceAtEnd.
    while ((status = jpeg_read_header(&decode->info, FALSE)) == JPEG_HEADER_TABLES_ONLY) {}
    if (status != JPEG_HEADER_OK) return false;
    switch (decode->info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        decode->info.out_color_space = JCS_EXT_RGBA;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        // The library does not convert these to RGB. Like the RGBA case, this output has 4
        // components, as DecodeTo requires.
        decode->info.out_color_space = JCS_CMYK;
        break;
    default:
        return false;
    }
    // Works out the output size without starting the decode, which is all ReadJPEGFileHeader
    // needs. It depends on the colour space chosen above.
    jpeg_calc_output_dimensions(&decode->info);
    return ImageSizeAllowed(decode->info.output_width, decode->info.output_height);
}

// Works at any stage of a decode, and clearing both fields makes a second call harmless.
void Release(SJpegDecode* decode) {
    if (decode->created) jpeg_destroy_decompress(&decode->info);
    decode->created = false;
    KV_FREE(decode->pixels);
    decode->pixels = nullptr;
}

uint8_t* DecodeTo(SJpegDecode* decode, const void* data, int length, int* width, int* height) {
    *width = *height = -1;
    if (data == nullptr || length <= 0) return nullptr;
    // Every library error below returns here with a non-zero value. Only the decode pointer is
    // used after the jump, and it has not changed since setjmp, so its value is still defined.
    if (setjmp(decode->recovery)) {
        Release(decode);
        return nullptr;
    }
    if (!StartHeader(decode, data, length)) {
        Release(decode);
        return nullptr;
    }
    jpeg_start_decompress(&decode->info);
    const int64_t w = decode->info.output_width, h = decode->info.output_height;
    if (decode->info.output_components != 4 || !ImageSizeAllowed(w, h)) {
        Release(decode);
        return nullptr;
    }
    decode->pixels = static_cast<uint8_t*>(KV_ALLOC_NOCLEAR(size_t(w * h * 4)));
    JSAMPROW rows[8];
    while (decode->info.output_scanline < decode->info.output_height) {
        // The position is taken from the library each round, so a call that delivers fewer rows
        // than asked is simply continued. For 20 rows the requests are at most 8, 8 and 4.
        const JDIMENSION first = decode->info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(8, decode->info.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = decode->pixels + (first + i) * w * 4;
        jpeg_read_scanlines(&decode->info, rows, count);
    }
    jpeg_finish_decompress(&decode->info);
    uint8_t* pixels = decode->pixels;
    // Takes the block out of the record so that Release does not free the pixels being returned.
    // Until this point an error, even one while finishing, frees them.
    decode->pixels = nullptr;
    Release(decode);
    *width = int(w);
    *height = int(h);
    return pixels;
}

}  // namespace

void jpeg_memory_src(jpeg_decompress_struct* info, const void* data, int length) {
    if (info->src == nullptr) {
        // Allocated from the decompressor's permanent pool, so destroying the decompressor frees
        // it, and a later call on the same one reuses it.
        info->src = static_cast<jpeg_source_mgr*>(
            (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
    }
    jpeg_source_mgr* source = info->src;
    source->init_source = SourceNothing;
    source->fill_input_buffer = SourceAtEnd;
    source->skip_input_data = SourceSkip;
    source->resync_to_restart = jpeg_resync_to_restart;
    source->term_source = SourceNothing;
    // The bytes are not copied; the block has to stay alive while the decompressor reads.
    source->next_input_byte = static_cast<const JOCTET*>(data);
    source->bytes_in_buffer = length > 0 ? size_t(length) : 0;
}

uint8_t* DecodeJPEG(const void* data, int length, int* width, int* height, char* error, int errorSize) {
    auto* decode = new SJpegDecode;
    // Stays empty unless the library raises an error, so a refused size or colour space gives null
    // with no message.
    decode->message[0] = '\0';
    uint8_t* pixels = DecodeTo(decode, data, length, width, height);
    if (error != nullptr && errorSize > 0) {
        std::snprintf(error, size_t(errorSize), "%s", decode->message);
    }
    delete decode;
    return pixels;
}

void* ReadJPEGFile(const void* data, int length, int* width, int* height, bool) {
    char message[JMSG_LENGTH_MAX];
    uint8_t* pixels = DecodeJPEG(data, length, width, height, message, sizeof message);
    // A failure without a library message returns null and raises nothing.
    if (pixels == nullptr && message[0] != '\0') VXErrorC(message);
    return pixels;
}

bool ReadJPEGFileHeader(const void* data, int length, int* width, int* height, bool) {
    *width = *height = -1;
    if (data == nullptr || length <= 0) return false;
    auto* decode = new SJpegDecode;
    bool ok = false;
    // The result is set only after StartHeader has returned. After a jump it is still false and
    // the sizes are still -1, and both outcomes share the clean-up below.
    if (setjmp(decode->recovery) == 0 && StartHeader(decode, data, length)) {
        *width = int(decode->info.output_width);
        *height = int(decode->info.output_height);
        ok = true;
    }
    Release(decode);
    delete decode;
    return ok;
}

namespace {
// Goes through DecodeJPEG rather than ReadJPEGFile, so a failure on the worker is a null result
// and VXErrorC is not called there.
uint8_t* DecodeJPEGJob(const void* data, int length, int* width, int* height, bool) {
    return DecodeJPEG(data, length, width, height, nullptr, 0);
}
}  // namespace

bool ReadJPEGFileAsync(const void* data, int length, ImageDecodedCallback callback, int64_t user, int token,
                       bool halve) {
    return QueueImageDecode(DecodeJPEGJob, data, length, callback, user, token, halve);
}
