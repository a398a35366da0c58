// The zip component against zlib alone on the same bytes: writing a one-entry
// archive (deflate level 9 plus CRC, headers and the copy into the buffers)
// against zlib's raw deflate and CRC, and reading the entry back (inflate plus
// CRC check) against zlib's raw inflate and CRC. The summary prints zlib's
// time over ours (our share of zlib's throughput) for each kind of content.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/buffer/buffer.h"
#include "runtime/zip/zip_writer.h"

namespace {

// 1 MiB of uncompressed content; the throughput figures count these bytes, not the compressed
// ones.
constexpr size_t kSize = 1 << 20;

// 0: planner-like text, 1: random bytes (incompressible).
std::vector<unsigned char> MakeContent(int kind) {
    // The generator starts from a fixed value, so each benchmark of a pair works on identical
    // bytes in every run.
    std::vector<unsigned char> v;
    v.reserve(kSize);
    uint32_t x = 0x2468ACEu;
    if (kind == 0) {
        static const char* words[] = {"assignment ", "due ",  "Monday ",  "chapter ", "read ", "pages ",
                                      "12-19 ",      "math ", "history ", "essay ",   "quiz ", "\n"};
        // The top byte picks the word, because the low bits of such a generator repeat quickly
        // (the lowest just alternates). The last word is cut off where the content reaches kSize.
        while (v.size() < kSize) {
            x = x * 1664525u + 1013904223u;
            const char* w = words[(x >> 24) % 12];
            while (*w && v.size() < kSize) v.push_back(static_cast<unsigned char>(*w++));
        }
    } else {
        while (v.size() < kSize) {
            x = x * 1664525u + 1013904223u;
            v.push_back(static_cast<unsigned char>(x >> 24));
        }
    }
    return v;
}

// A one-entry archive of the content, written by our writer.
std::string WriteArchive(const std::vector<unsigned char>& content) {
    // The archive is opened over an empty buffer, and after zip_close it is the same buffer, `in`,
    // that holds the finished archive. A close that fails gives an empty string.
    Buffer_Standard in(0, eBuffer_Format_Grow, 1), out(0, eBuffer_Format_Grow, 1);
    int error = 0;
    zip* za = zip_open_buff(&in, 0, &error, &out);
    zip_add(za, "entry", zip_source_buffer(za, content.data(), int64_t(content.size()), 0));
    if (zip_close(za) != 0) return "";
    return std::string(reinterpret_cast<const char*>(in.m_pData), in.m_usedSize);
}

// The argument picks the kind of content. Each iteration builds a complete archive, including the
// buffers and the copy into the returned string.
void BM_ZipDeflate(benchmark::State& state) {
    auto content = MakeContent(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(WriteArchive(content));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_ZlibDeflate(benchmark::State& state) {
    auto content = MakeContent(int(state.range(0)));
    // Random bytes grow a little when deflated. The room for 1% and 1024 bytes more, 1060085 in
    // all, lets a single deflate call with Z_FINISH take the whole input.
    std::vector<unsigned char> out(kSize + kSize / 100 + 1024);
    for (auto _ : state) {
        // Zeroed, so zlib uses its own allocators. The stream is set up anew in each iteration, as
        // the zip side opens a new archive each time.
        z_stream z = {};
        // Negative window bits give raw deflate without zlib's header and checksum, the form a zip
        // entry holds; the CRC is therefore computed separately below.
        deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
        z.next_in = content.data();
        z.avail_in = uInt(content.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        deflate(&z, Z_FINISH);
        deflateEnd(&z);
        benchmark::DoNotOptimize(crc32(0, content.data(), uInt(content.size())));
        benchmark::DoNotOptimize(z.total_out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_ZipInflate(benchmark::State& state) {
    auto content = MakeContent(int(state.range(0)));
    std::string archive = WriteArchive(content);
    Buffer_Standard in(int(archive.size()), eBuffer_Format_Grow, 1);
    std::memcpy(in.m_pData, archive.data(), archive.size());
    in.m_usedSize = uint32_t(archive.size());
    // The spare byte means the loop still offers room for one byte after all the content has
    // arrived, so the last zip_fread can report the end with 0. An entry that is too long shows up
    // as got != kSize.
    std::vector<unsigned char> out(kSize + 1);
    for (auto _ : state) {
        int error = 0;
        // Opening the archive and its entry is part of the measured time.
        zip* za = zip_open_buff(&in, 0, &error, nullptr);
        zip_file* zf = zip_fopen_index(za, 0, 0);
        size_t got = 0;
        int64_t n;
        while ((n = zip_fread(zf, out.data() + got, out.size() - got)) > 0) got += size_t(n);
        if (n != 0 || got != kSize || zip_fclose(zf) != 0) state.SkipWithError("entry did not read back");
        zip_close(za);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_ZlibInflate(benchmark::State& state) {
    auto content = MakeContent(int(state.range(0)));
    // The compressed stream is made once before the timing and cut to its real length, so inflate
    // is given only compressed bytes.
    std::vector<unsigned char> stream(kSize + kSize / 100 + 1024);
    z_stream d = {};
    deflateInit2(&d, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    d.next_in = content.data();
    d.avail_in = uInt(content.size());
    d.next_out = stream.data();
    d.avail_out = uInt(stream.size());
    deflate(&d, Z_FINISH);
    stream.resize(d.total_out);
    deflateEnd(&d);
    std::vector<unsigned char> out(kSize + 1);
    for (auto _ : state) {
        z_stream z = {};
        inflateInit2(&z, -MAX_WBITS);
        z.next_in = stream.data();
        z.avail_in = uInt(stream.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        // With all the input present and more room than the content needs, one call has to reach
        // the end of the stream; anything else counts as a failure.
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
        inflateEnd(&z);
        benchmark::DoNotOptimize(crc32(0, out.data(), uInt(kSize)));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

// An archive of `entries` empty stored files whose comment repeats its end
// record as often as the last 64 KiB hold: a crafted file that once made
// opening read and score the directory once per copy.
std::string RepeatedEndRecords(int entries) {
    // Zip fields are little-endian: 0x314 is written as the bytes 14 03. put32 writes its low half
    // first through put16.
    auto put16 = [](std::string& s, uint32_t v) {
        s += char(v & 0xFF);
        s += char((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::string& s, uint32_t v) {
        put16(s, v & 0xFFFF);
        put16(s, v >> 16);
    };
    std::string out, central;
    for (int i = 0; i < entries; ++i) {
        const std::string name = "entry-" + std::to_string(i);
        // Taken before the local header is appended, so it is where that header starts; the
        // central entry stores it below.
        const uint32_t offset = uint32_t(out.size());
        out += std::string("PK\3\4", 4);
        for (uint32_t v : {20u, 0u, 0u, 0u, 0x21u}) put16(out, v);  // version, flags, method, time, date
        // An empty file has CRC 0 and both sizes 0, so the header needs no data behind it.
        for (int k = 0; k < 3; ++k) put32(out, 0);                  // crc, sizes
        put16(out, uint32_t(name.size()));
        put16(out, 0);
        out += name;
        central += std::string("PK\1\2", 4);
        for (uint32_t v : {0x314u, 20u, 0u, 0u, 0u, 0x21u}) put16(central, v);
        for (int k = 0; k < 3; ++k) put32(central, 0);
        put16(central, uint32_t(name.size()));
        for (int k = 0; k < 4; ++k) put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += name;
    }
    const uint32_t cdOffset = uint32_t(out.size());
    out += central;
    std::string record("PK\5\6", 4);
    // Four zero bytes fill two 16-bit disk numbers. The entry counts after them are 16 bits wide
    // as well, so `entries` must not exceed 65535.
    put32(record, 0);
    put16(record, uint32_t(entries));
    put16(record, uint32_t(entries));
    put32(record, uint32_t(central.size()));
    put32(record, cdOffset);
    std::string comment;
    // The record is 20 bytes, and 22 with a comment length of 0. The archive comment's length is a
    // 16-bit field, so 2978 copies fit: 2978 * 22 = 65516, and one more would make 65538.
    while (comment.size() + record.size() + 2 <= 65535) {
        comment += record;
        put16(comment, 0);
    }
    // The real record comes first and carries the comment's length, so its comment runs exactly to
    // the end of the archive.
    out += record;
    put16(out, uint32_t(comment.size()));
    return out + comment;
}

// Times opening and closing alone, at two directory sizes, to show how the cost grows with the
// number of entries. It has no zlib counterpart and so no pair in main.
void BM_ZipOpenRepeatedEndRecords(benchmark::State& state) {
    const std::string archive = RepeatedEndRecords(int(state.range(0)));
    Buffer_Standard in(int(archive.size()), eBuffer_Format_Grow, 1);
    std::memcpy(in.m_pData, archive.data(), archive.size());
    in.m_usedSize = uint32_t(archive.size());
    for (auto _ : state) {
        int error = 0;
        zip* za = zip_open_buff(&in, 0, &error, nullptr);
        if (za == nullptr || zip_get_num_files(za) != state.range(0)) state.SkipWithError("archive did not open");
        if (za != nullptr) zip_close(za);
    }
}

BENCHMARK(BM_ZipOpenRepeatedEndRecords)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
// The arguments 0 and 1 become part of the names, as in BM_ZipDeflate/0, and main builds the same
// names for its pairs.
BENCHMARK(BM_ZipDeflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // zlib's time over ours: our throughput as a share of zlib's (1.00 = no overhead).
    KvRatioReporter reporter("Zip over zlib alone, 1 MiB (zlib time / our time):", true);
    const char* kinds[] = {"text", "random"};
    // Gives four pairs, for instance "Deflate text" from BM_ZipDeflate/0 and BM_ZlibDeflate/0.
    for (const char* op : {"Deflate", "Inflate"})
        for (int k = 0; k < 2; ++k)
            reporter.AddPair(std::string(op) + " " + kinds[k], std::string("BM_Zip") + op + "/" + std::to_string(k),
                             std::string("BM_Zlib") + op + "/" + std::to_string(k));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
