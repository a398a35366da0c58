// Binary buffers: construction, alignment, the typed, raw and bulk
// operations, and the 16-bit float conversion. Files, encodings, digests,
// compression and surfaces are in buffer_io.cpp.
#include "runtime/buffer/buffer.h"

#include <algorithm>
#include <cstring>

#include "runtime/buffer/buffer_values.h"
#include "runtime/core/memory_manager.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"

// When set, the destructor and Resize zero an owned block before freeing it.
bool g_fDoWallpaper = false;

using buffer_detail::DecodeFixed;
using buffer_detail::EncodedValue;
using buffer_detail::EncodeValue;
using buffer_detail::FixedWidth;

namespace {

// a mod m into 0..m-1 for m > 0.
int64_t FloorMod(int64_t a, int64_t m) {
    // C++ remainders take the sign of the dividend: -3 % 8 is -3, which becomes 5 here.
    int64_t r = a % m;
    return r < 0 ? r + m : r;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

namespace {
// The scratch value starts as a plain real; the object may live on the stack,
// so nothing it held before can be released.
inline void InitScratch(RValue* scratch) {
    scratch->val = 0.0;
    scratch->flags = 0;
    scratch->kind = VALUE_REAL;
}
}  // namespace

IBuffer::IBuffer() { InitScratch(&m_scratch); }

// Allocates `alignment` bytes more than asked, so that `size` bytes still fit after the start is
// moved up to an aligned address. A negative size or a failed allocation returns before any block
// or size is recorded.
IBuffer::IBuffer(int size, eBuffer_Format type, int alignment)
    : m_alignment(uint32_t(GetPOW2Alignment(alignment))), m_type(type) {
    InitScratch(&m_scratch);
    if (size < 0) return;
    size_t block = size_t(size) + m_alignment;
    m_pRawBlock = static_cast<unsigned char*>(KV_ALLOC(block));
    if (m_pRawBlock == nullptr) return;
    m_rawBlockSize = uint32_t(block);
    uintptr_t a = reinterpret_cast<uintptr_t>(m_pRawBlock);
    // Offset from the raw block to the next aligned address: a block at 0x1003 with alignment 16
    // rounds up to 0x1010, an offset of 13. The raw pointer is kept because that is the one to
    // free.
    m_pData = m_pRawBlock + (((a + m_alignment - 1) & ~uintptr_t(m_alignment - 1)) - a);
    m_size = uint32_t(size);
}

// Wraps existing memory at the address given, without moving it to an aligned start; the alignment
// then applies to positions only. With `owns` set, the destructor releases the memory through
// KV_FREE, so it must come from the matching allocator. Null memory or a size of 0 or less gives
// an empty buffer.
IBuffer::IBuffer(void* memory, int size, eBuffer_Format type, int alignment, bool owns)
    : m_pRawBlock(static_cast<unsigned char*>(memory)),
      m_rawBlockSize(memory != nullptr && size > 0 ? uint32_t(size) : 0),
      m_pData(static_cast<unsigned char*>(memory)),
      m_size(memory != nullptr && size > 0 ? uint32_t(size) : 0),
      m_alignment(uint32_t(GetPOW2Alignment(alignment))),
      m_type(type),
      m_ownsMemory(owns) {
    InitScratch(&m_scratch);
}

IBuffer::~IBuffer() {
    if (m_ownsMemory && m_pRawBlock != nullptr) {
        if (g_fDoWallpaper) std::memset(m_pRawBlock, 0, m_rawBlockSize);
        KV_FREE(m_pRawBlock);
    }
    m_pRawBlock = m_pData = nullptr;
    m_rawBlockSize = m_size = m_usedSize = 0;
    FREE_RValue(&m_scratch);
}

int IBuffer::SizeOf(eBuffer_Type type) {
    static const int kSizes[13] = {1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};
    // Types are numbered from 1, so the table is indexed by type - 1, and anything outside 1 to 13
    // answers 0.
    return type >= 1 && type <= 13 ? kSizes[type - 1] : 0;
}

// Rounds up to a power of two between 1 and 1024: 5 gives 8, 0 gives 1 and 3000 gives 1024. The
// masks built from alignment - 1 elsewhere work only for powers of two.
int IBuffer::GetPOW2Alignment(int alignment) {
    int a = 1;
    while (a < alignment && a < 1024) a <<= 1;
    return a;
}

// ---------------------------------------------------------------------------
// Position helpers
// ---------------------------------------------------------------------------

void IBuffer::AlignPosition() {
    // In a wrap buffer, alignment follows the endless stream of bytes, not the offset in memory.
    // m_alignPhase holds the stream offset of byte 0 modulo the alignment, which changes with each
    // lap when the size isn't a multiple of the alignment.
    const int64_t a = m_alignment;
    int64_t phase = m_alignPhase;
    int64_t p = ((phase + int64_t(m_position) + a - 1) & ~(a - 1)) - phase;
    // With size 10, alignment 4 and phase 0, position 9 aligns to 12. That is one turn: the
    // position becomes 2 and the phase 2, and 2 + 2 is again a multiple of 4. Other buffer types
    // keep a position past the end, which the callers then refuse.
    if (m_type == eBuffer_Format_Wrap && m_size > 0 && p >= int64_t(m_size)) {
        const int64_t size = m_size;
        int64_t turns = p / size;
        p -= turns * size;
        // Both factors are reduced first, so each is below 1024 and the product stays small.
        phase = (phase + FloorMod(turns, a) * FloorMod(size, a)) % a;
    }
    m_position = uint32_t(std::min<int64_t>(p, UINT32_MAX));
    m_alignPhase = uint32_t(phase);
}

// Callers cut their pieces at the end of the buffer, so the position meets m_size exactly and an
// equality test is enough. Going round adds one buffer length to the phase.
void IBuffer::WrapAdvance(int64_t& position) {
    if (position == int64_t(m_size)) {
        position = 0;
        m_alignPhase = uint32_t((int64_t(m_alignPhase) + m_size) % m_alignment);
    }
}

// ---------------------------------------------------------------------------
// Typed access
// ---------------------------------------------------------------------------

int IBuffer::Write(eBuffer_Type type, RValue* value) {
    // A wrap buffer goes through here even with alignment 1, because this also folds a position
    // beyond the end back into range.
    if (m_alignment > 1 || m_type == eBuffer_Format_Wrap) AlignPosition();
    int64_t pos = m_position;
    const int64_t size = m_size;
    // A grow buffer may start at or past its end, since the resize below makes the room.
    if (pos >= size && m_type != eBuffer_Format_Grow) return BUFFER_NO_ROOM;
    if (type < eBuffer_U8 || type > eBuffer_Text) return BUFFER_BAD_ARGUMENT;
    EncodedValue e;
    if (!EncodeValue(type, value, false, e)) return BUFFER_BAD_ARGUMENT;

    const int64_t end = pos + e.length;
    if (end > size) {
        if (m_type == eBuffer_Format_Grow) {
            if (end > BUFFER_MAX_SIZE) return BUFFER_BAD_ARGUMENT;
            // Doubles until the value fits, so repeated small writes don't reallocate each time.
            // Size 10 with an end of 25 goes to 20 and then 40; an empty buffer starts from 4.
            int64_t newSize = size > 0 ? size : 4;
            while (newSize < end) newSize = std::min<int64_t>(newSize * 2, BUFFER_MAX_SIZE);
            Resize(int(newSize));
            // Resize reports nothing when allocation fails and leaves the size as it was, so the
            // size is checked instead. It may also rewind m_position, which is why the write goes
            // on with the local `pos`.
            if (int64_t(m_size) < end) return BUFFER_NO_ROOM;
        } else if (m_type != eBuffer_Format_Wrap) {
            // The value is refused whole; no part of it is written.
            return BUFFER_NO_ROOM;
        }
    }

    if (m_type != eBuffer_Format_Wrap) {
        switch (e.length) {  // constant sizes become single stores
        case 1:
            m_pData[pos] = e.data[0];
            break;
        case 2:
            std::memcpy(m_pData + pos, e.data, 2);
            break;
        case 4:
            std::memcpy(m_pData + pos, e.data, 4);
            break;
        case 8:
            std::memcpy(m_pData + pos, e.data, 8);
            break;
        default:
            std::memcpy(m_pData + pos, e.data, size_t(e.length));
            break;
        }
        m_position = uint32_t(end);
        RaiseUsed(end);
        return BUFFER_OK;
    }
    // Wrap: pieces up to the end, continuing at 0 (B3).
    const unsigned char* src = e.data;
    int64_t left = e.length;
    bool crossed = false;
    while (left > 0) {
        // With size 10, position 8 and 4 bytes, the first piece fills 8 and 9, the second fills 0
        // and 1, and the position ends at 2.
        int64_t n = std::min(left, size - pos);
        std::memcpy(m_pData + pos, src, size_t(n));
        pos += n;
        src += n;
        left -= n;
        if (pos == size) crossed = true;
        WrapAdvance(pos);
    }
    m_position = uint32_t(pos);
    // After reaching the end, `pos` is small again or 0, so the used mark is raised to the full
    // size instead.
    RaiseUsed(crossed ? size : pos);
    return BUFFER_OK;
}

int IBuffer::Read(eBuffer_Type type, RValue* value) {
    // Gives the caller a defined value of 0 on every path, including an unsupported type. Reads
    // without enough bytes replace it with BUFFER_READ_FAILED.
    VXSetReal(value, 0.0);
    if (m_alignment > 1 || m_type == eBuffer_Format_Wrap) AlignPosition();
    int64_t pos = m_position;
    const int64_t size = m_size;
    if (pos >= size) {
        VXSetReal(value, BUFFER_READ_FAILED);
        return BUFFER_BAD_ARGUMENT;
    }
    if (type == eBuffer_String || type == eBuffer_Text) {
        const unsigned char* start = m_pData + pos;
        // The search stops at the end of the buffer, for wrap buffers as well, so text without a
        // terminator ends there.
        const void* zero = std::memchr(start, 0, size_t(size - pos));
        int64_t n = zero ? static_cast<const unsigned char*>(zero) - start : size - pos;
        VXCreateString(value, std::string_view(reinterpret_cast<const char*>(start), size_t(n)));
        m_position = uint32_t(pos + n + 1);  // past the terminator, found or not
        return BUFFER_OK;
    }
    const int width = FixedWidth(type);
    if (width == 0) return BUFFER_BAD_ARGUMENT;
    unsigned char bytes[8];
    if (m_type == eBuffer_Format_Wrap) {
        // Copies byte by byte so that a value may begin at the end of the buffer and continue at
        // 0, with the phase kept up to date on the way.
        for (int i = 0; i < width; ++i) {
            bytes[i] = m_pData[pos++];
            WrapAdvance(pos);
        }
    } else {
        if (pos + width > size) {
            VXSetReal(value, BUFFER_READ_FAILED);
            return BUFFER_BAD_ARGUMENT;
        }
        std::memcpy(bytes, m_pData + pos, size_t(width));
        pos += width;
    }
    m_position = uint32_t(pos);
    DecodeFixed(type, bytes, value);
    return BUFFER_OK;
}

// Reads at an offset without alignment and without moving the position. An offset that is negative
// or leaves too few bytes keeps `value` as the caller passed it.
void IBuffer::Peek(int offset, eBuffer_Type type, RValue* value) {
    if (offset < 0) return;
    const int64_t size = m_size;
    const int width = FixedWidth(type);
    int64_t off = offset;
    if (m_type == eBuffer_Format_Wrap) {
        if (size == 0) return;
        off %= size;
    } else if (off > size - width) {
        return;
    }
    if (type == eBuffer_String || type == eBuffer_Text) {
        const unsigned char* start = m_pData + off;
        // An offset equal to the size can get here for text, so the search is skipped when no
        // bytes remain, and the result is an empty string.
        const void* zero = size > off ? std::memchr(start, 0, size_t(size - off)) : nullptr;
        int64_t n = zero ? static_cast<const unsigned char*>(zero) - start : size - off;
        VXCreateString(value, std::string_view(reinterpret_cast<const char*>(start), size_t(n)));
        return;
    }
    VXSetReal(value, 0.0);
    if (width == 0) return;
    unsigned char bytes[8];
    // The modulo matters for wrap buffers; elsewhere the range is already checked. It can't divide
    // by zero, since a fixed-width peek into an empty buffer has returned above.
    for (int i = 0; i < width; ++i) bytes[i] = m_pData[(off + i) % size];
    DecodeFixed(type, bytes, value);
}

void IBuffer::Poke(int offset, eBuffer_Type type, RValue* value) {
    if (offset < 0 || type < eBuffer_U8 || type > eBuffer_Text) return;
    EncodedValue e;
    if (!EncodeValue(type, value, false, e)) return;
    const int64_t size = m_size;
    int64_t off = offset;
    if (m_type == eBuffer_Format_Wrap) {
        if (size == 0 || e.length == 0) return;
        off %= size;
        // Raised before the copy from the unwrapped end of the value, whereas `off` is folded back
        // as the pieces are stored.
        RaiseUsed(off + e.length);
        const unsigned char* src = e.data;
        int64_t left = e.length;
        while (left > 0) {
            int64_t n = std::min(left, size - off);
            std::memcpy(m_pData + off, src, size_t(n));
            src += n;
            left -= n;
            off = (off + n) % size;
        }
        return;
    }
    // All or nothing: in a 10-byte buffer a 4-byte value is accepted at offset 6 and refused at 7.
    // Poke doesn't grow a buffer.
    if (off > size - e.length) return;
    RaiseUsed(off + e.length);
    if (e.length > 0) std::memcpy(m_pData + off, e.data, size_t(e.length));
}

// Appends bytes at the current position, with no alignment and no wrapping: a wrap buffer refuses
// data that would pass its end.
int IBuffer::WriteArray(eBuffer_Type type, const unsigned char* bytes, int count) {
    if (type != eBuffer_U8) return BUFFER_WRONG_TYPE;
    if (count < 0 || (bytes == nullptr && count > 0)) return BUFFER_BAD_ARGUMENT;
    const int64_t pos = m_position;
    const int64_t end = pos + count;
    if (end > int64_t(m_size)) {
        if (m_type != eBuffer_Format_Grow || end > BUFFER_MAX_SIZE) return BUFFER_NO_ROOM;
        // Grows to double the size or to the exact end, whichever is larger: size 16 with an end
        // of 40 becomes 40, not 32.
        Resize(int(std::min<int64_t>(std::max<int64_t>(int64_t(m_size) * 2, end), BUFFER_MAX_SIZE)));
        if (end > int64_t(m_size)) return BUFFER_NO_ROOM;
    }
    if (count > 0) std::memcpy(m_pData + pos, bytes, size_t(count));
    m_position = uint32_t(end);
    RaiseUsed(end);
    return BUFFER_OK;
}

int IBuffer::Seek(eBuffer_Seek base, int offset) {
    switch (base) {
    case eBuffer_Start:
        // The position may be set past the end here; the range is tested by the access that
        // follows. An absolute seek starts the alignment stream afresh, so the phase is cleared.
        m_position = offset < 0 ? 0u : uint32_t(offset);
        m_alignPhase = 0;
        break;
    case eBuffer_Relative: {
        int64_t p = int64_t(m_position) + offset;
        const int64_t size = m_size;
        if (m_type == eBuffer_Format_Wrap && size > 0) {
            const int64_t a = m_alignment;
            // Each turn back subtracts size from the stream offset of byte 0's
            // phase, each turn forward adds it.
            int64_t turns = p >= 0 ? p / size : -((-p + size - 1) / size);
            // With size 10, position 3 and offset -5, p is -2 and turns is -1, so the position
            // becomes 8. With alignment 4 the phase goes from 0 to 2, as -10 modulo 4 is 2.
            p -= turns * size;
            m_alignPhase = uint32_t(FloorMod(int64_t(m_alignPhase) + FloorMod(turns, a) * FloorMod(size, a), a));
        } else {
            p = std::clamp<int64_t>(p, 0, UINT32_MAX);
        }
        m_position = uint32_t(p);
        break;
    }
    case eBuffer_End: {
        int64_t off = std::max(offset, 0);
        // Counts back from the end. A negative offset counts as 0, and one larger than the buffer
        // lands on the start.
        m_position = off > int64_t(m_size) ? 0u : uint32_t(int64_t(m_size) - off);
        m_alignPhase = 0;
        break;
    }
    default:
        break;
    }
    return int(std::min<uint32_t>(m_position, INT32_MAX));
}

// ---------------------------------------------------------------------------
// Raw access
// ---------------------------------------------------------------------------

namespace {

// size x count in 64 bits, or -1 when it cannot be a byte count.
int64_t RawCount(size_t size, size_t count) {
    if (size == 0 || count == 0) return 0;
    // Dividing instead of multiplying detects the overflow before it can happen.
    if (size > size_t(INT64_MAX) / count) return -1;
    return int64_t(size * count);
}

}  // namespace

// Raw bytes are stored at the position without alignment, and the result is the number of bytes,
// not of elements: size 4 and count 3 give 12 when all fits.
size_t IBuffer::Write(const void* bytes, size_t size, size_t count) {
    if (bytes == nullptr) return 0;
    int64_t n = RawCount(size, count);
    if (n < 0) return 0;
    int64_t pos = m_position;
    if (n == 0) {
        RaiseUsed(pos);
        return 0;
    }
    const unsigned char* src = static_cast<const unsigned char*>(bytes);
    if (m_type == eBuffer_Format_Grow) {
        if (pos + n > int64_t(m_size)) {
            if (pos + n > BUFFER_MAX_SIZE) return 0;
            // Grows to exactly the end needed, unlike the typed Write, which doubles.
            Resize(int(pos + n));
            if (pos + n > int64_t(m_size)) return 0;
        }
    } else if (m_type == eBuffer_Format_Wrap) {
        const int64_t size64 = m_size;
        if (size64 == 0) return 0;
        // A seek can leave the position beyond the end, so it is folded before the first piece is
        // measured.
        pos %= size64;
        int64_t left = n;
        while (left > 0) {
            int64_t piece = std::min(left, size64 - pos);
            std::memcpy(m_pData + pos, src, size_t(piece));
            RaiseUsed(pos + piece);
            src += piece;
            left -= piece;
            pos = (pos + piece) % size64;
        }
        m_position = uint32_t(pos);
        return size_t(n);
    } else {
        if (m_size == 0 || pos >= int64_t(m_size)) return 0;
        // Buffers that neither grow nor wrap take what fits: size 10, position 7 and 8 bytes store
        // 3 and return 3.
        n = std::min(n, int64_t(m_size) - pos);
    }
    std::memcpy(m_pData + pos, src, size_t(n));
    m_position = uint32_t(pos + n);
    RaiseUsed(pos + n);
    return size_t(n);
}

size_t IBuffer::Read(void* destination, size_t size, size_t count) {
    int64_t n = RawCount(size, count);
    if (destination == nullptr || n <= 0) return 0;
    unsigned char* dst = static_cast<unsigned char*>(destination);
    int64_t pos = m_position;
    const int64_t size64 = m_size;
    if (m_type == eBuffer_Format_Wrap) {
        if (size64 == 0) return 0;
        pos = FloorMod(pos, size64);
        // A request longer than a wrap buffer goes round again and delivers the same bytes
        // repeatedly; other types return just what is left.
        int64_t left = n;
        while (left > 0) {
            int64_t piece = std::min(left, size64 - pos);
            std::memcpy(dst, m_pData + pos, size_t(piece));
            dst += piece;
            left -= piece;
            pos = (pos + piece) % size64;
        }
        m_position = uint32_t(pos);
        return size_t(n);
    }
    if (pos >= size64) return 0;
    n = std::min(n, size64 - pos);
    std::memcpy(dst, m_pData + pos, size_t(n));
    m_position = uint32_t(pos + n);
    return size_t(n);
}

int IBuffer::Write(const char* text) {
    static const char kNullText[2] = {4, 0};
    RValue v;
    v.flags = 0;
    // Null text is written as kNullText, a one-character string, so it doesn't read back as an
    // empty one.
    VXConstString(&v, text != nullptr ? text : kNullText);
    int status = Write(eBuffer_String, &v);
    FREE_RValue(&v);
    return status;
}

char* IBuffer::ReadString() {
    int status = Read(eBuffer_String, &m_scratch);
    char* copy = nullptr;
    // The text is duplicated because m_scratch is released before returning. Callers get null when
    // the read failed or gave no string.
    if (status == BUFFER_OK && (m_scratch.kind & KIND_MASK) == VALUE_STRING) copy = VXStrDup(RValueText(&m_scratch));
    FREE_RValue(&m_scratch);
    return copy;
}

// ---------------------------------------------------------------------------
// Size and bulk operations
// ---------------------------------------------------------------------------

void IBuffer::Resize(int newSize) {
    // The new block is allocated and filled before the old one is released, so a failed allocation
    // leaves the buffer intact. Callers detect that by comparing m_size.
    if (newSize < 0) return;
    size_t block = size_t(newSize) + m_alignment;
    unsigned char* raw = static_cast<unsigned char*>(KV_ALLOC(block));
    if (raw == nullptr) return;
    uintptr_t a = reinterpret_cast<uintptr_t>(raw);
    unsigned char* data = raw + (((a + m_alignment - 1) & ~uintptr_t(m_alignment - 1)) - a);
    uint32_t keep = std::min<uint32_t>(m_size, uint32_t(newSize));
    if (keep > 0 && m_pData != nullptr) std::memcpy(data, m_pData, keep);
    // Memory that was wrapped without ownership is left to its owner. From here on the buffer has
    // its own block, so the flag is set below.
    if (m_ownsMemory && m_pRawBlock != nullptr) {
        if (g_fDoWallpaper) std::memset(m_pRawBlock, 0, m_rawBlockSize);
        KV_FREE(m_pRawBlock);
    }
    m_pRawBlock = raw;
    m_rawBlockSize = uint32_t(block);
    m_pData = data;
    m_ownsMemory = true;
    m_size = uint32_t(newSize);
    // A position at or past the new end restarts at 0: shrinking to 10 bytes with the position at
    // 10 rewinds it.
    if (m_position >= m_size) {
        m_position = 0;
        m_alignPhase = 0;
    }
    if (m_usedSize > m_size) m_usedSize = m_size;
    RaiseUsed(m_position);
}

void IBuffer::Copy(int srcOffset, int size, IBuffer* dest, int destOffset, bool checkUsed) {
    if (dest == nullptr) return;
    // Decides whether to copy at all. With 10 bytes used, a source offset of 10 leaves avail at 0
    // and nothing happens; otherwise the copy runs with the size as passed.
    if (checkUsed) {
        int64_t from = std::max(srcOffset, 0);
        int64_t avail = int64_t(m_usedSize) - from;
        if (size >= 0) avail = std::min<int64_t>(avail, size);
        if (avail <= 0) return;
    }
    const bool grow = dest->m_type == eBuffer_Format_Grow || dest->m_size == 0;
    const bool wrapDest = dest->m_type == eBuffer_Format_Wrap;
    const bool wrapSource = m_type == eBuffer_Format_Wrap;
    if (dest != this) {
        CopyMemoryToBuffer(dest, m_pData, int(m_size), srcOffset, size, destOffset, grow, wrapDest, wrapSource);
        return;
    }
    // Into itself: growing would free the source bytes, so copy them first.
    if (m_size == 0) return;
    unsigned char* copy = static_cast<unsigned char*>(KV_ALLOC_NOCLEAR(m_size));
    std::memcpy(copy, m_pData, m_size);
    CopyMemoryToBuffer(this, copy, int(m_size), srcOffset, size, destOffset, grow, wrapDest, wrapSource);
    KV_FREE(copy);
}

void IBuffer::Fill(int offset, int size, eBuffer_Type type, RValue* value, int stride, bool zeroGaps) {
    if (m_size == 0 || type < eBuffer_U8 || type > eBuffer_Text) return;
    EncodedValue e;
    if (!EncodeValue(type, value, true, e)) return;
    const int64_t cap = m_size;
    const bool wrap = m_type == eBuffer_Format_Wrap;
    // A negative size means the whole buffer.
    int64_t run = size < 0 ? cap : size;
    int64_t start = offset;
    if (wrap) {
        start = FloorMod(start, cap);
    } else {
        if (start < 0 || start >= cap) return;
        run = std::min(run, cap - start);
    }
    // Bytes stored per element. A stride shorter than the value cuts it, so a 4-byte value with
    // stride 2 stores its first 2 bytes each time.
    const int64_t m = stride >= 1 ? std::min<int64_t>(e.length, stride) : e.length;
    // A zero-length element has to leave here, because the loop below might then never advance.
    if (m == 0 || m > run) return;

    const int64_t a = m_alignment;
    auto alignUp = [a](int64_t x) { return (x + a - 1) & ~(a - 1); };
    // Stream offsets from `start`: element k at s, gap bytes up to the next.
    auto store = [&](int64_t from, const unsigned char* src, int64_t n) {
        for (int64_t left = n; left > 0;) {
            int64_t at = wrap ? (start + from) % cap : start + from;
            // Each piece stops at the end of the buffer; in a wrap buffer the modulo above sends
            // the next one to offset 0.
            int64_t piece = std::min(left, cap - at);
            if (src) {
                std::memcpy(m_pData + at, src, size_t(piece));
                src += piece;
            } else {
                std::memset(m_pData + at, 0, size_t(piece));
            }
            from += piece;
            left -= piece;
        }
    };
    const int64_t end = run;  // relative to start
    // With a stride the first element sits right at `start`; without one it moves to the next
    // aligned offset, and the skipped bytes form a leading gap.
    int64_t next = (stride >= 1 || (start % a) == 0) ? 0 : std::min(alignUp(start) - start, end);
    int64_t covered = 0;  // bytes of the run written or zeroed
    if (next > 0 && zeroGaps) store(0, nullptr, next);
    covered = next;
    while (end - next >= m) {
        store(next, e.data, m);
        int64_t after = next + m;
        // Alignment 4, start 2, a run of 16 and 1-byte elements without stride: `next` takes the
        // values 2, 6, 10 and 14, which are buffer offsets 4, 8, 12 and 16.
        int64_t following = stride >= 1 ? next + stride : alignUp(start + after) - start;
        // Keeps the last gap from being zeroed beyond the run.
        following = std::min(following, end);
        if (following > after && zeroGaps) store(after, nullptr, following - after);
        covered = following;
        next = following;
    }
    // A fill that went past the end has touched the last byte, so the whole buffer counts as used.
    if (wrap && start + covered > cap) {
        RaiseUsed(cap);
    } else {
        RaiseUsed(start + covered);
    }
}

// ---------------------------------------------------------------------------
// Block transfers
// ---------------------------------------------------------------------------

namespace {

// Copies n bytes from source offset s to destination offset d (both already
// in range), in pieces that stop at the destination's end (continuing at 0)
// and, with wrapSource, at the source's end. `piece(end)` is told the end of
// each piece. Returns the offset after the last byte.
template <typename OnPiece>
int64_t CopyPieces(unsigned char* dest, int64_t dlen, const unsigned char* source, int64_t slen, int64_t s, int64_t d,
                   int64_t n, bool wrapSource, OnPiece piece) {
    while (n > 0) {
        int64_t run = std::min(n, dlen - d);
        if (wrapSource) run = std::min(run, slen - s);
        // Source and destination may be overlapping ranges of the same memory, which memcpy
        // doesn't allow.
        std::memmove(dest + d, source + s, size_t(run));
        piece(d + run);
        d += run;
        s += run;
        n -= run;
        // Wraps only while bytes remain, so a copy that ends exactly at the end returns that end.
        // With length 10 and d at 8, 2 bytes return 10 and 3 bytes return 1.
        if (n > 0 && d == dlen) d = 0;
        if (s == slen) s = 0;
    }
    return d;
}

}  // namespace

// Works out the ranges and the room, then leaves the copying to CopyPieces. Returns the
// destination offset after the last byte, or -1 when refused. A negative count means the length of
// the source.
int IBuffer::CopyMemoryToBuffer(IBuffer* dest, const unsigned char* source, int sourceLength, int sourceOffset,
                                int count, int destOffset, bool grow, bool wrapDest, bool wrapSource) {
    if (dest == nullptr || source == nullptr || sourceLength <= 0 || sourceOffset >= sourceLength) return -1;
    const int64_t slen = sourceLength;
    int64_t s = sourceOffset;
    int64_t n = count < 0 ? slen : count;
    if (wrapSource) {
        s = FloorMod(s, slen);
    } else {
        if (s < 0) s = 0;
        n = std::min(n, slen - s);
    }
    int64_t d = std::max(destOffset, 0);
    if (grow && dest->m_type == eBuffer_Format_Grow) {
        if (d + n > int64_t(dest->m_size)) {
            if (d + n > BUFFER_MAX_SIZE) return -1;
            // This may free the destination's old block, so `source` must not point into it. Copy
            // meets that rule by passing a duplicate when a buffer is copied into itself.
            dest->Resize(int(d + n));
            if (d + n > int64_t(dest->m_size)) return -1;
        }
    } else {
        if (dest->m_size == 0) return -1;
        if (wrapDest) {
            d %= int64_t(dest->m_size);
        } else {
            if (d >= int64_t(dest->m_size)) return -1;
            n = std::min(n, int64_t(dest->m_size) - d);
        }
    }
    // Reporting each piece's end lets the used mark reach the full size when the copy wraps, which
    // the final offset alone wouldn't show.
    return int(CopyPieces(dest->m_pData, dest->m_size, source, slen, s, d, n, wrapSource,
                          [dest](int64_t end) { dest->RaiseUsed(end); }));
}

int IBuffer::CopyMemoryToMemory(unsigned char* dest, int destLength, const unsigned char* source, int sourceLength,
                                int sourceOffset, int count, int destOffset, bool wrapDest, bool wrapSource) {
    if (dest == nullptr || source == nullptr || destLength <= 0 || sourceLength <= 0) return -1;
    const int64_t slen = sourceLength, dlen = destLength;
    int64_t s = sourceOffset;
    int64_t n = count < 0 ? slen : count;
    if (wrapSource) {
        s = FloorMod(s, slen);
    } else {
        // An offset past the source moves to its last byte instead of being refused: length 10 and
        // offset 15 copy 1 byte from offset 9.
        s = std::clamp<int64_t>(s, 0, slen - 1);
        n = std::min(n, slen - s);
    }
    int64_t d = std::max(destOffset, 0);
    if (wrapDest) {
        d %= dlen;
    } else {
        if (d >= dlen) return -1;
        n = std::min(n, dlen - d);
    }
    return int(CopyPieces(dest, dlen, source, slen, s, d, n, wrapSource, [](int64_t) {}));
}

// ---------------------------------------------------------------------------
// Fast buffers: typed access of single unsigned bytes, no alignment
// ---------------------------------------------------------------------------

int Buffer_Fast::Write(eBuffer_Type type, RValue* value) {
    if (type != eBuffer_U8) return BUFFER_WRONG_TYPE;
    if (m_position >= m_size) return BUFFER_NO_ROOM;
    RaiseUsed(int64_t(m_position) + 1);
    // Keeps the low 8 bits: 300 is stored as 44 and -1 as 255.
    m_pData[m_position++] = uint8_t(VXGetInt32(value, 0));
    return BUFFER_OK;
}

int Buffer_Fast::Read(eBuffer_Type type, RValue* value) {
    VXSetReal(value, 0.0);
    if (type != eBuffer_U8) return BUFFER_WRONG_TYPE;
    // Past the end the value stays 0, unlike IBuffer::Read, which stores BUFFER_READ_FAILED.
    if (m_position >= m_size) return BUFFER_NO_ROOM;
    VXSetReal(value, m_pData[m_position++]);
    return BUFFER_OK;
}

void Buffer_Fast::Peek(int offset, eBuffer_Type type, RValue* value) {
    // Refused peeks give 0 here, whereas IBuffer::Peek leaves the value alone for an offset out of
    // range.
    VXSetReal(value, 0.0);
    if (type == eBuffer_U8 && offset >= 0 && uint32_t(offset) < m_size) VXSetReal(value, m_pData[offset]);
}

void Buffer_Fast::Poke(int offset, eBuffer_Type type, RValue* value) {
    if (type != eBuffer_U8 || offset < 0 || uint32_t(offset) >= m_size) return;
    uint8_t byte = uint8_t(VXGetInt32(value, 0));
    RaiseUsed(int64_t(offset) + 1);
    m_pData[offset] = byte;
}

// ---------------------------------------------------------------------------
// 16-bit floats
// ---------------------------------------------------------------------------

unsigned int half_to_float(unsigned short h) {
    // Input and result are bit patterns, not numbers. The sign moves from bit 15 to bit 31.
    uint32_t sign = uint32_t(h & 0x8000) << 16;
    uint32_t exponent = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x3FF;
    if (exponent == 0) {
        if (mantissa == 0) return sign;
        // Subnormal: shift the mantissa up until its leading bit is the
        // implicit one.
        int e = 113;
        // For 0x0001 the mantissa takes 10 shifts to reach 0x400, so e falls from 113 to 103,
        // which is 2^-24. The loop ends because a zero mantissa has already returned.
        while ((mantissa & 0x400) == 0) {
            mantissa <<= 1;
            --e;
        }
        return sign | (uint32_t(e) << 23) | ((mantissa & 0x3FF) << 13);
    }
    // All exponent bits set means infinity or NaN; the mantissa is carried over, so a NaN stays
    // one.
    if (exponent == 31) return sign | 0x7F800000u | (mantissa << 13);
    // Changes the exponent bias from 15 to 127, a difference of 112: 0x3C00 has exponent 15 and
    // becomes 0x3F800000, which is 1.0.
    return sign | ((exponent + 112) << 23) | (mantissa << 13);
}

unsigned short half_from_float(unsigned int f) {
    uint32_t s = (f >> 16) & 0x8000;
    // Has to come before the overflow test below, which would turn these NaNs into infinity.
    if ((f & 0x7FC00000u) == 0x7FC00000u) return uint16_t(s | 0x7E00);
    int32_t e = int32_t((f >> 23) & 0xFF);
    uint32_t m = f & 0x7FFFFF;
    // Of the 13 mantissa bits to be dropped, bit 12 is the highest, so this rounds to nearest with
    // ties going up in magnitude: 0x3F801000 becomes 0x3C01.
    if (m & 0x1000) m += 0x2000;
    // From 2^16 upward the exponent no longer fits in a half, and the result is a signed infinity.
    if (e >= 143) return uint16_t(s | 0x7C00);
    if (e <= 112) {
        int shift = 126 - e;
        // Too small for a normal half, so the implicit bit is made explicit and shifted down:
        // 2^-15 has e = 112 and shift 14, giving 0x200. Shifting a 32-bit value by 32 or more is
        // undefined, so those inputs return a signed zero.
        return uint16_t(shift >= 32 ? s : (s | ((m | 0x800000u) >> shift)));
    }
    // Rounding carried out of the mantissa, so the exponent goes up by one with a zero mantissa:
    // 0x3FFFFFFF, just below 2, becomes 0x4000. At e = 142 the same step yields infinity.
    if (m >= 0x800000u) return uint16_t(s | (uint32_t(e - 111) << 10));
    return uint16_t(s | (uint32_t(e - 112) << 10) | (m >> 13));
}
