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
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace kvtest {

// An empty game of the current format with its (empty) code chunks: the
// loader makes the variable tables from them, as for any game with code.
inline constexpr const char* kEmptyGame = R"({"bytecode": {}})";

// Both passes over `image`, which must stay alive (and unchanged) while the
// game's data is loaded: the readers keep pointers into it. False, with
// g_GameData.loadError saying why, when either pass refused the file.
inline bool ReadGameImage(std::vector<uint8_t>& image) {
    const auto length = uint32_t(image.size());
    return gamedata::GetResolution(image.data(), length) && gamedata::LoadGameData(image.data(), length);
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

// Writes the game of `manifest` with kvpack and loads it, after freeing the
// one loaded before.
inline bool LoadGame(const std::string& manifest = kEmptyGame) {
    UnloadGame();
    LoadedGameImage() = kvpack::WriteGame(kvpack::ReadManifest(manifest, "."));
    return ReadGameImage(LoadedGameImage());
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
    return SaveGameImage(name, kvpack::WriteGame(kvpack::ReadManifest(manifest, ".")));
}

}  // namespace kvtest
