#pragma once
// The reader of RIFF/WAVE images held in memory (the in-memory sound assets):
// integer mono or stereo samples of 8 or 16 bits, made into a mixer buffer.
//
// Rules:
//  W1. Nothing is read outside the image; a chunk running past its end
//      refuses the whole image.
//  W2. The sample data is the content of the first "data" chunk after a
//      "fmt " chunk; it is not copied (the buffer refers to the image).
#include <cstddef>
#include <cstdint>

struct WaveImage {
    int format = 0;  // mixer sample format
    uint32_t sampleRate = 0;
    const uint8_t* data = nullptr;
    uint32_t size = 0;  // bytes of sample data
};

// True and `out` filled when the image is one the mixer can play.
bool ParseWaveImage(const void* image, size_t bytes, WaveImage* out);

// A new mixer buffer over the image's samples, or 0. A buffer made before a
// failed load is deleted again.
uint32_t alutCreateBufferFromFileImage(const void* image, size_t bytes);
