// Fuzz target: the game data file through both loader passes (rooms
// included, through the services start-up installs) and the preparation of
// its objects, a collection, and the same bytes as a debug file. Seeds are
// written by kvpack (seeds/*.json).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/audio/vxal_main.h"
#include "runtime/core/console.h"
#include "runtime/game/game_bytecode.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_objects.h"
#include "runtime/particles/particles.h"
#include "runtime/room/room_table.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    static const bool installed = (InstallRuntimeServices(), true);
    (void)installed;
    g_fInhibitDefaultOutput = true;  // the loader's log, per input, would drown the run
    // The loader patches the image in place: give it a writable copy of
    // exactly the input's bytes (the sanitizer sees any read past them).
    std::vector<uint8_t> image(data, data + size);
    const auto length = uint32_t(size);
    // Read inside the link steps, as the program reads it (with no compiled
    // code of its own): the global object and the collector are set up.
    gamedata::SGameLink link;
    // A script error raised by a reader ends the load as the program's
    // start-up ends it: the error is reported and nothing more is read.
    bool loaded = false;
    try {
        loaded = gamedata::GetResolution(image.data(), length) && gamedata::LoadGameData(image.data(), length, &link);
    } catch (const VXKVLException&) {}
    if (loaded) {
        gamedata::Create_Object_Lists(gamedata::g_GameData.categoryMask);
        // Rooms made from the rooms read: copies share or copy their records.
        const int last = rooms::Room_Number() - 1;
        rooms::Room_Next(rooms::Room_First());
        rooms::Room_Previous(rooms::Room_Last());
        rooms::Room_Duplicate(last);
        rooms::Room_Assign(0, last);
        rooms::Room_Add();
    }
    // The loader's script objects that no record kept (the keys of a
    // keyframe read twice, say) wait for a collection, as in the program's
    // first frames.
    DoFullGC();
    gamedata::GameData_Free();
    Code_FreeEntries();  // the rooms' instance records made code entries
    // What the program's quit frees of the data file's sounds and particle
    // assets, so that one input's records do not pile up under the next's.
    FINALIZE_Particle_Main();
    VXAL_Quit();  // the runner was never started here: the library frees its sounds
    std::vector<uint8_t> debug(data, data + size);
    if (gamedata::LoadDebugInfo(debug.data(), length)) {
        for (int i = -1; i < 4; ++i) {
            gamedata::GetDebugInfo(i);
            gamedata::GetDebugInstanceName(i);
            gamedata::GetDebugScriptText(i);
        }
    }
    gamedata::FreeDebugInfo();
    return 0;
}
