// The graphics side's chunk readers behind the game data loader: shaders
// (SHDR, Shader_Parse), texture groups (TGIN) and embedded images (EMBI). The
// input is the whole image with the chunk at its start, read by each reader
// in turn. Whatever the bytes, every record a reader accepts points only
// inside the image.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/gfx/texture_groups.h"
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

// Tests only the byte p points at, over a half-open range: a pointer one past the end fails, and
// with size 0 nothing is inside. Callers that need more than one byte compare the remaining length
// themselves.
bool Inside(const void* p, const uint8_t* data, size_t size) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return b >= data && b < data + size;
}

bool TextInside(const char* text, const uint8_t* data, size_t size) {
    // Null counts as an absent text and passes. Inside has to run first, since it keeps the length
    // given to memchr at 1 or more; the terminator must also lie in the image. With a 10-byte
    // image and text at offset 7, bytes 7 to 9 are searched.
    return text == nullptr || (Inside(text, data, size) && std::memchr(text, 0, size_t(data + size - reinterpret_cast<const uint8_t*>(text))) != nullptr);
}

bool ListInside(const int* list, int count, const uint8_t* data, size_t size) {
    // An empty list passes before its pointer is looked at, so that pointer may be anything.
    if (count == 0) return true;
    const auto* b = reinterpret_cast<const uint8_t*>(list);
    // A negative count stops here, before the cast would turn it into a huge one. Dividing the
    // bytes left, instead of multiplying count, cannot overflow: 10 bytes left hold 2 entries, so
    // a count of 3 fails.
    return count > 0 && Inside(b, data, size) && size_t(data + size - b) / 4 >= size_t(count);
}

void TextureChunks(const uint8_t* data, size_t size) {
    const char* fault = nullptr;
    if (TextureGroupInfo_Load(data, size, data, size, &fault)) {
        KV_FUZZ_CHECK(fault == nullptr);
        for (int i = 0; i < g_NumTextureGroupInfo; ++i) {
            const STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(i);
            KV_FUZZ_CHECK(g != nullptr);
            KV_FUZZ_CHECK(TextInside(g->m_pName, data, size));
            KV_FUZZ_CHECK(TextInside(g->m_pDirectory, data, size));
            KV_FUZZ_CHECK(TextInside(g->m_pExtension, data, size));
            KV_FUZZ_CHECK(ListInside(g->m_pSprites, g->m_numSprites, data, size));
            KV_FUZZ_CHECK(ListInside(g->m_pFonts, g->m_numFonts, data, size));
            KV_FUZZ_CHECK(ListInside(g->m_pTilesets, g->m_numTilesets, data, size));
            KV_FUZZ_CHECK(g->m_numTextures >= 0);
            for (int t = 0; t < g->m_numTextures; ++t) (void)g->m_pTextures[t];  // its own copy
            TextureGroupInfo_GetStatus(i);
        }
        TextureGroupInfo_Find("default", nullptr);
    }
    if (EmbeddedImages_Load(data, size, data, size, &fault)) {
        for (int i = 0; i < g_NumEmbeddedImages; ++i) {
            const SEmbeddedImage& image = g_EmbeddedImages[i];
            KV_FUZZ_CHECK(TextInside(image.name, data, size));
            if (image.pageEntry != nullptr) {
                const auto* p = reinterpret_cast<const uint8_t*>(image.pageEntry);
                // Inside proves only the first byte, so the second test requires room for the
                // whole entry up to the image's end.
                KV_FUZZ_CHECK(Inside(p, data, size) && size_t(data + size - p) >= sizeof(VXTPageEntry));
            }
        }
        SetupFallbackTexture();
    }
    // Reached whether or not either load accepted the bytes, so group records do not carry over
    // into the next input.
    TextureGroupInfo_Free();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dbg_csol = &g_dummyConsole;  // versions not read are logged on every input
    TextureChunks(data, size);
    std::vector<Shader*> records;
    if (!Shader_Parse(data, size, data, size, &records)) {
        // A refused chunk must hand back no records, which is also why this early return has
        // nothing to delete.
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
        // The first comparison bounds the blob's end, Inside its start. A zero-sized blob placed
        // exactly at the image's end passes the first and fails the second.
        for (int b = 0; b < 4; ++b)
            if (s->blobs[b] != nullptr)
                KV_FUZZ_CHECK(s->blobs[b] + s->blobSizes[b] <= data + size && Inside(s->blobs[b], data, size));
    }
    // The records belong to the caller after a successful parse; deleting the null entries skipped
    // above does nothing.
    for (Shader* s : records) delete s;
    return 0;
}
