#pragma once
// Controller mappings: for one model of controller (a 16-byte GUID) on one
// platform, which raw button, axis or hat direction feeds each standard
// control. Text form, one mapping a line:
//   GUID,name,control:source,...,platform:Linux
// where a source is an optional '+' / '-' (half of the axis), then "bN"
// (button), "aN" with an optional "~" (inverted axis), or "hN.M" (hat N,
// direction mask M).
//
//  M1. The parser reads only inside the value and the line. Its quirks are
//      kept: the '~' counts only two places after the 'a' (after a one-digit
//      axis: "a12~" is axis 12, not inverted); the hat mask is read from
//      three places after the 'h' (one-digit hats: "h12.4" has mask 0); a
//      number is the decimal digits up to the first other character (none:
//      0; saturated at INT32_MAX).
//  M2. ToString gives text that reads back into the same mapping, except
//      that a hat numbered 10 or more reads back with mask 0 (M1); from then
//      on the text form is a fixed point.
//  M3. The database is a list, newest first; its mappings live until
//      GamepadMapping_ClearDatabase (shutdown, tests).
//  M4. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

inline constexpr int GP_CONTROLS = 40;

// Platform numbers of the text form; this build runs as Linux.
enum : int32_t { GP_PLATFORM_WINDOWS = 0, GP_PLATFORM_MACOS = 1, GP_PLATFORM_ANDROID = 4, GP_PLATFORM_LINUX = 6 };
inline constexpr int32_t GP_PLATFORM_RUNNING = GP_PLATFORM_LINUX;

// Control names by id (0 "a" ... 39 "misc6"), matched ignoring case; -1 when
// the name is none of them.
const char* GamepadControlName(int control);
int GamepadControlFromName(const char* name);

struct SGamepadEntry {
    enum : int32_t { TYPE_NONE = 0, TYPE_AXIS = 1, TYPE_BUTTON = 2, TYPE_HAT = 3 };
    enum : int32_t { FLAG_POSITIVE = 1, FLAG_NEGATIVE = 2, FLAG_INVERTED = 4 };
    int32_t type = TYPE_NONE;
    int32_t index = -1;    // axis, button or hat number, never negative when set
    int32_t hatMask = -1;  // the hat direction bit
    int32_t flags = 0;

    // One source value (length bytes, not terminated); false, with a console
    // line, when the value names no source (the entry is then untouched).
    bool FromString(const char* value, size_t length);
};

struct SGamepadMapping {
    SGamepadMapping* next = nullptr;
    std::string guid;
    std::string name;
    int32_t platform = GP_PLATFORM_RUNNING;
    bool fromDatabase = false;
    SGamepadEntry entries[GP_CONTROLS];

    static SGamepadMapping* s_pGPDatabaseEntries;

    // Null when the line has fewer than two commas.
    static std::unique_ptr<SGamepadMapping> CreateFromString(const char* text);
    std::string ToString() const;

    // Every line of the text (split at runs of '\n' / '\r'; empty lines and
    // lines starting with '#' skipped) pushed at the head of the database;
    // the count added. The text ends at length or at its first zero byte.
    static int CreateFromFileAsString(const char* bytes, size_t length);
    // The same for a null-terminated array of lines.
    static int CreateFromStringArray(const char* const* lines);
    // The file from the save area, else from the bundle; 0 when neither.
    static int CreateFromFile(const char* name);
    // Pushes a mapping at the head of the database (from-database set).
    static SGamepadMapping* AddToDatabase(std::unique_ptr<SGamepadMapping> mapping);
    // The newest database mapping for this GUID on the running platform.
    static SGamepadMapping* FindFromGUID(const uint8_t guid[16]);

    // The control's value from the raw device values: -1..1 for the four
    // stick axes, 0..1 otherwise; 0 for a control outside 0-39.
    float GetMappedPadValue(int control, const float* axes, int axisCount, const float* buttons, int buttonCount,
                            const int32_t* hats, int hatCount) const;
    // flags[0..n) = 1 where the mapping reads that raw axis (button).
    void GetMappedAxes(uint8_t* flags, int n) const;
    void GetMappedButtons(uint8_t* flags, int n) const;
};

// The 16 bytes as 32 lower-case hexadecimal digits.
std::string GamepadGUIDText(const uint8_t guid[16]);

// The built-in table, in load order, null-terminated; its first line is fixed.
extern const char* const g_GamepadMappingTable[];

// Start-up order: the built-in table, then "gamecontrollerdb.txt" (save area,
// else bundle), then the line in $SDL_GAMECONTROLLERCONFIG. Returns the count.
int GamepadMapping_LoadDatabase();
// Frees every database mapping.
void GamepadMapping_ClearDatabase();
