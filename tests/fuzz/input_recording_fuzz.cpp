// Input recordings played back (cInputSink) and raw step dumps read
// (IO_Playback_Update). The first byte chooses: bit 0 set, the rest is
// deflated first so that the recording's own fields are reached; bit 1 set,
// the rest is a raw step dump. Whatever the bytes claim, playback touches
// only the input tables' own entries, keeps the typed text within 1024
// characters and terminated, and ends once the recording is used up.
#include <zlib.h>

#include <cstdio>
#include <vector>

#include "runtime/async/async_request.h"
#include "runtime/run/input/input_recording.h"
#include "runtime/run/input/input_state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void CheckText() {
    KV_FUZZ_CHECK(g_IO_String_Curr >= 0 && g_IO_String_Curr <= IO_STRING_MAX);
    KV_FUZZ_CHECK(g_mac_IO_String[g_IO_String_Curr] == 0);
    KV_FUZZ_CHECK(g_IO_InputString[IO_STRING_MAX] == 0);
}

void PlayRecording(const uint8_t* data, size_t size, bool deflate) {
    std::vector<uint8_t> file(data, data + size);
    if (deflate) {
        uLongf length = compressBound(uLong(size));
        file.resize(length);
        KV_FUZZ_CHECK(compress(file.data(), &length, data, uLong(size)) == Z_OK);
        file.resize(length);
    }
    cInputSink& sink = *g_pInputSink;
    sink.LoadPlaybackFromMemory(file.data(), file.size());
    sink.StartPlayback();
    // Every frame takes at least 84 bytes, so playback ends within the bound.
    const int64_t steps = int64_t(sink.m_playbackSize) / 84 + 2;
    for (int64_t step = 0; step < steps && sink.m_playing; ++step) {
        IO_Start_Step();
        CheckText();
    }
    KV_FUZZ_CHECK(!sink.m_playing);
}

void PlayRawDump(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    bytes.push_back(0);  // fmemopen needs a non-empty block
    g_hIOFile = fmemopen(bytes.data(), size, "rb");
    KV_FUZZ_CHECK(g_hIOFile != nullptr || size == 0);
    g_IO_Playback = true;
    for (size_t step = 0; step <= size / IO_RAW_STEP_BYTES + 1; ++step) {
        IO_Start_Step();
        CheckText();
    }
    g_IO_Playback = false;
    if (g_hIOFile) std::fclose(g_hIOFile);
    g_hIOFile = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    IO_Init();
    const uint8_t mode = size > 0 ? data[0] : 0;
    if (size > 0) {
        ++data;
        --size;
    }
    if (mode & 2)
        PlayRawDump(data, size);
    else
        PlayRecording(data, size, (mode & 1) != 0);
    // The stop events are delivered, so the request list stays short.
    ProcessAsyncRequests();
    IO_Quit();
    return 0;
}
