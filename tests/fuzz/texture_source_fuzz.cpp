// Encoded texture sources as the texture object takes them: any bytes make a
// record whose size comes from the header (within the texture limit, or 0),
// and a bind on a context of no-op GL entries either uploads or leaves the
// texture without a GL texture; read-back pixels cover the recorded size.
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/image_decode.h"
#include "runtime/gfx/texture.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/gl_call_log.h"

namespace {

struct SQuiet : tagIConsole {
    bool Create(const char*, bool) override { return true; }
    void Output(const char*, ...) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SQuiet quiet;
    static const bool once = [] {
        dbg_csol = &quiet;
        kvtest::GL_FillNoOp();
        g_GraphicsInitialised = true;
        InitTextureResources();
        return true;
    }();
    (void)once;
    if (size > (1u << 24)) return 0;
    SImageInfo info;
    Texture* texture = Graphics::CreateTextureFromFile(data, uint32_t(size), &info, 6, false);
    KV_FUZZ_CHECK(texture->width >= 0 && texture->height >= 0);
    KV_FUZZ_CHECK(info.width == texture->width && info.height == texture->height);
    bool decoded = false;
    const uint8_t* pixels = _GetCPUSideTextureData(texture, &decoded);
    if (pixels != nullptr) {
        // Every byte of the recorded size is readable.
        uint32_t sum = 0;
        const int64_t n = int64_t(texture->width) * texture->height * 4;
        for (int64_t i = 0; i < n; ++i) sum += pixels[i];
        (void)sum;
        if (decoded) FreeDecodedImage(const_cast<uint8_t*>(pixels));
    }
    Graphics::SetTexture(0, texture);
    Graphics::SetTexture(0, nullptr);
    Graphics::FreeTexture(texture);
    return 0;
}
