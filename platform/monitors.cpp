/*
 * Describes the displays as one text for the runtime, asking SDL afresh on each call. The count
 * comes first, then one group per display in SDL's index order, and a query that fails leaves its
 * default in the group.
 */
#include "platform/monitors.h"

#include <SDL2/SDL.h>

#include <bit>
#include <cstdio>
#include <cstring>

namespace kvplatform {

bool Monitors_Available() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0) return false;
    return SDL_GetNumVideoDisplays() > 0;
}

std::string GetMonitorInfo() {
    if (!Monitors_Available()) return "0";
    const int count = SDL_GetNumVideoDisplays();
    std::string text = std::to_string(count);
    for (int i = 0; i < count; ++i) {
        int bits = 8;
        SDL_DisplayMode mode{};
        if (SDL_GetCurrentDisplayMode(i, &mode) == 0) {
            int bpp = 0;
            Uint32 r = 0, g = 0, b = 0, a = 0;
            // The bits set in the red mask are the bits per colour sample: 0xFF0000 gives 8,
            // 0xF800 (RGB 565) gives 5. A format without a red mask keeps the default of 8.
            if (SDL_PixelFormatEnumToMasks(mode.format, &bpp, &r, &g, &b, &a) && r != 0) bits = std::popcount(r);
        }
        float hdpi = 0, vdpi = 0;
        if (SDL_GetDisplayDPI(i, nullptr, &hdpi, &vdpi) != 0) hdpi = vdpi = 0;
        SDL_Rect bounds{};
        SDL_GetDisplayBounds(i, &bounds);
        char group[96];
        std::snprintf(group, sizeof group, ",(%d, %d, %d, %d, %d)", bits, int(hdpi), int(vdpi), bounds.w, bounds.h);
        text += group;
    }
    return text;
}

}  // namespace kvplatform
