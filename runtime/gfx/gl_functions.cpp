/*
 * Holds the entry table and fills it by name. A missing required entry is noted while loading goes
 * on, so a failed load still leaves the found entries in g_GL.
 */
#include "runtime/gfx/gl_functions.h"

#include <string>

GLEntryPoints g_GL;

bool GL_LoadEntryPoints(void* (*getProcAddress)(const char* name), const char** missing) {
    const char* firstMissing = nullptr;
    auto find = [&](const char* name) -> void* {
        void* entry = getProcAddress(name);
        return entry != nullptr ? entry : getProcAddress((std::string(name) + "EXT").c_str());
    };
    // Optional entries call find directly, so their absence is never noted and cannot fail the
    // load.
    auto load = [&](const char* name) -> void* {
        void* entry = find(name);
        if (entry == nullptr && firstMissing == nullptr) firstMissing = name;
        return entry;
    };
#define KV_GL_LOAD(name) g_GL.name = reinterpret_cast<decltype(&::name)>(load(#name));
    KV_GL_ENTRY_POINTS(KV_GL_LOAD)
#undef KV_GL_LOAD
#define KV_GL_LOAD_OPTIONAL(name) g_GL.name = reinterpret_cast<decltype(&::name)>(find(#name));
    KV_GL_OPTIONAL_ENTRY_POINTS(KV_GL_LOAD_OPTIONAL)
#undef KV_GL_LOAD_OPTIONAL
    if (missing != nullptr) *missing = firstMissing;
    return firstMissing == nullptr;
}

void GL_ClearEntryPoints() { g_GL = GLEntryPoints{}; }
