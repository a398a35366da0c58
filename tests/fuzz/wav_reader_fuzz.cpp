// WAV files (WavFile and WavFileStream): any bytes end open or in one of the
// reader's error texts; a stream that opens reads whole frames only, inside
// its data chunk, through loops and seeks.
#include "tests/fuzz/audio_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartAudio();
    kvfuzz::g_audioInput = {data, size, 0};
    WavFileStream stream("fuzz");
    stream.Open();
    if (!stream.IsOpen()) {
        KV_FUZZ_CHECK(stream.GetState() == CompressedAudioStream::kFailed);
        KV_FUZZ_CHECK(!stream.GetError().empty() && stream.GetError().back() == '\n');
        return 0;
    }
    const AssetMetadata& m = stream.GetMetadata();
    KV_FUZZ_CHECK(m.channels == 1 || m.channels == 2);
    KV_FUZZ_CHECK(stream.GetTotalFrames() >= 0 && stream.GetTotalFrames() * m.channels <= int64_t(size));
    kvfuzz::Drain(stream, data, size, 0);
    AssetMetadata peeked;
    WavFileStream::PeekMetadata("fuzz", &peeked);
    KV_FUZZ_CHECK(peeked.sampleRate == m.sampleRate && peeked.channels == m.channels);
    return 0;
}
