#include "runtime/sequence/sequence_load.h"

#include <cstring>

#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/stdlib/method_functions.h"

namespace sequences {

namespace {

// A read position over the image (L1).
class Reader {
public:
    Reader(const uint8_t* base, uint32_t length, uint64_t at) : m_base(base), m_length(length), m_at(at) {}

    [[noreturn]] void Fail(uint64_t at, const std::string& what) const {
        throw SequenceChunkError(uint32_t(std::min<uint64_t>(at, 0xFFFFFFFFu)), what);
    }
    void Need(uint64_t bytes, const char* what) const {
        if (m_at > m_length || bytes > m_length - m_at) Fail(m_at, what);
    }
    uint32_t U32() {
        Need(4, "sequence data runs past the end of the image");
        uint32_t v;
        std::memcpy(&v, m_base + m_at, 4);
        m_at += 4;
        return v;
    }
    int32_t I32() { return int32_t(U32()); }
    float F32() {
        const uint32_t v = U32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    // A count whose items take at least `itemSize` bytes each after it.
    uint32_t Count(uint64_t itemSize, const char* what) {
        const uint64_t at = m_at;
        const uint32_t n = U32();
        if (uint64_t(n) * itemSize > uint64_t(m_length) - m_at) Fail(at, what);
        return n;
    }
    // A text reference: none for 0, else a NUL-terminated text inside the image.
    std::optional<std::string> Str() {
        const uint64_t at = m_at;
        const uint32_t ref = U32();
        if (ref == 0) return std::nullopt;
        if (ref >= m_length) Fail(at, "text reference outside the image");
        const void* end = std::memchr(m_base + ref, 0, m_length - ref);
        if (end == nullptr) Fail(at, "text not terminated inside the image");
        return std::string(reinterpret_cast<const char*>(m_base + ref),
                           size_t(static_cast<const uint8_t*>(end) - (m_base + ref)));
    }
    void Align4() { m_at = (m_at + 3) & ~uint64_t(3); }
    uint64_t At() const { return m_at; }

private:
    const uint8_t* m_base;
    uint64_t m_length;
    uint64_t m_at;
};

constexpr uint32_t kKeyframeHead = 20;
constexpr uint32_t kTrackHead = 0x20;

// The channel, type, iterations and points of `count` channel records.
void ReadCurveChannels(Reader& r, CAnimCurve* curve) {
    const uint32_t channels = r.Count(16, "curve channel count runs past the end of the image");
    curve->m_channels.reserve(channels);
    curve->SignalChange();
    for (uint32_t c = 0; c < channels; ++c) {
        auto* channel = new CAnimCurveChannel();
        curve->m_channels.push_back(channel);
        channel->m_name = r.Str();
        channel->m_type = r.I32();
        channel->m_iterations = r.I32();
        const uint32_t points = r.Count(24, "curve point count runs past the end of the image");
        channel->m_points.reserve(points);
        channel->SignalChange();
        for (uint32_t p = 0; p < points; ++p) {
            auto* point = new CCurvePoint();
            channel->m_points.push_back(point);
            point->m_x = r.F32();
            point->m_value = r.F32();
            point->m_inX = r.F32();
            point->m_inValue = r.F32();
            point->m_outX = r.F32();
            point->m_outValue = r.F32();
            point->SignalChange();
            SeqStore(channel, point);
        }
        SeqStore(curve, channel);
    }
}

// An embedded curve record (no name): in the curve table when `pooled`.
CAnimCurve* SequenceRealCurve_Load(Reader& r, bool pooled) {
    CAnimCurve* curve = pooled ? g_AnimCurveManager.GetNewCurve() : new CAnimCurve();
    r.U32();  // not read
    ReadCurveChannels(r, curve);
    return curve;
}

struct SKeyframeHead {
    float frame, length;
    bool stretch, disabled;
    uint32_t channels;
};

SKeyframeHead ReadHead(Reader& r, uint32_t minRecord) {
    SKeyframeHead h;
    h.frame = r.F32();
    h.length = r.F32();
    h.stretch = r.U32() != 0;
    h.disabled = r.U32() != 0;
    h.channels = r.Count(minRecord, "channel count runs past the end of the image");
    return h;
}

// Kt keyframes into `store`: each a head, then its channel records (each
// the channel, then what readRecord reads); `adjust` may change the head
// before the keyframe is added.
template <class K, class F, class A>
void ReadKeyframes(Reader& r, CKeyFrameStore<K>* store, uint32_t minRecord, F readRecord, A adjust) {
    const uint32_t count = r.Count(kKeyframeHead, "keyframe count runs past the end of the image");
    for (uint32_t i = 0; i < count; ++i) {
        SKeyframeHead h = ReadHead(r, minRecord);
        adjust(h);
        typename CKeyFrameStore<K>::ChannelMap map;
        for (uint32_t c = 0; c < h.channels; ++c) {
            auto* key = new K();
            key->m_channel = r.I32();
            readRecord(key);
            map[key->m_channel] = key;
        }
        store->AddKeyframeCommon(h.frame, h.length, h.stretch, h.disabled, map);
    }
}

// Event keyframes: length 0, a frame just short of the sequence's length
// taken as the length.
template <class K, class F>
void ReadEventKeyframes(Reader& r, CKeyFrameStore<K>* store, float sequenceLength, uint32_t minRecord, F readRecord) {
    ReadKeyframes(r, store, minRecord, readRecord, [sequenceLength](SKeyframeHead& h) {
        h.length = 0;
        if (sequenceLength - 0.0002f < h.frame && h.frame < sequenceLength) h.frame = sequenceLength;
    });
}

// The store the track's keyframes go to: the last of its link chain whose
// keys are of the same class, else its own (L2).
template <class K>
CKeyFrameStore<K>* StoreFor(CSequenceBaseTrack* track) {
    IKeyframeStore* store = track->getKeyframes();
    if (store == nullptr || store->m_keyType != K::kType) store = track->getKeyframeStore();
    return static_cast<CKeyFrameStore<K>*>(store);
}

template <class K, class F>
void ReadTrackKeyframes(Reader& r, CSequenceBaseTrack* track, uint32_t recordSize, F readRecord) {
    ReadKeyframes(r, StoreFor<K>(track), recordSize, readRecord, [](SKeyframeHead&) {});
}

// Value, embedded-curve flag and curve index, then the embedded curve.
template <class K, class V>
void ReadCurveKey(Reader& r, K* key, V readValue) {
    readValue(key);
    key->m_embeddedCurve = r.I32() != 0;
    key->m_curveIndex = r.I32();
    if (key->m_embeddedCurve) {
        key->m_pEmbeddedCurve = SequenceRealCurve_Load(r, false);
        SeqStore(key, key->m_pEmbeddedCurve);
    }
}

// The keyframe data of each track type (after the alignment and, for the
// parameter tracks, their interpolation word).
void SequenceGraphicTrack_Load(CSequenceBaseTrack* track, Reader& r) {
    ReadTrackKeyframes<CGraphicTrackKey>(r, track, 8, [&](auto* k) { k->m_spriteIndex = r.I32(); });
}
void SequenceAudioTrack_Load(CSequenceBaseTrack* track, Reader& r) {
    ReadTrackKeyframes<CAudioTrackKey>(r, track, 16, [&](auto* k) {
        k->m_soundIndex = r.I32();
        k->m_emitterIndex = r.I32();
        k->m_playbackMode = r.I32();
    });
}
void SequenceRealTrack_Load(CSequenceBaseTrack* track, Reader& r) {
    ReadTrackKeyframes<CRealTrackKey>(r, track, 16,
                                      [&](auto* k) { ReadCurveKey(r, k, [&](auto* key) { key->m_value = r.F32(); }); });
}
void SequenceAudioEffectTrack_Load(CSequenceBaseTrack* track, Reader& r) {
    ReadTrackKeyframes<CAudioEffectTrackKey>(
        r, track, 16, [&](auto* k) { ReadCurveKey(r, k, [&](auto* key) { key->m_value = r.F32(); }); });
}
void SequenceColorTrack_Load(CSequenceBaseTrack* track, Reader& r) {
    ReadTrackKeyframes<CColorTrackKey>(
        r, track, 16, [&](auto* k) { ReadCurveKey(r, k, [&](auto* key) { key->m_colour = r.U32(); }); });
}
void SequenceBoolTrack_Load(CSequenceBaseTrack* track, Reader& r) {
    ReadTrackKeyframes<CBoolTrackKey>(r, track, 8, [&](auto* k) { k->m_value = (r.U32() & 0xFF) != 0; });
}
void SequenceStringTrack_Load(CSequenceBaseTrack* track, Reader& r) {
    ReadTrackKeyframes<CStringTrackKey>(r, track, 8, [&](auto* k) { k->m_value = r.Str(); });
}
void SequenceSequenceTrack_Load(CSequenceBaseTrack* track, Reader& r) {
    ReadTrackKeyframes<CSequenceTrackKey>(r, track, 8, [&](auto* k) { k->m_sequenceIndex = r.I32(); });
}
void SequenceSpriteFramesTrack_Load(CSequenceBaseTrack* track, Reader& r) {
    ReadTrackKeyframes<CSpriteFramesTrackKey>(r, track, 8, [&](auto* k) { k->m_imageIndex = r.I32(); });
}
void SequenceInstanceTrack_Load(CSequenceBaseTrack* track, Reader& r) {
    ReadTrackKeyframes<CInstanceTrackKey>(r, track, 8, [&](auto* k) { k->m_objectIndex = r.I32(); });
}
void SequenceParticleTrack_Load(CSequenceBaseTrack* track, Reader& r) {
    ReadTrackKeyframes<CParticleTrackKey>(r, track, 8, [&](auto* k) { k->m_particleSystemIndex = r.I32(); });
}
void SequenceTextTrack_Load(CSequenceBaseTrack* track, Reader& r) {
    ReadTrackKeyframes<CTextTrackKey>(r, track, 28, [&](auto* k) {
        k->m_text = r.Str();
        k->m_wrap = r.U32() == 1;
        k->m_alignment = r.I32();
        k->m_fontIndex = r.I32();
        k->m_wrapMode = r.I32();
        k->m_origin = r.I32();
    });
}

void ReadKeyframeData(Reader& r, CSequenceBaseTrack* track) {
    const int32_t type = track->m_type;
    if (type >= eSTT_ClipMask && type <= eSTT_Group) return;
    r.Align4();
    if (type == eSTT_Real || type == eSTT_Color || type == eSTT_AudioEffect)
        static_cast<CSequenceParameterTrack*>(track)->m_interpolation = r.I32();
    switch (type) {
    case eSTT_Graphic:
        return SequenceGraphicTrack_Load(track, r);
    case eSTT_Audio:
        return SequenceAudioTrack_Load(track, r);
    case eSTT_Real:
        return SequenceRealTrack_Load(track, r);
    case eSTT_AudioEffect:
        return SequenceAudioEffectTrack_Load(track, r);
    case eSTT_Color:
        return SequenceColorTrack_Load(track, r);
    case eSTT_Bool:
        return SequenceBoolTrack_Load(track, r);
    case eSTT_String:
        return SequenceStringTrack_Load(track, r);
    case eSTT_Sequence:
        return SequenceSequenceTrack_Load(track, r);
    case eSTT_SpriteFrames:
        return SequenceSpriteFramesTrack_Load(track, r);
    case eSTT_Instance:
        return SequenceInstanceTrack_Load(track, r);
    case eSTT_Particle:
        return SequenceParticleTrack_Load(track, r);
    case eSTT_Text:
        return SequenceTextTrack_Load(track, r);
    default:
        return;
    }
}

CSequenceBaseTrack* SequenceBaseTrack_Load(Reader& r, int depth) {
    const uint64_t at = r.At();
    if (depth > kMaxTrackDepth) r.Fail(at, "sequence tracks nested too deep");
    r.Need(kTrackHead, "track record runs past the end of the image");
    const std::optional<std::string> typeName = r.Str();
    const int32_t type = TrackTypeOfName(typeName ? typeName->c_str() : nullptr);
    if (type == 0) r.Fail(at, "track type \"" + typeName.value_or("") + "\" names no track class");
    CSequenceBaseTrack* track = NewTrackOfType(type);
    track->m_name = r.Str();
    track->m_builtinName = r.I32();
    track->m_traits = r.I32();
    track->m_evaluateOnce = r.U32() != 0;
    const uint32_t tags = r.U32(), resources = r.U32(), subTracks = r.U32();
    for (uint32_t i = 0; i < tags; ++i) {
        const int32_t kind = r.I32();
        if (kind == eTT_Link)
            track->PutTag(new TagLink(r.I32()));
        else if (kind == eTT_Invisible)
            track->PutTag(new TagInvisible());
        else if (kind == eTT_Disable)
            track->PutTag(new TagDisable());
    }
    for (uint32_t i = 0; i < resources; ++i) {
        const std::optional<std::string> resource = r.Str();
        if (resource && *resource == "KVAnimCurve") track->AddCurve(SequenceRealCurve_Load(r, true));
    }
    for (uint32_t i = 0; i < subTracks; ++i) track->AddTrack(SequenceBaseTrack_Load(r, depth + 1), false);
    ReadKeyframeData(r, track);
    return track;
}

void LoadSequenceAt(CSequence* s, Reader& r) {
    r.Need(kSequenceSettingsSize + 4, "sequence record runs past the end of the image");
    s->m_name = r.Str();
    s->m_loopMode = r.I32();
    s->m_playbackSpeed = r.F32();
    s->m_playbackSpeedType = r.I32();
    s->m_length = r.F32();
    s->m_xorigin = float(r.I32());
    s->m_yorigin = float(r.I32());
    s->m_volume = r.F32();
    s->m_width = r.F32();
    s->m_height = r.F32();
    ReadEventKeyframes(r, s->m_pMessageEventKeyframes, s->m_length, 8, [&](CMessageEventKey* k) {
        const uint32_t n = r.Count(4, "message count runs past the end of the image");
        k->m_messages.reserve(n);
        for (uint32_t i = 0; i < n; ++i) k->m_messages.push_back(r.Str());
    });
    const uint32_t tracks = r.Count(kTrackHead, "track count runs past the end of the image");
    for (uint32_t i = 0; i < tracks; ++i) s->AddTrack(SequenceBaseTrack_Load(r, 0), false);
    const uint32_t pairs = r.Count(8, "event function count runs past the end of the image");
    for (uint32_t i = 0; i < pairs; ++i) {
        const int32_t kind = r.I32();
        const std::optional<std::string> name = r.Str();
        s->AddEventToFunctionPair(kind, name ? name->c_str() : nullptr);
    }
    ReadEventKeyframes(r, s->m_pMomentKeyframes, s->m_length, 8, [&](CMomentEventKey* k) {
        if (r.I32() > 0) k->m_functionName = r.Str();  // a signed count: negative ones carry no name
    });
}

// The slot list of a chunk: N, then N offsets inside the payload.
uint32_t SlotCount(const Reader& r, const uint8_t* base, uint32_t imageLength, uint32_t payload, uint32_t payloadLength,
                   const char* chunk) {
    if (uint64_t(payload) + payloadLength > imageLength)
        r.Fail(payload, std::string(chunk) + " chunk outside the image");
    if (payloadLength < 8) r.Fail(payload, std::string(chunk) + " chunk shorter than its count");
    uint32_t n;
    std::memcpy(&n, base + payload + 4, 4);
    if (uint64_t(n) * 4 > payloadLength - 8) r.Fail(payload + 4, std::string(chunk) + " count runs past the chunk");
    return n;
}

uint32_t SlotOffset(const uint8_t* base, uint32_t payload, uint32_t i) {
    uint32_t v;
    std::memcpy(&v, base + payload + 8 + 4 * uint64_t(i), 4);
    return v;
}

// An unbound method for function `index`, or undefined.
RValue MethodOf(int index) {
    RValue result;
    result.kind = VALUE_UNDEFINED;
    result.v64 = 0;
    RValue args[2] = {};
    args[0].kind = VALUE_OBJECT;
    args[0].pObj = nullptr;
    VXSetReal(&args[1], double(index));
    F_Method(result, nullptr, nullptr, 2, args);
    return result;
}

}  // namespace

bool Sequence_Load(const uint8_t* base, uint32_t imageLength, uint32_t payload, uint32_t payloadLength) {
    Reader r(base, imageLength, payload);
    const uint32_t n = SlotCount(r, base, imageLength, payload, payloadLength, "sequence");
    g_SequenceManager.Resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t record = SlotOffset(base, payload, i);
        if (record == 0) continue;
        auto* sequence = new CSequence();
        g_SequenceManager.Place(int32_t(i), sequence);
        LoadSequence(sequence, base, imageLength, record);
        sequence->m_isAsset = true;
    }
    return true;
}

uint32_t LoadSequence(CSequence* sequence, const uint8_t* base, uint32_t imageLength, uint32_t record) {
    Reader r(base, imageLength, record);
    if (sequence != nullptr && base != nullptr) LoadSequenceAt(sequence, r);
    return uint32_t(r.At());
}

bool AnimCurve_Load(const uint8_t* base, uint32_t imageLength, uint32_t payload, uint32_t payloadLength) {
    Reader list(base, imageLength, payload);
    const uint32_t n = SlotCount(list, base, imageLength, payload, payloadLength, "curve");
    g_AnimCurveManager.Resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t record = SlotOffset(base, payload, i);
        if (record == 0) continue;
        auto* curve = new CAnimCurve();
        g_AnimCurveManager.Place(int32_t(i), curve);
        Reader r(base, imageLength, record);
        r.Need(12, "curve record runs past the end of the image");
        curve->m_name = r.Str();
        r.U32();  // not read
        ReadCurveChannels(r, curve);
        curve->m_isAsset = true;
    }
    return true;
}

bool Sequence_Prepare() {
    for (int32_t i = 0, n = g_SequenceManager.SlotCount(); i < n; ++i) {
        CSequence* s = g_SequenceManager.GetSequenceFromID(i);
        if (s == nullptr) continue;
        for (const auto& [kind, function] : s->m_eventFunctions) {
            RValue method = MethodOf(function);
            if ((method.kind & KIND_MASK) == VALUE_OBJECT && method.pObj != nullptr)
                s->Add(kSequenceEventNames[kind], method, 0);
            FREE_RValue(&method);
        }
        for (Keyframe<CMomentEventKey>* k : s->m_pMomentKeyframes->m_keyframes) {
            CMomentEventKey* key = k->FirstKey();
            if (key == nullptr || !key->m_functionName) continue;
            int index = -1;
            if (Code_Function_Find(key->m_functionName->c_str(), &index)) {
                RValue method = MethodOf(index);
                if ((method.kind & KIND_MASK) == VALUE_OBJECT && method.pObj != nullptr) key->Add("event", method, 0);
                FREE_RValue(&method);
            }
            key->m_functionName.reset();
        }
    }
    return true;
}

bool Sequence_Exists(int index) { return g_SequenceManager.GetSequenceFromID(index) != nullptr; }

const char* Sequence_Name(int index) {
    const CSequence* s = g_SequenceManager.GetSequenceFromID(index);
    return s != nullptr && s->m_name ? s->m_name->c_str() : nullptr;
}

int Sequence_Find(const char* name) {
    const CSequence* s = g_SequenceManager.GetSequenceFromName(name);
    return s ? s->m_index : -1;
}

void Sequence_List(std::vector<int>& out) {
    for (int32_t i = 0, n = g_SequenceManager.SlotCount(); i < n; ++i)
        if (g_SequenceManager.GetSequenceFromID(i)) out.push_back(i);
}

}  // namespace sequences
