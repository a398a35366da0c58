#include "runtime/audio/runner_audio.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/game/game_startup.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/core/seams.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/game_assets.h"
#include "runtime/game/game_bytecode.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/game_standin.h"
#include "runtime/game/global_variables.h"
#include "runtime/game/os_functions.h"
#include "runtime/gfx/render_states.h"
#include "runtime/io/file_layer.h"
#include "runtime/io/ini_file.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/sequence/sequence_load.h"

namespace gamedata {

SRunnerState g_Runner;
SGameStartupServices g_GameStartupServices;
KV_SEAM(gamedata::g_GameStartupServices, gamepadInit, gamePrepare, propagateGameName, propagateCopyright, ioSetup);

namespace {

// Records a start-up step (R3).
void Step(const char* name) { g_Runner.steps.emplace_back(name); }

// Shown as a message once there is a window; logged until then (R3).
void ShowMessage(const char* text) { dbg_csol->Output("%s\n", text); }

// The working directory: the data file's folder, unless one is set.
void SetGameWorkingDirectory(const std::string& gameName) {
    if (g_pWorkingDirectory) return;
    size_t slash = gameName.find_last_of('/');
    if (slash == std::string::npos) slash = gameName.find_last_of('\\');
    if (slash == std::string::npos) return;  // the empty text: the bundle folder stands for it
    const std::string folder = gameName.substr(0, slash + 1);
    SetWorkingDirectory(folder.c_str());
    const char* line = "#########################################################################\n";
    dbg_csol->Output("%s", line);
    dbg_csol->Output("####!!!!$$$$$$ pwd - %s\n", folder.c_str());
    dbg_csol->Output("%s", line);
}

// Reads a file whole through the file layer: from the bundle, else from the
// save area.
bool ReadGameFile(const std::string& name, bool bundle, std::vector<uint8_t>& out) {
    size_t size = 0;
    char* data = bundle ? LoadSave::ReadBundleFile(name.c_str(), &size) : LoadSave::ReadSaveFile(name.c_str(), &size);
    if (!data) return false;
    out.assign(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + size);
    KV_FREE(data);
    return true;
}

// "True" true, "False" false, otherwise its integer value is non-zero.
bool Truth(const char* text) {
    if (!text) return false;
    if (std::strcmp(text, "True") == 0) return true;
    if (std::strcmp(text, "False") == 0) return false;
    return std::atoi(text) != 0;
}

}  // namespace

void Platform_SetupM(const IniFile* ini) {
    SRunnerState& r = g_Runner;
    const char* name = ini ? ini->ReadString("Mac", "DisplayName", nullptr) : nullptr;
    const char* copyright = ini ? ini->ReadString("Mac", "Copyright", nullptr) : nullptr;
    // Also without a file: a name a former game of the process gave goes.
    if (g_GameStartupServices.propagateGameName) g_GameStartupServices.propagateGameName(name);
    if (g_GameStartupServices.propagateCopyright) g_GameStartupServices.propagateCopyright(copyright);
    if (!ini) return;
    r.displayName = name ? name : "";
    r.copyright = copyright ? copyright : "";
    r.majorVersion = std::atoi(ini->ReadString("Mac", "MajorVersion", "0"));
    r.minorVersion = std::atoi(ini->ReadString("Mac", "MinorVersion", "0"));
    r.buildVersion = std::atoi(ini->ReadString("Mac", "BuildVersion", "0"));
    // Native modules that run before graphics.
    for (const auto& [name, section] : ini->Sections()) {
        const char* file = ini->ReadString(name, "PreGraphicsInitFile", nullptr);
        if (!file) continue;
        const char* argument = ini->ReadString(name, "PreGraphicsInitArg", "");
        if (g_ExtensionServices.preGraphicsInit)
            g_ExtensionServices.preGraphicsInit(file, argument);
        else
            dbg_csol->Output("PreGraphicsInitFile %s (%s) not called: no native modules\n", file, argument);
    }
}

void Platform_Setup(const IniFile* ini) {
    SRunnerState& r = g_Runner;
    Platform_SetupM(ini);
    if (!ini) return;
    r.orientLandscape = Truth(ini->ReadString("Mac", "OrientLandscape", nullptr));
    r.orientLandscapeFlipped = Truth(ini->ReadString("Mac", "OrientLandscapeFlipped", nullptr));
    r.orientPortrait = Truth(ini->ReadString("Mac", "OrientPortrait", nullptr));
    r.orientPortraitFlipped = Truth(ini->ReadString("Mac", "OrientPortraitFlipped", nullptr));
    RestrictOrientation(r.orientLandscape, r.orientLandscapeFlipped, r.orientPortrait, r.orientPortraitFlipped);
    r.debugMode = ini->ReadInt("Mac", "Debug", 0) != 0;
    r.trace = ini->ReadInt("Mac", "Trace", 0) != 0;
}

void Misc_Setup(const IniFile*) {}

void OverwriteGameINIKey(IniFile* target, const IniFile* source, const char* section, const char* key) {
    if (!target || !source) return;
    if (const char* value = source->ReadString(section, key, nullptr)) target->SetKey(section, key, value);
}

void OverwriteGameINI(IniFile*, const IniFile*) {}

bool RunnerLoadGame(const std::string& requested) {
    SRunnerState& r = g_Runner;
    Step("RunnerLoadGame");
    dbg_csol->Output("RunnerLoadGame: %s\n", requested.c_str());
    if (requested.empty()) return false;  // no game: status 1 without a message
    // The bundle is the data file's folder.
    sysSetGameFileName(requested.c_str());
    SetGameWorkingDirectory(requested);
    char path[VX_PATH_BYTES];
    r.inBundle = LoadSave::BundleFileExists(requested.c_str());
    if (r.inBundle) {
        LoadSave::_GetBundleFileName(path, sizeof path, requested.c_str());
    } else {
        LoadSave::_GetSaveFileName(path, sizeof path, requested.c_str());
        dbg_csol->Output("not in bundle\n");
    }
    const std::string gameName = *path ? path : requested;
    dbg_csol->Output("RunnerLoadGame() - %s\n", gameName.c_str());
    r.gameName = gameName;
    SetGameWorkingDirectory(gameName);
    dbg_csol->Output("VXG Game launching. Game file: %s\n", gameName.c_str());
    // options.ini in the data file's folder.
    size_t slash = gameName.find_last_of('/');
    if (slash == std::string::npos) slash = gameName.find_last_of('\\');
    if (slash != std::string::npos) {
        r.iniName = gameName.substr(0, slash) + "/options.ini";
        dbg_csol->Output("Checking if INIFile exists at %s\n", r.iniName.c_str());
        std::vector<uint8_t> text;
        if (LoadSave::BundleFileExists(r.iniName.c_str()) && ReadGameFile(r.iniName, true, text)) {
            dbg_csol->Output("INIFile %s Exists, loading....\n", r.iniName.c_str());
            text.push_back(0);
            r.ini = new IniFile();
            r.ini->SetText(reinterpret_cast<const char*>(text.data()));
        }
    }
    LoadSave::SetUp(r.ini);
    if (g_GameStartupServices.ioSetup) g_GameStartupServices.ioSetup(r.ini);
    Platform_Setup(r.ini);
    // The debug file: the same base name with ".vxdebug" (read by the bytecode subject).
    const size_t dot = gameName.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        const std::string debugName = gameName.substr(0, dot) + ".vxdebug";
        if (LoadSave::BundleFileExists(debugName.c_str()) && ReadGameFile(debugName, true, r.debugImage))
            LoadDebugInfo(r.debugImage.data(), uint32_t(r.debugImage.size()));
    }
    const auto start = std::chrono::steady_clock::now();
    if (!ReadGameFile(gameName, r.inBundle, r.image) || r.image.size() > UINT32_MAX - 128) {
        dbg_csol->Output("FAILED to load File %s\n", gameName.c_str());
        r.image.clear();
        ShowMessage(("Unable to find game!!: " + gameName).c_str());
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
    Step("InitGraphics");
    dbg_csol->Output("GR_D3D_Init()\n");
    // The device on the context the platform made (none with -headless or
    // without a window: nothing is drawn then).
    const bool drawing = GL_EntryPointsLoaded();
    if (drawing &&
        !GR_D3D_Init(nullptr, int(g_GameData.initialWidth), int(g_GameData.initialHeight), int(g_GameData.screenFlags)))
        return false;
    dbg_csol->Output("Tileset_InitTextures()\n");
    Tileset_InitTextures();
    dbg_csol->Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    if (drawing) Graphics::EndInit();
    return true;
}

bool RunnerLoadWad() {
    Step("RunnerLoadWad");
    dbg_csol->Output("LoadGameData()\n");
    if (!LoadGameData(g_Runner.image.data(), g_Runner.length, &g_Runner.link)) return false;
    // The program's code list names what its code calls and reads: a name
    // the link did not resolve ends the start-up, named, before any code runs.
    if (!g_Runner.link.report.Complete()) {
        rel_csol->Output("The program's code does not link: %s\n", g_Runner.link.report.Names().c_str());
        return false;
    }
    return true;
}

bool PrepareGame() {
    Step("PrepareGame");
    dbg_csol->Output("Audio_Init()\n");
    Step("Audio_Init");
    Audio_Init();
    Step("GamepadInitM");
    if (g_GameStartupServices.gamepadInit) g_GameStartupServices.gamepadInit();
    dbg_csol->Output("Game_Prepare()\n");
    Step("Game_Prepare");
    if (g_GameStartupServices.gamePrepare) g_GameStartupServices.gamePrepare();
    dbg_csol->Output("Script_Prepare() \n");
    Step("Script_Prepare");
    if (!Script_Prepare()) {
        ShowMessage("Failed to compile the scripts.");
        return false;
    }
    dbg_csol->Output("TimeLine_Prepare() \n");
    Step("TimeLine_Prepare");
    if (!TimeLine_Prepare()) {
        ShowMessage("Failed to compile the actions in the time lines.");
        return false;
    }
    dbg_csol->Output("Object_Prepare() \n");
    Step("Object_Prepare");
    if (!Object_Prepare()) {
        ShowMessage("Failed to compile the actions in the objects.");
        return false;
    }
    // The per-event object tables, rebuilt at every game start.
    Create_Object_Lists(g_GameData.categoryMask);
    // Globals start undeclared at every game start.
    Variable_Global_Init();
    dbg_csol->Output("Room_Prepare() \n");
    Step("Room_Prepare");      // the rooms have nothing more to do
    Step("Sequence_Prepare");
    if (!sequences::Sequence_Prepare()) {
        ShowMessage("Failed to prepare Sequences");
        return false;
    }
    // The render states as they stand become the saved default set.
    Step("SaveStates");
    g_States.SaveStates();
    dbg_csol->Output("Finished PrepareGame() \n");
    return true;
}

void FINALIZE_Runner_Form() {
    Step("FINALIZE_Runner_Form");
    GameData_Free();
    FreeDebugInfo();
    Variable_Global_Free();
    if (g_pGlobal) EndGame_StandIn();
    delete g_Runner.ini;
    const std::string first = g_Runner.firstGameName;
    std::vector<std::string> steps = std::move(g_Runner.steps);
    g_Runner = SRunnerState{};
    g_Runner.firstGameName = first;
    g_Runner.steps = std::move(steps);  // the record of this start-up stays readable
    // The folders go with the game (a later start-up finds its own).
    SetWorkingDirectory(nullptr);
    sysSetGameFileName(nullptr);
}

}  // namespace gamedata
