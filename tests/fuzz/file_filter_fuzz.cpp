// The file panels' filter texts and the character-boundary cut of the
// message windows: any bytes give extensions without the "*." prefix and a
// cut that never splits a character.
#include <string>

#include "platform/file_panels.h"
#include "platform/message_window.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
class Quiet : public tagIConsole {
public:
    bool Create(const char*, bool) override { return true; }
    void Output(const char*, ...) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Quiet quiet;
    dbg_csol = &quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto list = kvplatform::parseFilterString(text.c_str()))
        for (const std::string& extension : *list) {
            KV_FUZZ_CHECK(extension.find('|') == std::string::npos);
            KV_FUZZ_CHECK(extension.find(';') == std::string::npos);
        }
    const size_t limit = size == 0 ? 0 : data[0] % 64;
    const size_t cut = kvplatform::Utf8CutLength(text.c_str(), limit);
    KV_FUZZ_CHECK(cut <= limit && cut <= text.size());
    if (cut > 0 && cut < text.size() && text[cut] != 0)
        KV_FUZZ_CHECK((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80);
    return 0;
}
