// Fuzz target: the game data file through both loader passes and the
// preparation of its objects. Seeds are written by kvpack (seeds/*.json).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24)) return 0;
    g_fInhibitDefaultOutput = true;  // the loader's log, per input, would drown the run
    // The loader patches the image in place: give it a writable copy of
    // exactly the input's bytes (the sanitizer sees any read past them).
    std::vector<uint8_t> image(data, data + size);
    const auto length = uint32_t(size);
    if (gamedata::GetResolution(image.data(), length) && gamedata::LoadGameData(image.data(), length))
        gamedata::Create_Object_Lists(gamedata::g_GameData.categoryMask);
    gamedata::GameData_Free();
    return 0;
}
