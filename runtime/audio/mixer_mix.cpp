// One block of output: the sources' gains and pitch, resampling to the
// device rate, the gain ramps into the bus graph, the output conversion,
// and the advance of every source afterwards (M2, M5).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/audio/audio_mixer.h"
#include "runtime/audio/buffer_queue.h"
#include "runtime/audio/decoding.h"
#include "runtime/audio/end_of_playback.h"
#include "runtime/audio/engine.h"
#include "runtime/audio/mixer.h"

// Turns the playing sources into one block of device samples and then moves their read positions
// on by the same amount. aluMixData lets the active sources take in new decoded data, computes
// gains and Doppler factor, resamples each source into a shared temporary buffer and adds it to a
// bus or to the bypass buffer. aluAdvanceSource has to follow with the same frame count, because
// the resamplers work on copies of offset and fraction and leave the source where it was. Both
// take the step from ALsource::Step and hold the context's lock while they touch sources.
std::atomic<int64_t> g_mixerTimestamp{0};
std::atomic<int64_t> g_audioTimestamp{0};

// The clamped and scaled models work on dc, the distance held between ref and max. With ref 1, max
// 11, f 1 and d 6 the inverse model gives 1/6 and the linear one 0.5. Divisors are tested first,
// and a range that would make one zero answers 1, as does an unknown model.
float DistanceAttenuation(int model, float d, float ref, float max, float f) {
    const float dc = std::min(std::max(d, ref), max);
    switch (model) {
    case AL_INVERSE_DISTANCE: {
        const float g = ref + f * (d - ref);
        return ref > 0.0f && g > 0.0f ? ref / g : 1.0f;
    }
    case AL_INVERSE_DISTANCE_CLAMPED: {
        if (ref <= 0.0f || ref > max) return 1.0f;
        const float g = ref + f * (dc - ref);
        return g > 0.0f ? ref / g : 1.0f;
    }
    case AL_LINEAR_DISTANCE:
        if (ref == max) return 1.0f;
        // Only the far side is limited here, so a source nearer than ref comes out louder than 1:
        // ref 1, max 11, f 1 and d 0 give 1.1.
        return 1.0f - f * (std::min(d, max) - ref) / (max - ref);
    case AL_LINEAR_DISTANCE_CLAMPED:
        if (ref > max || ref == max) return 1.0f;
        return 1.0f - f * (dc - ref) / (max - ref);
    case AL_EXPONENT_DISTANCE:
        if (d <= 0.0f || ref <= 0.0f) return 1.0f;
        return float(std::pow(double(d / ref), double(-f)));
    case AL_EXPONENT_DISTANCE_CLAMPED:
        if (ref > max) return 1.0f;
        if (dc <= 0.0f || ref <= 0.0f) return 1.0f;
        return float(std::pow(double(dc / ref), double(-f)));
    case AL_INVERSE_DISTANCE_SCALED: {
        if (ref >= max || ref <= 0.0f) return 1.0f;
        const float g = ref + f * (dc - ref);
        if (!(g > 0.0f)) return 1.0f;
        // The power term is 1 at ref and 0 at max, so the sound is gone at max instead of staying
        // at its clamped level. With ref 1, max 11, f 1 and d 6 this is 1/6 x 0.5^(6/11), about
        // 0.114.
        return (ref / g) * float(std::pow(double((max - dc) / (max - ref)), double(dc / max)));
    }
    case AL_EXPONENT_DISTANCE_SCALED:
        if (ref <= 0.0f || ref >= max) return 1.0f;
        return float(std::pow(double(dc / ref), double(-f))) *
               float(std::pow(double((max - dc) / (max - ref)), double(dc / max)));
    default:
        return 1.0f;
    }
}

namespace {

struct Vec {
    float x, y, z;
};
Vec V(const float* v) { return {v[0], v[1], v[2]}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Len(Vec a) { return std::sqrt(Dot(a, a)); }
Vec Scale(Vec a, float s) { return {a.x * s, a.y * s, a.z * s}; }
// A zero vector comes back unchanged, so there is no division by zero.
Vec Normal(Vec a) {
    const float l = Len(a);
    return l != 0.0f ? Scale(a, 1.0f / l) : a;
}

}  // namespace

// Source frames per output frame in fixed point with 14 fraction bits: 44100 Hz on a 48000 Hz
// device at pitch 1 is 0.91875 x 16384, cut to 15052. The result depends on appliedPitchFactor, so
// that must not change between mixing a block and advancing past it. Needs a current buffer.
uint32_t ALsource::Step(const ALCdevice_struct* device) const {
    const float step = float(current->frequency) * (appliedPitchFactor * pitch) / float(device->frequency) * 16384.0f;
    // A pitch too high for the fixed point is held at its largest step.
    if (!(step > 0.0f)) return 0;
    // The bound is the largest float below 2^31, so the cast through int32_t below cannot
    // overflow.
    if (step >= 2147483520.0f) return 2147483520u;
    return uint32_t(int32_t(step));
}

// Writes only to out and leaves the source alone, so the caller decides whether the result is
// where a gain ramp starts or where it ends.
void ALsource::calcSourceParams(ALCcontext_struct* context, ALCdevice_struct* device, float gain, SMixingParams* out,
                                bool panning) const {
    Vec P, vel, dir, listenerVel;
    if (relative) {
        P = V(position);
        vel = V(velocity);
        dir = V(direction);
        listenerVel = {0, 0, 0};
    } else {
        // Projects onto the listener's axes: x to the right, y up and z backwards, hence the minus
        // on A. A source 5 units straight ahead lands at z = -5. A relative source is given in
        // this space already, so for it the listener counts as still.
        const Vec A = Normal(V(context->listenerAt));
        const Vec U = Normal(V(context->listenerUp));
        const Vec R = Normal(Cross(A, U));
        auto toListener = [&](Vec v) { return Vec{Dot(v, R), Dot(v, U), -Dot(v, A)}; };
        const Vec rel{position[0] - context->listenerPosition[0], position[1] - context->listenerPosition[1],
                      position[2] - context->listenerPosition[2]};
        P = toListener(rel);
        vel = toListener(V(velocity));
        dir = toListener(V(direction));
        listenerVel = toListener(V(context->listenerVelocity));
    }
    const float dist = Len(P);
    // At distance zero P is the zero vector and so is toL; a source with a direction then gets a
    // dot product of 0 and a cone angle of 90 degrees.
    const Vec toL = dist != 0.0f ? Scale(P, -1.0f / dist) : Scale(P, -1.0f);
    const float dirLen = Len(dir);
    if (dirLen != 0.0f) dir = Scale(dir, 1.0f / dirLen);

    const float attenuation = DistanceAttenuation(distanceModel, dist, referenceDistance, maxDistance, rolloff);
    float angle = 90.0f;
    if (dirLen != 0.0f) angle = float(std::acos(double(Dot(dir, toL))) * 180.0 / 3.1415927);
    float coneGain = 1.0f;
    // Inside the inner angle the gain stays 1, beyond the outer one it is coneOuterGain, and in
    // between it is interpolated: inner 60, outer 120, outer gain 0 and an angle of 90 give 0.5.
    // Equal angles skip the division.
    if (coneInner <= angle && angle <= coneOuter) {
        if (coneOuter > coneInner)
            coneGain = 1.0f + (coneOuterGain - 1.0f) * (angle - coneInner) / (coneOuter - coneInner);
    } else if (angle > coneOuter) {
        coneGain = coneOuterGain;
    }
    // The floor is applied before the listener's gain, so a listener gain of 0 still silences a
    // source with a high minGain.
    float g = attenuation * gain * coneGain;
    g = std::max(g, minGain);
    const float w = context->listenerGain * g;

    for (float& x : out->gains) x = 0.0f;
    const int channels = std::min<int>(device->outputChannels, kMaxOutputChannels);
    // A direct source skips Doppler and panning, but w still carries its distance and cone gains.
    if (direct) {
        out->pitchFactor = 1.0f;
        for (int c = 0; c < channels; ++c) out->gains[c] = w;
        return;
    }
    const float f = context->dopplerFactor * dopplerFactor;
    out->pitchFactor = 1.0f;
    if (f != 0.0f) {
        const float sv = context->speedOfSound * context->dopplerVelocity;
        // Speeds along the line to the listener are kept under this limit, since the divisor sv -
        // f x vs reaches zero at it. With sv 340, f 1, a still listener and a source approaching
        // at 34, the factor is 340 / 306, about 1.11.
        const float limit = sv / f;
        float vs = Dot(vel, toL), vl = Dot(listenerVel, toL);
        auto clamp = [limit](float v) { return v >= limit ? limit - 1.0f : v <= -limit ? 1.0f - limit : v; };
        vs = clamp(vs);
        vl = clamp(vl);
        out->pitchFactor = (sv - f * vl) / (context->dopplerVelocity * context->speedOfSound - f * vs);
    }
    // Dividing by at least referenceDistance leaves a vector shorter than 1 for a closer source,
    // and that shortfall becomes the even spread further down.
    const float m = std::max(referenceDistance, dist);
    const float x = m > 0.0f ? P.x / m : P.x;
    const float z = m > 0.0f ? P.z / m : P.z;
    const float s = std::fabs(x) + std::fabs(z);
    // Maps the horizontal direction to 512 steps round the listener without trigonometry: ahead is
    // 0, right 128, behind 256, left 384. For x = 1, z = 1 the ratio gives 64, and the rear fold
    // makes it 192. A tiny negative x can yield 512, which the modulo takes care of.
    int k = s != 0.0f ? int(std::fabs(x) * 128.0f / s + 0.5f) : 0;
    if (z > 0.0f) k = 256 - k;
    if (x < 0.0f) k = 512 - k;
    const int row = ((k % kPanningRows) + kPanningRows) % kPanningRows;
    if (!panning) {
        for (int c = 0; c < channels; ++c) out->gains[c] = w;
        return;
    }
    // r is the horizontal share of the direction; what is missing to 1 goes evenly to the
    // channels. For a source right at the listener r is 0, so in stereo both channels get about
    // 0.707 x w.
    const float r = std::sqrt(x * x + z * z);
    const float spread = (1.0f - r) / std::sqrt(float(device->outputChannels));
    for (int c = 0; c < channels; ++c) {
        const int id = device->channelMap[c];
        out->gains[c] = id == LFE ? w : (device->panning[row][id] * r + spread) * w;
    }
}

namespace {

// Moves a read position on by `advance` frames within its buffer and the
// buffers queued after it: a loop wraps by modulo, the end of a buffer
// goes on in the next one as often as needed. False when the data ran out.
bool MovePosition(const ALsource* s, const ALbuffer*& buffer, uint64_t& pos, uint64_t advance) {
    uint64_t old = pos;
    pos += advance;
    for (;;) {
        // Only a position that was still short of loopEnd wraps; one already past the loop plays
        // on to the buffer's end. With a loop from 100 to 200, 190 + 25 = 215 becomes 115.
        if (s->looping && buffer->loopEnd > buffer->loopStart && old < buffer->loopEnd && pos >= buffer->loopEnd) {
            pos = buffer->loopStart + (pos - buffer->loopEnd) % (buffer->loopEnd - buffer->loopStart);
            return true;
        }
        if (pos < buffer->length) return true;
        // On failure buffer is the last one reached and pos lies at or past its end, so neither
        // may be used for reading.
        if (buffer->queueNext == nullptr) return false;
        pos -= buffer->length;
        buffer = buffer->queueNext;
        // Counting from the start of the new buffer lets that buffer's own loop end be noticed.
        old = 0;
    }
}

// The frame after `pos` by the same rules (the current one when nothing follows).
void NextFrame(const ALsource* s, const ALbuffer* buffer, uint64_t pos, const ALbuffer*& nb, uint64_t& npos) {
    if (s->looping && buffer->loopEnd > buffer->loopStart && pos < buffer->loopEnd && pos + 1 >= buffer->loopEnd) {
        nb = buffer;
        npos = buffer->loopStart;
    } else if (pos + 1 >= buffer->length) {
        const ALbuffer* next = buffer->queueNext;
        // The length test keeps the frame inside next, which may be empty. Without a usable
        // successor the last frame is blended with itself and so holds its value.
        if (next != nullptr && next->length > pos + 1 - buffer->length) {
            nb = next;
            npos = pos + 1 - buffer->length;
        } else {
            nb = buffer;
            npos = pos;
        }
    } else {
        nb = buffer;
        npos = pos + 1;
    }
}

template <typename T>
inline float ToFloat(T s);
template <>
inline float ToFloat<uint8_t>(uint8_t s) {
    // Unsigned samples have their silence at 128: 0 becomes -1, 128 becomes 0 and 255 about 0.992.
    return float(int(s) - 128) * 0.0078125f;
}
template <>
inline float ToFloat<int16_t>(int16_t s) {
    return float(s) * 0.000030517578f;
}
template <>
inline float ToFloat<float>(float s) {
    return s;
}

// Interpolates linearly between neighbouring frames. Long runs index memory directly; a frame
// whose neighbour may lie across a loop or buffer end goes through NextFrame instead. Returns the
// frames written, which is fewer than asked for when the data runs out.
template <typename T, int C>
int Resample(float* out, int frames, const ALbuffer* start, const ALsource* s, const ALCdevice_struct* device) {
    const uint32_t step = s->Step(device);
    const ALbuffer* buffer = start;
    uint64_t pos = s->offset;
    uint32_t f = s->fraction;
    if (pos >= buffer->length && !MovePosition(s, buffer, pos, 0)) return 0;
    constexpr float kScale = 1.0f / 16384.0f;
    int k = 0;
    while (k < frames) {
        // A run that meets no loop end and no buffer end reads straight on.
        const uint64_t limit = s->looping && buffer->loopEnd > buffer->loopStart && pos < buffer->loopEnd
                                   ? buffer->loopEnd
                                   : buffer->length;
        const uint64_t room = limit - pos;  // >= 1
        // Frames j of the run read frames below `limit`: f + j x step < (room - 1) x 16384.
        uint64_t run = 0;
        // Each frame also reads its successor, so the last frame before the limit is left to the
        // boundary path. With room 11, f 0 and a step of 8192 the run is 10 x 16384 / 8192 = 20
        // frames. Rounding down only hands more frames to the slower path.
        if (room > 1) run = step == 0 ? uint64_t(frames - k) : ((room - 1) * kFracOne - f) / step;
        run = std::min<uint64_t>(run, uint64_t(frames - k));
        if (run > 0) {
            const T* data = static_cast<const T*>(buffer->data) + pos * C;
            // Kept in 64 bits because a step close to 2^31 would overflow 32 bits after two
            // frames.
            uint64_t acc = f;
            for (uint64_t j = 0; j < run; ++j, acc += step) {
                const uint64_t idx = (acc >> kFracBits) * C;
                const float t = float(uint32_t(acc) & kFracMask) * kScale;
                for (int c = 0; c < C; ++c)
                    out[(uint64_t(k) + j) * C + c] =
                        ToFloat<T>(data[idx + c]) * (1.0f - t) + ToFloat<T>(data[idx + C + c]) * t;
            }
            f = uint32_t(acc) & kFracMask;
            // Counted before the move, so the frames just written are still returned when the data
            // ends here.
            k += int(run);
            if (!MovePosition(s, buffer, pos, acc >> kFracBits)) return k;
            continue;
        }
        // One frame at a boundary.
        const ALbuffer* nb;
        uint64_t npos;
        NextFrame(s, buffer, pos, nb, npos);
        const T* cur = static_cast<const T*>(buffer->data) + pos * C;
        const T* nxt = static_cast<const T*>(nb->data) + npos * C;
        const float t = float(f) * kScale;
        for (int c = 0; c < C; ++c) out[uint64_t(k) * C + c] = ToFloat<T>(cur[c]) * (1.0f - t) + ToFloat<T>(nxt[c]) * t;
        ++k;
        const uint64_t total = uint64_t(f) + step;
        f = uint32_t(total) & kFracMask;
        if (!MovePosition(s, buffer, pos, total >> kFracBits)) return k;
    }
    return k;
}

}  // namespace

// Moves a pair of neighbouring frames on by one step. True means the data ran out; buffer, current
// and next are then unchanged, although fraction has already moved.
template <typename T>
bool AdvanceToNext(const ALbuffer*& buffer, const ALsource* source, uint32_t& fraction, uint32_t step,
                   const T*& current, const T*& next, int channels) {
    const T* base = static_cast<const T*>(buffer->data);
    const uint64_t total = uint64_t(fraction) + step;
    fraction = uint32_t(total) & kFracMask;
    // Within the buffer, short of a loop end and of the last frame: the
    // frame after the new position is the next one in memory.
    const uint64_t at = uint64_t(current - base);  // in samples
    const uint64_t ch = uint64_t(channels);
    const bool beforeLoopEnd =
        source->looping && buffer->loopEnd > buffer->loopStart && at < uint64_t(buffer->loopEnd) * ch;
    const uint64_t limit = beforeLoopEnd ? buffer->loopEnd : buffer->length;
    const uint64_t ahead = ((total >> kFracBits) + 1) * ch;
    // Positions count samples, so frames are multiplied by the channel count. In stereo at sample
    // 20, a move of two whole frames gives ahead = 6: current goes to 24 and next to 26.
    if (at + ahead < limit * ch) {
        current = base + at + ahead - ch;
        next = current + channels;
        return false;
    }
    uint64_t pos = at / ch;
    const ALbuffer* moved = buffer;
    if (!MovePosition(source, moved, pos, total >> kFracBits)) return true;
    buffer = moved;
    const ALbuffer* nb;
    uint64_t npos;
    NextFrame(source, buffer, pos, nb, npos);
    current = static_cast<const T*>(buffer->data) + pos * uint64_t(channels);
    next = static_cast<const T*>(nb->data) + npos * uint64_t(channels);
    return false;
}
// The template body is in this source file, so other files can link only against the sample types
// instantiated here.
template bool AdvanceToNext<int16_t>(const ALbuffer*&, const ALsource*, uint32_t&, uint32_t, const int16_t*&,
                                     const int16_t*&, int);
template bool AdvanceToNext<float>(const ALbuffer*&, const ALsource*, uint32_t&, uint32_t, const float*&, const float*&,
                                   int);

namespace {

// The stereo 16-bit and float resamplers: one output frame at a time, each
// moved on by AdvanceToNext.
template <typename T>
int ResampleStereo(float* out, int frames, const ALbuffer* start, const ALsource* s, const ALCdevice_struct* device) {
    const uint32_t step = s->Step(device);
    const ALbuffer* buffer = start;
    uint64_t pos = s->offset;
    uint32_t f = s->fraction;
    if (pos >= buffer->length && !MovePosition(s, buffer, pos, 0)) return 0;
    const ALbuffer* nb;
    uint64_t npos;
    NextFrame(s, buffer, pos, nb, npos);
    const T* cur = static_cast<const T*>(buffer->data) + pos * 2;
    const T* nxt = static_cast<const T*>(nb->data) + npos * 2;
    constexpr float kScale = 1.0f / 16384.0f;
    for (int k = 0; k < frames;) {
        const float t = float(f) * kScale;
        out[size_t(k) * 2] = ToFloat<T>(cur[0]) * (1.0f - t) + ToFloat<T>(nxt[0]) * t;
        out[size_t(k) * 2 + 1] = ToFloat<T>(cur[1]) * (1.0f - t) + ToFloat<T>(nxt[1]) * t;
        ++k;
        // The step is also taken after the last wanted frame; if the data ends just there, k
        // already equals frames.
        if (AdvanceToNext<T>(buffer, s, f, step, cur, nxt, 2)) return k;
    }
    return frames;
}

#define KV_RESAMPLER(name, T, C)                                                                            \
    int name(float* out, int frames, const ALbuffer* start, const ALsource* s, const ALCdevice_struct* d) { \
        return Resample<T, C>(out, frames, start, s, d);                                                    \
    }
KV_RESAMPLER(ResampleMono8BitToFloat, uint8_t, 1)
KV_RESAMPLER(ResampleMono16BitToFloat, int16_t, 1)
KV_RESAMPLER(ResampleMonoFloatToFloat, float, 1)
KV_RESAMPLER(ResampleStereo8BitToFloat, uint8_t, 2)
#undef KV_RESAMPLER
int ResampleStereo16BitToFloat(float* out, int frames, const ALbuffer* start, const ALsource* s,
                               const ALCdevice_struct* d) {
    return ResampleStereo<int16_t>(out, frames, start, s, d);
}
int ResampleStereoFloatToFloat(float* out, int frames, const ALbuffer* start, const ALsource* s,
                               const ALCdevice_struct* d) {
    return ResampleStereo<float>(out, frames, start, s, d);
}

// By source channel count (rows) and bytes per sample (columns).
using Resampler = int (*)(float*, int, const ALbuffer*, const ALsource*, const ALCdevice_struct*);
// A null entry marks a layout without a resampler, such as three bytes per sample; aluMixData
// tests for it and skips the source.
const Resampler g_convertResampleFunct[3][5] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {nullptr, ResampleMono8BitToFloat, ResampleMono16BitToFloat, nullptr, ResampleMonoFloatToFloat},
    {nullptr, ResampleStereo8BitToFloat, ResampleStereo16BitToFloat, nullptr, ResampleStereoFloatToFloat},
};

float StereoWeight(const ALCdevice_struct* device, int outCh, int i, int j) {
    const int id = device->channelMap[j];
    // Clearing the 4 folds ids 4 to 7 onto 0 to 3, so in the larger layouts id 4 is fed like id 0
    // and id 5 like id 1.
    const int side = id & ~4;
    switch (outCh) {
    case 1:
        return 0.707f;
    case 2:
        return id == i ? 1.0f : 0.0f;
    case 4:
        return side == i ? 1.0f : 0.0f;
    case 6:
        return side == i ? 1.0f : id == 2 ? 0.707f : 0.0f;
    case 7:
        return side == i ? 1.0f : side == 2 ? 0.707f : 0.0f;
    case 8:
        return side == i ? 1.0f : id == 2 ? 0.707f : id == 7 + i ? 0.5f : 0.0f;
    default:
        return 0.0f;
    }
}

// Adds `frames` frames of `in` into `out` from output frame `offset` on.
void Mix(const ALCdevice_struct* device, int srcCh, const float* in, int outCh, float* out, float* current,
         const float* target, int rampLength, int offset, int frames) {
    out += size_t(offset) * size_t(outCh);
    // A ramp length of 0 gives a slope of 0, so current is used as a constant gain from the first
    // frame.
    const float c = rampLength < 1 ? 0.0f : 1.0f / float(rampLength);
    for (int i = 0; i < srcCh; ++i) {
        float v[kMaxOutputChannels];
        int from[kMaxOutputChannels];
        int common = 0;
        for (int j = 0; j < outCh; ++j) {
            const float W = srcCh == 1 ? 1.0f : srcCh == 2 ? StereoWeight(device, outCh, i, j) : 0.0f;
            v[j] = current[j] * W;
            // For a mono source going from 0 to 1 over 4 frames d is 0.25, and the frames are
            // scaled by 0, 0.25, 0.5 and 0.75.
            const float d = (target[j] * W - v[j]) * c;
            from[j] = 0;
            if (std::fabs(d) > 1.1920929e-7f) {
                // The slope follows rampLength, but a source that ran dry delivers fewer frames;
                // its ramp then stops part of the way.
                const int ramp = std::min(rampLength, frames);
                for (int k = 0; k < ramp; ++k) {
                    out[size_t(k) * outCh + j] += v[j] * in[size_t(k) * srcCh + i];
                    v[j] += d;
                }
                if (ramp == rampLength) v[j] = target[j];
                current[j] = v[j];
                from[j] = ramp;
            }
            common = std::max(common, from[j]);
        }
        // The constant part: each channel up to where all are constant, then
        // all channels of a frame together.
        for (int j = 0; j < outCh; ++j)
            for (int k = from[j]; k < common; ++k) out[size_t(k) * outCh + j] += v[j] * in[size_t(k) * srcCh + i];
        if (outCh == 2) {
            for (int k = common; k < frames; ++k) {
                const float x = in[size_t(k) * srcCh + i];
                out[size_t(k) * 2] += v[0] * x;
                out[size_t(k) * 2 + 1] += v[1] * x;
            }
        } else {
            for (int k = common; k < frames; ++k) {
                const float x = in[size_t(k) * srcCh + i];
                for (int j = 0; j < outCh; ++j) out[size_t(k) * outCh + j] += v[j] * x;
            }
        }
    }
}

}  // namespace

// Takes the mixer's lock first and the context's second, an order that code needing both has to
// share. Without a context, mixer, main bus or frames it returns with destination untouched.
void aluMixData(ALCdevice_struct* device, void* destination, int frames, bool panning) {
    ALCcontext_struct* context = g_pCurrentContext;
    AudioMixer* mixer = g_pAudioMixer;
    if (context == nullptr || mixer == nullptr || mixer->GetMainBus() == nullptr || frames <= 0) return;
    mixer->lock();
    context->lock.lock();
    // BufferNewData can put sources into playing or take them out, so this pass walks sources and
    // is finished before playing is iterated. Pending sources are not in playing, which makes this
    // the place where they wake up.
    for (ALsource* s : context->sources)
        if (s->state != AL_INITIAL && s->state != AL_STOPPED) s->BufferNewData(context);

    int sourceChannels = 0;
    for (ALsource* s : context->playing)
        if ((s->listenerMask & device->listenerMask) != 0 && s->current != nullptr)
            sourceChannels = std::max(sourceChannels, channelsFromFormat(s->current->format));
    const int deviceChannels = channelsFromFormat(device->format);
    const int deviceBytes = bytesFromFormat(device->format);
    // The buffers have to start at zero because Mix adds into them.
    mixer->ResizeAndClearBuffers(sourceChannels, deviceChannels, frames);
    // The temporary buffer takes the resampled frames of one source at a
    // time, in the source's own channel count.
    AudioBuffer& temp = mixer->GetTempMixBuffer();

    for (ALsource* s : context->playing) {
        if ((s->listenerMask & device->listenerMask) == 0) continue;
        if (s->bus == nullptr) s->bus = mixer->GetMainBus();
        // With a listener mask of 1 the source goes into its bus and through the bus graph; for
        // other masks it lands in the bypass buffer, which is output as it is.
        float* target =
            device->listenerMask == 1 ? s->bus->GetMixBuffer().GetData() : mixer->GetBypassBuffer().GetData();
        ALbuffer* buffer = s->current;
        if (buffer == nullptr) continue;
        int n = frames;
        s->lateStartFrames = 0;
        const int64_t lastMix = g_mixerTimestamp.load();
        // A source at its very beginning that was started after the last mix enters part way into
        // the block. At 48000 Hz, 5 ms after that mix gives 240 frames: of 1024, the first 240
        // stay empty and n is 784. lateStartFrames tells aluAdvanceSource to move by 784 only.
        if (s->offset == 0 && lastMix > 0) {
            const double d = double(s->startTime - lastMix) / 1e9 * double(buffer->frequency);
            const int64_t late = int64_t(d);
            if (late > 0 && late < frames) {
                target += late * deviceChannels;
                n = frames - int(late);
                s->lateStartFrames = n;
            }
        }
        const bool first = s->firstMix;
        // On the first block the ramp starts from this block's own gains, so nothing left from an
        // earlier playback is heard as a slide.
        if (first) {
            s->appliedGain = s->targetGain;
            s->calcSourceParams(context, device, s->targetGain, &s->mixing, panning);
            s->firstMix = false;
        }
        SMixingParams params;
        s->calcSourceParams(context, device, s->targetGain, &params, panning);
        const int channels = channelsFromFormat(buffer->format);
        const int bytes = bytesFromFormat(buffer->format);
        const Resampler resample = channels <= 2 && bytes <= 4 ? g_convertResampleFunct[channels][bytes] : nullptr;
        if (resample == nullptr) {
            vxal::log::_prelog(vxal::kLogError, "no mixing function for %d source channels %d source bytes\n", channels,
                               bytes);
            continue;
        }
        // Must be set before resampling, since Step reads it there and again in aluAdvanceSource.
        s->appliedPitchFactor = params.pitchFactor;
        const int produced = resample(temp.GetData(), n, buffer, s, device);
        // With panning the gains slide from the last block's values; without it start and target
        // are the same array and the gain changes at once.
        float* current = panning ? s->mixing.gains : params.gains;
        Mix(device, channels, temp.GetData(), deviceChannels, target, current, params.gains, first ? 0 : n, 0,
            std::min(n, produced));
        s->mixing = params;
        // A fading source has a target of 0, so one mixed block brings appliedGain to 0, and that
        // is what aluAdvanceSource takes as the end of the fade.
        s->appliedGain = s->targetGain;
    }
    // From here on no source is touched, so calls on sources need not wait for the bus graph.
    context->lock.unlock();

    const float* result = mixer->GetBypassBuffer().GetData();
    if (device->listenerMask == 1) {
        // The last source's frames in temp are no longer needed, so it is reused for the output,
        // now in the device's channel count.
        temp.ExpandToFit(deviceChannels, frames);
        mixer->Process(temp.GetData(), deviceChannels, frames);
        Engine* engine = Engine::Get();
        if (engine != nullptr && engine->GetDebugMode()) engine->StoreDebugSignal(temp);
        result = temp.GetData();
    }
    const size_t samples = size_t(deviceChannels) * size_t(frames);
    if (deviceBytes == 4) {
        std::memcpy(destination, result, samples * sizeof(float));
    } else if (deviceBytes == 2) {
        auto* out = static_cast<int16_t*>(destination);
        for (size_t i = 0; i < samples; ++i) {
            // Full scale would give 32768, one more than int16_t holds, so 1.0 is clamped to 32767
            // while 0.5 becomes 16384.
            const float v = std::min(32767.0f, std::max(-32768.0f, result[i] * 32768.0f));
            out[i] = int16_t(v);
        }
    }
    if (device->listenerMask == 1) {
        const int64_t now = SteadyNowNs();
        g_mixerTimestamp = now;
        DeviceListener::FinishedMix(now, frames, int(device->frequency));
    }
    mixer->unlock();
}

void aluAdvanceSource(ALCdevice_struct* device, int frames) {
    ALCcontext_struct* context = g_pCurrentContext;
    if (context == nullptr) return;
    std::vector<uint32_t> finished;
    context->lock.lock();
    for (ALsource* s : context->sources) {
        if (s->state == AL_FADING && s->appliedGain == 0.0f) {
            context->HandleSourceDeinit(s);
            continue;
        }
        if (s->state != AL_PLAYING || s->current == nullptr) continue;
        const uint64_t n = s->lateStartFrames > 0 ? uint64_t(s->lateStartFrames) : uint64_t(std::max(frames, 0));
        // The same sum the resampler made, in one go: 1024 frames at step 15052 from fraction 0
        // are 940 whole frames, with 12288 carried over as the new fraction.
        const uint64_t total = n * s->Step(device) + s->fraction;
        const uint64_t advance = total >> kFracBits;
        s->fraction = uint32_t(total) & kFracMask;
        uint64_t offset = uint64_t(s->offset) + advance;
        uint64_t old = s->offset;
        for (;;) {
            ALbuffer* b = s->current;
            if (s->looping && b->loopEnd > b->loopStart && offset >= b->loopEnd && old < b->loopEnd) {
                offset = (offset - b->loopEnd) % (b->loopEnd - b->loopStart) + b->loopStart;
                old = offset;
                continue;
            }
            if (offset < b->length) break;
            // Only a streaming source goes on through its queue; any other ends with its buffer.
            if (s->sourceType != AL_STREAMING) {
                context->HandleSourceDeinit(s);
                offset = 0;
                break;
            }
            // The frames beyond the end carry over into the next buffer. If none is queued yet
            // they stay as the offset, so the buffer that arrives later starts at the right frame.
            offset -= b->length;
            old = 0;
            ALbuffer* next = b->queueNext;
            s->current = next;
            if (next == nullptr) {
                // An empty queue means the end only when no more data can come; otherwise the
                // source waits as pending until BufferNewData brings some.
                if (s->bufferQueue == nullptr ||
                    (s->bufferQueue->GetFlags() & (BufferQueue::AtEnd | BufferQueue::DecoderDone))) {
                    context->HandleSourceDeinit(s);
                } else {
                    s->processed += 1;
                    s->FastUnqueue(context);
                    s->TransitionToWaiting(context);
                }
                break;
            }
            s->processed += 1;
            s->FastUnqueue(context);
        }
        // HandleSourceDeinit has reset the offset of a stopped source, and that must not be
        // overwritten.
        if (s->state != AL_STOPPED) s->offset = uint32_t(offset);
    }
    // The sources that stopped are handed over once the context is let go:
    // the manager's lock is never taken inside the context's.
    finished.swap(context->finished);
    context->lock.unlock();
    if (!finished.empty()) g_EndOfPlaybackManager.QueueFinishedSources(finished);
}
