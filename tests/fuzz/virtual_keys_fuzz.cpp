// The virtual-key table of a saved game (VirtualKeys_DeSerialise). Whatever
// the bytes claim, the table they leave writes bytes that read back as the
// same table, and pressing and drawing every key touches only the input
// tables' own entries.
#include <cstring>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/input/virtual_keys.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::vector<SVirtualKeyDef> Table() { return {g_pVirtualKeys, g_pVirtualKeys + g_NumSoftwareKeys}; }

bool SameTable(const std::vector<SVirtualKeyDef>& a, const std::vector<SVirtualKeyDef>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(SVirtualKeyDef)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    static bool started = false;
    if (!started) {
        started = true;
        g_VirtualKeyServices.drawTriangles = [](const VirtualKeyVertex*, int count) { KV_FUZZ_CHECK(count % 6 == 0); };
    }
    IO_Init();
    std::vector<uint8_t> bytes(data, data + size);
    bytes.push_back(0);  // never a zero-size block
    IBuffer in(bytes.data(), int(size), eBuffer_Format_Fixed, 1, false);
    if (VirtualKeys_DeSerialise(&in)) {
        const std::vector<SVirtualKeyDef> read = Table();
        IBuffer out(64, eBuffer_Format_Grow, 1);
        VirtualKeys_Serialise(&out);
        DeleteAllVirtualKeys();
        out.Seek(eBuffer_Start, 0);
        KV_FUZZ_CHECK(VirtualKeys_DeSerialise(&out));
        KV_FUZZ_CHECK(SameTable(read, Table()));
    }
    // Every in-use key under a pointer, pressed and then held.
    for (int step = 0; step < 2; ++step) {
        for (int i = 0; i < g_NumSoftwareKeys; ++i)
            g_InputEvents[i] = {-1, g_pVirtualKeys[i].x, g_pVirtualKeys[i].y, {0, 0}};
        ProcessVirtualKeys();
    }
    IO_Render();
    IO_Quit();
    return 0;
}
