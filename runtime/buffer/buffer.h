#pragma once
// Binary buffers: a block of bytes with one read/write position through which
// scripts and the runtime exchange binary data (typed values, raw byte runs,
// files, base64 text, digests, zlib streams, surface pixels).
//
// Rules (other files refer to these by number):
//  B1. m_usedSize <= m_size. A write raises the used size to the end of what
//      it wrote (to m_size when a wrap buffer's write crossed its end); only
//      buffer_set_used_size and Resize change it otherwise.
//  B2. The position may lie past the end (seeking never clamps it upwards);
//      operations that need bytes there fail. Every bound check is done in
//      signed 64-bit arithmetic, so no position, offset or count can wrap
//      around 32 bits into the buffer.
//  B3. Typed Write and Read first move the position up to the next multiple of
//      the alignment counted in stream offsets: m_alignPhase is the stream
//      offset of byte 0 modulo the alignment. Only a wrap buffer changes its
//      phase: each time its position passes the end it advances by m_size.
//  B4. Types: fixed (refuses what does not fit), grow (enlarges itself: typed
//      writes double, raw writes and copies resize exactly), wrap (continues
//      at byte 0), fast (fixed, typed access of u8 only: Buffer_Fast) and
//      vertex buffer (behaves as fixed everywhere).
//  B5. Multi-byte values are little-endian. Status results: 0 done, -1 bad
//      argument (a failed typed Read also leaves the real -3 in its value),
//      -2 no room, -4 wrong type for a fast buffer. Nothing here raises a
//      script error or prints, except what the argument accessors raise for
//      a value of the wrong kind and the two messages of Decompress.
//  B6. IBuffer has no lock: buffers are used on the main thread, other threads
//      reach them only through the buffer table's rules (buffer_table.h).
#include <cstddef>
#include <cstdint>

#include "runtime/script/value/value.h"

enum eBuffer_Format : int32_t {
    eBuffer_Format_Fixed = 0,
    eBuffer_Format_Grow = 1,
    eBuffer_Format_Wrap = 2,
    eBuffer_Format_Fast = 3,
    eBuffer_Format_VBuffer = 4,
};

enum eBuffer_Type : int32_t {
    eBuffer_U8 = 1,
    eBuffer_S8 = 2,
    eBuffer_U16 = 3,
    eBuffer_S16 = 4,
    eBuffer_U32 = 5,
    eBuffer_S32 = 6,
    eBuffer_F16 = 7,
    eBuffer_F32 = 8,
    eBuffer_F64 = 9,
    eBuffer_Bool = 10,
    eBuffer_String = 11,  // text and one NUL
    eBuffer_U64 = 12,
    eBuffer_Text = 13,  // text without terminator
};

enum eBuffer_Seek : int32_t {
    eBuffer_Start = 0,
    eBuffer_Relative = 1,
    eBuffer_End = 2,
};

// Status results (B5).
inline constexpr int BUFFER_OK = 0;
inline constexpr int BUFFER_BAD_ARGUMENT = -1;
inline constexpr int BUFFER_NO_ROOM = -2;
inline constexpr int BUFFER_WRONG_TYPE = -4;
// The real a failed typed Read leaves in its value.
inline constexpr double BUFFER_READ_FAILED = -3.0;

// Largest buffer size in bytes.
inline constexpr int64_t BUFFER_MAX_SIZE = 0x7FFFFFFF;

// The first 20 bytes of a buffer file: "BUFF", version 1, three more fields
// that are only copied. Little-endian.
struct BufferFileHeader {
    uint32_t magic;    // 'B','U','F','F' in file order
    uint32_t version;  // 1
    uint32_t fields[3];
};
static_assert(sizeof(BufferFileHeader) == 20);

class IBuffer {
public:
    // A grow buffer without memory: size 0, alignment 1.
    IBuffer();
    // Owns a new zero-filled block of size + alignment bytes; size 0 (no
    // memory) when size is negative.
    IBuffer(int size, eBuffer_Format type, int alignment);
    // Over existing memory (not re-aligned); freed with the buffer only when
    // `owns` (the memory must then come from the memory manager).
    IBuffer(void* memory, int size, eBuffer_Format type, int alignment, bool owns);
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // ---- virtual operations, in slot order -----------------------------------
    virtual ~IBuffer();
    virtual int Write(eBuffer_Type type, RValue* value);
    // Raw bytes at the position, no alignment; u8 only (-4 otherwise). 0 or -2.
    virtual int WriteArray(eBuffer_Type type, const unsigned char* bytes, int count);
    // `value` must hold a valid value; it is released and replaced.
    virtual int Read(eBuffer_Type type, RValue* value);
    // Returns the new position.
    virtual int Seek(eBuffer_Seek base, int offset);
    // Reads at an absolute offset; the position does not move. A value that
    // cannot be read leaves *value untouched.
    virtual void Peek(int offset, eBuffer_Type type, RValue* value);
    // Writes at an absolute offset; never grows the buffer, never moves the
    // position.
    virtual void Poke(int offset, eBuffer_Type type, RValue* value);
    // ---- files, encodings, digests (buffer_io.cpp) ----
    // Writes the export range as the whole file in the save area.
    virtual bool Save(const char* name, int offset, int size);
    // Copies `count` bytes of the file from sourceOffset (negative count: the
    // rest) to destOffset; false when the file is in neither the save area
    // nor the bundle, or the name is a URL.
    virtual bool Load(const char* name, int sourceOffset, int count, int destOffset);
    virtual void Base64encode(RValue* result, int offset, int size);
    // True when the text decoded to at least one byte (copied to destOffset).
    virtual bool Base64decode(const char* text, int destOffset, int count);
    virtual void MD5(RValue* result, int offset, int size);
    virtual void SHA1(RValue* result, int offset, int size);
    virtual void CRC32(RValue* result, int offset, int size);
    // ---- size and bulk operations ----
    virtual void Resize(int newSize);
    virtual void Copy(int srcOffset, int size, IBuffer* dest, int destOffset, bool checkUsed);
    virtual void Fill(int offset, int size, eBuffer_Type type, RValue* value, int stride, bool zeroGaps);
    // ---- surfaces (buffer_io.cpp) ----
    virtual void GetSurface(int surface);
    virtual bool GetSurfaceDepth(int surface);
    virtual void SetSurface(int surface, int offset);
    virtual bool SetSurfaceDepth(int surface, int offset);
    // ---- compression (buffer_io.cpp) ----
    // A new memory-manager block holding a zlib stream of the export range,
    // or null; its length in `length`.
    virtual unsigned char* Compress(int offset, int size, unsigned int& length);
    // A new block holding the inflated used bytes, or null (length 0).
    virtual unsigned char* Decompress(unsigned int& length);

    // ---- non-virtual helpers ----
    // Writes a text as type string; null is written as "\x04". Status.
    int Write(const char* text);
    // A VXStrDup'd copy of a string read at the position (VXFree it), or null.
    char* ReadString();
    // Raw bytes (size x count) at the position, no alignment. Returns the
    // bytes written.
    size_t Write(const void* bytes, size_t size, size_t count);
    // Raw bytes into `destination`; limited by the size, not the used size.
    // Returns the bytes read.
    size_t Read(void* destination, size_t size, size_t count);

    // The export range as a new block (wrap: from the offset around the
    // capacity). False with null/0 outputs when there is nothing to hand out.
    bool SaveToFileInMemory(char** data, int* length, int offset, int size, int wrap);
    // Load from a block instead of a file; false for a null block.
    bool LoadFromFileInMemory(const char* data, int length, int sourceOffset, int count, int destOffset);

    static int SizeOf(eBuffer_Type type);
    // Smallest power of two not below the request, 1..1024.
    static int GetPOW2Alignment(int alignment);
    // Moves bytes of a block into a buffer (see buffer.cpp). Returns the end
    // offset in the destination, or -1.
    static int CopyMemoryToBuffer(IBuffer* dest, const unsigned char* source, int sourceLength, int sourceOffset,
                                  int count, int destOffset, bool grow, bool wrapDest, bool wrapSource);
    static int CopyMemoryToMemory(unsigned char* dest, int destLength, const unsigned char* source, int sourceLength,
                                  int sourceOffset, int count, int destOffset, bool wrapDest, bool wrapSource);
    // True when the file (save area, else bundle) starts with a valid header.
    static bool GetBufferFileHeader(const char* name, BufferFileHeader& header);
    static bool GetBufferFileHeaderFromBase64(const char* text, BufferFileHeader& header);

    // ---- fields (layout of the original object) ----
    unsigned char* m_pRawBlock = nullptr;
    uint32_t m_rawBlockSize = 0;       // size + alignment for an own block
    unsigned char* m_pData = nullptr;  // first data byte
    uint32_t m_size = 0;               // capacity in bytes
    uint32_t m_alignment = 1;          // power of two, 1..1024
    eBuffer_Format m_type = eBuffer_Format_Grow;
    uint32_t m_position = 0;
    uint32_t m_usedSize = 0;    // B1
    uint32_t m_alignPhase = 0;  // B3
    RValue m_scratch;           // work value of the string helpers
    bool m_ownsMemory = true;
    int32_t m_asyncUseCount = 0;  // pending asynchronous loads into this buffer

protected:
    // B3: aligns the position for a typed access.
    void AlignPosition();
    // Raises the used size to `end` (capped at the size).
    void RaiseUsed(int64_t end) {
        if (end > int64_t(m_size)) end = m_size;
        if (end > int64_t(m_usedSize)) m_usedSize = uint32_t(end);
    }
    // One step of the wrap position: at the end it becomes 0 and the phase
    // advances (B3).
    void WrapAdvance(int64_t& position);
    // The export range of an offset and size: false when it is empty.
    bool ExportRange(int offset, int size, int64_t& start, int64_t& length) const;
    // Feeds the digest range to `sink` in pieces.
    void DigestRange(int offset, int size, void (*sink)(void* context, const unsigned char* data, uint32_t n),
                     void* context) const;
    // MD5 or SHA-1 text (EDigestKind) of the digest range; nothing for size 0.
    void DigestText(int kind, RValue* result, int offset, int size) const;
    bool FillFromBlock(const unsigned char* data, int length, int sourceOffset, int count, int destOffset);
};

class Buffer_Standard : public IBuffer {
public:
    using IBuffer::IBuffer;
};

// Fixed buffer whose typed operations handle single unsigned bytes only.
class Buffer_Fast : public IBuffer {
public:
    using IBuffer::IBuffer;
    int Write(eBuffer_Type type, RValue* value) override;
    int Read(eBuffer_Type type, RValue* value) override;
    void Peek(int offset, eBuffer_Type type, RValue* value) override;
    void Poke(int offset, eBuffer_Type type, RValue* value) override;
    using IBuffer::Read;
    using IBuffer::Write;
};

// IEEE 754 binary16 <-> binary32 bit patterns.
unsigned short half_from_float(unsigned int floatBits);
unsigned int half_to_float(unsigned short half);

// Set by the command line's -wallpaper (the run layer); defined here, in the
// lowest layer that reads it (the interpreter, arrays and options read it
// too). Buffers then zero their memory before freeing it.
extern bool g_fDoWallpaper;
