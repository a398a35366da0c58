/*
 * Lets the audio code read the fuzz input as if it were a file, then plays a stream through and
 * checks each buffer. A target calls StartAudio, points g_audioInput at its bytes, opens "fuzz"
 * and hands the stream to Drain. The hooks all work on that one shared input, so its bytes must
 * stay alive while a stream is open, and opening it again rewinds it.
 */
#pragma once
// The audio library for its fuzz targets: its hooks, with files served from
// the input bytes ("fuzz" opens the input), and its engine (for the file
// manager), made once.
#include <algorithm>
#include <cstring>

#include "runtime/audio/compressed_stream.h"
#include "runtime/audio/engine.h"
#include "tests/fuzz/fuzz_support.h"

namespace kvfuzz {

struct AudioInput {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int64_t at = 0;
};
inline AudioInput g_audioInput;

inline void StartAudio() {
    // Later calls return at once, so a target can call this for every input.
    static bool s_started = false;
    if (s_started) return;
    s_started = true;
    const vxal_log_fns_t quiet = {[](int, const char*) {}};
    VXAL_SetLogFunctions(&quiet);
    const vxal_fs_fns_t memory = {
        [](const char* path, void* user, void (*onLoad)(void*, void*), void (*onError)(void*)) {
            if (std::strcmp(path, "fuzz") != 0) {
                onError(user);
                return -1;
            }
            g_audioInput.at = 0;
            onLoad(&g_audioInput, user);
            return 0;
        },
        [](void*) { return 0; },
        [](void* destination, size_t size, size_t count, void* file) -> size_t {
            auto* in = static_cast<AudioInput*>(file);
            // Size 0 is turned away here because the next line divides by it.
            if (size == 0 || in->at < 0 || size_t(in->at) >= in->size) return 0;
            // Whole items only, as fread counts them: with 10 bytes left, size 4 and count 5, n is
            // 2, 8 bytes are copied and 2 stay unread.
            const size_t n = std::min(count, (in->size - size_t(in->at)) / size);
            std::memcpy(destination, in->data + in->at, n * size);
            in->at += int64_t(n * size);
            return n;
        },
        [](void* file, int64_t offset, int origin) {
            auto* in = static_cast<AudioInput*>(file);
            const int64_t base = origin == 0 ? 0 : origin == 1 ? in->at : int64_t(in->size);
            // A refused seek leaves the position as it was. One past the end succeeds, and the
            // next read then gives 0.
            if (offset > int64_t(1) << 40 || offset < -(int64_t(1) << 40) || base + offset < 0) return -1;
            in->at = base + offset;
            return 0;
        },
        [](void* file) { return static_cast<AudioInput*>(file)->at; },
    };
    VXAL_SetFilesystemFunctions(&memory);
    vxal::InstallMissingDefaults();
    Engine::Create();
    Engine::Get()->Init();
}

// Reads a stream to its end (or a bound) through queue-sized buffers, with
// the loop section and seeks the input's last bytes choose; checks what
// every buffer holds.
inline void Drain(CompressedAudioStream& stream, const uint8_t* data, size_t size, int frameBytes) {
    static uint8_t block[16384];
    // One byte steers everything: 0x4B turns looping on (bit 0), starts the loop at 4/16 of the
    // length, ends it at 5/8 and later seeks to 11/15. The start may lie behind the end, as with
    // 0xF0.
    const uint8_t choose = size > 0 ? data[size - 1] : 0;
    stream.SetLoopState(choose & 1);
    const double total = stream.GetMetadata().sampleRate > 0
                             ? double(stream.GetTotalFrames()) / stream.GetMetadata().sampleRate
                             : 0.0;
    stream.SetLoopStart(total * (choose >> 4) / 16.0);
    stream.SetLoopEnd(total * ((choose >> 1) & 7) / 8.0);
    // The bound is needed because a looping stream may have no end.
    for (int i = 0; i < 24 && stream.IsOpen(); ++i) {
        DecodingBuffer buffer(block, sizeof block, 1);
        stream.Read(buffer);
        KV_FUZZ_CHECK(buffer.GetUsedSize() >= 0 && buffer.GetUsedSize() <= buffer.GetCapacity());
        if (stream.GetState() != CompressedAudioStream::kFailed && frameBytes > 0)
            KV_FUZZ_CHECK(buffer.GetUsedSize() % frameBytes == 0);
        KV_FUZZ_CHECK(stream.GetPosition() >= 0);
        // Seeks once, after the ninth buffer, so the remaining reads run from a new position.
        if (i == 8) stream.TimeSeek(total * (choose & 15) / 15.0);
        if (stream.GetState() == CompressedAudioStream::kAtEnd && !(choose & 1)) break;
    }
}

}  // namespace kvfuzz
