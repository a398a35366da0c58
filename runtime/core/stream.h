#pragma once
// CStream: growable byte buffer with one read/write position, little-endian
// numbers, length-prefixed strings, zlib-compressed blocks and an upper-case
// hexadecimal text form (the data-structure text format is built on it).
//
// Rules:
//  1. `size` is both the buffer's capacity and the stream's size for reading
//     and seeking. Bytes never written read as zero: every allocation and
//     growth zero-fills.
//  2. Growth (every write): when fewer than `needed` bytes lie between the
//     position and the size, the buffer becomes max(2 * size, position +
//     needed) bytes. A stream never exceeds INT32_MAX bytes; a write that
//     would is refused (reports 0) and the buffer stays as it was.
//  3. Reads never run past the size or before the start: a position outside
//     0..size has nothing to read. Counts read from the stream (strings,
//     blocks) are clamped to the bytes that remain, so a damaged length can
//     neither over-read nor make the stream allocate more than it holds.
//  4. A borrowed stream is a view of memory it does not own and never frees;
//     writing past its end first copies the view into an owned buffer.
//  5. Encodings: int32/int64 little-endian; a real is the 8 bytes of an IEEE
//     double; a boolean is 4 bytes (0 or 1); a string is an int32 count and
//     that many bytes, no terminator (a null string is count 0); a compressed
//     block is an int32 count and that many bytes holding a zlib stream.
// One thread at a time; no lock.
#include <cstdint>

class CStream {
public:
    // `size` zero bytes before any write (none for 0).
    explicit CStream(int64_t size = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Frees an owned buffer; the stream is then empty (position kept).
    void Clear();
    // Clear and delete, for a stream made with new.
    void Free();

    void* GetMemory() const { return m_pData; }
    int GetSize() const { return int(m_Size); }
    int GetPosition() const { return int(m_Position); }
    void SetPosition(int64_t position) { m_Position = position; }
    bool IsBorrowed() const { return m_borrowed; }
    // origin 0 from the start, 1 from the position, 2 from the size; any
    // other origin changes nothing. Not bounded: reads and writes are (rule 3).
    int64_t Seek(int64_t offset, int origin);

    // Takes `memory` (from the memory manager) as the buffer, position 0; it
    // is freed with the stream unless the stream is borrowed.
    void LoadFromMemory(void* memory, int64_t size);
    // Frees an owned buffer, then takes a copy of the file's bytes after the
    // first `skip`: the save area's file when it is there, else the bundle's;
    // empty when neither has it. The position is kept. (Defined with the file
    // layer, runtime/io/stream_file.cpp.)
    void LoadFromFile(const char* name, int64_t skip);
    // Writes the bytes before the position to `path`; false when it cannot.
    bool SaveToFile(const char* path) const;
    // Room for n bytes at the position: n, or 0 for n <= 0 or failed growth.
    int64_t _AllocExtraSpace(int64_t n);

    // ---- writing (each advances the position by what it wrote) ----
    // n, or 0 for n <= 0, a null source or failed growth.
    int64_t Write(const void* source, int64_t n);
    int64_t WriteBuffer(const void* source, int64_t n) { return Write(source, n); }
    void WriteInteger(int32_t value);
    void WriteInteger64(int64_t value);
    void WriteReal(double value);
    void WriteBoolean(bool value);
    void WriteString(const char* text);
    // count != 0 and borrow: this stream becomes a view of the source's next
    // count bytes (at most what remains), position 0; the source advances.
    // count != 0, no borrow: copies up to count remaining source bytes to the
    // position. count == 0: copies the whole source (0..size) to the position
    // and moves the source's position to its size (never a view).
    // Returns the bytes viewed or copied.
    int64_t CopyFrom(CStream* source, int64_t count, bool borrow);
    int64_t CopyFrom(CStream* source, int64_t count) { return CopyFrom(source, count, false); }
    // Compresses the source's bytes 0..size (default level) and writes them
    // as a compressed block; the source's position is kept.
    void WriteCompressedStream(CStream* source);

    // ---- reading (each advances the position by what it consumed) ----
    // min(remaining, n) bytes, 0 when nothing remains or the destination is null.
    int64_t Read(void* destination, int64_t n);
    int64_t ReadBuffer(void* destination, int64_t n) { return Read(destination, n); }
    // 0 (false) without moving when fewer bytes remain than the value needs.
    int32_t ReadInteger();
    int64_t ReadInteger64();
    double ReadReal();
    bool ReadBoolean();
    // New zero-terminated text (free with MemoryManager::Free), null for a
    // count of 0, "" when nothing at all remains; cut short at the end.
    char* ReadString();
    // The same into `out`, which must be null on entry.
    void ReadString(const char*& out);
    // New owned stream with a copy of the next counted block, rewound.
    CStream* ReadStream();
    // New stream with the inflated contents of the next compressed block,
    // rewound, or null when inflation fails. Its size is its buffer size,
    // which may exceed the inflated data (the rest is zero).
    CStream* ReadCompressedStream();
    // Moves past the next compressed block; returns the new position.
    int64_t SkipCompressedStream();
    // New stream, rewound, with the bytes of the next block in the runtime's
    // scrambled layout: an int32 count of int32 words to skip, a 256-byte
    // table, a second such count and its words, an int32 length and that
    // many scrambled bytes; plain byte = table[scrambled byte]. Counts are
    // clamped to what remains (rule 3).
    CStream* ReadEncryptedStream();

    // ---- hexadecimal text form ----
    // `out` = new text of two upper-case digits per byte before the
    // position, zero-terminated (free with MemoryManager::Free); null when
    // nothing was written.
    void ConvertToString(char*& out) const;
    // Decodes the longest prefix of whole hexadecimal digit pairs (either
    // case) into the stream (exactly that many bytes, position 0); returns
    // the characters consumed. An empty or null text changes nothing.
    int ConvertFromString(const char* text);

    static char IntToHex(int n) { return "0123456789ABCDEF"[n & 0xF]; }
    static int Hex2Int(int c) { return (c & 0x40) ? (c & 0xF) + 9 : (c & 0xF); }
    static bool isHexdigit(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

private:
    friend int ZDecompressStream(CStream* source, CStream* destination);

    int64_t Remaining() const;
    bool Reserve(int64_t needed);
    void MakeOwned();
    uint32_t ReadCount();

    bool m_borrowed = false;  // buffer not ours: never freed or reallocated
    int64_t m_Size = 0;       // buffer bytes (rule 1)
    int64_t m_Position = 0;   // next read or write
    unsigned char* m_pData = nullptr;
};

// zlib deflate of the source from its position to its size into the
// destination (growth rule), at `level` (-1 default). Returns 0, zlib's
// initialisation error, or -1 when the destination cannot grow.
int ZCompressStream(CStream* source, CStream* destination, int level);
// zlib inflate of the source from its position, appended to the destination
// in 16384-byte windows. Returns 0 at the end of the zlib stream, -3
// (Z_DATA_ERROR) when the source runs out first, on a dictionary request or
// bad data, zlib's memory error, or -1 when the destination cannot grow.
int ZDecompressStream(CStream* source, CStream* destination);
