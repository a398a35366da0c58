// INI text (IniFile, behind ini_open and ini_open_from_string). What a text
// reads as must write a text that reads back as the same sections, keys and
// values, in both written orders.
#include <string>

#include "runtime/core/memory_manager.h"
#include "runtime/io/ini_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Every section, key and value, in name order.
std::string Contents(const IniFile& ini) {
    std::string out;
    for (const auto& [name, section] : ini.Sections()) {
        out += "[" + std::string(name) + "]\n";
        for (const auto& [key, entry] : section->keys) out += std::string(key) + "=" + entry->value + "\n";
    }
    return out;
}

std::string Written(IniFile& ini, bool inOrder) {
    char* text = ini.WriteIniFile(inOrder);
    KV_FUZZ_CHECK(text != nullptr);
    std::string out = text;
    KV_FREE(text);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    const kvfuzz::ExactText text(std::string(reinterpret_cast<const char*>(data), size));
    IniFile ini;
    ini.SetText(text.c_str());
    const std::string contents = Contents(ini);
    for (bool inOrder : {true, false}) {
        const std::string written = Written(ini, inOrder);
        KV_FUZZ_CHECK(written.size() == ini.CalcFileSize());
        IniFile again;
        again.SetText(written.c_str());
        KV_FUZZ_CHECK_EQ(contents, Contents(again));
        KV_FUZZ_CHECK_EQ(written, Written(again, inOrder));
    }
    // The built-ins over the same text.
    kvfuzz::Call("ini_open_from_string", {kvfuzz::Value(text.c_str())});
    kvfuzz::Input in(data, size);
    const std::string section = in.Until('\n'), key = in.Until('\n');
    kvfuzz::Call("ini_read_string", {kvfuzz::Value(section), kvfuzz::Value(key), kvfuzz::Value(std::string("none"))});
    kvfuzz::Call("ini_read_real", {kvfuzz::Value(section), kvfuzz::Value(key), kvfuzz::Value(1.0)});
    kvfuzz::Call("ini_close", {});
    return 0;
}
