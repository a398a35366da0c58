// An archive of 20,000 two-byte entries (deflated, a 2 MB archive), in one
// run:
//  - the runtime's extraction (Command_Unzip, what zip_unzip runs) into a
//    fresh folder of the save area and that folder's removal, against the
//    same work in plain code over zlib (the central directory walked, each
//    entry inflated, CRC-checked and written to its own file, then every
//    file unlinked): goal at most 2x;
//  - the account import (sc_unzip_account, a teacher account open, the
//    archive chosen in the open dialog) of that archive, more entries than
//    any account holds: refused at once with its message (goal within 10 s,
//    and the process's peak resident memory, "peak_MB", under 300 MB);
//  - the import of an archive at the entry limit (account.info and 4,999
//    two-byte course files) through to the login room, the frames it
//    spreads over stepped, against plain code doing the least of the same
//    work: the plain zlib extraction above into a staging folder, each file
//    then written into the account folder as a save writes it (a new file
//    synced and renamed over the old), and the staging folder removed.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/records/record_io.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_run.h"
#include "runtime/zip/zip_extract.h"
#include "tests/support/fake_zenity.h"

namespace {

using namespace benchtavrin;

constexpr int kEntries = 20000;

std::string SaveArea() { return Root() + "/save/"; }

void Put16(std::string& out, uint32_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
uint32_t Get16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get32(const unsigned char* p) { return Get16(p) | Get16(p + 2) << 16; }

// Raw deflate of `bytes`.
std::string Deflate(const std::string& bytes) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A zip archive of (name, bytes) entries, each deflated.
std::string ArchiveOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out, directory;
    for (const auto& [name, bytes] : entries) {
        const std::string packed = Deflate(bytes);
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
        const uint32_t offset = uint32_t(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 20), Put16(out, 0), Put16(out, 8), Put16(out, 0), Put16(out, 0x21);
        Put32(out, crc), Put32(out, uint32_t(packed.size())), Put32(out, uint32_t(bytes.size()));
        Put16(out, uint32_t(name.size())), Put16(out, 0);
        out += name;
        out += packed;
        Put32(directory, 0x02014b50);
        Put16(directory, 0x314), Put16(directory, 20), Put16(directory, 0), Put16(directory, 8);
        Put16(directory, 0), Put16(directory, 0x21);
        Put32(directory, crc), Put32(directory, uint32_t(packed.size())), Put32(directory, uint32_t(bytes.size()));
        Put16(directory, uint32_t(name.size())), Put16(directory, 0), Put16(directory, 0), Put16(directory, 0);
        Put16(directory, 0), Put32(directory, 0100600u << 16), Put32(directory, offset);
        directory += name;
    }
    const uint32_t at = uint32_t(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0), Put16(out, 0), Put16(out, uint32_t(entries.size() & 0xFFFF)),
        Put16(out, uint32_t(entries.size() & 0xFFFF));
    Put32(out, uint32_t(directory.size())), Put32(out, at), Put16(out, 0);
    return out;
}

void WriteAllBytes(const std::string& path, const std::string& bytes) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// The 20,000-entry archive in the save area, written once.
std::string SmallEntriesArchive() {
    static const std::string path = [] {
        std::vector<std::pair<std::string, std::string>> entries;
        for (int i = 0; i < kEntries; ++i) entries.emplace_back("f" + std::to_string(i) + ".info", "{}");
        const std::string at = SaveArea() + "many.zip";
        WriteAllBytes(at, ArchiveOf(entries));
        return at;
    }();
    return path;
}

bool Started() {
    static const bool started = StartQuietInUtc() != nullptr;
    return started;
}

void BM_RuntimeUnzip(benchmark::State& state) {
    if (!Started()) return state.SkipWithError("the program did not start");
    const std::string archive = SmallEntriesArchive();
    const std::string into = SaveArea() + "unzipped";
    for (auto _ : state) {
        std::filesystem::create_directory(into);
        const int count = Command_Unzip(archive.c_str(), into.c_str(), 0, 0, nullptr);
        if (!std::filesystem::exists(into + "/f19999.info")) return state.SkipWithError("not extracted");
        std::filesystem::remove_all(into);
        benchmark::DoNotOptimize(count);
    }
}

// The same extraction in plain code: one read of the archive, the central
// directory walked, each entry inflated with zlib, its CRC checked and its
// bytes written to a new file; then every file unlinked.
// Extracts `archive` into the folder `into` (made) as plain code does; the
// paths written, or none when the archive does not check.
std::vector<std::string> PlainExtract(const std::string& archive, const std::string& into) {
    mkdir(into.c_str(), 0700);
    std::vector<std::string> written;
    FILE* f = std::fopen(archive.c_str(), "rb");
    if (f == nullptr) return written;
    std::fseek(f, 0, SEEK_END);
    std::vector<unsigned char> bytes(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    const bool read = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    if (!read) return written;
    const unsigned char* end = bytes.data() + bytes.size() - 22;
    const uint32_t count = Get16(end + 10);
    const unsigned char* d = bytes.data() + Get32(end + 16);
    std::vector<unsigned char> out;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t crc = Get32(d + 16), packed = Get32(d + 20), size = Get32(d + 24);
        const uint32_t nameLength = Get16(d + 28), skip = nameLength + Get16(d + 30) + Get16(d + 32);
        const std::string name(reinterpret_cast<const char*>(d + 46), nameLength);
        const unsigned char* local = bytes.data() + Get32(d + 42);
        const unsigned char* data = local + 30 + Get16(local + 26) + Get16(local + 28);
        out.resize(size);
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = packed;
        z.next_out = out.data();
        z.avail_out = size;
        inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (uint32_t(crc32(0, out.data(), size)) != crc) return {};
        const std::string path = into + "/" + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || write(fd, out.data(), size) != ssize_t(size)) return {};
        close(fd);
        written.push_back(path);
        d += 46 + skip;
    }
    return written;
}

// The same extraction in plain code: one read of the archive, the central
// directory walked, each entry inflated with zlib, its CRC checked and its
// bytes written to a new file; then every file unlinked.
void BM_PlainZlibUnzip(benchmark::State& state) {
    if (!Started()) return state.SkipWithError("the program did not start");
    const std::string archive = SmallEntriesArchive();
    const std::string into = SaveArea() + "plain";
    for (auto _ : state) {
        const std::vector<std::string> written = PlainExtract(archive, into);
        if (written.size() != size_t(kEntries)) return state.SkipWithError("not extracted");
        for (const std::string& path : written) unlink(path.c_str());
        rmdir(into.c_str());
        benchmark::DoNotOptimize(written.size());
    }
}

// ---- the account import -------------------------------------------------------------

constexpr int kLimitEntries = 5000;

CInstance* Global() { return AsCInstance(g_pGlobal); }

// Teacher "ann" open (row 0 of `accounts`), her account.info saved.
void OpenAnn() {
    CInstance* self = Global();
    CInstance* other = self;
    VXRValue accounts = kvl::Array{};
    accounts(0) = kvl::Array{false, "Ann", false, "ann", "pw", true};
    KVL_GLOBAL(accounts) = accounts;
    KVL_CALL_SCRIPT(sc_save_account);
}

std::string ReadAllBytes(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
        std::fclose(f);
    }
    return bytes;
}

// Ann's archive at the entry limit, written once.
std::string LimitArchive() {
    static const std::string path = [] {
        OpenAnn();
        std::vector<std::pair<std::string, std::string>> entries;
        entries.emplace_back("account.info", ReadAllBytes(SaveArea() + "ann/account.info"));
        for (int i = 1; i < kLimitEntries; ++i) entries.emplace_back("c" + std::to_string(i) + ".course", "{}");
        const std::string at = SaveArea() + "limit.zip";
        WriteAllBytes(at, ArchiveOf(entries));
        return at;
    }();
    return path;
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

VXRValue Dialog() { return Builtin("instance_find", {double(assets::object::ob_window_statement), 0.0}); }

void BM_ImportRefused(benchmark::State& state) {
    if (!Started()) return state.SkipWithError("the program did not start");
    const std::string archive = SmallEntriesArchive();
    CInstance* self = Global();
    CInstance* other = self;
    kvtest::FakeZenity zenity;
    for (auto _ : state) {
        state.PauseTiming();
        OpenAnn();
        zenity.Answer("0", archive);
        state.ResumeTiming();
        KVL_CALL_SCRIPT(sc_unzip_account);
        const VXRValue dialog = Dialog();
        if (dialog.AsReal() < 0 || tavrin::TextOf(KVL_FIELD(dialog, text)).find("too large") == std::string::npos)
            return state.SkipWithError("not refused as too large");
        Builtin("instance_destroy", {dialog});
    }
    state.counters["peak_MB"] = PeakMegabytes();
}

void BM_ImportAtTheLimit(benchmark::State& state) {
    if (!Started()) return state.SkipWithError("the program did not start");
    const std::string archive = LimitArchive();
    CInstance* self = Global();
    CInstance* other = self;
    kvtest::FakeZenity zenity;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OpenAnn();
        zenity.Answer("0", archive);
        state.ResumeTiming();
        KVL_CALL_SCRIPT(sc_unzip_account);
        const int64_t start = kvplatform::HostFramesRun();
        for (int i = 0; i < 1000 && Dialog().AsReal() >= 0; ++i) StepFrames(1);
        frames = int(kvplatform::HostFramesRun() - start);
        if (!std::filesystem::exists(SaveArea() + "ann/c4999.course")) return state.SkipWithError("not imported");
        StepFrames(1);  // the login room
    }
    state.counters["frames"] = frames;
    state.counters["peak_MB"] = PeakMegabytes();
}

// A synced whole-file write, as the program's saves make them.
bool WriteSynced(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && fsync(fd) == 0;
    return close(fd) == 0 && ok && std::rename(temp.c_str(), path.c_str()) == 0;
}

void BM_PlainImport(benchmark::State& state) {
    if (!Started()) return state.SkipWithError("the program did not start");
    const std::string archive = LimitArchive();
    const std::string into = SaveArea() + "plain_temp";
    const std::string account = SaveArea() + "plain_ann/";
    mkdir(account.c_str(), 0700);
    for (auto _ : state) {
        const std::vector<std::string> written = PlainExtract(archive, into);
        if (written.size() != size_t(kLimitEntries)) return state.SkipWithError("not extracted");
        for (const std::string& path : written)
            if (!WriteSynced(account + path.substr(path.rfind('/') + 1), ReadAllBytes(path)))
                return state.SkipWithError("not copied");
        std::filesystem::remove_all(into);
    }
}

BENCHMARK(BM_RuntimeUnzip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainZlibUnzip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportRefused)->Unit(benchmark::kMillisecond)->UseRealTime();
// Synced writes of 5,000 files take seconds: one run each.
BENCHMARK(BM_ImportAtTheLimit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(1);
BENCHMARK(BM_PlainImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(1);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Extraction and import, ours / plain code:");
    reporter.AddPair("unzip 20,000", "BM_RuntimeUnzip/real_time", "BM_PlainZlibUnzip/real_time", 2.0);
    reporter.AddPair("import 5,000", "BM_ImportAtTheLimit/iterations:1/real_time",
                     "BM_PlainImport/iterations:1/real_time");
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    Finish();
    return status;
}
