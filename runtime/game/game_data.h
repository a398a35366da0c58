#pragma once
// The game data file's two passes and the process-wide state they set.
//
// Pass 1 (GetResolution) reads the header before the window exists; pass 2
// (LoadGameData) initialises every asset table and calls each chunk's reader
// in the order the chunks stand in the file. Readers keep pointers into the
// image, which must stay alive (and writable) while the game runs.
//
//  G1. A chunk whose tag the pass-2 table does not know makes the load fail
//      after every other chunk has been read. A fault in the file itself
//      (game_image.h, D2) stops the load at once; either way
//      g_GameData.loadError says why.
//  G2. Chunks that this layer does not read are accepted and skipped (listed in
//      kSkippedChunks); TXTR makes the texture table's entries, TGIN and EMBI
//      the texture groups and embedded images of the graphics side.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/timing.h"
#include "runtime/game/extension_package.h"
#include "runtime/game/game_image.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/script/call/link.h"

namespace gamedata {

// Eleven 16-bit fields; the last is the texture page (a table index once
// TXTR is read).
using STexturePageEntry = ::VXTPageEntry;

// The call tables Extension_PrePrepare makes, by extension function id
// (0..highest id): how a call on the id is made.
struct SExtensionCalls {
    std::vector<int32_t> callList;  // external-function index of the bound function, -1 none
    std::vector<int32_t> callKind;  // 0 native include, 5 recorded only, -1 none
};

// An embedded image (EMBI): a named texture page entry the runtime itself
// uses; the table is the graphics side's (g_EmbeddedImages), mirrored here.
using SEmbeddedImage = ::SEmbeddedImage;

struct SGameData {
    ImageView image;
    uint32_t headerOffset = 0;  // GEN8 payload, 0 before pass 1
    int version = 0;
    uint8_t debugOff = 0;
    std::string configName = "Default", projectName, displayName, gameName;
    uint32_t gameId = 0;
    uint8_t guid[16] = {};
    int ideGeneration = 3;
    bool steamWorkshop = false, fromIde = false, transparentBackground = false;
    uint64_t categoryMask = ~0ull;
    int32_t steamAppId = 0;
    uint32_t debuggerPort = 6502;
    uint32_t initialWidth = 800, initialHeight = 480, screenFlags = 2;
    uint32_t maxInstanceId = 0, maxTileId = 0;
    uint32_t crc = 0;
    uint8_t md5[16] = {};
    uint64_t timestamp = 0;
    float gameSpeed = 0;
    std::vector<int32_t> roomOrder;
    bool codePresent = false;
    uint32_t stringTable = 0, variableChunk = 0, variableChunkWords = 0, pageChunk = 0;
    std::vector<int32_t> globalScripts, gameEndScripts;  // code indices (GLOB, GMEN)
    std::vector<const char*> features;
    std::vector<STexturePageEntry*> pages;  // into the image (TPAG), rewritten by TXTR
    std::vector<SEmbeddedImage> embeddedImages;
    const SEmbeddedImage* fallbackTexture = nullptr;             // SetupFallbackTexture
    std::vector<std::unique_ptr<CExtensionPackage>> extensions;  // EXTN; null where the chunk has none
    SExtensionCalls extensionCalls;
    std::vector<std::string> unknownChunks;
    std::string loadError;  // G1
};
extern SGameData g_GameData;

// Services of the extension layer; null: native includes are not loaded
// (their functions stay bound to -1, as a module that fails to load leaves
// them) and PreGraphicsInitFile is only logged.
struct SExtensionServices {
    // Loads a native include's module and binds each function whose id lies
    // inside the call tables (callList[id] = its external-function index).
    void (*prepareInclude)(const CExtensionPackage& package, const CExtensionFile& file,
                           SExtensionCalls& calls) = nullptr;
    // options.ini: a section's PreGraphicsInitFile list and argument.
    void (*preGraphicsInit)(const char* files, const char* argument) = nullptr;
};
extern SExtensionServices g_ExtensionServices;

// Reads EXTN into g_GameData.extensions (texts are copied).
void Extension_Load(const ImageView& image, uint32_t payload);
// Builds the call tables from the packages (every package whose folder is
// not "VexoGames") and has each native include prepared.
void Extension_PrePrepare();

// After every chunk: the fallback texture is the first embedded image whose
// name contains "fallbacktexture", else none (here and for the texture table).
void SetupFallbackTexture();

// Start-up switch: the runtime runs in a window (-inawindow): clears the
// full-screen bit of the screen flags in both passes.
extern bool g_fInAWindow;

// Pass 1: stores the image and reads the header. False (and loadError) when
// the file is malformed. Does nothing more below 9 bytes.
bool GetResolution(uint8_t* image, uint32_t length);
// The compiled code's link around pass 2, asked for by the runner.
struct SGameLink {
    TInitLLVM init = nullptr;  // fills the link record; null: no compiled code
    SLinkReport report;        // what the final link step resolved
};

// Pass 2 (G1): false when the image is null, malformed, or holds a chunk of
// an unknown tag. With `link` the chunks are read inside the link steps
// (LoadGame_LinkBegin before, LoadGame_LinkEnd after, also when a chunk
// fails); without, only the tables are read (validation, fuzzing).
bool LoadGameData(uint8_t* image, uint32_t length, SGameLink* link = nullptr);

// The link steps of pass 2: makes the link record with `init`, resolves the
// variables (a record without variables keeps the tables the variable chunk
// made in pass 1), makes objects of the oldest generation from here on and
// creates the global object (with the object container, as a collector
// root; the free thread starts) unless there is one.
SLLVMVars* LoadGame_LinkBegin(TInitLLVM init);
// Resolves the names of the link record after the load (scripts through the
// game services), then new objects are young again.
SLinkReport LoadGame_LinkEnd(SLLVMVars* vars);
// Frees what pass 2 built (every table of this layer) and forgets the image.
void GameData_Free();

// True when a FEAT name equals `name` exactly.
bool IsFeatureEnabled(const char* name);

// Tags pass 2 accepts and skips until their subject reads them (G2).
extern const char* const kSkippedChunks[];

// The rooms, read by the room layer (above this one) through these hooks,
// which start-up fills (InstallRuntimeServices). Unset: ROOM is skipped (G2).
struct SRoomDataServices {
    void (*init)() = nullptr;                    // before pass 2 reads any chunk
    void (*header)(const SGameData&) = nullptr;  // after the header: id counters, room order
    // The ROOM chunk; throws GameDataError for a bad record (D2).
    void (*load)(const ImageView& image, uint32_t payload, uint32_t length) = nullptr;
    void (*free)() = nullptr;  // GameData_Free
};
extern SRoomDataServices g_RoomDataServices;

// The FEDS chunk (filter and effect descriptions); throws GameDataError
// for a chunk that does not fit the image. `free`: the game's data goes
// (GameData_Free), while its rooms and objects still exist.
struct SEffectDataServices {
    void (*load)(const ImageView& image, uint32_t payload, uint32_t length) = nullptr;
    void (*free)() = nullptr;
};
extern SEffectDataServices g_EffectDataServices;

// The particle side of the data file: the PSEM and PSYS chunks (the body, its
// length, the image), false with *fault for a malformed chunk; and the
// embedded shape images once EMBI is read. `free`: the game's data goes
// (GameData_Free), and with it the templates, types and assets read from it.
struct SParticleDataServices {
    bool (*emitters)(const uint8_t* body, size_t length, const uint8_t* base, size_t imageLength,
                     const char** fault) = nullptr;
    bool (*systems)(const uint8_t* body, size_t length, const uint8_t* base, size_t imageLength,
                    const char** fault) = nullptr;
    void (*embeddedImages)() = nullptr;
    void (*free)() = nullptr;
};
extern SParticleDataServices g_ParticleDataServices;

// The UI layers (the UILR chunk), read by the UI-layer layer (above this
// one) through these hooks, which start-up fills. Unset: UILR is accepted and
// not read. `load` throws GameDataError for a chunk it refuses; `free`: the
// game's data goes (GameData_Free), and with it every UI layer.
struct SUILayerDataServices {
    void (*load)(const ImageView& image, uint32_t payload, uint32_t length) = nullptr;
    void (*free)() = nullptr;
};
extern SUILayerDataServices g_UILayerDataServices;

}  // namespace gamedata
