#pragma once
// Finding, reading and starting the game data: the steps the runtime's
// start-up calls in order (RunnerLoadGame, GetResolution, InitGraphics,
// RunnerLoadWad, PrepareGame) and the shutdown of what they hold.
//
//  R1. The data file is the one the command line names (-game; the platform
//      names game.ios beside the executable when none is given); its folder
//      is the bundle. A name the bundle does not hold
//      is read from the save area ("not in bundle" is logged). options.ini is
//      read from the data file's folder, the debug file (<base>.vxdebug)
//      from beside the data file, each when the bundle holds it; neither is
//      required.
//  R2. A missing or unreadable data file, a malformed one, and one holding
//      an unknown chunk stop the start-up; the program then exits with
//      status 1.
//  R3. The start-up steps run in a fixed order, each recorded in
//      g_Runner.steps as it starts. Steps of later subjects are
//      steps of later subjects at their places (marked where they are defined). Messages
//      meant for the user ("Unable to find game!!: ...", the preparation
//      failures) are logged while there is no window to show them in.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/game/game_data.h"

class IniFile;

namespace gamedata {

// What the preparation calls in the layers above; filled at start-up
// (InstallRuntimeServices). A null hook skips its step.
struct SGameStartupServices {
    void (*gamepadInit)() = nullptr;  // once the game data is loaded
    void (*gamePrepare)() = nullptr;  // resets the game's globals (score, lives, timer)
    // options.ini's DisplayName and Copyright for the window's title and the
    // About box (null: none given; the name is then the data file's own).
    void (*propagateGameName)(const char* name) = nullptr;
    void (*propagateCopyright)(const char* text) = nullptr;
    // The input options of options.ini (null: none), before the platform's.
    void (*ioSetup)(const IniFile* ini) = nullptr;
};
extern SGameStartupServices g_GameStartupServices;

struct SRunnerState {
    std::string gameName;       // the data file read (R1)
    std::string firstGameName;  // kept across restarts
    std::string iniName;
    IniFile* ini = nullptr;      // options.ini, or null
    std::vector<uint8_t> image;  // the data file, 128 bytes of slack after it
    uint32_t length = 0;
    std::vector<uint8_t> debugImage;  // the debug file, empty when none
    int majorVersion = 0, minorVersion = 0, buildVersion = 0;
    bool orientLandscape = false, orientLandscapeFlipped = false, orientPortrait = false, orientPortraitFlipped = false;
    bool debugMode = false, trace = false;
    std::string displayName, copyright;
    SGameLink link;                  // the compiled code's link, made by RunnerLoadWad
    bool inBundle = false;           // the data file was found in the bundle (R1)
    std::vector<std::string> steps;  // R3
};
extern SRunnerState g_Runner;

// Reads the data file whole (R1); false, after "Unable to find game!!: %s",
// when it cannot be read.
bool RunnerLoadGame(const std::string& gameName);
// Creates the graphics device on the platform's context (none without one),
// then the tilesets' and sprites' textures.
bool InitGraphics();
bool RunnerLoadWad();
bool PrepareGame();
// options.ini's keys: Platform_SetupM the name, copyright, version and
// pre-graphics modules; Platform_Setup those, then orientation, Debug and
// Trace. Without a file nothing is read.
void Platform_SetupM(const IniFile* ini);
void Platform_Setup(const IniFile* ini);
void Misc_Setup(const IniFile* ini);  // nothing on this platform
// Copies section/key from source into target when source holds it.
void OverwriteGameINIKey(IniFile* target, const IniFile* source, const char* section, const char* key);
void OverwriteGameINI(IniFile* target, const IniFile* source);  // nothing on this platform
// Frees the game data and, once loaded, ends the game (EndGame_StandIn).
void FINALIZE_Runner_Form();

}  // namespace gamedata
