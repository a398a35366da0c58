#include "runtime/run/dialogs/hiscore.h"

#include <cstring>

#include "runtime/core/memory_manager.h"
#include "runtime/io/file_layer.h"

bool g_HighScore_Changed = false;
int32_t newind = 0;
const char* const HighScore_Nobody = "<nobody>";
const char* const g_pHiScoreFilename = "hiscore.dat";

namespace {

struct SHighScoreEntry {
    std::string name;
    bool hasName = false;  // a missing name reads as null
    int32_t score = 0;
};

SHighScoreEntry g_hiScores[HIGHSCORE_ENTRIES] = {
    {HighScore_Nobody, true, 0}, {HighScore_Nobody, true, 0}, {HighScore_Nobody, true, 0}, {HighScore_Nobody, true, 0},
    {HighScore_Nobody, true, 0}, {HighScore_Nobody, true, 0}, {HighScore_Nobody, true, 0}, {HighScore_Nobody, true, 0},
    {HighScore_Nobody, true, 0}, {HighScore_Nobody, true, 0}};

constexpr char kMagic[4] = {'H', 'I', 'S', 'C'};

// The entry at a 1-based position, or null outside 1-10.
SHighScoreEntry* EntryAt(int position) {
    return position >= 1 && position <= HIGHSCORE_ENTRIES ? &g_hiScores[position - 1] : nullptr;
}

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

size_t Padded(size_t length) { return (length + 3) & ~size_t(3); }

}  // namespace

void INITIALIZE_Score() { HighScore_Clear(); }

void HighScore_Clear() {
    for (SHighScoreEntry& e : g_hiScores) {
        e.name = HighScore_Nobody;
        e.hasName = true;
        e.score = 0;
    }
}

void HighScore_Add(const char* name, int32_t score) {
    int k = 0;
    while (k < HIGHSCORE_ENTRIES && g_hiScores[k].score >= score) ++k;
    if (k == HIGHSCORE_ENTRIES) return;
    newind = k;
    for (int i = HIGHSCORE_ENTRIES - 1; i > k; --i) g_hiScores[i] = std::move(g_hiScores[i - 1]);
    g_hiScores[k].name = name != nullptr ? name : "";
    g_hiScores[k].hasName = true;
    g_hiScores[k].score = score;
    g_HighScore_Changed = true;
}

int32_t HighScore_Value(int position) { return HighScore::GetScore(position); }

const char* HighScore_Name(int position) {
    const SHighScoreEntry* e = EntryAt(position);
    return e != nullptr && e->hasName ? e->name.c_str() : nullptr;
}

namespace HighScore {

void GetAll(int position, std::string* name, int32_t* score) {
    if (name != nullptr) *name = GetName(position);
    if (score != nullptr) *score = GetScore(position);
}

std::string GetName(int position) {
    const char* name = HighScore_Name(position);
    return name != nullptr ? name : "";
}

int32_t GetScore(int position) {
    const SHighScoreEntry* e = EntryAt(position);
    return e != nullptr ? e->score : 0;
}

void SetAll(int position, const char* name, int32_t score) {
    SHighScoreEntry* e = EntryAt(position);
    if (e == nullptr) return;
    e->name = name != nullptr ? name : "";
    e->hasName = true;
    e->score = score;
}

}  // namespace HighScore

void HighScore_Show(int) {}

std::string HighScore_Serialise() {
    std::string out(kMagic, sizeof kMagic);
    PutU32(out, 0);  // the total length, filled in below
    for (const SHighScoreEntry& e : g_hiScores) {
        const std::string& name = e.hasName ? e.name : std::string();
        PutU32(out, uint32_t(name.size()));
        out += name;
        out.append(Padded(name.size()) - name.size(), char(0xF0));
        PutU32(out, uint32_t(e.score));
    }
    const uint32_t total = uint32_t(out.size());
    for (int i = 0; i < 4; ++i) out[size_t(4 + i)] = char((total >> (8 * i)) & 0xFF);
    return out;
}

bool HighScore_Parse(const uint8_t* data, size_t size) {
    if (data == nullptr || size < 8 || std::memcmp(data, kMagic, sizeof kMagic) != 0) return false;
    if (GetU32(data + 4) > size) return false;
    size_t at = 8;
    for (SHighScoreEntry& e : g_hiScores) {
        if (size - at < 4) break;
        const uint32_t length = GetU32(data + at);
        if (length > HIGHSCORE_MAX_NAME) break;
        // The name field, padded, and the score must lie within the bytes read.
        const size_t field = Padded(length);
        if (size - at - 4 < field + 4) break;
        e.hasName = length > 0;
        e.name.assign(reinterpret_cast<const char*>(data + at + 4), length);
        e.score = int32_t(GetU32(data + at + 4 + field));
        at += 4 + field + 4;
    }
    return true;
}

void HighScore_InitLoad() {
    size_t size = 0;
    char* bytes = LoadSave::ReadSaveFile(g_pHiScoreFilename, &size);
    if (bytes != nullptr) {
        HighScore_Parse(reinterpret_cast<const uint8_t*>(bytes), size);
        KV_FREE(bytes);
    }
    g_HighScore_Changed = false;
}

void FINALIZE_Score() {
    if (!g_HighScore_Changed) return;
    // A file that cannot be written is silently not written.
    const std::string bytes = HighScore_Serialise();
    File_WriteSaveFile(g_pHiScoreFilename, bytes.data(), bytes.size());
    g_HighScore_Changed = false;
}
