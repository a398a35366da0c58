#include "runtime/game/game_startup.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/game/game_assets.h"
#include "runtime/game/game_bytecode.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/game_standin.h"
#include "runtime/game/global_variables.h"
#include "runtime/io/ini_file.h"
#include "runtime/script/gc/gc_hooks.h"

namespace gamedata {

SRunnerState g_Runner;

namespace {

bool ReadWhole(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// "True" true, "False" false, otherwise its integer value is non-zero.
bool Truth(const char* text) {
    if (!text) return false;
    if (std::strcmp(text, "True") == 0) return true;
    if (std::strcmp(text, "False") == 0) return false;
    return std::atoi(text) != 0;
}

}  // namespace

std::string FindGameFile(int argc, const char* const* argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-game") == 0) return argv[i + 1];
    std::string exe = GetExeName();
    const size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? "game.ios" : exe.substr(0, slash + 1) + "game.ios";
}

void Platform_Setup(const IniFile* ini) {
    if (!ini) return;
    SRunnerState& r = g_Runner;
    r.displayName = ini->ReadString("Mac", "DisplayName", "");
    r.copyright = ini->ReadString("Mac", "Copyright", "");
    r.majorVersion = std::atoi(ini->ReadString("Mac", "MajorVersion", "0"));
    r.minorVersion = std::atoi(ini->ReadString("Mac", "MinorVersion", "0"));
    r.buildVersion = std::atoi(ini->ReadString("Mac", "BuildVersion", "0"));
    // Native modules before graphics come with the extensions subject.
    for (const auto& [name, section] : ini->Sections()) {
        if (const char* file = ini->ReadString(name, "PreGraphicsInitFile", nullptr))
            dbg_csol->Output("PreGraphicsInitFile %s (%s) not called: no native modules yet\n", file,
                             ini->ReadString(name, "PreGraphicsInitArg", ""));
    }
    r.orientLandscape = Truth(ini->ReadString("Mac", "OrientLandscape", nullptr));
    r.orientLandscapeFlipped = Truth(ini->ReadString("Mac", "OrientLandscapeFlipped", nullptr));
    r.orientPortrait = Truth(ini->ReadString("Mac", "OrientPortrait", nullptr));
    r.orientPortraitFlipped = Truth(ini->ReadString("Mac", "OrientPortraitFlipped", nullptr));
    r.debugMode = ini->ReadInt("Mac", "Debug", 0) != 0;
    r.trace = ini->ReadInt("Mac", "Trace", 0) != 0;
}

bool RunnerLoadGame(const std::string& gameName) {
    SRunnerState& r = g_Runner;
    dbg_csol->Output("RunnerLoadGame: %s\n", gameName.c_str());
    if (gameName.empty()) return false;
    r.gameName = gameName;
    dbg_csol->Output("RunnerLoadGame() - %s\n", gameName.c_str());
    dbg_csol->Output("VXG Game launching. Game file: %s\n", gameName.c_str());
    // options.ini in the data file's folder.
    const size_t slash = gameName.find_last_of('/');
    if (slash != std::string::npos) {
        r.iniName = gameName.substr(0, slash) + "/options.ini";
        dbg_csol->Output("Checking if INIFile exists at %s\n", r.iniName.c_str());
        std::vector<uint8_t> text;
        if (ReadWhole(r.iniName, text)) {
            dbg_csol->Output("INIFile %s Exists, loading....\n", r.iniName.c_str());
            text.push_back(0);
            r.ini = new IniFile();
            r.ini->SetText(reinterpret_cast<const char*>(text.data()));
        }
    }
    Platform_Setup(r.ini);
    // The debug file: the same base name with ".vxdebug" (read by the bytecode subject).
    const size_t dot = gameName.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        if (ReadWhole(gameName.substr(0, dot) + ".vxdebug", r.debugImage))
            LoadDebugInfo(r.debugImage.data(), uint32_t(r.debugImage.size()));
    const auto start = std::chrono::steady_clock::now();
    if (!ReadWhole(gameName, r.image) || r.image.size() > UINT32_MAX - 128) {
        dbg_csol->Output("FAILED to load File %s\n", gameName.c_str());
        r.image.clear();
        dbg_csol->Output("Unable to find game!!: %s\n", gameName.c_str());
        return false;
    }
    r.length = uint32_t(r.image.size());
    r.image.resize(r.image.size() + 128);  // the kept size is the length + 128
    dbg_csol->Output("Loaded File %s(%u)\n", gameName.c_str(), r.length);
    dbg_csol->Output(
        "Reading File %s took %d ms\n", gameName.c_str(),
        int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()));
    if (r.firstGameName.empty()) r.firstGameName = gameName;
    return true;
}

bool InitGraphics() {
    dbg_csol->Output("GR_D3D_Init()\n");
    dbg_csol->Output("Tileset_InitTextures()\n");
    dbg_csol->Output("Sprite_InitTextures()\n");
    return true;
}

bool RunnerLoadWad() {
    dbg_csol->Output("LoadGameData()\n");
    return LoadGameData(g_Runner.image.data(), g_Runner.length, &g_Runner.link);
}

bool PrepareGame() {
    dbg_csol->Output("Script_Prepare() \n");
    if (!Script_Prepare()) {
        dbg_csol->Output("Failed to compile the scripts.\n");
        return false;
    }
    dbg_csol->Output("TimeLine_Prepare() \n");
    if (!TimeLine_Prepare()) {
        dbg_csol->Output("Failed to compile the actions in the time lines.\n");
        return false;
    }
    dbg_csol->Output("Object_Prepare() \n");
    if (!Object_Prepare()) {
        dbg_csol->Output("Failed to compile the actions in the objects.\n");
        return false;
    }
    Create_Object_Lists(g_GameData.categoryMask);
    // The game starts here until the frame loop does: globals start undeclared.
    Variable_Global_Init();
    dbg_csol->Output("Finished PrepareGame() \n");
    return true;
}

void FINALIZE_Runner_Form() {
    GameData_Free();
    FreeDebugInfo();
    Variable_Global_Free();
    if (g_pGlobal) EndGame_StandIn();
    delete g_Runner.ini;
    const std::string first = g_Runner.firstGameName;
    g_Runner = SRunnerState{};
    g_Runner.firstGameName = first;
}

int Game_StartUp(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-inawindow") == 0) g_RunInAWindow = true;
    if (!RunnerLoadGame(FindGameFile(argc, argv))) return 1;
    bool ok = GetResolution(g_Runner.image.data(), g_Runner.length) && InitGraphics() && RunnerLoadWad();
    if (!ok) dbg_csol->Output("Failed to load the game\n");
    ok = ok && PrepareGame();
    FINALIZE_Runner_Form();
    return ok ? 0 : 1;
}

}  // namespace gamedata
