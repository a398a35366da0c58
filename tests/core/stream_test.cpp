#include "runtime/core/stream.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "tests/support/python_oracle.h"

namespace {
std::string Hex(const CStream& s) {
    char* text = nullptr;
    s.ConvertToString(text);
    std::string out = text ? text : "(null)";
    MemoryManager::Free(text);
    return out;
}

std::string Take(char* text)  // frees a text from the stream
{
    std::string out = text ? text : "(null)";
    MemoryManager::Free(text);
    return out;
}

std::vector<unsigned char> Bytes(const CStream& s) {
    auto* p = static_cast<const unsigned char*>(s.GetMemory());
    return std::vector<unsigned char>(p, p + s.GetSize());
}

// A temporary file holding `data`, removed with the object.
struct TempFile {
    explicit TempFile(const std::vector<unsigned char>& data = {}) {
        char name[] = "/tmp/kv_stream_XXXXXX";
        int fd = mkstemp(name);
        path = name;
        if (!data.empty()) {
            EXPECT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
        }
        close(fd);
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

using kvtest::Python;

std::vector<unsigned char> FromHex(const std::string& hex) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back((unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::vector<unsigned char> Sample(size_t n, bool compressible) {
    std::mt19937 rng(7);
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = compressible ? (unsigned char)("planner "[i % 8]) : (unsigned char)rng();
    return v;
}
}  // namespace

TEST(CStream, Encodings_HexText) {
    struct Case {
        const char* what;
        void (*write)(CStream&);
        const char* hex;
    };
    const Case cases[] = {
        {"int 303", [](CStream& s) { s.WriteInteger(303); }, "2F010000"},
        {"int -2", [](CStream& s) { s.WriteInteger(-2); }, "FEFFFFFF"},
        {"int64", [](CStream& s) { s.WriteInteger64(0x0102030405060708LL); }, "0807060504030201"},
        {"real 1.0", [](CStream& s) { s.WriteReal(1.0); }, "000000000000F03F"},
        {"bool",
         [](CStream& s) {
             s.WriteBoolean(true);
             s.WriteBoolean(false);
         },
         "0100000000000000"},
        {"string", [](CStream& s) { s.WriteString("ab"); }, "020000006162"},
        {"null string", [](CStream& s) { s.WriteString(nullptr); }, "00000000"},
        {"nothing", [](CStream&) {}, "(null)"},
    };
    for (const Case& c : cases) {
        CStream s;
        c.write(s);
        EXPECT_EQ(Hex(s), c.hex) << c.what;
    }
}

TEST(CStream, ConvertFromString_Prefixes) {
    struct Case {
        const char* text;
        int consumed;
        const char* bytesHex;  // the stream afterwards, by ConvertToString at its end
    };
    const Case cases[] = {
        {"2f010000", 8, "2F010000"},
        {"2F01G0", 4, "2F01"},  // stops at the pair "G0"
        {"2F0", 2, "2F"},       // odd last digit ignored
        {"G0", 0, "(null)"},    // first pair not hexadecimal: empty stream
        {"aBcD", 4, "ABCD"},
    };
    for (const Case& c : cases) {
        CStream s(4);
        s.WriteInteger(-1);
        EXPECT_EQ(s.ConvertFromString(c.text), c.consumed) << c.text;
        EXPECT_EQ(s.GetPosition(), 0);
        EXPECT_EQ(s.GetSize(), c.consumed / 2);
        s.Seek(0, 2);
        EXPECT_EQ(Hex(s), c.bytesHex) << c.text;
    }
    CStream s;
    s.ConvertFromString("2f010000");
    EXPECT_EQ(s.ReadInteger(), 303);

    CStream kept;
    kept.WriteInteger(7);
    EXPECT_EQ(kept.ConvertFromString(""), 0);  // empty text changes nothing
    EXPECT_EQ(kept.ConvertFromString(nullptr), 0);
    EXPECT_EQ(Hex(kept), "07000000");
}

TEST(CStream, ReadBack_AllEncodings) {
    CStream s;
    s.WriteInteger(-5);
    s.WriteInteger64(-6000000000LL);
    s.WriteReal(2.5);
    s.WriteBoolean(true);
    s.WriteString("hello");
    s.WriteString(nullptr);
    s.SetPosition(0);
    EXPECT_EQ(s.ReadInteger(), -5);
    EXPECT_EQ(s.ReadInteger64(), -6000000000LL);
    EXPECT_EQ(s.ReadReal(), 2.5);
    EXPECT_TRUE(s.ReadBoolean());
    EXPECT_EQ(Take(s.ReadString()), "hello");
    const char* out = nullptr;
    s.ReadString(out);
    EXPECT_EQ(out, nullptr);  // count 0
}

TEST(CStream, Growth_DoublesAndZeroFills) {
    CStream s(16);
    EXPECT_EQ(s.GetSize(), 16);
    EXPECT_EQ(Bytes(s), std::vector<unsigned char>(16, 0));
    unsigned char twenty[20];
    std::memset(twenty, 0xAB, sizeof twenty);
    EXPECT_EQ(s.Write(twenty, 20), 20);
    EXPECT_EQ(s.GetSize(), 32);
    std::vector<unsigned char> want(32, 0);
    std::memset(want.data(), 0xAB, 20);
    EXPECT_EQ(Bytes(s), want);

    EXPECT_EQ(s.Write(nullptr, 4), 0);
    EXPECT_EQ(s.Write(twenty, 0), 0);
    EXPECT_EQ(s.Write(twenty, -1), 0);
    s.Seek(100, 0);  // writing past the end grows to position + needed
    s.WriteInteger(1);
    EXPECT_EQ(s.GetSize(), 104);
    EXPECT_EQ(s.GetPosition(), 104);
}

TEST(CStream, ShortReads_GiveZeroWithoutMoving) {
    CStream s;  // exactly 7 bytes: int 9, then "xyz"
    s.ConvertFromString(
        "09000000"
        "78797A");
    s.SetPosition(4);  // three bytes left
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(s.ReadInteger64(), 0);
    EXPECT_EQ(s.ReadReal(), 0.0);
    EXPECT_FALSE(s.ReadBoolean());
    EXPECT_EQ(s.GetPosition(), 4);

    s.Seek(0, 2);
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(Take(s.ReadString()), "");  // nothing left at all: empty text

    char buf[8];
    s.SetPosition(-4);  // before the start: nothing to read, nothing written
    EXPECT_EQ(s.Read(buf, 4), 0);
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(s.Write("ab", 2), 0);
    s.SetPosition(0);
    EXPECT_EQ(s.ReadInteger(), 9);
    EXPECT_EQ(s.Read(nullptr, 3), 0);
    EXPECT_EQ(s.Read(buf, 100), 3);
}

TEST(CStream, DamagedCounts_ClampedToRemainingBytes) {
    // String with a count far beyond the data: comes back cut short.
    CStream s;
    s.ConvertFromString(
        "FFFFFF7F"
        "616263");
    EXPECT_EQ(Take(s.ReadString()), "abc");
    EXPECT_EQ(s.GetPosition(), 7);

    // A count whose own bytes are cut off: the missing bytes count as zero.
    CStream partial;
    partial.ConvertFromString("0200");
    EXPECT_EQ(Take(partial.ReadString()), "");

    // Negative count read as a huge unsigned one.
    CStream neg;
    neg.ConvertFromString(
        "FFFFFFFF"
        "71");
    CStream* block = neg.ReadStream();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetSize(), 1);
    EXPECT_EQ(neg.GetPosition(), 5);
    EXPECT_EQ(block->GetPosition(), 0);
    EXPECT_EQ(static_cast<char*>(block->GetMemory())[0], 'q');
    block->Free();

    CStream empty;
    CStream* none = empty.ReadStream();
    EXPECT_EQ(none->GetSize(), 0);
    delete none;
}

TEST(CStream, CompressedBlock_MatchesZlibAndRoundTrips) {
    for (bool compressible : {true, false}) {
        // Random data compresses to more than one 16 KB output piece, so the
        // block carries zero bytes after the zlib stream.
        std::vector<unsigned char> data = Sample(40000, compressible);
        CStream exact;  // one write into an empty stream: size = data size
        exact.Write(data.data(), int64_t(data.size()));
        ASSERT_EQ(size_t(exact.GetSize()), data.size());
        exact.SetPosition(123);

        CStream out;
        out.WriteInteger(77);
        out.WriteCompressedStream(&exact);
        out.WriteInteger(88);
        EXPECT_EQ(exact.GetPosition(), 123);  // source position kept

        // Block bytes: count, then Python's zlib.compress of the data, then zeros.
        TempFile in(data);
        std::string ref = Python("import zlib;print(zlib.compress(open(\"" + in.path + "\",\"rb\").read()).hex())");
        std::vector<unsigned char> zref = FromHex(ref);
        auto* bytes = static_cast<unsigned char*>(out.GetMemory());
        int32_t count;
        std::memcpy(&count, bytes + 4, 4);
        ASSERT_GE(size_t(count), zref.size());
        EXPECT_EQ(std::vector<unsigned char>(bytes + 8, bytes + 8 + zref.size()), zref) << compressible;
        for (int i = int(zref.size()); i < count; ++i) ASSERT_EQ(bytes[8 + i], 0);

        out.SetPosition(0);
        EXPECT_EQ(out.ReadInteger(), 77);
        CStream* back = out.ReadCompressedStream();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetPosition(), 0);
        ASSERT_GE(size_t(back->GetSize()), data.size());
        std::vector<unsigned char> got = Bytes(*back);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin()));
        for (size_t i = data.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0);
        back->Free();
        EXPECT_EQ(out.ReadInteger(), 88);  // reading continues after the block
    }
}

TEST(CStream, CompressedBlock_FromPythonIsRead) {
    std::string z = Python("import zlib;print(zlib.compress(b\"kelvane \"*1000, 9).hex())");
    std::vector<unsigned char> zbytes = FromHex(z);
    CStream s;
    s.WriteInteger(int32_t(zbytes.size()));
    s.Write(zbytes.data(), int64_t(zbytes.size()));
    s.SetPosition(0);
    CStream* back = s.ReadCompressedStream();
    ASSERT_NE(back, nullptr);
    std::string text(static_cast<char*>(back->GetMemory()), 8000);
    std::string want;
    for (int i = 0; i < 1000; ++i) want += "kelvane ";
    EXPECT_EQ(text, want);
    back->Free();
}

TEST(CStream, CompressedBlock_TruncatedOrDamaged) {
    std::vector<unsigned char> data = Sample(5000, true);
    CStream source;
    source.Write(data.data(), int64_t(data.size()));
    CStream good;
    good.WriteCompressedStream(&source);
    const int blockEnd = good.GetPosition();
    auto* raw = static_cast<unsigned char*>(good.GetMemory());

    // Cut short: the count promises more bytes than the stream holds.
    for (int keep : {4, 6, blockEnd - 5}) {
        CStream cut;
        cut.Write(raw, keep);  // a fresh stream grows to exactly `keep` bytes
        ASSERT_EQ(cut.GetSize(), keep);
        cut.SetPosition(0);
        EXPECT_EQ(cut.ReadCompressedStream(), nullptr) << keep;
        EXPECT_EQ(cut.GetPosition(), keep);
        cut.SetPosition(0);
        EXPECT_EQ(cut.SkipCompressedStream(), keep);
    }

    // Damaged zlib bytes.
    CStream bad;
    bad.Write(raw, blockEnd);
    static_cast<unsigned char*>(bad.GetMemory())[6] ^= 0xFF;
    bad.SetPosition(0);
    EXPECT_EQ(bad.ReadCompressedStream(), nullptr);

    // A zero count is an empty block, not the whole stream.
    CStream zero;
    zero.WriteInteger(0);
    zero.Write(raw, blockEnd);
    zero.SetPosition(0);
    EXPECT_EQ(zero.ReadCompressedStream(), nullptr);
    EXPECT_EQ(zero.GetPosition(), 4);

    good.SetPosition(0);
    EXPECT_EQ(good.SkipCompressedStream(), blockEnd);
}

TEST(CStream, CopyFrom_ViewCopyAndWhole) {
    CStream source;
    source.Write("0123456789", 10);
    source.SetPosition(2);

    CStream view;
    EXPECT_EQ(view.CopyFrom(&source, 3, true), 3);
    EXPECT_TRUE(view.IsBorrowed());
    EXPECT_EQ(view.GetMemory(), static_cast<char*>(source.GetMemory()) + 2);
    EXPECT_EQ(view.GetSize(), 3);
    EXPECT_EQ(source.GetPosition(), 5);
    // Writing past the view's end copies it first; the source is untouched.
    view.SetPosition(3);
    view.Write("!", 1);
    EXPECT_FALSE(view.IsBorrowed());
    EXPECT_EQ(std::string(static_cast<char*>(view.GetMemory()), 4), "234!");
    EXPECT_EQ(std::string(static_cast<char*>(source.GetMemory()), 10), "0123456789");

    CStream tooFar;  // a view never reaches past the source's size
    EXPECT_EQ(tooFar.CopyFrom(&source, 100, true), 5);
    EXPECT_EQ(source.GetPosition(), 10);

    source.SetPosition(8);
    CStream copy;
    EXPECT_EQ(copy.CopyFrom(&source, 5), 2);  // what remains
    EXPECT_EQ(source.GetPosition(), 10);

    source.SetPosition(3);
    CStream whole;
    whole.WriteInteger(1);
    int64_t n = whole.CopyFrom(&source, 0, true);  // whole source, copied, never a view
    EXPECT_EQ(n, source.GetSize());
    EXPECT_FALSE(whole.IsBorrowed());
    EXPECT_EQ(source.GetPosition(), source.GetSize());
    EXPECT_EQ(std::string(static_cast<char*>(whole.GetMemory()) + 4, 10), "0123456789");
    EXPECT_EQ(whole.CopyFrom(&whole, 0), 0);
}

TEST(CStream, SeekLoadAndSave) {
    CStream s(8);
    EXPECT_EQ(s.Seek(3, 0), 3);
    EXPECT_EQ(s.Seek(2, 1), 5);
    EXPECT_EQ(s.Seek(-1, 2), 7);
    EXPECT_EQ(s.Seek(100, 9), 7);  // unknown origin

    void* block = KV_ALLOC(4);
    std::memcpy(block, "\x2A\x00\x00\x00", 4);
    s.LoadFromMemory(block, 4);
    EXPECT_EQ(s.GetPosition(), 0);
    EXPECT_EQ(s.ReadInteger(), 42);

    CStream out;
    out.WriteString("saved");
    TempFile f;
    ASSERT_TRUE(out.SaveToFile(f.path.c_str()));
    std::ifstream in(f.path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, std::string("\x05\x00\x00\x00saved", 9));  // up to the position only
    EXPECT_FALSE(out.SaveToFile("/nonexistent-dir/x"));

    CStream past;  // a position past the size converts only the bytes that exist
    past.WriteInteger(1);
    past.Seek(50, 2);
    EXPECT_EQ(Hex(past), "01000000");
}

TEST(CStream, EncryptedBlock_SkipsAroundTheTableAndMapsEachByte) {
    // A table that maps each byte b to b ^ 0x5A, skips of 2 and 1 words, and
    // the scrambled text; then a count left standing after the block.
    CStream s;
    s.WriteInteger(2);
    s.WriteInteger(-1);
    s.WriteInteger(-1);
    unsigned char table[256];
    for (int b = 0; b < 256; ++b) table[b] = static_cast<unsigned char>(b ^ 0x5A);
    s.Write(table, sizeof table);
    s.WriteInteger(1);
    s.WriteInteger(7);
    const std::string plain = "plain text";
    s.WriteInteger(int32_t(plain.size()));
    for (char c : plain) s.Write(&table[static_cast<unsigned char>(c)], 1);  // x ^ 0x5A ^ 0x5A = x
    s.WriteInteger(99);
    s.SetPosition(0);
    CStream* got = s.ReadEncryptedStream();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->GetPosition(), 0);
    ASSERT_EQ(got->GetSize(), int(plain.size()));
    EXPECT_EQ(std::string(static_cast<const char*>(got->GetMemory()), plain.size()), plain);
    got->Free();
    EXPECT_EQ(s.ReadInteger(), 99);

    // A length beyond the bytes left takes what is there.
    CStream cut;
    cut.WriteInteger(0);
    cut.Write(table, sizeof table);
    cut.WriteInteger(0);
    cut.WriteInteger(1000);
    cut.Write("\x3B", 1);  // 0x3B ^ 0x5A = 'a'
    // Exactly the bytes written (a grown stream's size is its capacity).
    void* bytes = KV_ALLOC(size_t(cut.GetPosition()));
    std::memcpy(bytes, cut.GetMemory(), size_t(cut.GetPosition()));
    CStream exact;
    exact.LoadFromMemory(bytes, cut.GetPosition());
    CStream* part = exact.ReadEncryptedStream();
    ASSERT_EQ(part->GetSize(), 1);
    EXPECT_EQ(static_cast<const char*>(part->GetMemory())[0], 'a');
    part->Free();
}
