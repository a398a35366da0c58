/*
 * Routes each clipboard call to SDL or to a string in this process, asking afresh each time
 * whether SDL's video is up; a text stored under one is not carried over to the other.
 */
#include "platform/clipboard.h"

#include <SDL2/SDL.h>

#include "runtime/stdlib/window_functions.h"

namespace kvplatform {

namespace {

std::string s_processText;  // without SDL's video

bool SdlVideo() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

}  // namespace

bool ClipboardHasText() { return SdlVideo() ? SDL_HasClipboardText() == SDL_TRUE : !s_processText.empty(); }

std::string ClipboardGetText() {
    if (!SdlVideo()) return s_processText;
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    // SDL hands over an allocated copy, which has to go back through SDL_free once its bytes are
    // in out.
    SDL_free(text);
    return out;
}

void ClipboardSetText(const char* text) {
    if (!text) text = "";
    if (SdlVideo())
        SDL_SetClipboardText(text);
    else
        s_processText = text;
}

void InstallClipboard() {
    g_WindowServices.clipboardHasText = ClipboardHasText;
    g_WindowServices.clipboardGetText = ClipboardGetText;
    g_WindowServices.clipboardSetText = ClipboardSetText;
}

}  // namespace kvplatform
