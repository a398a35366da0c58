// The Ogg Theora reader over any bytes: open, decode some frames, seek, and
// copy a frame into destinations of other sizes. The side limit is lower than
// the player's so that inputs stay quick; the checks are the same.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/theora_reader.h"
#include "platform/video_playback.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int kMaxSide = 512;
    kvplatform::TheoraReader reader(kMaxSide);
    std::string error;
    if (!reader.OpenMemory(data, size, &error)) {
        KV_FUZZ_CHECK(!error.empty());
        return 0;
    }
    const kvplatform::TheoraReader::Info& info = reader.info();
    KV_FUZZ_CHECK(info.width > 0 && info.width <= kMaxSide && info.height > 0 && info.height <= kMaxSide);
    KV_FUZZ_CHECK(info.framesPerSecond > 0 && info.frameCount >= 0);
    std::vector<uint8_t> rgba(size_t(info.width) * size_t(info.height) * 4), planes;
    for (int i = 0; i < 6 && reader.NextFrame(rgba.data()); ++i) {
        KV_FUZZ_CHECK(reader.NextFrameIndex() == i + 1);
        if (reader.CopyPlanes(&planes)) KV_FUZZ_CHECK(planes.size() >= size_t(info.width) * size_t(info.height));
    }
    if (info.frameCount > 0 && reader.SeekToFrame(info.frameCount / 2)) {
        KV_FUZZ_CHECK(reader.NextFrameIndex() == info.frameCount / 2);
        reader.NextFrame(rgba.data());
    }
    for (int shrink : {2, -3}) {
        const int w = shrink > 0 ? info.width / shrink + 1 : info.width - shrink;
        const int h = shrink > 0 ? info.height / shrink + 1 : info.height - shrink;
        std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
        const int rows = kvplatform::CopyFrameClipped(rgba.data(), info.width, info.height, out.data(), w, h);
        KV_FUZZ_CHECK(rows == std::min(h, info.height));
    }
    return 0;
}
