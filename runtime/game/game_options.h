#pragma once
// Game options (OPTN) and language strings (LANG).
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/game/game_image.h"

// The collision compatibility switch (OPTN bit 27) is kept with the sprites
// (runtime/draw/sprite/sprite.h), whose collision tests read it.
extern bool g_Collision_Compatibility_Mode;

namespace gamedata {

// Settings of OPTN that no other layer holds yet; the ones other layers own
// (copy-on-write arrays, strict conversions, JSON, sandbox) are set there.
struct SGameOptions {
    bool fullscreen = false, interpolate = false, noBorder = false, showCursor = true, sizeable = false;
    bool screenKey = true, freeze = false, writeErrors = false, abortErrors = false, variableErrors = false;
    bool displayErrors = true;
    bool allowInstanceChange = false, legacyPrimitiveDrawing = false;
    bool rawMouseInput = false, audioThrows = true;
    uint32_t windowColour = 0xFFFFFF;
    int sleepMargin = -1;  // unset
    uint32_t drawColour = 0xFFFFFF;
    int versionMajor = 0, versionMinor = 0, versionBuild = 0, versionRevision = 0;
    std::vector<std::string> constNames, constValues;  // option_const_name / _val
};
extern SGameOptions g_Options;

// The window's colour setter (scene's GR_Window_Set_Color), filled at
// start-up: the options hand their window colour to the window.
extern void (*g_pSetWindowColour)(uint32_t colour);

void Option_Init();
// False for a current-layout chunk whose version is not 2 (options stay at
// their defaults).
bool Option_Load(const ImageView& image, uint32_t payload, uint32_t length);
void Option_Quit();

// From the game timer's frames per second (whole) and the running room's
// speed: 30 / fps or 30 / room speed as the rates say; 1 below 31 of either,
// and 1 without a running room.
float Speed_Factor();

struct SLanguage {
    const char* name;
    const char* region;
    std::vector<const char*> strings;
};
class CLangMan {
public:
    static void Language_Load(const ImageView& image, uint32_t payload, uint32_t length);
    static void SetActiveLanguage(const char* name, const char* region);
    // Copies of the active language's name and region (the caller frees
    // them with KV_FREE; they outlive the data image), or two nulls when none
    // is active; nothing when either output is missing.
    static void GetActiveLanguage(char** name, char** region);
    static void Clear();

    static int m_NumLanguages, m_NumStrings, m_nActiveLanguage;
    static std::vector<const char*> m_StringIDs;
    static std::vector<SLanguage> m_pLanguages;
};

}  // namespace gamedata
