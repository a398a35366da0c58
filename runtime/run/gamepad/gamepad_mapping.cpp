/*
 * Parses, stores, searches and applies controller mappings. A text line becomes an SGamepadMapping
 * through CreateFromString, with one SGamepadEntry per standard control, and AddToDatabase links
 * it at the head of a shared list. The list is filled from the built-in table, a file and an
 * environment variable, in that order, and FindFromGUID returns the first match from the head, so
 * later sources override earlier ones. GetMappedPadValue then turns raw device arrays into one
 * control's value using the entries.
 */
#include "runtime/run/gamepad/gamepad_mapping.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/io/file_layer.h"

SGamepadMapping* SGamepadMapping::s_pGPDatabaseEntries = nullptr;

namespace {

// The position is the control id and the index into entries. Each stick axis is followed by its
// positive and then its negative half, an order that the id tests below and GetMappedPadValue
// depend on, so rows can't be moved freely.
constexpr const char* g_GPName2Id[GP_CONTROLS] = {
    "a",       "b",       "x",         "y",          "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger",
    "guide",   "start",   "leftstick", "rightstick", "dpup",         "dpdown",        "dpleft",      "dpright",
    "leftx",   "+leftx",  "-leftx",    "lefty",      "+lefty",       "-lefty",        "rightx",      "+rightx",
    "-rightx", "righty",  "+righty",   "-righty",    "back",         "misc1",         "misc2",       "misc3",
    "misc4",   "paddle1", "paddle2",   "paddle3",    "paddle4",      "touchpad",      "misc5",       "misc6",
};

bool IsStickAxis(int control) { return control == 16 || control == 19 || control == 22 || control == 25; }
bool IsNegativeHalf(int control) { return control == 18 || control == 21 || control == 24 || control == 27; }

bool EqualsIgnoringCase(std::string_view a, const char* b) {
    // The view need not be terminated, so the lengths are compared first. That also stops a prefix
    // from matching: "lin" is not "linux".
    return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// M1: decimal digits from `at` up to the first other character or the end.
int32_t ReadNumber(std::string_view text, size_t at) {
    // The sum is held in 64 bits and capped at every digit, so a long run of digits can't
    // overflow: the largest step is INT32_MAX * 10 + 9.
    int64_t n = 0;
    for (size_t i = at; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        n = std::min<int64_t>(n * 10 + (text[i] - '0'), INT32_MAX);
    return int32_t(n);
}

int32_t PlatformFromText(std::string_view value) {
    if (EqualsIgnoringCase(value, "mac os x")) return GP_PLATFORM_MACOS;
    if (EqualsIgnoringCase(value, "linux")) return GP_PLATFORM_LINUX;
    if (EqualsIgnoringCase(value, "android")) return GP_PLATFORM_ANDROID;
    // Text that matches no known platform counts as Windows, so such a mapping is stored but
    // FindFromGUID never returns it on the running platform.
    return GP_PLATFORM_WINDOWS;
}

const char* PlatformText(int32_t platform) {
    switch (platform) {
    case GP_PLATFORM_MACOS:
        return "Mac OS X";
    case GP_PLATFORM_ANDROID:
        return "android";
    case GP_PLATFORM_LINUX:
        return "linux";
    default:
        return "Windows";
    }
}

// The range of a control's value.
void ControlRange(int control, float* lo, float* hi) {
    *lo = IsStickAxis(control) ? -1.0f : IsNegativeHalf(control) ? -1.0f : 0.0f;
    *hi = IsNegativeHalf(control) ? 0.0f : 1.0f;
}

void MarkUsed(const SGamepadMapping& m, int32_t type, uint8_t* flags, int n) {
    // A negative n clears nothing and marks nothing. With n = 4, a mapping that reads axes 1 and 5
    // sets only flags[1].
    std::fill(flags, flags + std::max(n, 0), uint8_t(0));
    for (const SGamepadEntry& e : m.entries)
        if (e.type == type && e.index < n) flags[e.index] = 1;
}

// Parses one line and pushes its mapping; false (with the console line) when
// it gives none.
bool AddLine(std::string_view line) {
    // CreateFromString needs terminated text, and the view may end in the middle of a file buffer,
    // so the line is copied first.
    const std::string text(line);
    std::unique_ptr<SGamepadMapping> m = SGamepadMapping::CreateFromString(text.c_str());
    if (!m) {
        dbg_csol->Output("Unable to parse mapping string - %s\n", text.c_str());
        return false;
    }
    SGamepadMapping::AddToDatabase(std::move(m));
    return true;
}

}  // namespace

const char* GamepadControlName(int control) {
    return control >= 0 && control < GP_CONTROLS ? g_GPName2Id[control] : nullptr;
}

int GamepadControlFromName(const char* name) {
    for (int i = 0; i < GP_CONTROLS; ++i)
        if (strcasecmp(name, g_GPName2Id[i]) == 0) return i;
    return -1;
}

bool SGamepadEntry::FromString(const char* value, size_t length) {
    const std::string_view v(value, length);
    size_t at = 0;
    int32_t half = 0;
    // The sign is consumed first, and the later offsets count from the letter. "+a2~" gives half =
    // 1, at = 1, axis 2 and '~' at position 3, so the flags are 1 | 4 = 5.
    if (at < v.size() && v[at] == '+')
        half = FLAG_POSITIVE, ++at;
    else if (at < v.size() && v[at] == '-')
        half = FLAG_NEGATIVE, ++at;
    const char letter = at < v.size() ? v[at] : '\0';
    switch (letter) {
    case 'b':
        *this = {TYPE_BUTTON, ReadNumber(v, at + 1), -1, half};
        return true;
    case 'a': {
        const bool inverted = at + 2 < v.size() && v[at + 2] == '~';
        *this = {TYPE_AXIS, ReadNumber(v, at + 1), -1, half | (inverted ? FLAG_INVERTED : 0)};
        return true;
    }
    // "h0.4" gives hat 0 from the digit after the letter and mask 4 from three places on. When the
    // value ends before that, ReadNumber finds no digit and the mask is 0.
    case 'h':
        *this = {TYPE_HAT, ReadNumber(v, at + 1), ReadNumber(v, at + 3), half};
        return true;
    default:
        dbg_csol->Output("Unable to parse gamepad mapping value - %s\n", std::string(v).c_str());
        return false;
    }
}

std::unique_ptr<SGamepadMapping> SGamepadMapping::CreateFromString(const char* text) {
    // Null, and a line lacking the GUID or name separator, give no mapping; any text after the
    // second comma is accepted, even none.
    if (!text) return nullptr;
    const std::string_view line(text);
    const size_t guidEnd = line.find(',');
    if (guidEnd == std::string_view::npos) return nullptr;
    const size_t nameEnd = line.find(',', guidEnd + 1);
    if (nameEnd == std::string_view::npos) return nullptr;

    auto m = std::make_unique<SGamepadMapping>();
    m->guid = std::string(line.substr(0, guidEnd));
    m->name = std::string(line.substr(guidEnd + 1, nameEnd - guidEnd - 1));
    size_t at = nameEnd + 1;
    // The bound includes line.size() so that a trailing comma yields one last empty item, which
    // has no colon and ends the loop. An item without a colon in mid-line also ends it, keeping
    // the controls read so far.
    while (at <= line.size()) {
        size_t end = line.find(',', at);
        if (end == std::string_view::npos) end = line.size();
        const std::string_view item = line.substr(at, end - at);
        const size_t colon = item.find(':');
        if (colon == std::string_view::npos) break;
        const std::string key(item.substr(0, colon));
        const std::string_view value = item.substr(colon + 1);
        // Without a platform item the mapping keeps its default, the running platform.
        if (EqualsIgnoringCase(key, "platform")) {
            m->platform = PlatformFromText(value);
        } else if (!value.empty()) {
            const int control = GamepadControlFromName(key.c_str());
            // Unknown controls are skipped. A source that fails to parse leaves its entry as it
            // was and the line goes on; when a control is named twice, the last valid source wins.
            if (control >= 0) m->entries[control].FromString(value.data(), value.size());
        }
        at = end + 1;
    }
    return m;
}

std::string SGamepadMapping::ToString() const {
    // Items come out in control id order, not in the order they were read, and the text ends in a
    // comma that the parser accepts.
    std::string out = guid + "," + name + ",platform:" + PlatformText(platform) + ",";
    for (int c = 0; c < GP_CONTROLS; ++c) {
        const SGamepadEntry& e = entries[c];
        if (e.type == SGamepadEntry::TYPE_NONE) continue;
        out += g_GPName2Id[c];
        out += ':';
        // Writes the sign before the letter and '~' after the number, as FromString expects:
        // lefttrigger on axis 2 with flags 5 becomes "lefttrigger:+a2~,".
        if (e.flags & SGamepadEntry::FLAG_POSITIVE)
            out += '+';
        else if (e.flags & SGamepadEntry::FLAG_NEGATIVE)
            out += '-';
        out += e.type == SGamepadEntry::TYPE_AXIS ? 'a' : e.type == SGamepadEntry::TYPE_BUTTON ? 'b' : 'h';
        out += std::to_string(e.index);
        if (e.type == SGamepadEntry::TYPE_HAT) out += "." + std::to_string(e.hatMask);
        if (e.type == SGamepadEntry::TYPE_AXIS && (e.flags & SGamepadEntry::FLAG_INVERTED)) out += '~';
        out += ',';
    }
    return out;
}

SGamepadMapping* SGamepadMapping::AddToDatabase(std::unique_ptr<SGamepadMapping> mapping) {
    // The list now owns the mapping through a raw pointer, and GamepadMapping_ClearDatabase
    // deletes it. The argument must not be null, because it is written to at once.
    SGamepadMapping* m = mapping.release();
    m->fromDatabase = true;
    m->next = s_pGPDatabaseEntries;
    s_pGPDatabaseEntries = m;
    return m;
}

int SGamepadMapping::CreateFromFileAsString(const char* bytes, size_t length) {
    if (!bytes) return 0;
    std::string_view text(bytes, length);
    text = text.substr(0, text.find('\0'));
    int added = 0;
    size_t at = 0;
    while (at < text.size()) {
        // A "\r\n" pair gives an empty line between the two characters, which the test below
        // skips, so both line endings work.
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line[0] != '#' && AddLine(line)) ++added;
        at = end + 1;
    }
    return added;
}

int SGamepadMapping::CreateFromStringArray(const char* const* lines) {
    int added = 0;
    // A null array counts as an empty one.
    for (; lines && *lines; ++lines) {
        const std::string_view line(*lines);
        if (!line.empty() && line[0] != '#' && AddLine(line)) ++added;
    }
    return added;
}

int SGamepadMapping::CreateFromFile(const char* name) {
    size_t length = 0;
    const bool saved = File_SaveFileExists(name);
    // The file is optional: its absence is told only with -debug.
    if (!saved && !g_fVerboseConsole && !File_BundleFileExists(name)) return 0;
    // A save-area file replaces the bundled one entirely; the two are not merged.
    char* data = saved ? File_ReadSaveFile(name, &length) : File_ReadBundleFile(name, &length);
    if (!data) return 0;
    const int added = CreateFromFileAsString(data, length);
    // The parsed mappings hold their own strings, so the buffer can be released here. It goes back
    // through the memory manager, not through delete.
    KV_FREE(data);
    return added;
}

std::string GamepadGUIDText(const uint8_t guid[16]) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        // The high four bits come first: byte 0xA3 gives "a3".
        out += digits[guid[i] >> 4];
        out += digits[guid[i] & 15];
    }
    return out;
}

SGamepadMapping* SGamepadMapping::FindFromGUID(const uint8_t guid[16]) {
    const std::string text = GamepadGUIDText(guid);
    // The list also holds mappings for other platforms, so both platform and GUID must match.
    // Ignoring case lets a GUID written in capitals match the lower-case text.
    for (SGamepadMapping* m = s_pGPDatabaseEntries; m; m = m->next)
        if (m->platform == GP_PLATFORM_RUNNING && EqualsIgnoringCase(m->guid, text.c_str())) return m;
    return nullptr;
}

float SGamepadMapping::GetMappedPadValue(int control, const float* axes, int axisCount, const float* buttons,
                                         int buttonCount, const int32_t* hats, int hatCount) const {
    if (control < 0 || control >= GP_CONTROLS) return 0.0f;
    int list[3] = {control, -1, -1};
    float lowest = 0.0f;
    // A stick axis can be fed by its two halves, by itself, or by a mix. All three entries are
    // summed, so leftx (16) reads 17, 18 and 16.
    if (IsStickAxis(control)) {
        list[0] = control + 1;
        list[1] = control + 2;
        list[2] = control;
        lowest = -1.0f;
    }
    float sum = 0.0f;
    for (int c : list) {
        if (c < 0) continue;
        const SGamepadEntry& e = entries[c];
        float d = 0.0f;
        switch (e.type) {
        case SGamepadEntry::TYPE_NONE:
            // Inside the switch, continue moves on to the next source, which then adds nothing.
            // That differs from d = 0, which would add -1 on a full stick axis.
            continue;
        case SGamepadEntry::TYPE_AXIS: {
            if (e.index >= axisCount) continue;
            const float v = axes[e.index];
            // The half-axis tests look at the value after inversion, so '+' with '~' accepts raw
            // values at or below 0.
            const float value = (e.flags & SGamepadEntry::FLAG_INVERTED) ? -v : v;
            const bool usable = (e.flags & SGamepadEntry::FLAG_POSITIVE)   ? value >= 0.0f
                                : (e.flags & SGamepadEntry::FLAG_NEGATIVE) ? value <= 0.0f
                                                                           : std::fabs(v) <= 1.0f;
            if (!usable) continue;
            // Moves -1..1 to 0..1. With leftx on axis 0 at 0.5, d is 0.75 and the range step below
            // gives 2 * 0.75 - 1 = 0.5; a trigger axis at rest on -1 gives 0.
            d = (value + 1.0f) * 0.5f;
            break;
        }
        case SGamepadEntry::TYPE_BUTTON:
            if (e.index >= buttonCount) continue;
            d = buttons[e.index];
            break;
        case SGamepadEntry::TYPE_HAT: {
            if (e.index >= hatCount) continue;
            const bool on = (hats[e.index] & e.hatMask) != 0;
            // A negative half spans -1 to 0, so its test is reversed. With +leftx on h0.2 and
            // -leftx on h0.8, hat value 8 sums 0 and -1 to -1, and hat value 2 sums 1 and 0 to 1.
            d = IsNegativeHalf(c) ? (on ? 0.0f : 1.0f) : (on ? 1.0f : 0.0f);
            break;
        }
        default:
            dbg_csol->Output("Unhandled pEntry->type (%d) in getMappedPadValueForMappingInput()\n", int(e.type));
            continue;
        }
        float lo = 0.0f, hi = 0.0f;
        ControlRange(c, &lo, &hi);
        sum += (hi - lo) * d + lo;
    }
    // Several sources can add up past the range, for example a stick and a hat both pushed the
    // same way.
    return std::clamp(sum, lowest, 1.0f);
}

void SGamepadMapping::GetMappedAxes(uint8_t* flags, int n) const {
    MarkUsed(*this, SGamepadEntry::TYPE_AXIS, flags, n);
}

void SGamepadMapping::GetMappedButtons(uint8_t* flags, int n) const {
    MarkUsed(*this, SGamepadEntry::TYPE_BUTTON, flags, n);
}

int GamepadMapping_LoadDatabase() {
    int added = SGamepadMapping::CreateFromStringArray(g_GamepadMappingTable);
    added += SGamepadMapping::CreateFromFile("gamecontrollerdb.txt");
    // A variable that is set but empty still reaches AddLine, which reports it and adds nothing.
    if (const char* line = std::getenv("SDL_GAMECONTROLLERCONFIG"); line && AddLine(line)) ++added;
    return added;
}

void GamepadMapping_ClearDatabase() {
    while (SGamepadMapping* m = SGamepadMapping::s_pGPDatabaseEntries) {
        // The head moves on before the delete, because next is part of the freed mapping. Pointers
        // from FindFromGUID or AddToDatabase are invalid afterwards.
        SGamepadMapping::s_pGPDatabaseEntries = m->next;
        delete m;
    }
}
