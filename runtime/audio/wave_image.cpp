/*
 * Walks the chunks of a WAVE image in memory until it reaches the sample data, then hands that
 * data to a new mixer buffer. The result points into the image, so the image has to outlive its
 * use.
 */
#include "runtime/audio/wave_image.h"

#include <cstring>
#include <limits>

#include "runtime/audio/mixer.h"

namespace {

// Bytes 78 56 34 12 give 0x12345678. The casts come before the shifts so that a high top byte
// doesn't shift into a sign bit.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

int FormatFor(unsigned channels, unsigned bits) {
    if (channels == 1 && bits == 8) return AL_FORMAT_MONO8;
    if (channels == 1 && bits == 16) return AL_FORMAT_MONO16;
    if (channels == 2 && bits == 8) return AL_FORMAT_STEREO8;
    if (channels == 2 && bits == 16) return AL_FORMAT_STEREO16;
    return 0;
}

}  // namespace

bool ParseWaveImage(const void* image, size_t bytes, WaveImage* out) {
    const uint8_t* p = static_cast<const uint8_t*>(image);
    if (p == nullptr || bytes < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return false;
    bool haveFormat = false;
    unsigned channels = 0, bits = 0;
    uint32_t rate = 0;
    size_t at = 12;
    while (true) {
        // `at` never passes `bytes`, so this subtraction can't wrap around. An image that ends
        // without a data chunk leaves through here.
        if (bytes - at < 8) return false;
        const uint8_t* id = p + at;
        const uint32_t size = Le32(p + at + 4);
        at += 8;
        if (size > bytes - at) return false;
        const uint8_t* content = p + at;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (size < 16) return false;
            // Format tag 1 is plain PCM; other encodings are refused.
            if (Le16(content) != 1) return false;
            channels = Le16(content + 2);
            rate = Le32(content + 4);
            bits = Le16(content + 14);
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!haveFormat) return false;
            const int format = FormatFor(channels, bits);
            if (format == 0) return false;
            // The size is later passed to the mixer as an int.
            if (size > uint32_t(std::numeric_limits<int32_t>::max())) return false;
            out->format = format;
            out->sampleRate = rate;
            out->data = content;
            out->size = size;
            return true;
        }
        // Chunks are padded to even length: a size of 5 advances by 6.
        const size_t advance = size_t(size) + (size & 1u);
        if (advance > bytes - at) return false;
        at += advance;
    }
}

uint32_t alutCreateBufferFromFileImage(const void* image, size_t bytes) {
    WaveImage wave;
    if (!ParseWaveImage(image, bytes, &wave)) return 0;
    // Clears an older error so the next check sees just the buffer creation.
    vxalGetError();
    uint32_t id = 0;
    vxalGenBuffers(1, &id);
    if (vxalGetError() != AL_NO_ERROR || id == 0) return 0;
    vxalBufferData(id, wave.format, wave.data, int(wave.size), int(wave.sampleRate));
    if (vxalGetError() != AL_NO_ERROR) {
        vxalDeleteBuffers(1, &id);
        vxalGetError();
        return 0;
    }
    return id;
}
