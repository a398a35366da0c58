// Linked into every benchmark program: starts the runtime's allocator pools
// before main, as the program's own start-up does, so benchmarks measure the
// allocator the runtime really runs with.
#include "runtime/core/memory_manager.h"

namespace {
struct RuntimeStart {
    RuntimeStart() { MemoryManager::Init(); }
} g_runtimeStart;
}  // namespace
