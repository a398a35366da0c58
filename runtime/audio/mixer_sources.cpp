// Sources: their parameters, states and queues, play, pause, stop and fade,
// synchronised starts (M1, M6).
#include <algorithm>
#include <cmath>

#include "runtime/audio/buffer_queue.h"
#include "runtime/audio/mixer.h"

namespace {

bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }  // false for NaN
bool AtLeastZero(float v) { return v >= 0.0f; }

// Returns void so that setters can leave with "return Report(...)"; the error is kept on the
// current context.
void Report(int code) { alSetError(g_pCurrentContext, code); }

// Runs `fn` on the current context's source `id` under its lock; an
// unknown id does nothing.
template <typename Fn>
void WithSource(uint32_t id, Fn fn) {
    ALCcontext_struct* context = g_pCurrentContext;
    // The lock is built before the null test, so ContextLock has to accept a null context.
    // Functions here also call each other while holding it, which requires a lock that the same
    // thread can take again.
    ContextLock hold(context);
    if (context == nullptr) return;
    if (ALsource* s = context->FindSource(id)) fn(context, s);
}

// The same for a reading function: a null output reports 0xA003 and an
// unknown id 0xA001.
template <typename T, typename Fn>
void ReadSource(uint32_t id, T* out, Fn fn) {
    ALCcontext_struct* context = g_pCurrentContext;
    ContextLock hold(context);
    if (context == nullptr) return;
    if (out == nullptr) return Report(AL_INVALID_VALUE);
    ALsource* s = context->FindSource(id);
    if (s == nullptr) return Report(AL_INVALID_NAME);
    fn(s);
}

// Gives a pending source the state it was waiting for. One that was paused while waiting becomes
// paused and stays out of playing, so it is not mixed.
void Resume(ALCcontext_struct* context, ALsource* s) {
    s->state = s->resumeState;
    s->resumeState = 0;
    if (s->state == AL_PLAYING) context->playing.insert(s);
}

}  // namespace

// Linear search; the caller holds the context's lock. Deleted sources have left the list, so their
// ids yield null.
ALsource* ALCcontext_struct::FindSource(uint32_t id) {
    for (ALsource* s : sources)
        if (s->id == id) return s;
    return nullptr;
}

// The common end of a playback, whether by running out, fading or being stopped. It erases from
// playing, so it must not be called while that set is being iterated; walking sources is fine, as
// that list does not change here. The id goes into finished, from which aluAdvanceSource reports
// it.
void ALCcontext_struct::HandleSourceDeinit(ALsource* s) {
    if (s->sourceType == AL_STREAMING) {
        // Marking everything processed makes FastUnqueue empty the whole queue. This has to come
        // before ReleaseBufferQueue, which drops the pointer through which the buffers are handed
        // back.
        s->processed = s->queued;
        s->FastUnqueue(this);
        s->ReleaseBufferQueue();
    } else {
        s->current = nullptr;
    }
    s->state = AL_STOPPED;
    s->resumeState = 0;
    s->offset = 0;
    s->fraction = 0;
    s->sourceType = AL_UNDETERMINED;
    s->bus = nullptr;
    // The links are cut in both directions, so no source keeps a pointer to a partner that has
    // ended. Former observers carry on as independent sources.
    if (s->syncTarget != nullptr) {
        s->syncTarget->RemoveObserver(s);
        s->syncTarget = nullptr;
    }
    for (ALsource* o : s->observers) o->syncTarget = nullptr;
    s->observers.clear();
    playing.erase(s);
    finished.push_back(s->id);
}

// Takes the processed buffers off the front of the queue, oldest first, hands each back to the
// buffer queue if there is one, and notes its id when notifications are on.
void ALsource::FastUnqueue(ALCcontext_struct* context) {
    while (processed > 0 && queueHead != nullptr) {
        ALbuffer* b = queueHead;
        queueHead = b->queueNext;
        if (queueHead != nullptr) queueHead->queuePrev = nullptr;
        else queueTail = nullptr;
        // Cleared links are what allows the buffer to be queued again; vxalSourceQueueBuffers
        // passes over a linked one.
        b->queueNext = b->queuePrev = nullptr;
        if (current == b) current = nullptr;
        --queued;
        --processed;
        if (bufferQueue != nullptr) bufferQueue->ReturnFreeBuffer(b->id);
        if (bufferNotifications) context->processedBuffers[id].push_back(b->id);
    }
    // With the queue empty, a count left too high must not eat buffers queued later.
    if (queueHead == nullptr) processed = 0;
}

// The source does not delete the queue; it sets SourceDone on it and forgets it.
void ALsource::ReleaseBufferQueue() {
    if (bufferQueue != nullptr) bufferQueue->SetFlag(BufferQueue::SourceDone);
    bufferQueue = nullptr;
}

// Parks a source that lacks data and remembers whether it was playing or paused. A source already
// pending is left alone, since storing its state again would lose the one to return to.
void ALsource::TransitionToWaiting(ALCcontext_struct* context) {
    if (state == AL_PLAYING) context->playing.erase(this);
    if (state == AL_PLAYING || state == AL_PAUSED) {
        resumeState = state;
        state = AL_PENDING;
    }
}

// Called on the target of a synchronised group. The group runs only while the target and all its
// observers have a buffer: if one runs dry, the others are parked with it, and they resume
// together.
void ALsource::CheckObservers(ALCcontext_struct* context) {
    bool ready = current != nullptr;
    for (ALsource* o : observers) ready = ready && o->current != nullptr;
    if (ready) {
        if (state == AL_PENDING) Resume(context, this);
        for (ALsource* o : observers)
            if (o->state == AL_PENDING) Resume(context, o);
        return;
    }
    TransitionToWaiting(context);
    for (ALsource* o : observers) o->TransitionToWaiting(context);
}

// Runs once per mix for each active source, under the context's lock. It queues the decoded pieces
// and then decides whether the source can leave the pending state.
void ALsource::BufferNewData(ALCcontext_struct* context) {
    while (bufferQueue != nullptr) {
        DecodingBuffer* piece = bufferQueue->GetFilledBuffer();
        if (piece == nullptr) break;
        // The piece is filled before it is queued, because queueing can make it the current buffer
        // at once.
        vxalBufferData(*piece);
        __CheckAL("Buffering data", "runtime/audio/mixer_sources.cpp", "BufferNewData", __LINE__);
        const uint32_t pieceId = piece->GetId();
        vxalSourceQueueBuffers(id, 1, &pieceId);
        __CheckAL("Queueing buffer", "runtime/audio/mixer_sources.cpp", "BufferNewData", __LINE__);
    }
    // An observer leaves the decision to its target. When a later member of the group gets its
    // data in the same pass, its own call repeats the check, so the group need not wait for
    // another block.
    if (syncTarget != nullptr) {
        syncTarget->CheckObservers(context);
    } else if (!observers.empty()) {
        CheckObservers(context);
    } else if (state == AL_PENDING) {
        if (current != nullptr)
            Resume(context, this);
        else if (bufferQueue != nullptr && (bufferQueue->GetFlags() & (BufferQueue::AtEnd | BufferQueue::DecoderDone)))
            context->HandleSourceDeinit(this);
    }
}

// Position in seconds, with waypoints translating a played frame into another timeline. With a
// waypoint (1000, 50000) and an offset of 1500 the frame is 50000 + 500 = 50500, about 1.052 s at
// 48000 Hz.
float ALsource::GetSecondsOffset() const {
    if (current == nullptr || state == AL_INITIAL || state == AL_STOPPED || state == AL_FADING) return 0.0f;
    int64_t frames = offset;
    if (sourceType != AL_STATIC && current->waypoints != nullptr && !current->waypoints->empty()) {
        const std::pair<int64_t, int64_t>* last = nullptr;
        // The last match in list order wins, so waypoints have to be in ascending order.
        for (const auto& w : *current->waypoints)
            if (w.first <= int64_t(offset)) last = &w;
        if (last != nullptr) frames = last->second + (int64_t(offset) - last->first);
    }
    return float(frames) / float(current->frequency);
}

void vxalGenSources(int n, uint32_t* ids) {
    ALCcontext_struct* context = g_pCurrentContext;
    ContextLock hold(context);
    if (context == nullptr || n <= 0) return;
    for (int i = 0; i < n; ++i) {
        ALsource* s;
        // Recycled sources are used first and keep their ids, so an id can come back after its
        // source was deleted.
        if (!context->recycled.empty()) {
            s = context->recycled.back();
            context->recycled.pop_back();
        } else {
            s = new ALsource;
            s->observers.max_load_factor(1.0f);
            s->id = context->nextSourceId++;
        }
        context->sources.push_back(s);
        ids[i] = s->id;
    }
}

// Deleted sources are moved to recycled rather than freed, and leave playing first so that the
// mixer no longer visits them. Unknown ids are ignored.
void vxalDeleteSources(int n, const uint32_t* ids) {
    ALCcontext_struct* context = g_pCurrentContext;
    ContextLock hold(context);
    if (context == nullptr || n <= 0) return;
    int moved = 0;
    for (auto it = context->sources.begin(); it != context->sources.end() && moved < n;) {
        if (std::find(ids, ids + n, (*it)->id) != ids + n) {
            context->playing.erase(*it);
            context->recycled.push_back(*it);
            it = context->sources.erase(it);
            ++moved;
        } else {
            ++it;
        }
    }
}

int vxalIsSource(uint32_t id) {
    ALCcontext_struct* context = g_pCurrentContext;
    ContextLock hold(context);
    return context != nullptr && context->FindSource(id) != nullptr ? 1 : 0;
}

namespace {

// A fresh start only makes the source pending, even with a buffer attached; BufferNewData moves it
// into playing at the next mix. Playing and fading sources are left as they are.
void Play(ALCcontext_struct* context, ALsource* s) {
    auto start = [&] {
        s->listenerMask = context->currentListenerMask;
        // aluMixData compares this time with its last mix to place the start inside the block.
        s->startTime = g_audioTimestamp;
        s->firstMix = true;
        s->lateStartFrames = 0;
    };
    switch (s->state) {
    case AL_INITIAL:
    case AL_STOPPED:
        s->state = AL_PENDING;
        s->resumeState = AL_PLAYING;
        start();
        break;
    // With its buffer still there, a paused source goes straight back into playing; firstMix makes
    // it enter at its current gain without a ramp.
    case AL_PAUSED:
        start();
        if (s->current != nullptr) {
            s->state = AL_PLAYING;
            context->playing.insert(s);
        } else {
            s->state = AL_PENDING;
            s->resumeState = AL_PLAYING;
        }
        break;
    // Only the state to resume into changes, so the start time of the earlier call stays.
    case AL_PENDING: s->resumeState = AL_PLAYING; break;
    default: break;
    }
}

// A pending source goes on waiting for data but will come up paused.
void Pause(ALCcontext_struct* context, ALsource* s) {
    context->playing.erase(s);
    if (s->state == AL_PLAYING) s->state = AL_PAUSED;
    else if (s->state == AL_PENDING) s->resumeState = AL_PAUSED;
}

// A stop asked for by the library, which reports the playback's end itself
// as it asks: the source does not wait in the finished list for the next
// mix, where its name could end the next playback the library starts on it.
void StopNow(ALCcontext_struct* context, ALsource* s) {
    context->HandleSourceDeinit(s);
    // Removes the id HandleSourceDeinit has just appended, and so relies on finished being added
    // to at its back.
    context->finished.pop_back();
}

void Stop(ALCcontext_struct* context, ALsource* s) {
    context->playing.erase(s);
    if (s->state == AL_PLAYING || s->state == AL_PAUSED || s->state == AL_PENDING || s->state == AL_FADING)
        StopNow(context, s);
}

// True when the source was active. An audible one starts a fade, which ends after the next mixed
// block, and *stopped is 0. A silent, paused or pending one has nothing to fade and stops at once
// with *stopped 1. A second fade on the same source returns false.
bool Fade(ALCcontext_struct* context, ALsource* s, uint8_t* stopped) {
    if (s->state == AL_PLAYING && s->appliedGain != 0.0f) {
        s->state = AL_FADING;
        s->targetGain = 0.0f;
        *stopped = 0;
        return true;
    }
    if (s->state == AL_PLAYING || s->state == AL_PAUSED || s->state == AL_PENDING) {
        StopNow(context, s);
        *stopped = 1;
        return true;
    }
    return false;
}

// One lock covers the whole list, so no block is mixed between the first source and the last, and
// sources played in one call start together. Unknown ids are skipped, and i still matches the
// caller's array.
template <typename Fn>
void ForEach(int n, const uint32_t* ids, Fn fn) {
    ALCcontext_struct* context = g_pCurrentContext;
    ContextLock hold(context);
    if (context == nullptr) return;
    for (int i = 0; i < n; ++i)
        if (ALsource* s = context->FindSource(ids[i])) fn(context, s, i);
}

}  // namespace

void vxalSourcePlay(uint32_t id) { vxalSourcePlayv(1, &id); }
void vxalSourcePlayv(int n, const uint32_t* ids) {
    ForEach(n, ids, [](ALCcontext_struct* c, ALsource* s, int) { Play(c, s); });
}
void vxalSourcePause(uint32_t id) { vxalSourcePausev(1, &id); }
void vxalSourcePausev(int n, const uint32_t* ids) {
    ForEach(n, ids, [](ALCcontext_struct* c, ALsource* s, int) { Pause(c, s); });
}
void vxalSourceStop(uint32_t id) { vxalSourceStopv(1, &id); }
void vxalSourceStopv(int n, const uint32_t* ids) {
    ForEach(n, ids, [](ALCcontext_struct* c, ALsource* s, int) { Stop(c, s); });
}
void vxalSourceFade(uint32_t id, uint8_t* stopped) { vxalSourceFadev(1, &id, stopped); }
void vxalSourceFadev(int n, const uint32_t* ids, uint8_t* stopped) {
    ForEach(n, ids, [stopped](ALCcontext_struct* c, ALsource* s, int i) {
        uint8_t answer = 0;
        // Entries for unknown or inactive sources are not written, so the caller has to give them
        // a value beforehand.
        if (Fade(c, s, &answer) && stopped != nullptr) stopped[i] = answer;
    });
}

// Starting a source from initial, stopped or paused sets the mask to the context's current one, so
// a mask of its own has to be set after the play call.
void vxalSourceSetListenerMask(uint32_t id, uint32_t mask) {
    ForEach(1, &id, [mask](ALCcontext_struct*, ALsource* s, int) { s->listenerMask = mask; });
}

void vxalSourcei(uint32_t id, int parameter, int value) {
    WithSource(id, [&](ALCcontext_struct* context, ALsource* s) {
        switch (parameter) {
        case AL_SOURCE_RELATIVE:
        case AL_LOOPING:
        case AL_BUFFER_NOTIFICATIONS:
            if (value != 0 && value != 1) return Report(AL_INVALID_VALUE);
            (parameter == AL_SOURCE_RELATIVE ? s->relative : parameter == AL_LOOPING ? s->looping
                                                                                     : s->bufferNotifications) =
                value == 1;
            break;
        case AL_BUFFER: {
            // The buffer can be exchanged only while the source is at rest, as the mixer would
            // otherwise lose its place in it. A value of 0 detaches the buffer.
            if (s->state != AL_INITIAL && s->state != AL_STOPPED) return Report(AL_INVALID_VALUE);
            ALbuffer* b = value != 0 ? context->FindBuffer(uint32_t(value)) : nullptr;
            s->current = b;
            s->offset = 0;
            if (b == nullptr) s->processed = 0;
            break;
        }
        case AL_SOURCE_TYPE:
            if (value != AL_STATIC && value != AL_STREAMING && value != AL_UNDETERMINED) return Report(AL_INVALID_VALUE);
            // The type decides what happens at the end of a buffer: a streaming source unqueues it
            // and goes on, the others stop.
            s->sourceType = value;
            break;
        case AL_SYNC_TARGET: {
            ALsource* t = context->FindSource(uint32_t(value));
            if (t == nullptr) return Report(AL_INVALID_VALUE);
            // The source leaves its old target before joining a new one, so it is never an
            // observer of two. Naming the source itself just removes the link.
            if (s->syncTarget != nullptr) s->syncTarget->RemoveObserver(s);
            s->syncTarget = nullptr;
            if (t != s) {
                s->syncTarget = t;
                t->observers.insert(s);
            }
            break;
        }
        case AL_DISTANCE_MODEL: s->distanceModel = value; break;
        case AL_DIRECT_CHANNELS:
            if (value != 0) s->direct = true;
            break;
        default: Report(AL_INVALID_ENUM); break;
        }
    });
}

void vxalSourcef(uint32_t id, int parameter, float value) {
    WithSource(id, [&](ALCcontext_struct*, ALsource* s) {
        // Stores the value only when its range test passed; a refused value reports the error and
        // leaves the field unchanged.
        auto store = [&](float& field, bool ok) {
            if (!ok) return Report(AL_INVALID_VALUE);
            field = value;
        };
        switch (parameter) {
        case AL_CONE_INNER_ANGLE: store(s->coneInner, InRange(value, 0, 360)); break;
        case AL_CONE_OUTER_ANGLE: store(s->coneOuter, InRange(value, 0, 360)); break;
        case AL_PITCH: store(s->pitch, AtLeastZero(value)); break;
        case AL_GAIN:
            if (!AtLeastZero(value)) return Report(AL_INVALID_VALUE);
            // A gain set during a fade is dropped, or the source would never reach the 0 that ends
            // it.
            if (s->state != AL_FADING) s->targetGain = value;
            break;
        case AL_MIN_GAIN: store(s->minGain, InRange(value, 0, 1)); break;
        case AL_MAX_GAIN: store(s->maxGain, InRange(value, 0, 1)); break;
        case AL_REFERENCE_DISTANCE: store(s->referenceDistance, AtLeastZero(value)); break;
        case AL_ROLLOFF_FACTOR: store(s->rolloff, AtLeastZero(value)); break;
        case AL_CONE_OUTER_GAIN: store(s->coneOuterGain, InRange(value, 0, 1)); break;
        case AL_MAX_DISTANCE: store(s->maxDistance, AtLeastZero(value)); break;
        case AL_DOPPLER_FACTOR: store(s->dopplerFactor, InRange(value, 0, 1)); break;
        case AL_SEC_OFFSET:
        case AL_SAMPLE_OFFSET: {
            if (!AtLeastZero(value)) return Report(AL_INVALID_VALUE);
            if (s->current == nullptr) break;
            const float frames = parameter == AL_SEC_OFFSET ? value * float(s->current->frequency) : value;
            // The offset counts within the current buffer: 0.5 s at 44100 Hz is frame 22050. A
            // position past the end is held at the length, from where the resampler goes on to the
            // next buffer or yields nothing.
            s->offset = frames >= float(s->current->length) ? s->current->length : uint32_t(frames);
            break;
        }
        case AL_BYTE_OFFSET:
            if (!AtLeastZero(value)) Report(AL_INVALID_VALUE);
            break;
        default: Report(AL_INVALID_ENUM); break;
        }
    });
}

void vxalSource3f(uint32_t id, int parameter, float x, float y, float z) {
    WithSource(id, [&](ALCcontext_struct*, ALsource* s) {
        float* target = parameter == AL_POSITION    ? s->position
                        : parameter == AL_DIRECTION ? s->direction
                        : parameter == AL_VELOCITY  ? s->velocity
                                                    : nullptr;
        if (target == nullptr) return Report(AL_INVALID_ENUM);
        target[0] = x;
        target[1] = y;
        target[2] = z;
    });
}

void vxalSourced(uint32_t id, int parameter, double value) {
    WithSource(id, [&](ALCcontext_struct*, ALsource* s) {
        // Loop points belong to the buffer, so a change reaches every source that plays it.
        // Without a current buffer the call does nothing.
        if (parameter == AL_LOOP_START) {
            if (s->current != nullptr) s->current->SetLoopStart(value);
        } else if (parameter == AL_LOOP_END) {
            if (s->current != nullptr) s->current->SetLoopEnd(value);
        } else {
            Report(AL_INVALID_ENUM);
        }
    });
}

void vxalSourcePtr(uint32_t id, int parameter, void* value) {
    ALCcontext_struct* context = g_pCurrentContext;
    ContextLock hold(context);
    if (context == nullptr) return;
    ALsource* s = context->FindSource(id);
    if (s == nullptr) return Report(AL_INVALID_NAME);
    // A null bus is allowed: aluMixData then puts the source on the main bus.
    if (parameter == AL_SOURCE_BUS) s->bus = static_cast<AudioBus*>(value);
    else if (parameter == AL_SOURCE_BUFFER_QUEUE) s->bufferQueue = static_cast<BufferQueue*>(value);
    else Report(AL_INVALID_ENUM);
}

void vxalGetSourcei(uint32_t id, int parameter, int* out) {
    ReadSource(id, out, [&](ALsource* s) {
        switch (parameter) {
        case AL_SOURCE_RELATIVE: *out = s->relative; break;
        case AL_LOOPING: *out = s->looping; break;
        // Answers whether a buffer is attached, not which one.
        case AL_BUFFER: *out = s->current != nullptr ? 1 : 0; break;
        case AL_SOURCE_STATE: *out = s->state; break;
        case AL_BUFFERS_QUEUED: *out = s->queued; break;
        case AL_BUFFERS_PROCESSED: *out = s->processed; break;
        case AL_RESUME_STATE: *out = s->resumeState; break;
        case AL_SOURCE_TYPE: *out = s->sourceType; break;
        case AL_SYNC_TARGET:
        case AL_BUFFER_NOTIFICATIONS: *out = s->bufferNotifications; break;
        case AL_DISTANCE_MODEL: *out = s->distanceModel; break;
        // The float getter does the work, taking the lock a second time. Fractions are cut off, so
        // 1.9 reads as 1, and values too large for an int are held at INT32_MAX.
        case AL_CONE_INNER_ANGLE:
        case AL_CONE_OUTER_ANGLE:
        case AL_REFERENCE_DISTANCE:
        case AL_ROLLOFF_FACTOR:
        case AL_MAX_DISTANCE:
        case AL_SEC_OFFSET:
        case AL_SAMPLE_OFFSET:
        case AL_BYTE_OFFSET:
        case AL_DOPPLER_FACTOR: {
            float f = 0.0f;
            vxalGetSourcef(id, parameter, &f);
            *out = f >= 2147483647.0f ? INT32_MAX : int(f);
            break;
        }
        default: Report(AL_INVALID_ENUM); break;
        }
    });
}

void vxalGetSourcef(uint32_t id, int parameter, float* out) {
    ReadSource(id, out, [&](ALsource* s) {
        switch (parameter) {
        case AL_CONE_INNER_ANGLE: *out = s->coneInner; break;
        case AL_CONE_OUTER_ANGLE: *out = s->coneOuter; break;
        case AL_PITCH: *out = s->pitch; break;
        // Reads the gain last mixed, so a value just set with vxalSourcef shows only after the
        // next block.
        case AL_GAIN: *out = s->appliedGain; break;
        case AL_MIN_GAIN: *out = s->minGain; break;
        case AL_MAX_GAIN: *out = s->maxGain; break;
        case AL_REFERENCE_DISTANCE: *out = s->referenceDistance; break;
        case AL_ROLLOFF_FACTOR: *out = s->rolloff; break;
        case AL_CONE_OUTER_GAIN: *out = s->coneOuterGain; break;
        case AL_MAX_DISTANCE: *out = s->maxDistance; break;
        case AL_DOPPLER_FACTOR: *out = s->dopplerFactor; break;
        case AL_SEC_OFFSET: *out = s->GetSecondsOffset(); break;
        // A pending source reads as 0 here, while GetSecondsOffset still answers for one that has
        // a buffer.
        case AL_SAMPLE_OFFSET:
            *out = s->state == AL_PLAYING || s->state == AL_PAUSED ? float(s->offset) : 0.0f;
            break;
        case AL_BYTE_OFFSET: *out = 0.0f; break;
        default: Report(AL_INVALID_ENUM); break;
        }
    });
}

// Appends buffers in the order given. The links are stored in the buffers themselves, so a buffer
// can be in one queue at a time.
void vxalSourceQueueBuffers(uint32_t id, int n, const uint32_t* ids) {
    WithSource(id, [&](ALCcontext_struct* context, ALsource* s) {
        for (int i = 0; i < n; ++i) {
            ALbuffer* b = context->FindBuffer(ids[i]);
            // A buffer already queued somewhere stays where it is (M3).
            if (b == nullptr || b->queuePrev != nullptr || b->queueNext != nullptr || s->queueHead == b) continue;
            b->queuePrev = s->queueTail;
            if (s->queueTail != nullptr) s->queueTail->queueNext = b;
            else s->queueHead = b;
            s->queueTail = b;
            ++s->queued;
            // A source that had run dry gets its read buffer back here, which is what lets
            // BufferNewData resume it.
            if (s->current == nullptr) s->current = s->queueHead;
        }
    });
}

void vxalSourceUnqueueBuffers(uint32_t id, int n, uint32_t* ids) {
    WithSource(id, [&](ALCcontext_struct*, ALsource* s) {
        // Asking for more than has been processed is refused as a whole; no buffer is removed and
        // ids stays unwritten.
        if (n > s->processed) return Report(AL_INVALID_VALUE);
        for (int i = 0; i < n && s->queueHead != nullptr; ++i) {
            ALbuffer* b = s->queueHead;
            s->queueHead = b->queueNext;
            if (s->queueHead != nullptr) s->queueHead->queuePrev = nullptr;
            else s->queueTail = nullptr;
            b->queueNext = b->queuePrev = nullptr;
            if (s->current == b) s->current = nullptr;
            ids[i] = b->id;
            --s->queued;
            --s->processed;
        }
    });
}

// Throws away everything decoded or queued and leaves the source waiting for new data, for
// instance after a jump in the stream.
void vxalSourceInvalidateBuffers(uint32_t id) {
    ALCcontext_struct* context = g_pCurrentContext;
    ContextLock hold(context);
    if (context == nullptr) return;
    ALsource* s = context->FindSource(id);
    if (s == nullptr) return Report(AL_INVALID_NAME);
    // The filled pieces are reclaimed too, or the next mix would queue the old sound again.
    if (s->bufferQueue != nullptr) s->bufferQueue->ReclaimFilledBuffers();
    s->processed = s->queued;
    s->FastUnqueue(context);
    // Both parts of the position are reset, so the new data plays from its first frame.
    s->offset = 0;
    s->fraction = 0;
    // A source already pending keeps its resumeState; overwriting it with pending would leave it
    // nothing to resume to.
    if (s->state != AL_PENDING) {
        context->playing.erase(s);
        s->resumeState = s->state;
        s->state = AL_PENDING;
    }
}
