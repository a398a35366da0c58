#pragma once
// The debugger's byte forms: little-endian fields; a text is u32 (length + 1),
// the bytes and a NUL, "<null>" standing for no text.
//
//  W1. DbgReader reads the fields of one request in order and never past its
//      end: a read that would overrun sets the failed flag and yields 0 (or
//      an empty text); the handler then answers with nothing.
//  W2. A received text always comes back terminated, also when its length
//      leaves the NUL out.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class DbgWriter {
public:
    std::vector<uint8_t> bytes;

    size_t Size() const { return bytes.size(); }
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void S32(int32_t v) { Raw(&v, 4); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void F32(float v) { Raw(&v, 4); }
    void F64(double v) { Raw(&v, 8); }
    void Raw(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
    void Text(const char* text) {
        if (!text) text = "<null>";
        TextN(text, std::strlen(text));
    }
    void TextN(const char* text, size_t n) {
        U32(uint32_t(n + 1));
        Raw(text, n);
        U8(0);
    }
    // Texts of 256 characters or more are cut to their first 255.
    void WriteStringTruncated(const char* text) {
        if (!text) text = "<null>";
        const size_t n = std::strlen(text);
        if (n < 256) return TextN(text, n);
        U32(256);
        Raw(text, 255);
        U8(0);
    }
    // u32 n, the n bytes, and zero bytes up to the next multiple of 4.
    void WriteData(const void* data, uint32_t n) {
        U32(n);
        Raw(data, n);
        bytes.resize(bytes.size() + (4 - n % 4) % 4, 0);
    }
    // A count written as 0 now and patched once its entries are written.
    size_t Placeholder() {
        const size_t at = bytes.size();
        U32(0);
        return at;
    }
    void Patch(size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
};

class DbgReader {
public:
    DbgReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Failed() const { return m_failed; }
    size_t Position() const { return m_at; }
    size_t Remaining() const { return m_failed ? 0 : m_size - m_at; }
    const uint8_t* Here() const { return m_data + m_at; }

    uint32_t U32() { return Take<uint32_t>(); }
    int32_t S32() { return Take<int32_t>(); }
    uint64_t U64() { return Take<uint64_t>(); }
    double F64() { return Take<double>(); }
    // n bytes, or null (failed) when fewer are left.
    const uint8_t* Bytes(size_t n) {
        if (m_failed || n > m_size - m_at) {
            m_failed = true;
            return nullptr;
        }
        const uint8_t* p = m_data + m_at;
        m_at += n;
        return p;
    }
    std::string Text() {
        const uint32_t n = U32();
        const uint8_t* p = Bytes(n);
        if (!p) return std::string();
        size_t length = 0;
        while (length < n && p[length] != 0) ++length;
        return std::string(reinterpret_cast<const char*>(p), length);
    }
    void Skip(size_t n) { Bytes(n); }

private:
    template <class T>
    T Take() {
        T v{};
        if (const uint8_t* p = Bytes(sizeof(T))) std::memcpy(&v, p, sizeof(T));
        return v;
    }
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_failed = false;
};
