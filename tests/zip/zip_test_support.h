#pragma once
// Helpers of the zip tests: a raw archive builder for hand-made (and broken)
// archives, buffers over bytes, whole-entry reads, scratch folders and
// command runs for the other tools (Python's zipfile, Info-ZIP zip/unzip).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/core/file_support.h"
#include "runtime/zip/zip_reader.h"
#include "tests/support/file_test_support.h"
#include "tests/support/python_oracle.h"

namespace ziptest {

inline void Put16(std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
inline uint16_t Get16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8)); }
inline uint32_t Get32(const std::string& s, size_t at) { return Get16(s, at) | (uint32_t(Get16(s, at + 2)) << 16); }

inline uint32_t Crc(const std::string& s) {
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(s.data()), uInt(s.size())));
}

// Raw deflate of the bytes (no zlib header).
inline std::string Deflate(const std::string& plain) {
    z_stream z = {};
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(plain.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Inflates a raw deflate stream ("" when it is not one).
inline std::string Inflate(const std::string& raw) {
    z_stream z = {};
    inflateInit2(&z, -MAX_WBITS);
    std::string out;
    char chunk[4096];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = uInt(raw.size());
    int ret = Z_OK;
    while (ret == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        ret = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
    }
    inflateEnd(&z);
    return ret == Z_STREAM_END ? out : "";
}

// One entry of a hand-made archive. Fields left at their defaults follow
// from the content and the method; the setters write something else.
struct RawEntry {
    std::string name;
    std::string plain;        // the entry's content
    uint16_t method = 0;      // 0 stored, 8 deflated, other: `stored` as given
    std::string stored;       // the raw bytes for other methods (or to override)
    int64_t crc = -1;         // -1: CRC of plain
    int64_t uncompSize = -1;  // -1: plain's size
    uint16_t flags = 0;
    uint32_t extAttr = 0;
    uint16_t madeBy = 0x0314;  // Unix, 2.0
    bool descriptor = false;   // flag bit 3: zeros in the local header, a data descriptor after the data

    RawEntry(std::string n = "", std::string content = "") : name(std::move(n)), plain(std::move(content)) {}
    RawEntry& Deflated() {
        method = 8;
        return *this;
    }
    RawEntry& Method(uint16_t m, std::string raw) {
        method = m;
        stored = std::move(raw);
        return *this;
    }
    RawEntry& Crc(uint32_t c) {
        crc = c;
        return *this;
    }
    RawEntry& Size(uint32_t s) {
        uncompSize = s;
        return *this;
    }
    RawEntry& Flags(uint16_t f) {
        flags = f;
        return *this;
    }
    RawEntry& Attr(uint32_t a) {
        extAttr = a;
        return *this;
    }
    RawEntry& Descriptor() {
        descriptor = true;
        return *this;
    }
};

inline std::string Raw(const RawEntry& e) {
    if (!e.stored.empty() || (e.method != 0 && e.method != 8)) return e.stored;
    return e.method == 8 ? Deflate(e.plain) : e.plain;
}

// The bytes of an archive of the entries; `countOverride` >= 0 replaces the
// entry count of the end record.
inline std::string BuildZip(const std::vector<RawEntry>& entries, const std::string& comment = "",
                            int countOverride = -1) {
    std::string out, central;
    for (const RawEntry& e : entries) {
        const std::string raw = Raw(e);
        const uint32_t crc = e.crc >= 0 ? uint32_t(e.crc) : Crc(e.plain);
        const uint32_t usize = e.uncompSize >= 0 ? uint32_t(e.uncompSize) : uint32_t(e.plain.size());
        const uint16_t flags = uint16_t(e.flags | (e.descriptor ? 8 : 0));
        const uint32_t offset = uint32_t(out.size());
        out += std::string("PK\3\4", 4);
        Put16(out, 20);
        Put16(out, flags);
        Put16(out, e.method);
        Put16(out, 0x6000);  // 12:00:00
        Put16(out, 0x50B1);  // 2020-05-17
        Put32(out, e.descriptor ? 0 : crc);
        Put32(out, e.descriptor ? 0 : uint32_t(raw.size()));
        Put32(out, e.descriptor ? 0 : usize);
        Put16(out, uint32_t(e.name.size()));
        Put16(out, 0);
        out += e.name + raw;
        if (e.descriptor) {
            out += std::string("PK\7\10", 4);
            Put32(out, crc);
            Put32(out, uint32_t(raw.size()));
            Put32(out, usize);
        }
        central += std::string("PK\1\2", 4);
        Put16(central, e.madeBy);
        Put16(central, 20);
        Put16(central, flags);
        Put16(central, e.method);
        Put16(central, 0x6000);
        Put16(central, 0x50B1);
        Put32(central, crc);
        Put32(central, uint32_t(raw.size()));
        Put32(central, usize);
        Put16(central, uint32_t(e.name.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, e.extAttr);
        Put32(central, offset);
        central += e.name;
    }
    const uint32_t cdOffset = uint32_t(out.size());
    out += central;
    out += std::string("PK\5\6", 4);
    Put32(out, 0);
    const uint32_t count = countOverride >= 0 ? uint32_t(countOverride) : uint32_t(entries.size());
    Put16(out, count);
    Put16(out, count);
    Put32(out, uint32_t(central.size()));
    Put32(out, cdOffset);
    Put16(out, uint32_t(comment.size()));
    out += comment;
    return out;
}

// A grow buffer holding a copy of the bytes, all used.
inline std::unique_ptr<IBuffer> BufferOf(const std::string& bytes) {
    auto b = std::make_unique<Buffer_Standard>(int(bytes.size()), eBuffer_Format_Grow, 1);
    if (!bytes.empty()) std::memcpy(b->m_pData, bytes.data(), bytes.size());
    b->m_usedSize = uint32_t(bytes.size());
    return b;
}

inline std::string BytesOf(const IBuffer& b) {
    return b.m_pData ? std::string(reinterpret_cast<const char*>(b.m_pData), b.m_usedSize) : std::string();
}

// Reads an entry whole through zip_fread in `chunk`-byte pieces. *status is
// the last read's result (0 at a clean end, -1 on error); *closeCode is
// zip_fclose's result.
inline std::string ReadEntry(zip* za, int index, int flags = 0, int64_t* status = nullptr, int* closeCode = nullptr,
                             size_t chunk = 4096) {
    zip_file* zf = zip_fopen_index(za, index, flags);
    if (zf == nullptr) {
        if (status) *status = -2;
        return "";
    }
    std::string out;
    std::vector<char> buf(chunk);
    int64_t n;
    while ((n = zip_fread(zf, buf.data(), buf.size())) > 0) out.append(buf.data(), size_t(n));
    if (status) *status = n;
    int code = zip_fclose(zf);
    if (closeCode) *closeCode = code;
    return out;
}

using filetest::ReadAll;
using filetest::WriteAll;

// Runs a command line (tests only) in `dir`; its exit status, output in *out.
inline int RunCommand(const std::string& command, std::string* out = nullptr) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return -1;
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) text.append(chunk, n);
    int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using kvtest::RunPython;  // its status and output (standard error too, when asked)

// A scratch folder per test.
class ScratchDir : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kvziptestXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { iDeleteDirectory(dir.c_str()); }
    std::string Path(const std::string& rest) const { return dir + "/" + rest; }

    std::string dir;
};

}  // namespace ziptest
