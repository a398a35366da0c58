#include "runtime/core/stream.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>

#include <zlib.h>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"

static_assert(std::endian::native == std::endian::little, "numbers are stored as in memory");

namespace {
constexpr int64_t kMaxStreamSize = INT32_MAX;
constexpr int kChunk = 16384;

void ReportAssert(const char* what) { dbg_csol->Output("Assertion failed: %s (%s)\n", what, __FILE__); }

voidpf ZAlloc(voidpf, uInt items, uInt size) {
    return MemoryManager::Alloc(size_t(items) * size_t(size), __FILE__, __LINE__, true);
}
void ZFree(voidpf, voidpf p) { MemoryManager::Free(p); }
}  // namespace

// ---- construction and memory ----

CStream::CStream(int64_t size) {
    if (size > kMaxStreamSize) size = kMaxStreamSize;
    if (size > 0) {
        m_pData = static_cast<unsigned char*>(KV_ALLOC(size_t(size)));
        m_Size = size;
    }
}

CStream::~CStream() { Clear(); }

void CStream::Clear() {
    if (!m_borrowed) MemoryManager::Free(m_pData);
    m_borrowed = false;
    m_pData = nullptr;
    m_Size = 0;
}

void CStream::Free() {
    Clear();
    delete this;
}

int64_t CStream::Seek(int64_t offset, int origin) {
    switch (origin) {
    case 0:
        m_Position = offset;
        break;
    case 1:
        m_Position += offset;
        break;
    case 2:
        m_Position = m_Size + offset;
        break;
    default:
        break;
    }
    return m_Position;
}

void CStream::LoadFromMemory(void* memory, int64_t size) {
    if (!m_borrowed && m_pData != memory) MemoryManager::Free(m_pData);
    m_pData = static_cast<unsigned char*>(memory);
    m_Size = memory ? std::max<int64_t>(size, 0) : 0;
    m_Position = 0;
}

bool CStream::SaveToFile(const char* path) const {
    if (!m_pData || !path) return false;
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    size_t n = size_t(std::clamp<int64_t>(m_Position, 0, m_Size));
    bool ok = std::fwrite(m_pData, 1, n, f) == n;
    return std::fclose(f) == 0 && ok;
}

int64_t CStream::Remaining() const {
    if (!m_pData || m_Position < 0 || m_Position >= m_Size) return 0;
    return m_Size - m_Position;
}

void CStream::MakeOwned() {
    if (!m_borrowed) return;
    unsigned char* p = nullptr;
    if (m_Size > 0) {
        p = static_cast<unsigned char*>(KV_ALLOC(size_t(m_Size)));
        std::memcpy(p, m_pData, size_t(m_Size));
    }
    m_pData = p;
    m_borrowed = false;
}

bool CStream::Reserve(int64_t needed) {
    if (needed < 0 || m_Position < 0) return false;
    if (m_pData && m_Size - m_Position >= needed) return true;
    if (m_Position > kMaxStreamSize - needed) return false;
    int64_t newSize = std::min(std::max(2 * m_Size, m_Position + needed), kMaxStreamSize);
    if (newSize <= 0) return false;
    unsigned char* p;
    if (m_borrowed) {
        p = static_cast<unsigned char*>(KV_ALLOC(size_t(newSize)));
        if (p && m_Size > 0) std::memcpy(p, m_pData, size_t(m_Size));
    } else {
        p = static_cast<unsigned char*>(KV_REALLOC(m_pData, size_t(newSize)));
        if (p) std::memset(p + m_Size, 0, size_t(newSize - m_Size));
    }
    if (!p) return false;
    m_pData = p;
    m_Size = newSize;
    m_borrowed = false;
    return true;
}

int64_t CStream::_AllocExtraSpace(int64_t n) {
    if (n <= 0 || !Reserve(n)) return 0;
    return n;
}

// ---- writing ----

int64_t CStream::Write(const void* source, int64_t n) {
    if (n <= 0 || !source || !Reserve(n)) return 0;
    std::memmove(m_pData + m_Position, source, size_t(n));
    m_Position += n;
    return n;
}

void CStream::WriteInteger(int32_t value) { Write(&value, 4); }
void CStream::WriteInteger64(int64_t value) { Write(&value, 8); }
void CStream::WriteReal(double value) { Write(&value, 8); }
void CStream::WriteBoolean(bool value) { WriteInteger(value ? 1 : 0); }

void CStream::WriteString(const char* text) {
    if (!text) {
        WriteInteger(0);
        return;
    }
    size_t len = std::strlen(text);
    WriteInteger(int32_t(len));
    Write(text, int64_t(len));
}

int64_t CStream::CopyFrom(CStream* source, int64_t count, bool borrow) {
    if (!source || source == this) return 0;
    if (count != 0 && borrow) {
        int64_t n = std::clamp<int64_t>(count, 0, source->Remaining());
        if (!m_borrowed) MemoryManager::Free(m_pData);
        m_borrowed = true;
        m_pData = n > 0 ? source->m_pData + source->m_Position : nullptr;
        m_Size = n;
        m_Position = 0;
        source->m_Position += n;
        return n;
    }
    MakeOwned();
    if (count != 0) {
        int64_t n = std::clamp<int64_t>(count, 0, source->Remaining());
        if (n == 0) return 0;
        int64_t written = Write(source->m_pData + source->m_Position, n);
        source->m_Position += written;
        return written;
    }
    int64_t written = source->m_pData ? Write(source->m_pData, source->m_Size) : 0;
    source->m_Position = source->m_Size;
    return written;
}

void CStream::WriteCompressedStream(CStream* source) {
    if (!source) return;
    int64_t saved = source->m_Position;
    source->m_Position = 0;
    CStream packed(0);
    int ret = ZCompressStream(source, &packed, Z_DEFAULT_COMPRESSION);
    source->m_Position = saved;
    if (ret != 0) {
        // A partial zlib stream would only fail later; store an empty block.
        WriteInteger(0);
        return;
    }
    // The whole temporary buffer: the zlib stream, then zero bytes when the
    // buffer grew past it. Readers stop at the end of the zlib stream.
    WriteInteger(int32_t(packed.m_Size));
    Write(packed.m_pData, packed.m_Size);
}

// ---- reading ----

int64_t CStream::Read(void* destination, int64_t n) {
    int64_t c = std::min(Remaining(), n);
    if (c <= 0 || !destination) return 0;
    std::memcpy(destination, m_pData + m_Position, size_t(c));
    m_Position += c;
    return c;
}

int32_t CStream::ReadInteger() {
    int32_t v = 0;
    if (Remaining() >= 4) Read(&v, 4);
    return v;
}

int64_t CStream::ReadInteger64() {
    int64_t v = 0;
    if (Remaining() >= 8) Read(&v, 8);
    return v;
}

double CStream::ReadReal() {
    double v = 0;
    if (Remaining() >= 8) Read(&v, 8);
    return v;
}

bool CStream::ReadBoolean() { return ReadInteger() != 0; }

// A 32-bit count; bytes missing at the end count as zero bytes.
uint32_t CStream::ReadCount() {
    uint32_t v = 0;
    Read(&v, std::min<int64_t>(4, Remaining()));
    return v;
}

char* CStream::ReadString() {
    if (Remaining() == 0) return static_cast<char*>(KV_ALLOC(1));
    uint32_t count = ReadCount();
    if (count == 0) return nullptr;
    int64_t n = std::min<int64_t>(count, Remaining());
    char* text = static_cast<char*>(KV_ALLOC(size_t(n) + 1));
    Read(text, n);
    return text;
}

void CStream::ReadString(const char*& out) {
    if (out != nullptr) ReportAssert("Result == NULL");
    out = ReadString();
}

CStream* CStream::ReadStream() {
    uint32_t count = ReadCount();
    int64_t n = std::min<int64_t>(count, Remaining());
    auto* s = new CStream(n);
    Read(s->m_pData, n);
    return s;
}

CStream* CStream::ReadCompressedStream() {
    uint32_t count = ReadCount();
    CStream view(0);
    if (count > 0) view.CopyFrom(this, count, true);
    dbg_csol->Output("ZDecompressStream %d\n", int(count));
    auto* result = new CStream(0);
    if (ZDecompressStream(&view, result) != 0) {
        delete result;
        return nullptr;
    }
    dbg_csol->Output("Done ZDecompressStream\n");
    result->m_Position = 0;
    return result;
}

int64_t CStream::SkipCompressedStream() {
    if (Remaining() > 0) {
        uint32_t count = ReadCount();
        m_Position += std::min<int64_t>(count, Remaining());
    }
    return m_Position;
}

CStream* CStream::ReadEncryptedStream() {
    auto skipWords = [this] {
        const int64_t words = std::max<int32_t>(ReadInteger(), 0);
        m_Position += std::min(words * 4, Remaining());
    };
    skipWords();
    unsigned char table[256] = {};
    Read(table, sizeof table);
    skipWords();
    const int64_t announced = std::max<int32_t>(ReadInteger(), 0);
    const int64_t length = std::min(announced, Remaining());
    auto* result = new CStream(length);
    Read(result->m_pData, length);
    for (int64_t i = 0; i < length; ++i) result->m_pData[i] = table[result->m_pData[i]];
    return result;
}

// ---- hexadecimal text form ----

void CStream::ConvertToString(char*& out) const {
    int64_t n = m_pData ? std::clamp<int64_t>(m_Position, 0, m_Size) : 0;
    if (n == 0) {
        out = nullptr;
        return;
    }
    char* text = static_cast<char*>(KV_ALLOC(size_t(2 * n + 1)));
    for (int64_t i = 0; i < n; ++i) {
        text[2 * i] = IntToHex(m_pData[i] >> 4);
        text[2 * i + 1] = IntToHex(m_pData[i]);
    }
    text[2 * n] = '\0';
    out = text;
}

int CStream::ConvertFromString(const char* text) {
    if (!text || !*text) return 0;
    size_t digits = 0;
    while (isHexdigit(text[digits]) && isHexdigit(text[digits + 1])) digits += 2;
    if (digits / 2 > size_t(kMaxStreamSize)) digits = size_t(kMaxStreamSize) * 2;
    int64_t bytes = int64_t(digits / 2);

    if (!m_borrowed) MemoryManager::Free(m_pData);
    m_borrowed = false;
    m_pData = bytes > 0 ? static_cast<unsigned char*>(KV_ALLOC(size_t(bytes))) : nullptr;
    m_Size = bytes;
    m_Position = 0;
    for (int64_t i = 0; i < bytes; ++i)
        m_pData[i] = static_cast<unsigned char>(Hex2Int(text[2 * i]) << 4 | Hex2Int(text[2 * i + 1]));
    return int(digits);
}

// ---- zlib ----

int ZCompressStream(CStream* source, CStream* destination, int level) {
    z_stream strm{};
    int ret = deflateInit(&strm, level);
    if (ret != Z_OK) return ret;
    unsigned char in[kChunk];
    unsigned char out[kChunk];
    int flush;
    do {
        int64_t n = source->Read(in, kChunk);
        flush = source->GetPosition() >= source->GetSize() || n == 0 ? Z_FINISH : Z_NO_FLUSH;
        strm.next_in = in;
        strm.avail_in = uInt(n);
        do {
            strm.next_out = out;
            strm.avail_out = kChunk;
            ret = deflate(&strm, flush);
            if (ret == Z_STREAM_ERROR) {
                ReportAssert("ret != Z_STREAM_ERROR");
                deflateEnd(&strm);
                return Z_STREAM_ERROR;
            }
            int64_t have = kChunk - strm.avail_out;
            if (have > 0 && destination->Write(out, have) != have) {
                deflateEnd(&strm);
                return -1;
            }
        } while (strm.avail_out == 0);
        if (strm.avail_in != 0) ReportAssert("strm.avail_in == 0");
    } while (flush != Z_FINISH);
    if (ret != Z_STREAM_END) ReportAssert("ret == Z_STREAM_END");
    deflateEnd(&strm);
    return ret == Z_STREAM_END ? 0 : Z_STREAM_ERROR;
}

int ZDecompressStream(CStream* source, CStream* destination) {
    z_stream strm{};
    strm.zalloc = ZAlloc;
    strm.zfree = ZFree;
    int ret = inflateInit(&strm);
    if (ret != Z_OK) return ret;
    unsigned char in[kChunk];
    do {
        int64_t n = source->Read(in, kChunk);
        if (n == 0) {
            ret = Z_DATA_ERROR;
            break;
        }
        strm.next_in = in;
        strm.avail_in = uInt(n);
        do {
            if (destination->_AllocExtraSpace(kChunk) == 0) {
                inflateEnd(&strm);
                return -1;
            }
            strm.next_out = destination->m_pData + destination->m_Position;
            strm.avail_out = kChunk;
            ret = inflate(&strm, Z_NO_FLUSH);
            if (ret == Z_NEED_DICT || ret == Z_STREAM_ERROR) ret = Z_DATA_ERROR;
            if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR) {
                inflateEnd(&strm);
                return ret;
            }
            destination->m_Position += kChunk - strm.avail_out;
        } while (strm.avail_out == 0 && ret != Z_STREAM_END);
    } while (ret != Z_STREAM_END);
    inflateEnd(&strm);
    return ret == Z_STREAM_END ? 0 : ret;
}
