#include "runtime/game/game_options.h"
#include "runtime/audio/runner_audio.h"

#include <cstdlib>
#include <cstring>

#include "runtime/buffer/buffer.h"
#include "runtime/core/seams.h"
#include "runtime/core/timing.h"
#include "runtime/draw/font/text.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_standin.h"
#include "runtime/gfx/primitives.h"
#include "runtime/io/file_layer.h"
#include "runtime/json/json.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"

namespace gamedata {

SGameOptions g_Options;
void (*g_pSetWindowColour)(uint32_t colour) = nullptr;
KV_SEAM_POINTER(gamedata::g_pSetWindowColour);
int CLangMan::m_NumLanguages = 0;
int CLangMan::m_NumStrings = 0;
int CLangMan::m_nActiveLanguage = -1;
std::vector<const char*> CLangMan::m_StringIDs;
std::vector<SLanguage> CLangMan::m_pLanguages;

void Option_Init() {
    g_Options = SGameOptions{};
    g_InitialDrawColor = 0xFF000000u;  // black, as drawing starts
    g_Collision_Compatibility_Mode = false;
    option_aborterrors = false;
}

void Option_Quit() {
    g_Options.constNames.clear();
    g_Options.constValues.clear();
    option_aborterrors = false;  // the game's choice goes with its data
}

bool Option_Load(const ImageView& im, uint32_t p, uint32_t) {
    if (im.I32(p) >= 0) return true;  // the old layout: nothing is read
    if (im.I32(p + 4) != 2) return false;
    const uint64_t bits = im.U64(p + 8);
    auto bit = [bits](int n) { return (bits >> n & 1) != 0; };
    SGameOptions& o = g_Options;
    o.fullscreen = bit(0) && !g_fInAWindow;
    o.interpolate = bit(1);
    o.noBorder = bit(3);
    o.showCursor = bit(4);
    o.sizeable = bit(5);
    o.screenKey = bit(9);
    o.freeze = bit(15);
    o.writeErrors = bit(20);
    o.abortErrors = bit(21);
    option_aborterrors = o.abortErrors;  // every error ends the game
    o.variableErrors = bit(22);
    g_Collision_Compatibility_Mode = bit(27);
    option_disablesandbox = bit(28) && !g_fDoWallpaper;
    g_fCopyOnWriteEnabled = bit(29);
    g_strictJsonHandling = !bit(30);
    g_strictStringNumberConversion = !bit(31);
    g_strictMethodOther = !bit(32);
    o.audioThrows = !bit(33);
    Audio_ThrowOnError(o.audioThrows);
    o.allowInstanceChange = bit(34);
    o.legacyPrimitiveDrawing = bit(35);
    // The pixel-alignment offsets of primitives are on only in the legacy mode.
    g_CoordFixScaleX = g_CoordFixScaleY = o.legacyPrimitiveDrawing ? 1.0f : 0.0f;
    o.rawMouseInput = bit(36);
    o.windowColour = im.U32(p + 20);
    if (g_pSetWindowColour != nullptr) g_pSetWindowColour(o.windowColour);
    const uint32_t n = im.Count(p + 60, 8);
    const uint32_t list = p + 64;
    // First walk: frame pacing and draw colour; second: versions and the rest.
    for (uint32_t i = 0; i < n; ++i) {
        const char* name = im.Text(list + 8 * i);
        const char* value = im.Text(list + 8 * i + 4);
        if (!name || !value) continue;
        if (std::strcmp(name, "@@SleepMargin") == 0) {
            o.sleepMargin = std::atoi(value);
            if (o.sleepMargin >= 0) g_SleepMargin = uint32_t(o.sleepMargin);
        } else if (std::strcmp(name, "@@DrawColour") == 0) {
            // The current draw colour, with the draw alpha, and the one a
            // game start and restart come back to.
            o.drawColour = uint32_t(std::strtoul(value, nullptr, 0));
            VXKVL_draw_set_colour(o.drawColour);
            g_InitialDrawColor = o.drawColour;
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        const char* name = im.Text(list + 8 * i);
        const char* value = im.Text(list + 8 * i + 4);
        if (!name) continue;
        const int number = value ? std::atoi(value) : 0;
        if (std::strcmp(name, "@@SleepMargin") == 0 || std::strcmp(name, "@@DrawColour") == 0) continue;
        if (std::strcmp(name, "@@VersionMajor") == 0)
            o.versionMajor = number;
        else if (std::strcmp(name, "@@VersionMinor") == 0)
            o.versionMinor = number;
        else if (std::strcmp(name, "@@VersionBuild") == 0)
            o.versionBuild = number;
        else if (std::strcmp(name, "@@VersionRevision") == 0)
            o.versionRevision = number;
        else {
            o.constNames.emplace_back(name);
            o.constValues.emplace_back(value ? value : "");
        }
    }
    return true;
}

float Speed_Factor() {
    const int fps = int(::g_GameTimer.GetFPS());
    double speed = 0;
    if (::g_BuiltinOwnerHooks.getSetting == nullptr ||
        !::g_BuiltinOwnerHooks.getSetting(EBuiltinRoomField::Speed, 0, &speed))
        return 1.0f;  // no running room
    const int roomSpeed = int(speed);
    if (fps < 31 || roomSpeed < 31) return 1.0f;
    return float(fps) / float(roomSpeed) < 1.2f ? 30.0f / float(fps) : 30.0f / float(roomSpeed);
}

void CLangMan::Clear() {
    m_NumLanguages = m_NumStrings = 0;
    m_nActiveLanguage = -1;
    m_StringIDs.clear();
    m_pLanguages.clear();
}

void CLangMan::Language_Load(const ImageView& im, uint32_t p, uint32_t) {
    Clear();
    const int32_t languages = im.I32(p + 4), strings = im.I32(p + 8);
    if (languages <= 0 || strings <= 0) return;
    const uint32_t ids = p + 12;
    const uint64_t record = 8 + 4 * uint64_t(strings);
    im.Need(ids, 4 * uint64_t(strings) + record * uint64_t(languages));
    m_NumLanguages = languages;
    m_NumStrings = strings;
    for (int32_t s = 0; s < strings; ++s) m_StringIDs.push_back(im.Text(ids + 4 * uint32_t(s)));
    uint32_t at = ids + 4 * uint32_t(strings);
    for (int32_t l = 0; l < languages; ++l, at += uint32_t(record)) {
        SLanguage lang{im.Text(at), im.Text(at + 4), {}};
        for (int32_t s = 0; s < strings; ++s) lang.strings.push_back(im.Text(at + 8 + 4 * uint32_t(s)));
        m_pLanguages.push_back(std::move(lang));
    }
    m_nActiveLanguage = 0;
}

void CLangMan::SetActiveLanguage(const char* name, const char* region) {
    if (!name || !region || m_NumLanguages <= 0) return;
    int fallback = -1;
    for (int i = 0; i < m_NumLanguages; ++i) {
        const SLanguage& l = m_pLanguages[size_t(i)];
        if (!l.name || std::strcmp(l.name, name) != 0) continue;
        const char* r = l.region ? l.region : "";
        if (std::strcmp(r, region) == 0) {
            m_nActiveLanguage = i;
            return;
        }
        if (fallback < 0 || r[0] == 0) fallback = i;
    }
    m_nActiveLanguage = fallback >= 0 ? fallback : 0;
}

void CLangMan::GetActiveLanguage(char** name, char** region) {
    if (!name || !region) return;
    if (m_nActiveLanguage < 0 || m_nActiveLanguage >= m_NumLanguages) {
        *name = *region = nullptr;
        return;
    }
    *name = VXStrDup(m_pLanguages[size_t(m_nActiveLanguage)].name);
    *region = VXStrDup(m_pLanguages[size_t(m_nActiveLanguage)].region);
}

}  // namespace gamedata
