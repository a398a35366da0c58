// The text form of the data structures (ds_*_read): the first byte picks the
// structure (low 3 bits, modulo 6: list, map, grid, stack, queue, priority)
// and the legacy flag (bit 4); the rest is the text. A text that reads must
// write a text that reads back, and what our writer wrote must read back as
// the same structure (for maps the same entries: keys that are arrays hash
// by identity, so their order may change).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/ds/ds_grid.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_map.h"
#include "runtime/ds/ds_queues.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

template <class S>
std::string TextOf(S& structure) {
    const char* written = nullptr;
    structure.WriteToString(written);
    std::string out = written != nullptr ? written : "";
    MemoryManager::Free(const_cast<char*>(written));
    return out;
}

// What is compared of a structure read back: its text; for a map, the
// sorted texts of one-entry maps of its entries.
template <class S>
std::string Contents(S& structure) {
    return TextOf(structure);
}
template <>
std::string Contents(CDS_Map& map) {
    std::vector<std::string> entries;
    map.ForEachEntry([&](const MapStore* entry) {
        CDS_Map one;
        one.AppendEntry(&entry->m_key, &entry->m_value, 0);
        entries.push_back(TextOf(one));
    });
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const std::string& e : entries) out += e + "\n";
    return out;
}

// Reads `text` into a new structure; when it reads, the text that structure
// writes and its contents (else "").
template <class S, class... A>
std::string ReadAndWrite(const char* text, bool legacy, bool* read, std::string* contents, A... made) {
    S structure(made...);
    *read = structure.ReadFromString(text, legacy);
    if (!*read) return "";
    *contents = Contents(structure);
    return TextOf(structure);
}

template <class S, class... A>
void RoundTrip(const char* text, bool legacy, A... made) {
    bool read = false;
    std::string contents;
    const kvfuzz::ExactText once(ReadAndWrite<S>(text, legacy, &read, &contents, made...));
    if (!read) return;
    // The first text may hold what writing normalises (map keys that are one
    // key, read from the older form without a duplicate test); what our
    // writer wrote must then read back as it was.
    std::string first, second;
    const kvfuzz::ExactText written(ReadAndWrite<S>(once.c_str(), false, &read, &first, made...));
    KV_FUZZ_CHECK(read);
    ReadAndWrite<S>(written.c_str(), false, &read, &second, made...);
    KV_FUZZ_CHECK(read);
    KV_FUZZ_CHECK_EQ(first, second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    kvfuzz::Input in(data, size);
    const uint8_t selector = in.Byte();
    const bool legacy = (selector & 0x10) != 0;
    const kvfuzz::ExactText text(in.Rest());
    switch ((selector & 7) % 6) {
    case 0:
        RoundTrip<CDS_List>(text.c_str(), legacy);
        break;
    case 1:
        RoundTrip<CDS_Map>(text.c_str(), legacy);
        break;
    case 2:
        RoundTrip<CDS_Grid>(text.c_str(), legacy, 1, 1);
        break;
    case 3:
        RoundTrip<CDS_Stack>(text.c_str(), legacy);
        break;
    case 4:
        RoundTrip<CDS_Queue>(text.c_str(), legacy);
        break;
    default:
        RoundTrip<CDS_Priority>(text.c_str(), legacy);
        break;
    }
    return 0;
}
