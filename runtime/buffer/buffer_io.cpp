// Buffer operations that move bytes to and from something else: files of the
// save area and the bundle, blocks of memory, base64 text, digests, zlib
// streams and surface pixels.
//
// Two range rules: exports (save, base64, compression) take the used bytes,
// digests the whole capacity; both clamp an offset rather than reject it.
#include <zlib.h>
#include <algorithm>
#include <cstring>

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_graphics.h"
#include "runtime/buffer/buffer_values.h"
#include "runtime/core/console.h"
#include "runtime/core/crc32.h"
#include "runtime/core/digest_text.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/io/base64.h"
#include "runtime/io/file_layer.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"

// Moves ranges of buffer bytes out to files, caller-owned blocks, text, digests or surface
// textures, and brings bytes in from files, blocks, base64 and surfaces. Save, base64 and
// compression settle their range in ExportRange, digests in DigestRange, and then read m_pData
// directly. Loaded or decoded bytes go through FillFromBlock, which chooses the copy flags from
// the buffer type. Surface calls look up their texture through SurfaceTexture and this shared hook
// table, and do nothing while a hook they require is null. Temporary blocks are freed before
// returning.
SBufferGraphicsServices g_BufferGraphics;
KV_SEAM(g_BufferGraphics, surfaceGet, textureFormat, grabRect, grabDepth, setRect, setDepth, clearPendingClear,
        vertexBufferGet, vertexFormatStride);

// The result sizes both the rows cut from grabbed pixels and the bound check before an upload, so
// it has to agree with the bytes the graphics hooks really use. Format 12 (surface_r8unorm) has no
// case of its own and gets its one byte from the default, as does -1 for a missing texture.
int BufferSurfaceBytesPerPixel(int format) {
    switch (format) {
    case 6:
    case 8:
    case 10:
        return 4;
    case 9:
    case 11:
    case 13:
        return 2;
    case 14:
        return 8;
    case 15:
        return 16;
    default:
        return 1;
    }
}

const char* BufferSurfaceFormatName(int format) {
    // The order is the format number less 9, so format 12 reads entry 3, "surface_r8unorm". The
    // seven entries and the 9 to 15 test below must change together, or the index leaves the
    // table.
    static const char* const kNames[] = {"surface_r16float",   "surface_r32float", "surface_rgba4unorm",
                                         "surface_r8unorm",    "surface_rg8unorm", "surface_rgba16float",
                                         "surface_rgba32float"};
    if (format == 6) return "surface_rgba8unorm";
    if (format >= 9 && format <= 15) return kNames[format - 9];
    return "surface_unknown";
}

namespace {

// A case-sensitive prefix test; a null name counts as no URL, which is why ReadNamedFile tests for
// null separately.
bool IsUrl(const char* name) {
    return name != nullptr && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}

// The file from the save area, else the bundle (KV_FREE it); null when it is
// in neither.
char* ReadNamedFile(const char* name, size_t* length) {
    *length = 0;
    if (name == nullptr || IsUrl(name)) return nullptr;
    // The save area is asked first, so a saved file hides a bundle file of the same name.
    if (LoadSave::SaveFileExists(name)) return LoadSave::ReadSaveFile(name, length);
    if (LoadSave::BundleFileExists(name)) return LoadSave::ReadBundleFile(name, length);
    return nullptr;
}

// Remainder that is never negative for a positive m, where C++ % keeps the sign of a: -3 with m 8
// gives -3 from %, then 5. Callers need this to turn any offset, negative ones included, into an
// index inside the capacity; m must not be zero, so they return early on an empty buffer.
int64_t FloorMod(int64_t a, int64_t m) {
    int64_t r = a % m;
    return r < 0 ? r + m : r;
}

// Accepts a block only when it is long enough for the whole header, starts with "BUFF" and has
// version 1. On false the caller's header is left untouched.
bool HeaderOf(const unsigned char* data, int64_t length, BufferFileHeader& header) {
    if (data == nullptr || length < int64_t(sizeof(BufferFileHeader))) return false;
    // Put together byte by byte, lowest first, so the bytes 1, 0, 0, 0 read as 1 whatever the
    // host's byte order or the block's alignment.
    uint32_t version = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;
    if (std::memcmp(data, "BUFF", 4) != 0 || version != 1) return false;
    std::memcpy(&header, data, sizeof header);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Ranges
// ---------------------------------------------------------------------------

bool IBuffer::ExportRange(int offset, int size, int64_t& start, int64_t& length) const {
    // Widened to 64 bits so that the arithmetic on the range can't overflow.
    const int64_t used = m_usedSize;
    start = 0;
    length = 0;
    if (used == 0) return false;
    // The clamp stops at the last used byte, not past it: with 10 used bytes, offset 25 and size
    // -1, start becomes 9 and length is cut from 10 to 1. A negative size means everything from
    // start on. Only an empty buffer or a size of zero ends in false, the latter with start
    // already set.
    start = offset < 0 ? 0 : std::min<int64_t>(offset, used - 1);
    length = size < 0 ? used : size;
    length = std::min(length, used - start);
    return length > 0;
}

// Feeds the range to sink in one or more pieces, in order, so a sink must carry its state in
// context from call to call. A negative size means the whole capacity; an empty buffer or a zero
// size never calls sink.
void IBuffer::DigestRange(int offset, int size, void (*sink)(void*, const unsigned char*, uint32_t),
                          void* context) const {
    const int64_t cap = m_size;
    if (cap == 0) return;
    int64_t left = size < 0 ? cap : size;
    if (m_type == eBuffer_Format_Wrap) {
        // A wrap buffer is read as a ring, and size may exceed the capacity, in which case bytes
        // are fed repeatedly. With capacity 8, offset -3 and size 10, reading starts at 5 and
        // gives pieces of 3 and then 7 bytes.
        int64_t at = FloorMod(offset, cap);
        while (left > 0) {
            int64_t piece = std::min(left, cap - at);
            sink(context, m_pData + at, uint32_t(piece));
            left -= piece;
            at = 0;
        }
        return;
    }
    // Other types don't wrap: the offset is held inside the capacity and the length is cut at its
    // end.
    int64_t at = std::clamp<int64_t>(offset, 0, cap - 1);
    left = std::min(left, cap - at);
    if (left > 0) sink(context, m_pData + at, uint32_t(left));
}

// ---------------------------------------------------------------------------
// Files and memory blocks
// ---------------------------------------------------------------------------

bool IBuffer::Save(const char* name, int offset, int size) {
    int64_t start = 0, length = 0;
    static const unsigned char kNothing = 0;
    // An empty range still writes a file, of zero bytes; kNothing gives WriteFile a valid pointer
    // for it, since m_pData may have nothing to point at.
    const unsigned char* data = ExportRange(offset, size, start, length) ? m_pData + start : &kNothing;
    return LoadSave::WriteFile(name, data, size_t(length));
}

// On success the caller owns the new block. The wrap argument, not the buffer's own type, chooses
// the range rule: without it the used bytes are clamped as in Save, with it the whole capacity is
// read as a ring. Unlike Save, an empty range is a failure, and leaves null and zero in the
// outputs.
bool IBuffer::SaveToFileInMemory(char** data, int* length, int offset, int size, int wrap) {
    if (data == nullptr || length == nullptr) return false;
    *data = nullptr;
    *length = 0;
    if (!wrap) {
        int64_t start = 0, n = 0;
        if (!ExportRange(offset, size, start, n)) return false;
        char* block = static_cast<char*>(KV_ALLOC_NOCLEAR(size_t(n)));
        if (block == nullptr) return false;
        std::memcpy(block, m_pData + start, size_t(n));
        *data = block;
        *length = int(n);
        return true;
    }
    const int64_t cap = m_size;
    if (cap == 0) return false;
    int64_t n = size < 0 ? cap : size;
    if (n == 0 || n > BUFFER_MAX_SIZE) return false;
    char* block = static_cast<char*>(KV_ALLOC_NOCLEAR(size_t(n)));
    if (block == nullptr) return false;
    int64_t at = FloorMod(offset, cap);
    // Each pass copies up to the end of the buffer and then restarts at 0, so a size above the
    // capacity repeats the contents: capacity 4, offset 3 and size 6 copy 1, 4 and 1 bytes.
    for (int64_t done = 0; done < n;) {
        int64_t piece = std::min(n - done, cap - at);
        std::memcpy(block + done, m_pData + at, size_t(piece));
        done += piece;
        at = 0;
    }
    *data = block;
    *length = int(n);
    return true;
}

bool IBuffer::FillFromBlock(const unsigned char* data, int length, int sourceOffset, int count, int destOffset) {
    // A buffer with no capacity is treated as growing whatever its type, since it has no room to
    // take a single byte otherwise. The result is always true, so callers must do their own checks
    // on the source first.
    const bool grow = m_type == eBuffer_Format_Grow || m_size == 0;
    CopyMemoryToBuffer(this, data, length, sourceOffset, count, destOffset, grow, m_type == eBuffer_Format_Wrap, false);
    return true;
}

bool IBuffer::Load(const char* name, int sourceOffset, int count, int destOffset) {
    size_t length = 0;
    char* file = ReadNamedFile(name, &length);
    if (file == nullptr) return false;
    // A buffer cannot hold more than BUFFER_MAX_SIZE bytes.
    bool ok = length <= size_t(BUFFER_MAX_SIZE);
    // The size test comes before this line because the length is narrowed to int here. The file
    // block is freed whether or not it was copied.
    if (ok) FillFromBlock(reinterpret_cast<unsigned char*>(file), int(length), sourceOffset, count, destOffset);
    KV_FREE(file);
    return ok;
}

bool IBuffer::LoadFromFileInMemory(const char* data, int length, int sourceOffset, int count, int destOffset) {
    if (data == nullptr) return false;
    return FillFromBlock(reinterpret_cast<const unsigned char*>(data), length, sourceOffset, count, destOffset);
}

// Reads the entire file just to look at its start, and doesn't touch any buffer's contents.
bool IBuffer::GetBufferFileHeader(const char* name, BufferFileHeader& header) {
    size_t length = 0;
    char* file = ReadNamedFile(name, &length);
    if (file == nullptr) return false;
    bool ok = HeaderOf(reinterpret_cast<unsigned char*>(file), int64_t(length), header);
    KV_FREE(file);
    return ok;
}

bool IBuffer::GetBufferFileHeaderFromBase64(const char* text, BufferFileHeader& header) {
    if (text == nullptr) return false;
    // Four characters carry three bytes, and the extra 4 covers rounding: 18 characters give 13 +
    // 4 = 17 bytes of room. The product is taken in 64 bits, and the limit test precedes the
    // narrowing to int.
    const int64_t room = int64_t(std::strlen(text)) * 3 / 4 + 4;
    if (room > BUFFER_MAX_SIZE) return false;
    unsigned char* block = static_cast<unsigned char*>(KV_ALLOC(size_t(room)));
    int n = base64_decode(text, int(room), block, false);
    // Judged by the count the decoder returned, not by room, so text that decodes to less than a
    // header is refused.
    bool ok = HeaderOf(block, n, header);
    KV_FREE(block);
    return ok;
}

// ---------------------------------------------------------------------------
// Base64
// ---------------------------------------------------------------------------

void IBuffer::Base64encode(RValue* result, int offset, int size) {
    int64_t start = 0, length = 0;
    if (!ExportRange(offset, size, start, length)) {
        VXCreateString(result, "");
        return;
    }
    const int64_t encoded = base64_encoded_length(length);
    // The one extra byte is for the terminator. Text that would pass the limit gives an empty
    // string, the same result as an empty range.
    if (encoded + 1 > BUFFER_MAX_SIZE) {
        VXCreateString(result, "");
        return;
    }
    char* text = static_cast<char*>(KV_ALLOC_NOCLEAR(size_t(encoded) + 1));
    base64_encode(m_pData + start, int(length), text, int(encoded) + 1);
    // The string takes over the block, so it must not be freed here; the length passed leaves out
    // the terminator.
    VXCreateStringTaken(result, text, size_t(encoded));
}

bool IBuffer::Base64decode(const char* text, int destOffset, int count) {
    const int expected = base64_decoded_length(text);
    if (expected <= 0) return false;
    unsigned char* block = static_cast<unsigned char*>(KV_ALLOC_NOCLEAR(size_t(expected) + 1));
    // The decoder stops at the first character outside the alphabet, so it may
    // give fewer bytes than the length estimate: only those are copied.
    const int decoded = base64_decode(text, expected + 1, block, true);
    if (decoded > 0) FillFromBlock(block, decoded, 0, count, destOffset);
    KV_FREE(block);
    return decoded > 0;
}

// ---------------------------------------------------------------------------
// Digests
// ---------------------------------------------------------------------------

void IBuffer::DigestText(int kind, RValue* result, int offset, int size) const {
    // With no capacity the result is not written at all, so the caller must have set it
    // beforehand.
    if (m_size == 0) return;
    CDigestText digest{EDigestKind(kind)};
    // A lambda without captures converts to the plain function pointer DigestRange expects; the
    // digest travels through context, so a wrapped range hashes as if its pieces were contiguous.
    DigestRange(
        offset, size, [](void* c, const unsigned char* p, uint32_t n) { static_cast<CDigestText*>(c)->Update(p, n); },
        &digest);
    char text[DIGEST_TEXT_SIZE];
    digest.Finish(text);
    VXCreateString(result, text);
}

void IBuffer::MD5(RValue* result, int offset, int size) { DigestText(int(EDigestKind::MD5), result, offset, size); }

void IBuffer::SHA1(RValue* result, int offset, int size) { DigestText(int(EDigestKind::SHA1), result, offset, size); }

void IBuffer::CRC32(RValue* result, int offset, int size) {
    // The running value starts with all bits set and is stored as it stands after the last piece.
    // Unlike DigestText this writes a result even for an empty buffer: 4294967295. A double holds
    // every 32-bit value exactly.
    uint32_t crc = 0xFFFFFFFFu;
    DigestRange(
        offset, size,
        [](void* c, const unsigned char* p, uint32_t n) {
            uint32_t* crc = static_cast<uint32_t*>(c);
            *crc = CalcCRC(p, int64_t(n), *crc);
        },
        &crc);
    VXSetReal(result, double(crc));
}

// ---------------------------------------------------------------------------
// Compression
// ---------------------------------------------------------------------------

unsigned char* IBuffer::Compress(int offset, int size, unsigned int& length) {
    // Cleared first, so each failure returns null with a length of 0. On success the caller owns
    // the block.
    length = 0;
    int64_t start = 0, n = 0;
    if (!ExportRange(offset, size, start, n)) return nullptr;
    // n + n/100 + 12 holds zlib's output: deflate falls back to stored
    // blocks (five bytes each, up to 64 KiB) inside a two-byte header and a
    // four-byte trailer whenever compressing would make the data larger.
    uLong bound = uLong(n + n / 100 + 12);
    unsigned char* block = static_cast<unsigned char*>(KV_ALLOC_NOCLEAR(bound));
    // In and out value: compress reads the room from it and leaves the bytes really written, to
    // which the block is then trimmed.
    uLongf out = bound;
    if (compress(block, &out, m_pData + start, uLong(n)) != Z_OK) {
        KV_FREE(block);
        return nullptr;
    }
    block = static_cast<unsigned char*>(KV_REALLOC(block, out));
    length = unsigned(out);
    return block;
}

// Inflates the used bytes from the start of the buffer into a new block that the caller owns; the
// buffer itself is unchanged. Input after the end of the zlib stream is ignored.
unsigned char* IBuffer::Decompress(unsigned int& length) {
    length = 0;
    if (m_usedSize == 0 || m_pData == nullptr) return nullptr;
    // Zeroing leaves the allocator hooks null, which makes zlib use its own, and must come before
    // inflateInit reads them.
    z_stream z{};
    int rc = inflateInit(&z);
    if (rc != Z_OK) {
        dbg_csol->Output("inflateInit failed with error:%d\n", rc);
        return nullptr;
    }
    // Both the first size and the growth step: 1000 used bytes give 8192, while 10000 give 20000,
    // then 40000, 60000 and so on up to the limit.
    const int64_t step = std::max<int64_t>(8192, int64_t(m_usedSize) * 2);
    int64_t capacity = std::min(step, BUFFER_MAX_SIZE);
    unsigned char* out = static_cast<unsigned char*>(KV_ALLOC_NOCLEAR(size_t(capacity)));
    z.next_in = m_pData;
    z.avail_in = m_usedSize;
    int64_t total = 0;
    for (;;) {
        if (total == capacity) {
            // A buffer cannot hold more than BUFFER_MAX_SIZE bytes: refuse
            // streams that inflate beyond that instead of growing without end.
            if (capacity >= BUFFER_MAX_SIZE) {
                rc = Z_MEM_ERROR;
                z.msg = const_cast<char*>("inflated data too large");
                break;
            }
            capacity = std::min(capacity + step, BUFFER_MAX_SIZE);
            out = static_cast<unsigned char*>(KV_REALLOC(out, size_t(capacity)));
        }
        // Set anew on each pass because the realloc may have moved the block. As avail_out is the
        // rest of the capacity, capacity less what remains is the total so far, not just this
        // pass's bytes.
        z.next_out = out + total;
        z.avail_out = uInt(capacity - total);
        rc = inflate(&z, Z_NO_FLUSH);
        total = capacity - z.avail_out;
        if (rc == Z_STREAM_END) break;
        // A full output block is no error, even when zlib reports Z_BUF_ERROR: the next pass
        // enlarges it. Z_BUF_ERROR with room left means the input ran out before the stream ended,
        // so the loop ends and the partial output is dropped.
        if (z.avail_out == 0 && (rc == Z_OK || rc == Z_BUF_ERROR)) continue;
        if (rc == Z_OK) continue;
        break;
    }
    if (rc != Z_STREAM_END) {
        dbg_csol->Output("inflate failed with error:%d %s\n", rc, z.msg != nullptr ? z.msg : "");
        inflateEnd(&z);
        KV_FREE(out);
        return nullptr;
    }
    inflateEnd(&z);
    // A valid stream of no bytes gives null and 0, which the caller can't tell from a failure.
    if (total == 0) {
        KV_FREE(out);
        return nullptr;
    }
    if (total < capacity) out = static_cast<unsigned char*>(KV_REALLOC(out, size_t(total)));
    length = unsigned(total);
    return out;
}

// ---------------------------------------------------------------------------
// Surfaces
// ---------------------------------------------------------------------------

namespace {

// The surface and the bytes per pixel of one of its textures; false when
// either is missing.
bool SurfaceTexture(int surface, bool depth, SBufferSurface& s, int& texture, int& bpp) {
    const SBufferGraphicsServices& g = g_BufferGraphics;
    if (g.surfaceGet == nullptr || !g.surfaceGet(surface, &s)) return false;
    texture = depth ? s.depthTexture : s.colourTexture;
    if (texture < 0 || s.width <= 0 || s.height <= 0) return false;
    // Without the format hook the format is -1, which counts as one byte per pixel.
    int format = g.textureFormat != nullptr ? g.textureFormat(texture) : -1;
    bpp = BufferSurfaceBytesPerPixel(format);
    return true;
}

}  // namespace

void IBuffer::GetSurface(int surface) {
    SBufferSurface s;
    int texture = -1, bpp = 1;
    if (!SurfaceTexture(surface, false, s, texture, bpp) || g_BufferGraphics.grabRect == nullptr) return;
    const int64_t row = int64_t(s.width) * bpp;
    if (row > BUFFER_MAX_SIZE) return;
    unsigned char* pixels = g_BufferGraphics.grabRect(texture, 0, 0, s.width, s.height);
    if (pixels == nullptr) return;
    // The rows are taken as tightly packed, so a 64 pixel wide surface of format 6 advances 256
    // bytes a row. Writing stops at the first row that is refused; the earlier rows stay in the
    // buffer.
    for (int y = 0; y < s.height; ++y)
        if (WriteArray(eBuffer_U8, pixels + y * row, int(row)) != BUFFER_OK) break;
    KV_FREE(pixels);
}

// The same row by row write as GetSurface, but from the depth texture. False means that no depth
// values could be had.
bool IBuffer::GetSurfaceDepth(int surface) {
    SBufferSurface s;
    int texture = -1, bpp = 1;
    if (!SurfaceTexture(surface, true, s, texture, bpp) || g_BufferGraphics.grabDepth == nullptr) return false;
    const int64_t row = int64_t(s.width) * bpp;
    if (row > BUFFER_MAX_SIZE) return false;
    unsigned char* values = g_BufferGraphics.grabDepth(texture);
    if (values == nullptr) return false;
    for (int y = 0; y < s.height; ++y)
        if (WriteArray(eBuffer_U8, values + y * row, int(row)) != BUFFER_OK) break;
    KV_FREE(values);
    return true;
}

void IBuffer::SetSurface(int surface, int offset) {
    SBufferSurface s;
    int texture = -1, bpp = 1;
    if (offset < 0 || !SurfaceTexture(surface, false, s, texture, bpp) || g_BufferGraphics.setRect == nullptr) return;
    // The whole image must fit behind offset within the capacity, not just the used bytes, or
    // nothing is uploaded. A 64 by 32 surface of format 6 needs 8192 bytes, so a buffer of that
    // size allows only offset 0. The casts make the product 64-bit.
    if (int64_t(offset) + int64_t(s.width) * s.height * bpp > int64_t(m_size)) return;
    g_BufferGraphics.setRect(m_pData + offset, texture, 0, 0, s.width, s.height);
    // Comes after the upload: a mark left on the texture would still ask for a clear, now that it
    // holds the new pixels. The hook is optional.
    if (g_BufferGraphics.clearPendingClear) g_BufferGraphics.clearPendingClear(texture);
}

bool IBuffer::SetSurfaceDepth(int surface, int offset) {
    SBufferSurface s;
    int texture = -1, bpp = 1;
    if (offset < 0 || !SurfaceTexture(surface, true, s, texture, bpp) || g_BufferGraphics.setDepth == nullptr)
        return false;
    if (int64_t(offset) + int64_t(s.width) * s.height * bpp > int64_t(m_size)) return false;
    // The depth hook can fail, and then the pending-clear mark stays as it was.
    if (!g_BufferGraphics.setDepth(m_pData + offset, texture)) return false;
    if (g_BufferGraphics.clearPendingClear) g_BufferGraphics.clearPendingClear(texture);
    return true;
}
