// The shader chunk reader (Shader_Parse, behind the game data loader's SHDR
// chunk): the input is the whole image with the chunk at its start. Whatever
// the bytes, every record it accepts points only inside the image.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/gfx/user_shaders.h"

// The graphics layer alone (no runtime start-up): a failed check aborts.
#define KV_FUZZ_CHECK(condition)                                                    \
    do {                                                                            \
        if (!(condition)) {                                                         \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                           \
        }                                                                           \
    } while (0)

namespace {

bool Inside(const void* p, const uint8_t* data, size_t size) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return b >= data && b < data + size;
}

bool TextInside(const char* text, const uint8_t* data, size_t size) {
    return text == nullptr || (Inside(text, data, size) && std::memchr(text, 0, size_t(data + size - reinterpret_cast<const uint8_t*>(text))) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<Shader*> records;
    if (!Shader_Parse(data, size, data, size, &records)) {
        KV_FUZZ_CHECK(records.empty());
        return 0;
    }
    for (const Shader* s : records) {
        if (s == nullptr) continue;
        KV_FUZZ_CHECK(s->kind >= 0);
        KV_FUZZ_CHECK(TextInside(s->name, data, size));
        for (const char* t : s->texts) KV_FUZZ_CHECK(TextInside(t, data, size));
        for (int a = 0; a < s->attributeCount; ++a) {
            KV_FUZZ_CHECK(s->attributeNames[a] != nullptr);
            KV_FUZZ_CHECK(TextInside(s->attributeNames[a], data, size));
        }
        for (int b = 0; b < 4; ++b)
            if (s->blobs[b] != nullptr)
                KV_FUZZ_CHECK(s->blobs[b] + s->blobSizes[b] <= data + size && Inside(s->blobs[b], data, size));
    }
    for (Shader* s : records) delete s;
    return 0;
}
