// Fuzz target: extension packages as a data file carries them (its EXTN
// chunk, with the rest of the file): the load, which binds every native
// include (only modules of the program's own folder can load, so none of a
// fuzzed name does), the start functions, calls by function id as scripts
// make them, the look-ups by name and id, the extension_* built-ins over
// every package and option, and the end functions. Whatever the bytes, the
// load fails cleanly or every query answers from the packages read; a start
// or end function that cannot run raises the runtime's script error; the
// data file's sounds go with the audio library's end, as at the program's
// quit. Seeds
// are data files kvpack writes (seeds/*.json, seeds/extension_package/).
#include <string>
#include <vector>

#include "runtime/audio/vxal_main.h"
#include "runtime/ext/extension_main.h"
#include "runtime/game/extension_package.h"
#include "runtime/game/game_bytecode.h"
#include "runtime/game/game_data.h"
#include "runtime/script/call/code.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Runs f; a script error it raises is its documented failure.
template <class F>
void Raising(F f) {
    try {
        f();
    } catch (const VXKVLException&) {}
}

void Queries() {
    const auto& packages = gamedata::g_GameData.extensions;
    std::vector<std::string> names;
    for (const auto& p : packages)
        if (p) names.push_back(p->GetName() ? p->GetName() : "");
    names.push_back("");
    names.push_back("no such package");
    for (const std::string& name : names) {
        kvfuzz::Call("extension_exists", {name});
        kvfuzz::Call("extension_get_version", {name});
        kvfuzz::Value options, count, optionNames;
        kvfuzz::Call("extension_get_options", {name}, &options);
        kvfuzz::Call("extension_get_option_count", {name}, &count);
        kvfuzz::Call("extension_get_option_names", {name}, &optionNames);
        if (optionNames.Kind() == VALUE_ARRAY && optionNames.v.pRefArray)
            for (int i = 0; i < optionNames.v.pRefArray->length && i < 16; ++i) {
                const char* option = RValueText(&optionNames.v.pRefArray->m_Array[i]);
                kvfuzz::Call("extension_get_option_value", {name, option ? option : ""});
            }
    }
    for (int id = -2; id < 40; ++id) {
        Extension_Function_GetKind(id);
        Extension_Function_GetArguments(id);
        if (const char* name = Extension_Function_GetName(id)) Extension_Function_GetId(name);
        RValue args[2];
        SetUndefined(&args[0]);
        SetUndefined(&args[1]);
        kvfuzz::Value result;
        Extension_Call_DLL_Function(nullptr, nullptr, id, 2, args, &result.v);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    kvfuzz::StartRuntime();
    g_fInhibitDefaultOutput = true;
    // The loader patches the image in place: a writable copy of exactly the
    // input's bytes.
    std::vector<uint8_t> image(data, data + size);
    const auto length = uint32_t(size);
    // A script error raised by a reader ends the load as the program's
    // start-up ends it: the error is reported and nothing more is read.
    bool loaded = false;
    Raising([&] {
        loaded = gamedata::GetResolution(image.data(), length) && gamedata::LoadGameData(image.data(), length);
    });
    if (loaded) {
        Raising([] { Extension_Initialize(); });
        Queries();
        Raising([] { Extension_Finalize(); });
    }
    gamedata::GameData_Free();
    Code_FreeEntries();
    // What the program's quit frees of the data file's sounds, so that one
    // input's records do not pile up under the next's.
    VXAL_Quit();  // the runner was never started here: the library frees its sounds
    kvfuzz::Collect();
    return 0;
}
