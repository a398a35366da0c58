// Animations and the animation state: keyed timelines sampled at a time,
// tracks that advance by seconds, cross-fades between the animations of a
// track, and the event keys passed to the listener while the state applies.
#include <algorithm>
#include <cmath>

#include "runtime/skeleton/sk_runtime.h"

namespace {

// Wraps an angle difference into (-180, 180].
float WrapAngle(float r) {
    // The upper end belongs to the range and the lower does not, so -180 goes on and comes out as
    // 180.
    if (r > -180 && r <= 180) return r;  // already wrapped: fmod would change nothing
    // fmod keeps the sign of its input, so the remainder lies between -360 and 360 and one
    // correction is enough: 190 becomes -170, and 540 becomes 180.
    r = std::fmod(r, 360.0f);
    if (r > 180)
        r -= 360;
    else if (r <= -180)
        r += 360;
    return r;
}

// Bezier x(s) for the unit square's curve.
float Bezier(float p1, float p2, float s) {
    const float u = 1 - s;
    // The end points are fixed at 0 and 1, so only the two inner control values are needed.
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}

// The key before `time` (the last key whose time is at or below it); -1 before the first.
int KeyAt(const spTimeline& tl, float time) {
    // The times have to be in ascending order. With keys at 0, 1 and 2, time 1 finds the key at 2
    // as the first later one and returns index 1. Among keys of equal time the last one wins.
    const auto it = std::upper_bound(tl.times.begin(), tl.times.end(), time);
    return int(it - tl.times.begin()) - 1;
}

// Sampled values of a value timeline at `time`; false before its first key.
bool Sample(const spTimeline& tl, float time, float* out, bool angles) {
    const int k = KeyAt(tl, time);
    if (k < 0) return false;
    const size_t s = size_t(tl.stride);
    // Past the last key its values hold, and the curve is not consulted, as there is no next key
    // to lead to.
    if (size_t(k) + 1 >= tl.times.size()) {
        for (size_t i = 0; i < s; ++i) out[i] = tl.values[size_t(k) * s + i];
        return true;
    }
    const float t0 = tl.times[size_t(k)], t1 = tl.times[size_t(k) + 1];
    const float f = spCurve_percent(tl.curves[size_t(k)], t1 > t0 ? (time - t0) / (t1 - t0) : 0);
    for (size_t i = 0; i < s; ++i) {
        const float a = tl.values[size_t(k) * s + i], b = tl.values[(size_t(k) + 1) * s + i];
        // Angles take the short way round: from 170 to -170 the difference of -340 wraps to 20, so
        // halfway gives 180 and not 0.
        out[i] = angles ? a + WrapAngle(b - a) * f : a + (b - a) * f;
    }
    return true;
}

float Mix(float from, float to, float alpha) { return from + (to - from) * alpha; }

// Applies one timeline to the skeleton's current pose. Before the first key, fromSetup decides
// between restoring the setup value and leaving the pose alone, which lets a layered or fading
// animation keep what lies beneath it. At an alpha below 1 numeric values move part of the way,
// while attachments and draw order switch at once.
void ApplyTimeline(const spTimeline& tl, spSkeleton* sk, float time, float alpha, bool fromSetup) {
    // Seven floats fit the widest timeline sampled here, the two-colour one: four for the light
    // colour and three for the dark. A larger stride would overrun the array.
    float v[7];
    switch (tl.type) {
    case SP_TIMELINE_ROTATE: {
        spBone* b = sk->bones[size_t(tl.index)].get();
        if (!Sample(tl, time, v, true)) {
            if (fromSetup) b->rotation = b->data->rotation;
            return;
        }
        // Rotation keys are offsets from the setup rotation, and the blend then turns the shorter
        // way from the current angle.
        const float target = b->data->rotation + v[0];
        b->rotation += WrapAngle(target - b->rotation) * alpha;
        return;
    }
    case SP_TIMELINE_TRANSLATE:
    case SP_TIMELINE_SCALE:
    case SP_TIMELINE_SHEAR: {
        spBone* b = sk->bones[size_t(tl.index)].get();
        const spBoneData* d = b->data;
        // The three kinds differ only in the fields they write and the setup values they start
        // from, so the pointers let one piece of code serve them all.
        float *px, *py, sx, sy;
        if (tl.type == SP_TIMELINE_TRANSLATE)
            px = &b->x, py = &b->y, sx = d->x, sy = d->y;
        else if (tl.type == SP_TIMELINE_SCALE)
            px = &b->scaleX, py = &b->scaleY, sx = d->scaleX, sy = d->scaleY;
        else
            px = &b->shearX, py = &b->shearY, sx = d->shearX, sy = d->shearY;
        if (!Sample(tl, time, v, false)) {
            if (fromSetup) *px = sx, *py = sy;
            return;
        }
        // Scale keys multiply the setup value while translate and shear keys add to it: a key of 2
        // on a setup scale of 1.5 targets 3, but on a setup x of 1.5 it targets 3.5.
        const float tx = tl.type == SP_TIMELINE_SCALE ? sx * v[0] : sx + v[0];
        const float ty = tl.type == SP_TIMELINE_SCALE ? sy * v[1] : sy + v[1];
        *px = Mix(*px, tx, alpha), *py = Mix(*py, ty, alpha);
        return;
    }
    case SP_TIMELINE_COLOR:
    case SP_TIMELINE_TWOCOLOR: {
        spSlot* slot = sk->slots[size_t(tl.index)].get();
        if (!Sample(tl, time, v, false)) {
            if (fromSetup) {
                slot->color = slot->data->color;
                if (tl.type == SP_TIMELINE_TWOCOLOR) slot->darkColor = slot->data->darkColor;
            }
            return;
        }
        spColor& c = slot->color;
        c.r = Mix(c.r, v[0], alpha), c.g = Mix(c.g, v[1], alpha), c.b = Mix(c.b, v[2], alpha),
        c.a = Mix(c.a, v[3], alpha);
        if (tl.type == SP_TIMELINE_TWOCOLOR) {
            spColor& d = slot->darkColor;
            d.r = Mix(d.r, v[4], alpha), d.g = Mix(d.g, v[5], alpha), d.b = Mix(d.b, v[6], alpha);
            // Set only once a key has been sampled; the dark colour has no alpha to blend.
            slot->hasDarkColor = true;
        }
        return;
    }
    case SP_TIMELINE_ATTACHMENT: {
        spSlot* slot = sk->slots[size_t(tl.index)].get();
        const int k = KeyAt(tl, time);
        const std::string* name = nullptr;
        // A key without a name empties the slot, which differs from having no key yet: then the
        // setup attachment is restored or, without fromSetup, the slot stays as it is.
        if (k >= 0)
            name = tl.hasName[size_t(k)] ? &tl.names[size_t(k)] : nullptr;
        else if (fromSetup)
            name = slot->data->attachmentName.empty() ? nullptr : &slot->data->attachmentName;
        else
            return;
        spSlot_setAttachment(slot, name ? spSkeleton_getAttachmentForSlotIndex(sk, tl.index, name->c_str()) : nullptr);
        return;
    }
    case SP_TIMELINE_DEFORM: {
        spSlot* slot = sk->slots[size_t(tl.index)].get();
        const spAttachment* att = slot->attachment;
        if (!att || (att->type != SP_ATTACHMENT_MESH && att->type != SP_ATTACHMENT_BOUNDING_BOX &&
                     att->type != SP_ATTACHMENT_CLIPPING))
            return;
        // The vertices belong to one particular mesh. If the slot currently shows an attachment
        // that deforms by another one, these keys do not apply to it.
        if (static_cast<const spVertexAttachment*>(att)->deformAttachment != tl.attachment) return;
        const int k = KeyAt(tl, time);
        if (k < 0) {
            if (fromSetup) slot->deform.clear();
            return;
        }
        const std::vector<float>& a = tl.deforms[size_t(k)];
        std::vector<float> target = a;
        if (size_t(k) + 1 < tl.times.size()) {
            const std::vector<float>& b = tl.deforms[size_t(k) + 1];
            const float t0 = tl.times[size_t(k)], t1 = tl.times[size_t(k) + 1];
            const float f = spCurve_percent(tl.curves[size_t(k)], t1 > t0 ? (time - t0) / (t1 - t0) : 0);
            // Both keys need the same number of vertices, as the loop is bounded by the first
            // key's list alone.
            for (size_t i = 0; i < target.size(); ++i) target[i] = a[i] + (b[i] - a[i]) * f;
        }
        // With no deform of matching size in the slot there is nothing to blend from, so the
        // target is taken whole even at a small alpha.
        if (slot->deform.size() != target.size() || alpha >= 1) {
            slot->deform = std::move(target);
            return;
        }
        for (size_t i = 0; i < target.size(); ++i) slot->deform[i] = Mix(slot->deform[i], target[i], alpha);
        return;
    }
    case SP_TIMELINE_DRAWORDER: {
        const int k = KeyAt(tl, time);
        if (k < 0 && !fromSetup) return;
        sk->drawOrder.clear();
        // An empty order stands for the setup order, which is the order of sk->slots.
        if (k < 0 || tl.drawOrders[size_t(k)].empty()) {
            for (const auto& s : sk->slots) sk->drawOrder.push_back(s.get());
        } else {
            for (int i : tl.drawOrders[size_t(k)]) sk->drawOrder.push_back(sk->slots[size_t(i)].get());
        }
        return;
    }
    // Events go to the listener through FireEvents and not through the pose, and IK constraint
    // timelines change nothing here.
    case SP_TIMELINE_EVENT:
    case SP_TIMELINE_IKCONSTRAINT:
        return;
    }
}

// The event keys of an entry between its last applied time and now.
void FireEvents(spAnimationState* state, spTrackEntry* e) {
    const spAnimation* a = e->animation;
    const float last = e->lastApplied, now = e->trackTime;
    // Moved forward before the early return, so time that passes without a listener, or a step
    // backwards, is not replayed later.
    e->lastApplied = now;
    if (!a || !state->listener || !(now > last)) return;
    const float d = a->duration;
    for (const spTimeline& tl : a->timelines) {
        if (tl.type != SP_TIMELINE_EVENT) continue;
        if (!e->loop || d <= 0) {
            for (size_t i = 0; i < tl.times.size(); ++i) {
                const float t = tl.times[i];
                // The interval excludes last and includes now, so a key on the boundary between
                // two calls fires once. Keys beyond the duration stay silent unless the duration
                // is 0.
                if (t > last && t <= now && (t <= d || d <= 0))
                    state->listener(state, SP_ANIMATION_EVENT, e, const_cast<spEvent*>(&tl.events[i]));
            }
            continue;
        }
        // Looping: every key's occurrence in (last, now], each at most once a loop.
        const float startLoop = std::floor(std::max(last, 0.0f) / d);
        // Track time keeps growing across loops. With a duration of 2 and a key at 0.5, going from
        // 1.8 to 2.6 covers loops 0 and 1: time 0.5 is already past, and 2.5 fires.
        const float endLoop = std::floor(now / d);
        for (float loop = startLoop; loop <= endLoop && loop - startLoop < 2; ++loop)
            for (size_t i = 0; i < tl.times.size(); ++i) {
                const float t = tl.times[i] + loop * d;
                if (t > last && t <= now)
                    state->listener(state, SP_ANIMATION_EVENT, e, const_cast<spEvent*>(&tl.events[i]));
            }
    }
}

struct BonePose {
    float x, y, rotation, scaleX, scaleY, shearX, shearY;
};

// Copies the local transform of each bone in skeleton order, so that ApplyTrackZero can match the
// entries by index afterwards.
void SavePose(const spSkeleton* s, std::vector<BonePose>& out) {
    out.clear();
    for (const auto& b : s->bones)
        out.push_back(BonePose{b->x, b->y, b->rotation, b->scaleX, b->scaleY, b->shearX, b->shearY});
}

// The first track of an entry chain: the entries it fades from first, then
// itself, bones cross-faded pose to pose.
void ApplyTrackZero(spTrackEntry* e, spSkeleton* s) {
    if (!e->mixingFrom || e->mixDuration <= 0) {
        // Bones start from the setup pose on each call, so nothing of the previous frame's bone
        // pose, or of code that moved bones, remains.
        spSkeleton_setBonesToSetupPose(s);
        if (e->animation) spAnimation_apply(e->animation, s, spTrackEntry_getAnimationTime(e), 1, true);
        return;
    }
    // The older entry is posed first and its bones are saved. The new one is then posed from
    // setup, so neither bone pose is built on top of the other.
    ApplyTrackZero(e->mixingFrom, s);
    std::vector<BonePose> from;
    SavePose(s, from);
    spSkeleton_setBonesToSetupPose(s);
    // The test at the top has ruled out a duration of 0. An entry without an animation leaves the
    // setup pose as its target, so bones ease back to it.
    const float m = std::min(1.0f, e->mixTime / e->mixDuration);
    if (e->animation) spAnimation_apply(e->animation, s, spTrackEntry_getAnimationTime(e), m, false);
    // Bones: from-pose to to-pose, so what only one side keys fades to or from the setup pose.
    for (size_t i = 0; i < s->bones.size(); ++i) {
        spBone* b = s->bones[i].get();
        const BonePose& f = from[i];
        b->x = Mix(f.x, b->x, m), b->y = Mix(f.y, b->y, m);
        b->rotation = f.rotation + WrapAngle(b->rotation - f.rotation) * m;
        b->scaleX = Mix(f.scaleX, b->scaleX, m), b->scaleY = Mix(f.scaleY, b->scaleY, m);
        b->shearX = Mix(f.shearX, b->shearX, m), b->shearY = Mix(f.shearY, b->shearY, m);
    }
}

}  // namespace

float spCurve_percent(const spCurve& c, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // A stepped curve holds the first key's value until the next key is reached.
    if (c.type == 1) return 0;
    // Anything other than types 1 and 2 is linear.
    if (c.type != 2) return t;
    // Solve x(s) = t by bisection (x is monotonic for control x in [0, 1]).
    float lo = 0, hi = 1, s = t;
    // Each round halves the interval, so 40 rounds go beyond what a float can resolve, at a fixed
    // cost.
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (Bezier(c.cx1, c.cx2, s) < t)
            lo = s;
        else
            hi = s;
    }
    return Bezier(c.cy1, c.cy2, (lo + hi) / 2);
}

// Serves ApplyTrackZero. Layered tracks call ApplyTimeline directly, since the rule for bones
// below would ignore their alpha.
void spAnimation_apply(const spAnimation* a, spSkeleton* skeleton, float time, float alpha, bool fromSetup) {
    for (const spTimeline& tl : a->timelines) {
        // Bones are blended by the caller when alpha is below 1 on the first track.
        const bool bone = tl.type <= SP_TIMELINE_SHEAR;
        // Bones get their full value because the pose cross-fade follows. Blending here too would
        // apply the fade twice: halfway from 0 to 10, it would give 2.5 and not 5.
        ApplyTimeline(tl, skeleton, time, bone && !fromSetup && alpha < 1 ? 1.0f : alpha, fromSetup);
    }
}

float spTrackEntry_getAnimationTime(const spTrackEntry* e) {
    if (!e->animation) return 0;
    const float d = e->animation->duration;
    // A looping entry wraps, so with a duration of 2 a track time of 5 samples at 1, and exactly 2
    // samples at 0.
    if (e->loop) return d > 0 ? std::fmod(e->trackTime, d) : 0;
    // A finished entry that does not loop holds its last pose.
    return std::min(e->trackTime, d);
}

// ---- state data ------------------------------------------------------------------------

spAnimationStateData* spAnimationStateData_create(spSkeletonData* data) {
    auto* d = new spAnimationStateData;
    d->skeletonData = data;
    return d;
}
void spAnimationStateData_dispose(spAnimationStateData* d) { delete d; }

void spAnimationStateData_setMix(spAnimationStateData* d, const spAnimation* from, const spAnimation* to,
                                 float duration) {
    // The pair is ordered: a mix from A to B says nothing about B to A.
    d->mixes[{from, to}] = duration;
}

void spAnimationStateData_setMixByName(spAnimationStateData* d, const char* from, const char* to, float duration) {
    const spAnimation* a = spSkeletonData_findAnimation(d->skeletonData, from);
    const spAnimation* b = spSkeletonData_findAnimation(d->skeletonData, to);
    // An unknown name on either side leaves the mixes as they are, without an error.
    if (a && b) spAnimationStateData_setMix(d, a, b, duration);
}

float spAnimationStateData_getMix(const spAnimationStateData* d, const spAnimation* from, const spAnimation* to) {
    const auto it = d->mixes.find({from, to});
    return it == d->mixes.end() ? d->defaultMix : it->second;
}

// ---- state -----------------------------------------------------------------------------

spAnimationState* spAnimationState_create(spAnimationStateData* data) {
    auto* s = new spAnimationState;
    s->data = data;
    return s;
}

void spAnimationState_dispose(spAnimationState* s) {
    if (!s) return;
    for (spTrackEntry* e : s->tracks) delete e;
    delete s;
}

namespace {

// Puts a new entry on a track and takes charge of the old one, which is either kept as the source
// of the fade or deleted. Pointers to the old entry held elsewhere may therefore end here.
spTrackEntry* SetEntry(spAnimationState* s, int track, spAnimation* animation, bool loop, float mix, bool useMix) {
    if (track < 0) return nullptr;
    // Tracks skipped over are filled with null, which is why the loops over tracks test for it.
    if (size_t(track) >= s->tracks.size()) s->tracks.resize(size_t(track) + 1, nullptr);
    spTrackEntry* current = s->tracks[size_t(track)];
    auto* e = new spTrackEntry;
    e->animation = animation;
    e->loop = loop;
    e->trackIndex = track;
    if (current) {
        // The current entry may be an empty one; its null animation is then part of the key and
        // normally finds the default mix.
        e->mixDuration = useMix ? mix : spAnimationStateData_getMix(s->data, current->animation, animation);
        if (e->mixDuration > 0) {
            e->mixingFrom = current;
            // Fades nest no deeper than one entry: an older fade is dropped.
            delete current->mixingFrom;
            current->mixingFrom = nullptr;
        } else {
            delete current;
        }
    }
    s->tracks[size_t(track)] = e;
    return e;
}

}  // namespace

spTrackEntry* spAnimationState_setAnimation(spAnimationState* s, int track, spAnimation* animation, bool loop) {
    // A null animation is refused here because an entry without one means fading out, which
    // spAnimationState_setEmptyAnimation asks for.
    return animation ? SetEntry(s, track, animation, loop, 0, false) : nullptr;
}

// The returned entry is short-lived: the update that ends its fade deletes it, and without a fade
// the next update does.
spTrackEntry* spAnimationState_setEmptyAnimation(spAnimationState* s, int track, float mixDuration) {
    spTrackEntry* e = SetEntry(s, track, nullptr, false, mixDuration, true);
    if (e && mixDuration <= 0 && e->mixingFrom) {
        delete e->mixingFrom;
        e->mixingFrom = nullptr;
    }
    return e;
}

void spAnimationState_clearTrack(spAnimationState* s, int track) {
    if (track < 0 || size_t(track) >= s->tracks.size()) return;
    delete s->tracks[size_t(track)];
    // Clearing drops the entry without a fade, and the slot stays in the list so that other track
    // numbers keep their places.
    s->tracks[size_t(track)] = nullptr;
}

spTrackEntry* spAnimationState_getCurrent(const spAnimationState* s, int track) {
    if (track < 0 || size_t(track) >= s->tracks.size()) return nullptr;
    return s->tracks[size_t(track)];
}

void spAnimationState_update(spAnimationState* s, float delta) {
    delta *= s->timeScale;
    for (spTrackEntry* e : s->tracks) {
        if (!e) continue;
        const float d = delta * e->timeScale;
        e->trackTime += d;
        if (e->mixingFrom) {
            // The fade clock follows the state's time scale but not the entry's, and fabs lets a
            // fade finish even when the state runs backwards.
            e->mixTime += std::fabs(delta);
            // The outgoing animation keeps moving while it fades, at both entries' time scales
            // multiplied.
            e->mixingFrom->trackTime += d * e->mixingFrom->timeScale;
            if (e->mixTime >= e->mixDuration) {
                delete e->mixingFrom;
                e->mixingFrom = nullptr;
            }
        }
    }
    // An empty animation whose fade-out has ended leaves its track empty.
    for (spTrackEntry*& e : s->tracks)
        if (e && !e->animation && !e->mixingFrom) {
            delete e;
            e = nullptr;
        }
}

void spAnimationState_apply(spAnimationState* s, spSkeleton* skeleton) {
    // The lowest occupied track is the base, whatever its number: it resets the bones to setup,
    // and later tracks layer on top. With no entries the skeleton is left untouched.
    bool first = true;
    for (spTrackEntry* e : s->tracks) {
        if (!e) continue;
        if (first) {
            ApplyTrackZero(e, skeleton);
            first = false;
        } else {
            // A fade on a higher track ramps the new entry's influence: 0.1 seconds into a 0.4
            // second mix it counts for a quarter of its alpha.
            const float m = e->mixingFrom && e->mixDuration > 0 ? std::min(1.0f, e->mixTime / e->mixDuration) : 1.0f;
            if (e->animation) {
                // A layered track: bones blend towards its keys by its alpha.
                for (const spTimeline& tl : e->animation->timelines)
                    ApplyTimeline(tl, skeleton, spTrackEntry_getAnimationTime(e), e->alpha * m, false);
            }
        }
        // Fired after the entry's pose is in place. Only the current entry reports events; one
        // that is fading out does not.
        FireEvents(s, e);
    }
}
