#pragma once
// A data file that kvpack writes, read by the loader's two passes as the
// program's start-up reads one: tests that need what the loader sets (the
// format's flags, the variable tables, the options) load one in a line
// (kvtest::LoadGame()) instead of setting that state by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

#include "runtime/game/game_data.h"
#include "tests/support/test_manifest.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace kvtest {

// An empty game of the current format with its (empty) code chunks: the
// loader makes the variable tables from them, as for any game with code.
// Its arrays are copy-on-write (option bit 29), as the application's and as
// the runtime starts.
inline constexpr const char* kEmptyGame = R"({"bytecode": {}, "options": {"bits": [4, 9, 29]}})";

// Both passes over `image`, which must stay alive (and unchanged) while the
// game's data is loaded: the readers keep pointers into it. False, with
// g_GameData.loadError saying why, when either pass refused the file.
// With `link`, pass 2 runs inside the link steps as in the program's
// start-up (the global object is made there).
inline bool ReadGameImage(std::vector<uint8_t>& image, gamedata::SGameLink* link = nullptr) {
    const auto length = uint32_t(image.size());
    return gamedata::GetResolution(image.data(), length) && gamedata::LoadGameData(image.data(), length, link);
}

// The image of the game LoadGame loaded last.
inline std::vector<uint8_t>& LoadedGameImage() {
    static std::vector<uint8_t> image;
    return image;
}

// Frees the game LoadGame loaded, if any.
inline void UnloadGame() {
    if (LoadedGameImage().empty()) return;
    gamedata::GameData_Free();
    LoadedGameImage().clear();
}

// Has a game still loaded freed once every test has run.
inline void UnloadGameAtEnd() {
    struct Unload : ::testing::Environment {
        void TearDown() override { UnloadGame(); }
    };
    static const bool once = (::testing::AddGlobalTestEnvironment(new Unload), true);
    (void)once;
}

// Writes the game of `manifest` with kvpack and loads it, after freeing the
// one loaded before. A game still loaded is freed once every test has run.
inline bool LoadGame(const std::string& manifest = kEmptyGame) {
    UnloadGameAtEnd();
    UnloadGame();
    LoadedGameImage() = kvpack::WriteGame(kvtest::ReadTestManifest(manifest, "."));
    return ReadGameImage(LoadedGameImage());
}

// Loads the empty game unless the one LoadGame loaded last is still loaded:
// for worlds set up once per program (name tables, a global object, cached
// prototypes) that must keep their names from one test to the next.
inline bool EnsureGameLoaded() {
    if (!LoadedGameImage().empty() && gamedata::g_GameData.image.Length() != 0) return true;
    return LoadGame();
}

// An empty game whose option bits are `bits`, a JSON list (kEmptyGame's are
// [4, 9, 29]): the loader sets the switches they stand for.
inline std::string GameWithOptionBits(const std::string& bits) {
    return std::string(R"({"bytecode": {}, "options": {"bits": )") + bits + "}}";
}

// LoadGame with the link steps around pass 2, as the program's start-up loads
// a game: `init` fills the link record (null: no compiled code), and the
// global object with the collector's object container (the free thread
// starts) is made unless there is one.
inline bool LoadLinkedGame(const std::string& manifest = kEmptyGame, TInitLLVM init = nullptr) {
    UnloadGame();
    LoadedGameImage() = kvpack::WriteGame(kvtest::ReadTestManifest(manifest, "."));
    gamedata::SGameLink link;
    link.init = init;
    return ReadGameImage(LoadedGameImage(), &link);
}

// Saves a data file's image as `name` in the test's temporary folder; its
// path. The cases of one suite run in processes of their own, in parallel,
// and may save the same name: the file is written aside and renamed into
// place, so that no reader ever sees it half-written.
inline std::string SaveGameImage(const std::string& name, const std::vector<uint8_t>& image) {
    const std::string path = ::testing::TempDir() + name;
    const std::string aside = path + "." + std::to_string(getpid()) + ".part";
    FILE* f = std::fopen(aside.c_str(), "wb");
    if (f == nullptr) return path;
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    std::rename(aside.c_str(), path.c_str());
    return path;
}

// Writes the game of `manifest` with kvpack to `name` in the test's
// temporary folder, for the program's start-up to read (-game); its path.
inline std::string WriteGameFile(const std::string& name, const std::string& manifest = kEmptyGame) {
    return SaveGameImage(name, kvpack::WriteGame(kvtest::ReadTestManifest(manifest, ".")));
}

}  // namespace kvtest
