// Ogg Vorbis in memory (VorbisMemoryStream, as compressed sounds are kept):
// any bytes end open or in a decoder error text; a stream that opens decodes
// whole frames through loops and seeks, and a whole-sound decode stays
// inside what it allocated.
#include "tests/fuzz/audio_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartAudio();
    VorbisMemoryStream stream(data, int64_t(size));
    stream.Open();
    if (!stream.IsOpen()) {
        KV_FUZZ_CHECK(stream.GetState() == CompressedAudioStream::kFailed);
        KV_FUZZ_CHECK(!stream.GetError().empty() && stream.GetError().back() == '\n');
        return 0;
    }
    kvfuzz::Drain(stream, data, size, stream.GetMetadata().channels * 2);
    stream.CloseWithSuccess();
    if (DecodingBuffer* whole = VorbisMemoryStream::DecodeStream(data, int64_t(size))) {
        KV_FUZZ_CHECK(whole->GetUsedSize() <= whole->GetCapacity());
        vxal::free(whole->GetData());
        delete whole;
    }
    return 0;
}
