// Secure map texts (ds_map_secure_load and its buffer form: SecureMapLoad).
// When the first byte is odd the rest follows this device's header, so that
// the body is reached. A map that loads must save a text that loads again
// and saves the same text from there (the first pass may change kinds, as
// json_decode's).
#include <string>

#include "runtime/core/memory_manager.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/json/ds_secure.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Loads a secure text; when a map loads, its saved text (the map destroyed).
bool LoadSave(const std::string& text, std::string* saved) {
    const kvfuzz::ExactText exact(text);
    const int index = SecureMapLoad(exact.c_str(), text.size());
    if (index < 0) return false;
    *saved = SecureMapText(index);
    DS_DestroyMap(index);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    kvfuzz::Input in(data, size);
    std::string text;
    if ((in.Byte() & 1) != 0) {
        char* header = SecureMapHeader();
        text = header;
        MemoryManager::Free(header);
    }
    text += in.Rest();
    std::string once, first, second;
    if (!LoadSave(text, &once)) return 0;
    KV_FUZZ_CHECK(LoadSave(once, &first));
    KV_FUZZ_CHECK(LoadSave(first, &second));
    KV_FUZZ_CHECK_EQ(first, second);
    return 0;
}
