// In-memory WAVE images (ParseWaveImage): any bytes are refused or give
// integer mono or stereo samples lying wholly inside the image, in whole
// frames of the format's size or not (the mixer trims a partial frame).
#include <cstring>

#include "runtime/audio/mixer.h"
#include "runtime/audio/wave_image.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WaveImage wave;
    if (!ParseWaveImage(data, size, &wave)) return 0;
    KV_FUZZ_CHECK(size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0);
    KV_FUZZ_CHECK(wave.format == AL_FORMAT_MONO8 || wave.format == AL_FORMAT_MONO16 || wave.format == AL_FORMAT_STEREO8 ||
                  wave.format == AL_FORMAT_STEREO16);
    KV_FUZZ_CHECK(wave.data >= data + 20 && wave.data <= data + size);
    KV_FUZZ_CHECK(size_t(data + size - wave.data) >= wave.size);
    // Reading every byte of the samples stays inside the input (ASan checks).
    unsigned sum = 0;
    for (uint32_t i = 0; i < wave.size; ++i) sum += wave.data[i];
    KV_FUZZ_CHECK(sum <= 255u * wave.size);
    return 0;
}
