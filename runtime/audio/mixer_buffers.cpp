// Sample buffers: the formats, the buffer list of the context and the buffer
// functions (M3, M4).
#include <algorithm>

#include "runtime/audio/buffer_queue.h"
#include "runtime/audio/mixer.h"

// Keeps the current context's sample buffers in a doubly linked list and translates format codes
// into channel counts and sample widths. Generated ids are what callers hold; the functions taking
// one id resolve it through FindBuffer while they hold the context lock. Both upload functions go
// through Fill, which checks everything before it writes, so a rejected upload leaves the buffer
// as it was. Without a current context the entry points do nothing, and the query for a valid id
// answers 0.
int LayoutIndex(int channels) {
    switch (channels) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 6: return 3;
    case 7: return 4;
    case 8: return 5;
    default: return -1;
    }
}

int channelsFromFormat(int format) {
    switch (format) {
    case 0x1100: case 0x1101: case 0x10010: case 0x10012: return 1;
    case 0x1102: case 0x1103: case 0x10011: case 0x10013: return 2;
    case 0x10004: case 0x10005: case 0x1204: case 0x1205: case 0x1206: return 4;
    case 0x120A: case 0x120B: case 0x120C: return 6;
    case 0x120D: case 0x120E: case 0x120F: return 7;
    case 0x1210: case 0x1211: case 0x1212: return 8;
    default: return 0;
    }
}

// Lists the same codes as channelsFromFormat, so a code is known to both or to neither. Their
// product is the frame size: 0x120B has 6 channels of 2 bytes, hence 12 bytes. A code added to one
// switch alone would give a frame size of 0.
int bytesFromFormat(int format) {
    switch (format) {
    case 0x1100: case 0x1102: case 0x10004: case 0x1204: case 0x120A: case 0x120D: case 0x1210: return 1;
    case 0x1101: case 0x1103: case 0x10005: case 0x1205: case 0x120B: case 0x120E: case 0x1211: return 2;
    case 0x10010: case 0x10011: case 0x1206: case 0x120C: case 0x120F: case 0x1212: return 4;
    case 0x10012: case 0x10013: return 8;
    default: return 0;
    }
}

// Keeps the start at least one frame before the loop end, or before the buffer's end when loopEnd
// is 0. At 48000 Hz, 0.5 s asks for frame 24000; with loopEnd 20000 the result is 19999.
void ALbuffer::SetLoopStart(double seconds) {
    uint32_t limit = loopEnd != 0 ? loopEnd : length;
    if (limit >= 1) limit -= 1;
    const double frames = double(frequency) * seconds;
    // A negative or huge time gives the limit (the frame index is unsigned).
    const uint32_t start = frames >= 0.0 && frames < 4294967296.0 ? uint32_t(frames) : UINT32_MAX;
    loopStart = std::min(start, limit);
}

// Zero means the whole length, and the end stays above loopStart. At 1000 Hz with length 1000 and
// loopStart 400, 0.2 s asks for 200 and gets 401. As each setter clamps against the other's
// current value, a loop that moves later needs its end set first: going from 100-200 to 500-600, a
// start set first would stop at 199.
void ALbuffer::SetLoopEnd(double seconds) {
    const double frames = double(frequency) * seconds;
    uint32_t end = frames >= 0.0 && frames < 4294967296.0 ? uint32_t(frames) : UINT32_MAX;
    if (end == 0) end = length;
    const uint32_t lower = std::min(length, loopStart + 1);
    loopEnd = std::min(length, std::max(end, lower));
}

// Id 0 is reserved for "no buffer". The search takes no lock itself, so the caller must hold the
// context's lock while it uses the result.
ALbuffer* ALCcontext_struct::FindBuffer(uint32_t id) {
    if (id == 0) return nullptr;
    for (ALbuffer* b = bufferHead; b != nullptr; b = b->next)
        if (b->id == id) return b;
    return nullptr;
}

void vxalGenBuffers(int n, uint32_t* ids) {
    ALCcontext_struct* context = g_pCurrentContext;
    ContextLock hold(context);
    if (context == nullptr || n <= 0) return;
    for (int i = 0; i < n; ++i) {
        auto* buffer = new ALbuffer;
        buffer->id = context->nextBufferId++;
        buffer->prev = context->bufferTail;
        if (context->bufferTail != nullptr) context->bufferTail->next = buffer;
        else context->bufferHead = buffer;
        context->bufferTail = buffer;
        ids[i] = buffer->id;
    }
}

// Walks the list and looks up each buffer in ids, so unknown or repeated ids are ignored without
// an error.
void vxalDeleteBuffers(int n, const uint32_t* ids) {
    ALCcontext_struct* context = g_pCurrentContext;
    ContextLock hold(context);
    if (context == nullptr || n <= 0) return;
    ALbuffer* b = context->bufferHead;
    while (b != nullptr) {
        // Saved first, because b may be deleted before the loop advances.
        ALbuffer* next = b->next;
        if (std::find(ids, ids + n, b->id) != ids + n) {
            if (b->prev != nullptr) b->prev->next = b->next;
            else context->bufferHead = b->next;
            if (b->next != nullptr) b->next->prev = b->prev;
            else context->bufferTail = b->prev;
            // Only data marked through vxalBufferMarkNeedsFreed is released here; otherwise the
            // memory stays with the caller.
            if (b->ownsData) vxal::free(const_cast<void*>(b->data));
            delete b;
        }
        b = next;
    }
}

namespace {

bool Fill(ALCcontext_struct* context, uint32_t id, int format, const void* data, int64_t size, int frequency) {
    ALbuffer* buffer = context->FindBuffer(id);
    if (buffer == nullptr || size < 1) {
        alSetError(context, AL_INVALID_VALUE);
        return false;
    }
    // Uploads are limited to mono and stereo codes. These are known to both format functions, so
    // frameBytes below cannot be 0 and the modulo is valid.
    if (!((format >= 0x1100 && format <= 0x1103) || (format >= 0x10010 && format <= 0x10013))) {
        alSetError(context, AL_INVALID_ENUM);
        return false;
    }
    const int frameBytes = channelsFromFormat(format) * bytesFromFormat(format);
    // Rejects partial frames: 0x1103 has 4-byte frames, so 4096 bytes make 1024 frames while 4098
    // fail. The upper bound on size also protects the narrowing to int32_t.
    if (size % frameBytes != 0 || size > INT32_MAX || frequency < 1 || frequency > kMaxBufferFrequency) {
        alSetError(context, AL_INVALID_VALUE);
        return false;
    }
    // Stores the pointer without copying, so the samples must stay valid as long as the buffer
    // uses them.
    buffer->data = data;
    buffer->format = format;
    buffer->size = int32_t(size);
    // A new upload resets the loop to the whole buffer, so loop points have to be set afterwards.
    buffer->length = buffer->loopEnd = uint32_t(size / frameBytes);
    buffer->frequency = frequency;
    buffer->loopStart = 0;
    return true;
}

}  // namespace

void vxalBufferData(uint32_t id, int format, const void* data, int size, int frequency) {
    ALCcontext_struct* context = g_pCurrentContext;
    ContextLock hold(context);
    if (context == nullptr) return;
    Fill(context, id, format, data, size, frequency);
}

void vxalBufferData(const DecodingBuffer& decoded) {
    ALCcontext_struct* context = g_pCurrentContext;
    ContextLock hold(context);
    if (context == nullptr) return;
    // The waypoints are kept by address, like the samples. The second lookup finds the buffer
    // because Fill has just succeeded under the same lock.
    if (Fill(context, decoded.GetId(), decoded.GetFormat(), decoded.GetData(), decoded.GetUsedSize(),
             decoded.GetSampleRate()))
        context->FindBuffer(decoded.GetId())->waypoints = &decoded.GetWaypoints();
}

// On an error *out is left unwritten. An unknown id gives AL_INVALID_NAME here, whereas an upload
// reports AL_INVALID_VALUE for it.
void vxalGetBufferi(uint32_t id, int parameter, int* out) {
    ALCcontext_struct* context = g_pCurrentContext;
    ContextLock hold(context);
    if (context == nullptr) return;
    if (out == nullptr) {
        alSetError(context, AL_INVALID_VALUE);
        return;
    }
    ALbuffer* buffer = context->FindBuffer(id);
    if (buffer == nullptr) {
        alSetError(context, AL_INVALID_NAME);
        return;
    }
    switch (parameter) {
    case AL_FREQUENCY: *out = buffer->frequency; break;
    case AL_BITS: *out = bytesFromFormat(buffer->format) * 8; break;
    case AL_CHANNELS: *out = channelsFromFormat(buffer->format); break;
    case AL_SIZE: *out = buffer->size; break;
    default: alSetError(context, AL_INVALID_ENUM); break;
    }
}

int vxalIsBuffer(uint32_t id) {
    ALCcontext_struct* context = g_pCurrentContext;
    ContextLock hold(context);
    return context != nullptr && context->FindBuffer(id) != nullptr ? 1 : 0;
}

// Hands the samples to the buffer: vxalDeleteBuffers will pass them to vxal::free, so they must
// come from the matching allocator.
void vxalBufferMarkNeedsFreed(uint32_t id) {
    ALCcontext_struct* context = g_pCurrentContext;
    ContextLock hold(context);
    if (context == nullptr) return;
    if (ALbuffer* buffer = context->FindBuffer(id)) buffer->ownsData = true;
}

void vxalBufferDebugName(uint32_t id, const char* name) {
    ALCcontext_struct* context = g_pCurrentContext;
    ContextLock hold(context);
    if (context == nullptr) return;
    if (ALbuffer* buffer = context->FindBuffer(id)) buffer->debugName = name != nullptr ? name : "";
}
