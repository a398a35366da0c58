// hiscore.dat (HighScore_Parse, behind HighScore_InitLoad). Whatever a file
// reads as, the table it leaves writes a file that reads back as the same
// table; the file read from the save area gives what the bytes give.
#include <fstream>
#include <string>

#include "runtime/run/dialogs/hiscore.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    HighScore_Clear();
    const bool used = HighScore_Parse(data, size);
    const std::string table = HighScore_Serialise();
    if (!used) {
        HighScore_Clear();
        KV_FUZZ_CHECK_EQ(table, HighScore_Serialise());  // a refused file changes nothing
    }

    HighScore_Clear();
    KV_FUZZ_CHECK(HighScore_Parse(reinterpret_cast<const uint8_t*>(table.data()), table.size()));
    KV_FUZZ_CHECK_EQ(table, HighScore_Serialise());

    // The same bytes through the file layer.
    std::ofstream(kvfuzz::SaveArea() + g_pHiScoreFilename, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    HighScore_Clear();
    g_HighScore_Changed = true;
    HighScore_InitLoad();
    KV_FUZZ_CHECK(!g_HighScore_Changed);
    KV_FUZZ_CHECK_EQ(table, HighScore_Serialise());
    return 0;
}
