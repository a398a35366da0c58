#pragma once
// For the targets whose subject makes textures: the runtime started
// (fuzz_support.h), the debug console quiet, every GL entry point a call
// that does nothing (a fuzzer has no GL context) and the texture table made.
#include "runtime/core/console.h"
#include "runtime/gfx/texture_table.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/gl_call_log.h"

namespace kvfuzz {

inline void StartWithTextures() {
    static bool started = false;
    if (started) return;
    started = true;
    StartRuntime();
    static DummyConsole quiet;
    dbg_csol = &quiet;
    kvtest::GL_FillNoOp();
    GR_Texture_Init();
}

}  // namespace kvfuzz
