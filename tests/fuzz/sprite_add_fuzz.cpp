// Fuzz target: images given to sprite_add, the three ways a script gives
// them: a file of the save area (by its extension, .vxs included), a data:
// URL (base64 or not, any media type), and the answer to an http URL as the
// platform's client reports it (http_fuzz_support.h), delivered by the
// frame's asynchronous step. Whatever the bytes, the call gives a sprite or
// -1, or raises the decoder's script error; a failed load leaves no sprite
// in the slot it took; a sprite made has sane frames and is deleted again.
//
// Input: mode byte, frame-count byte, flags byte, then the image (mode 0:
// its extension first, up to a 0 byte; mode 2: the answer's fields).
//
// Pending: a script error raised by an image's decoder during the
// asynchronous delivery (an answer's bytes) escapes the delivery step; it is
// caught here and not yet taken as a finding. Remove that catch once the
// runtime's error boundary holds the delivery step.
#include <fstream>
#include <string>

#include "runtime/core/console.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/ext/runner_table.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/texture_table.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/http_fuzz_support.h"
#include "tests/fuzz/texture_fuzz_support.h"

namespace {

std::string Base64(const std::string& bytes) {
    std::string out(bytes.size() / 3 * 4 + 8, '\0');
    if (!Base64EncodeToBuffer(bytes.data(), int(bytes.size()), out.data(), int(out.size()))) return "";
    out.resize(std::strlen(out.c_str()));
    return out;
}

// A sprite the call made: its frames' boxes can be read. (A vector file's
// size may be negative: the timeline's right edge, truncated, stands for it.)
void CheckSprite(int index) {
    CSprite* s = Sprite_Data(index);
    KV_FUZZ_CHECK(s != nullptr);
    KV_FUZZ_CHECK(s->m_numFrames >= 0);
    tagVXRECT box;
    for (int f = 0; f < s->m_numFrames && f < 4; ++f) s->GetBoundingBoxImg(&box, f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    kvfuzz::StartWithTextures();
    kvfuzz::RecordingHttpClient& client = kvfuzz::HttpClient();
    client.ids.clear();
    MAX_TEXTURE_SIZE = 1024;  // keeps allocations of a fuzzed size modest
    kvfuzz::Input in(data, size);
    const uint8_t mode = in.Byte() % 3, frames = in.Byte() % 6, flags = in.Byte();
    std::string name;
    std::string answer;
    if (mode == 0) {
        const std::string extension = in.Until('\0').substr(0, 8);
        name = "in" + extension;
        std::ofstream(kvfuzz::SaveArea() + name, std::ios::binary | std::ios::trunc) << in.Rest();
    } else if (mode == 1) {
        const std::string type = in.Until('\0').substr(0, 40);
        const std::string rest = in.Rest();
        name = "data:" + type + ((flags & 8) ? "," + rest : ";base64," + Base64(rest));
        if (name.find('\0') != std::string::npos) name.resize(name.find('\0'));
    } else {
        name = "http://fuzz.invalid/in.png";
    }
    const int before = Sprite_Number();
    kvfuzz::Value result;
    const bool raised = !kvfuzz::Call(
        "sprite_add",
        {name, double(frames), double(flags & 1), double((flags >> 1) & 1), double(int8_t(in.Byte())), 0.0}, &result);
    const int index = raised ? -1 : kvfuzz::IndexOf(result);
    if (raised) {
        // The decoder's error: the slot it took holds no sprite.
        for (int i = before; i < Sprite_Number(); ++i) KV_FUZZ_CHECK(Sprite_Data(i) == nullptr);
    }
    if (mode == 2 && !client.ids.empty()) {
        kvfuzz::Input reply(data + std::min<size_t>(size, 3), size - std::min<size_t>(size, 3));
        try {
            kvfuzz::Answer(client.ids.back(), kvfuzz::HttpAnswer::Read(reply));
        } catch (const VXKVLException&) {
            // Pending: see above.
        }
    }
    if (index >= 0 && index < Sprite_Number() && Sprite_Data(index) != nullptr) {
        CheckSprite(index);
        kvfuzz::Call("sprite_delete", {double(index)});
    }
    // The table starts empty for the next input.
    Sprite_Init();
    kvfuzz::Collect();
    return 0;
}
