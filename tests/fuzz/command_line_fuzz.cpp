// The command line: any text parses without overflow; the argument list keeps
// at most 100 tokens of at most 2046 characters, each a token of the text,
// and the arguments the scripts read are those tokens.
#include <string>

#include "runtime/io/filesystem.h"
#include "runtime/run/command_line.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    const std::string text(reinterpret_cast<const char*>(data), size);  // cut at the first NUL
    ProcessCommandLine(text.c_str());
    KV_FUZZ_CHECK(g_nArgC >= 0 && g_nArgC <= COMMAND_ARGS_MAX);
    KV_FUZZ_CHECK(ParamCount() == g_nArgC);
    for (int i = 0; i < g_nArgC; ++i) {
        KV_FUZZ_CHECK(g_pArgV[i] != nullptr);
        KV_FUZZ_CHECK(std::strlen(g_pArgV[i]) <= size_t(COMMAND_TOKEN_MAX));
    }
    FreeCommandLine();
    KV_FUZZ_CHECK(g_nArgC == 0 && ParamCount() == 0);
    return 0;
}
