#pragma once
// The high-score table: the ten best scores with a player name each, kept
// across runs in "hiscore.dat" in the save area.
//
// File (little-endian): "HISC", u32 total length of the file, then ten
// entries best first, each u32 name length L, the L name bytes, 0xF0
// padding up to a multiple of four, i32 score.
//
//  H1. Positions are 1 (best) to 10; reads outside give 0 or no name, writes
//      outside change nothing.
//  H2. A file is used only when it starts with "HISC" and its stored length
//      is at most the bytes read. Entries are read in order until one claims
//      a name longer than 256 bytes or runs past the bytes read; that entry
//      and the later ones keep what they held.
//  H3. The file is replaced whole (the file layer's temporary and rename):
//      a failed save never leaves a truncated file.
//  H4. Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int HIGHSCORE_ENTRIES = 10;
inline constexpr uint32_t HIGHSCORE_MAX_NAME = 256;

// Set by HighScore_Add; cleared by a load and by a save.
extern bool g_HighScore_Changed;
// Where the last HighScore_Add inserted (0-based); the draw built-in marks it.
extern int32_t newind;
extern const char* const HighScore_Nobody;    // "<nobody>"
extern const char* const g_pHiScoreFilename;  // "hiscore.dat"

// Start-up: HighScore_Clear.
void INITIALIZE_Score();
// Every entry "<nobody>" with score 0 (g_HighScore_Changed is left alone).
void HighScore_Clear();
// Inserts below every score not lower than it (an equal score goes below);
// nothing when all ten are higher or equal.
void HighScore_Add(const char* name, int32_t score);
int32_t HighScore_Value(int position);
// The entry's name, null when it has none or the position is outside.
const char* HighScore_Name(int position);
// The same reads (GetName gives "" for no name) and the one write.
namespace HighScore {
void GetAll(int position, std::string* name, int32_t* score);
std::string GetName(int position);
int32_t GetScore(int position);
// Replaces an entry with a copy of name (null: empty) and score.
void SetAll(int position, const char* name, int32_t score);
}  // namespace HighScore
void HighScore_Show(int position);

// Reads the file from the save area into the table (H2).
void HighScore_InitLoad();
// Shutdown: writes the file when the table has changed (H3).
void FINALIZE_Score();

// The table's file bytes, and the reading of file bytes into the table (H2);
// false when the bytes are not a table file (the table is left as it was).
std::string HighScore_Serialise();
bool HighScore_Parse(const uint8_t* data, size_t size);
