// Zip archives read from a buffer (zip_open_buff): the directory, names,
// stat records and every entry's bytes, inflated and raw. An entry never
// delivers more bytes than its directory entry announces. The entries that
// read back whole are written into a new archive by our writer, which must
// read back with the same names and bytes.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/zip/zip_reader.h"
#include "runtime/zip/zip_writer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Most bytes read from one entry (the reader is not limited; the fuzzer is).
constexpr int64_t kMaxEntryBytes = int64_t(1) << 24;

Buffer_Standard* BufferOf(const void* bytes, size_t size) {
    auto* b = new Buffer_Standard(int(size), eBuffer_Format_Grow, 1);
    if (size > 0) std::memcpy(b->m_pData, bytes, size);
    b->m_usedSize = uint32_t(size);
    return b;
}

// An entry's bytes; false when it does not read back whole and clean.
bool ReadEntry(zip* za, int index, int flags, std::string* out) {
    struct zip_stat st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0) return false;
    const int64_t announced = (flags & ZIP_FL_COMPRESSED) != 0 ? st.comp_size : st.size;
    zip_file* zf = zip_fopen_index(za, index, flags);
    if (zf == nullptr) return false;
    char chunk[4096];
    int64_t got = 0;
    while ((got = zip_fread(zf, chunk, sizeof chunk)) > 0) {
        out->append(chunk, size_t(got));
        KV_FUZZ_CHECK(int64_t(out->size()) <= announced);
        if (int64_t(out->size()) > kMaxEntryBytes) break;
    }
    const int closed = zip_fclose(zf);
    return got == 0 && closed == 0 && int64_t(out->size()) == announced;
}

// Names and bytes of the entries that read back whole.
std::vector<std::pair<std::string, std::string>> ReadArchive(zip* za) {
    std::vector<std::pair<std::string, std::string>> entries;
    const int count = zip_get_num_files(za);
    for (int i = 0; i < count; ++i) {
        const char* name = zip_get_name(za, i, 0);
        if (name == nullptr) continue;
        KV_FUZZ_CHECK(zip_name_locate(za, name, 0) >= 0);
        zip_name_locate(za, name, ZIP_FL_NOCASE | ZIP_FL_NODIR);
        zipEntryGetExternalAttr(za, i);
        std::string raw;
        ReadEntry(za, i, ZIP_FL_COMPRESSED, &raw);
        std::string bytes;
        if (ReadEntry(za, i, 0, &bytes)) entries.emplace_back(name, std::move(bytes));
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    std::vector<std::pair<std::string, std::string>> entries;
    for (int flags : {0, ZIP_CHECKCONS}) {
        std::unique_ptr<Buffer_Standard> input(BufferOf(data, size));
        int error = 0;
        zip* za = zip_open_buff(input.get(), flags, &error, nullptr);
        if (za == nullptr) continue;
        entries = ReadArchive(za);
        zip_close(za);
    }
    if (entries.empty()) return 0;

    // Our writer's archive of what read back.
    std::unique_ptr<Buffer_Standard> archive(BufferOf("", 0)), scratch(BufferOf("", 0));
    int error = 0;
    zip* out = zip_open_buff(archive.get(), 0, &error, scratch.get());
    KV_FUZZ_CHECK(out != nullptr);
    std::vector<std::pair<std::string, std::string>> added;
    for (const auto& [name, bytes] : entries) {
        zip_source* source = zip_source_buffer(out, bytes.data(), int64_t(bytes.size()), 0);
        if (zip_add(out, name.c_str(), source) < 0) {
            zip_source_free(source);
            continue;
        }
        added.emplace_back(name, bytes);
    }
    KV_FUZZ_CHECK(zip_close(out) == 0);
    zip* back = zip_open_buff(archive.get(), ZIP_CHECKCONS, &error, nullptr);
    KV_FUZZ_CHECK(back != nullptr);
    KV_FUZZ_CHECK(ReadArchive(back) == added);
    zip_close(back);
    return 0;
}
