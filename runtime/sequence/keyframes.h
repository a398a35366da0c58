#pragma once
// Keyframes, their stores and the keys they hold per channel.
//
//  K1. A store keeps its keyframes in ascending frame order, no two at one
//      frame, as long as they come through AddKeyframeCommon; scripts may
//      set the whole list in another order, and the searches then give no
//      particular answer (but never an index outside the store).
//  K2. A keyframe's channel map only refers to its keys: keys, keyframes and
//      stores are collected objects freed by the collector.
//  K3. Setting a key's field does not stamp it; a keyframe is dirty when a
//      key (or, for real and audio-effect keys, the pooled curve) is.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/sequence/anim_curve.h"
#include "runtime/sequence/sequence_base.h"

namespace sequences {

// Key classes by the track type they belong to (15 and 16: the sequence's
// message and moment stores).
enum : int32_t {
    eKT_Graphic = 1,
    eKT_Audio = 2,
    eKT_Real = 3,
    eKT_Color = 4,
    eKT_Bool = 5,
    eKT_String = 6,
    eKT_Sequence = 7,
    eKT_SpriteFrames = 13,
    eKT_Instance = 14,
    eKT_Message = 15,
    eKT_Moment = 16,
    eKT_Text = 17,
    eKT_Particle = 18,
    eKT_AudioEffect = 19,
};

class CTrackKeyBase : public CSequenceBaseClass {
public:
    explicit CTrackKeyBase(int32_t keyType, const char* className);
    // Attaches the shared prototype of the key's class.
    void SetupObject();
    const int32_t m_keyType;  // the eKT_ class
    int32_t m_channel = -1;
};

struct CGraphicTrackKey : CTrackKeyBase {
    static constexpr int32_t kType = eKT_Graphic;
    CGraphicTrackKey() : CTrackKeyBase(kType, "SequenceGraphicKeyframeData") {}
    int32_t m_spriteIndex = -1;
};
struct CInstanceTrackKey : CTrackKeyBase {
    static constexpr int32_t kType = eKT_Instance;
    CInstanceTrackKey() : CTrackKeyBase(kType, "SequenceInstanceKeyframeData") {}
    int32_t m_objectIndex = -1;
};
struct CParticleTrackKey : CTrackKeyBase {
    static constexpr int32_t kType = eKT_Particle;
    CParticleTrackKey() : CTrackKeyBase(kType, "SequenceParticleKeyframeData") {}
    int32_t m_particleSystemIndex = -1;
};
struct CSequenceTrackKey : CTrackKeyBase {
    static constexpr int32_t kType = eKT_Sequence;
    CSequenceTrackKey() : CTrackKeyBase(kType, "SequenceSequenceKeyframeData") {}
    int32_t m_sequenceIndex = -1;
    void ForEachChild(ChildFn fn, void* ctx) override;
};
struct CAudioTrackKey : CTrackKeyBase {
    static constexpr int32_t kType = eKT_Audio;
    CAudioTrackKey() : CTrackKeyBase(kType, "SequenceAudioKeyframeData") {}
    int32_t m_soundIndex = -1, m_emitterIndex = -1, m_playbackMode = 0;
};
struct CTextTrackKey : CTrackKeyBase {
    static constexpr int32_t kType = eKT_Text;
    CTextTrackKey() : CTrackKeyBase(kType, "SequenceTextKeyframeData") {}
    std::optional<std::string> m_text;
    bool m_wrap = false;
    int32_t m_wrapMode = 0;
    int32_t m_alignment = 0;  // horizontal in bits 0-7, vertical from bit 8
    int32_t m_origin = 0;
    int32_t m_fontIndex = -1;
};
struct CSpriteFramesTrackKey : CTrackKeyBase {
    static constexpr int32_t kType = eKT_SpriteFrames;
    CSpriteFramesTrackKey() : CTrackKeyBase(kType, "SequenceSpriteFramesKeyframeData") {}
    int32_t m_imageIndex = 0;
};
struct CBoolTrackKey : CTrackKeyBase {
    static constexpr int32_t kType = eKT_Bool;
    CBoolTrackKey() : CTrackKeyBase(kType, "SequenceBoolKeyframeData") {}
    bool m_value = false;
};
struct CStringTrackKey : CTrackKeyBase {
    static constexpr int32_t kType = eKT_String;
    CStringTrackKey() : CTrackKeyBase(kType, "SequenceStringKeyframeData") {}
    std::optional<std::string> m_value;
};
// A key whose value may follow a curve: a pooled one (an index into the
// curve table, resolved at each use) or an embedded one the key owns.
struct CCurveKeyBase : CTrackKeyBase {
    using CTrackKeyBase::CTrackKeyBase;
    bool m_embeddedCurve = false;
    int32_t m_curveIndex = -1;
    CAnimCurve* m_pEmbeddedCurve = nullptr;
    CAnimCurve* PooledCurve() const { return g_AnimCurveManager.GetCurveFromID(m_curveIndex); }
    void ForEachChild(ChildFn fn, void* ctx) override;
};
struct CColorTrackKey : CCurveKeyBase {
    static constexpr int32_t kType = eKT_Color;
    CColorTrackKey() : CCurveKeyBase(kType, "SequenceColourKeyframeData") {}
    uint32_t m_colour = 0xFFFFFFFFu;  // 0xAABBGGRR
};
struct CRealTrackKey : CCurveKeyBase {
    static constexpr int32_t kType = eKT_Real;
    CRealTrackKey() : CCurveKeyBase(kType, "SequenceRealKeyframeData") {}
    float m_value = 0;
};
struct CAudioEffectTrackKey : CCurveKeyBase {
    static constexpr int32_t kType = eKT_AudioEffect;
    CAudioEffectTrackKey() : CCurveKeyBase(kType, "SequenceAudioEffectKeyframeData") {}
    float m_value = 0;
};
struct CMessageEventKey : CTrackKeyBase {
    static constexpr int32_t kType = eKT_Message;
    CMessageEventKey() : CTrackKeyBase(kType, "SequenceMessageEventKeyframeData") {}
    std::vector<std::optional<std::string>> m_messages;
};
// A moment key keeps its function name from loading until Sequence_Prepare
// binds it to the script variable "event" (the real -1 until then).
struct CMomentEventKey : CTrackKeyBase {
    static constexpr int32_t kType = eKT_Moment;
    CMomentEventKey();
    std::optional<std::string> m_functionName;
};

// A new key, or a new empty keyframe, of the class of a key type (1 to 7,
// 13 to 18: audio-effect keys are made with their tracks only); null for
// another type.
class CKeyframeBase;
CTrackKeyBase* NewKeyOfType(int32_t type);
CKeyframeBase* NewKeyframeOfType(int32_t type);

// A key of class K made for a keyframe of the given key type; null for a
// type of another class.
template <class K>
K* KeyOf(VXObjectBase* object) {
    if (object == nullptr || object->m_kind != OBJECT_KIND_TRACK_KEY) return nullptr;
    auto* key = static_cast<CTrackKeyBase*>(object);
    return key->m_keyType == K::kType ? static_cast<K*>(key) : nullptr;
}

// ---- keyframes ----

// A keyframe's channel map: channel -> key in ascending channel order, as a
// sorted array whose first entry lives in the map itself, so the usual
// keyframe of one channel costs no allocation of its own. Inserting or
// erasing moves the later entries (iterators and references to them do not
// survive it).
template <class V>
class CChannelMap {
public:
    using value_type = std::pair<int32_t, V>;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    CChannelMap() = default;
    CChannelMap(std::initializer_list<value_type> entries) {
        for (const value_type& e : entries) (*this)[e.first] = e.second;
    }
    CChannelMap(const CChannelMap& o) = default;
    CChannelMap& operator=(const CChannelMap& o) = default;
    CChannelMap(CChannelMap&& o) noexcept { swap(o); }
    CChannelMap& operator=(CChannelMap&& o) noexcept {
        CChannelMap().swap(*this);
        swap(o);
        return *this;
    }

    iterator begin() { return data(); }
    iterator end() { return data() + m_size; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + m_size; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    iterator find(int32_t channel) {
        iterator at = LowerBound(channel);
        return at != end() && at->first == channel ? at : end();
    }
    const_iterator find(int32_t channel) const { return const_cast<CChannelMap*>(this)->find(channel); }
    V& at(int32_t channel) {
        iterator found = find(channel);
        if (found == end()) throw std::out_of_range("channel");
        return found->second;
    }
    const V& at(int32_t channel) const { return const_cast<CChannelMap*>(this)->at(channel); }
    V& operator[](int32_t channel) {
        iterator at = LowerBound(channel);
        if (at != end() && at->first == channel) return at->second;
        const size_t i = size_t(at - begin());
        if (m_size == 0 && m_more.empty()) {
            m_one = {channel, V{}};
        } else {
            if (m_more.empty()) m_more.push_back(m_one);
            m_more.insert(m_more.begin() + std::ptrdiff_t(i), value_type{channel, V{}});
        }
        ++m_size;
        return data()[i].second;
    }
    size_t erase(int32_t channel) {
        iterator found = find(channel);
        if (found == end()) return 0;
        if (m_more.empty()) {
            m_one = {};
        } else {
            m_more.erase(m_more.begin() + (found - begin()));
        }
        --m_size;
        return 1;
    }
    void clear() {
        std::vector<value_type>().swap(m_more);
        m_one = {};
        m_size = 0;
    }
    void swap(CChannelMap& o) noexcept {
        std::swap(m_one, o.m_one);
        m_more.swap(o.m_more);
        std::swap(m_size, o.m_size);
    }

private:
    // Entries sit in m_one while m_more is empty, else all in m_more.
    value_type* data() { return m_more.empty() ? &m_one : m_more.data(); }
    const value_type* data() const { return m_more.empty() ? &m_one : m_more.data(); }
    iterator LowerBound(int32_t channel) {
        return std::lower_bound(begin(), end(), channel, [](const value_type& e, int32_t c) { return e.first < c; });
    }

    value_type m_one{};
    std::vector<value_type> m_more;
    uint32_t m_size = 0;
};

class CKeyframeBase : public CSequenceBaseClass {
public:
    explicit CKeyframeBase(int32_t keyType);
    const int32_t m_keyType;
    float m_key = 0;     // frame
    float m_length = 0;  // frames
    bool m_stretch = false;
    bool m_disabled = false;

    // The channel map seen through the key base (the script properties).
    virtual CTrackKeyBase* KeyAtChannel(int32_t channel) const = 0;
    // Every key of the map, in map order.
    virtual void ChannelKeys(std::vector<CTrackKeyBase*>& out) const = 0;
    virtual void ClearChannels() = 0;
    // Files the key under the channel, replacing what was there; the key
    // must be of the keyframe's class.
    virtual void PutChannel(int32_t channel, CTrackKeyBase* key) = 0;
};

template <class K>
class Keyframe : public CKeyframeBase {
public:
    Keyframe() : CKeyframeBase(K::kType) {}
    using ChannelMap = CChannelMap<K*>;
    ChannelMap m_channels;  // channel -> key (K2)

    // The key in the first channel, or null.
    K* FirstKey() const { return m_channels.empty() ? nullptr : m_channels.begin()->second; }
    void ResolveChannelLinkage() {
        for (auto& [channel, key] : m_channels) SeqStore(this, key);
    }
    void ForEachChild(ChildFn fn, void* ctx) override {
        for (auto& [channel, key] : m_channels)
            if (key != nullptr) fn(key, ctx);
    }
    void UpdateDirtiness() override;

    CTrackKeyBase* KeyAtChannel(int32_t channel) const override {
        auto found = m_channels.find(channel);
        return found == m_channels.end() ? nullptr : found->second;
    }
    void ChannelKeys(std::vector<CTrackKeyBase*>& out) const override {
        for (auto& [channel, key] : m_channels) out.push_back(key);
    }
    void ClearChannels() override { m_channels.clear(); }
    void PutChannel(int32_t channel, CTrackKeyBase* key) override {
        m_channels[channel] = static_cast<K*>(key);
        SeqStore(this, key);
    }
};

// ---- stores ----

class IKeyframeStore : public CSequenceBaseClass {
public:
    explicit IKeyframeStore(int32_t keyType);
    const int32_t m_keyType;
    virtual int getKeyframeCount() const = 0;
    virtual bool GetKeyframeIndexRanges(int loopMode, float frameSpan, float length, float previous, float head,
                                        float direction, int* first, int* last, bool inclusiveEnds, bool wrapped) = 0;
    virtual int GetKeyframeIndexAtFrame(float frame, float length) const = 0;
    // The keyframe at i as the common base; null outside the store.
    virtual CKeyframeBase* KeyframeAt(int i) const = 0;
    // The list set whole (in the given order, which need not be frame
    // order) or entry i set (i at most the count); every keyframe must be of
    // the store's class. The capacity grows to a power of two that holds it.
    virtual void SetKeyframes(const std::vector<CKeyframeBase*>& keyframes) = 0;
    virtual void SetKeyframeAt(int i, CKeyframeBase* keyframe) = 0;
};

// The searches over any sorted array of keyframes (the store's arithmetic,
// kept out of the template).
struct SKeyframeSpan {
    const CKeyframeBase* const* keyframes;
    int count;
};
bool KeyframeIndexRange(SKeyframeSpan s, float from, float to, int& first, int& last, float direction,
                        bool inclusiveEnds, float limit);
bool KeyframeIndexRanges(SKeyframeSpan s, int loopMode, float frameSpan, float length, float previous, float head,
                         float direction, int* first, int* last, bool inclusiveEnds, bool wrapped);
int KeyframeIndexAtFrame(SKeyframeSpan s, float frame, float length);

template <class K>
class CKeyFrameStore : public IKeyframeStore {
public:
    CKeyFrameStore() : IKeyframeStore(K::kType) {}
    using ChannelMap = typename Keyframe<K>::ChannelMap;

    // Adds a keyframe (K1): false, and nothing changes (the map stays the
    // caller's), when one sits at that frame already.
    bool AddKeyframeCommon(float frame, float length, bool stretch, bool disabled, ChannelMap& channels);
    // Real keys: AddKeyframeCommon, and on success the store becomes a holder
    // of the pooled curve each key names.
    bool AddKeyframe(float frame, float length, bool stretch, bool disabled,
                     ChannelMap& channels) requires std::is_same_v<K, CRealTrackKey> {
        std::vector<CAnimCurve*> curves;
        for (auto& [channel, key] : channels)
            if (CAnimCurve* c = key != nullptr ? key->PooledCurve() : nullptr) curves.push_back(c);
        if (!AddKeyframeCommon(frame, length, stretch, disabled, channels)) return false;
        for (CAnimCurve* c : curves) SeqStore(this, c);
        return true;
    }

    int getKeyframeCount() const override { return int(m_keyframes.size()); }
    bool GetKeyframeIndexRange(float from, float to, int& first, int& last, float direction, bool inclusiveEnds,
                               float limit) const {
        return KeyframeIndexRange(Span(), from, to, first, last, direction, inclusiveEnds, limit);
    }
    bool GetKeyframeIndexRanges(int loopMode, float frameSpan, float length, float previous, float head,
                                float direction, int* first, int* last, bool inclusiveEnds, bool wrapped) override {
        return KeyframeIndexRanges(Span(), loopMode, frameSpan, length, previous, head, direction, first, last,
                                   inclusiveEnds, wrapped);
    }
    int GetKeyframeIndexAtFrame(float frame, float length) const override {
        return KeyframeIndexAtFrame(Span(), frame, length);
    }
    Keyframe<K>* GetKeyframeAtFrame(float frame, float length) const {
        const int i = GetKeyframeIndexAtFrame(frame, length);
        return i < 0 ? nullptr : m_keyframes[size_t(i)];
    }
    CKeyframeBase* KeyframeAt(int i) const override {
        return i >= 0 && size_t(i) < m_keyframes.size() ? m_keyframes[size_t(i)] : nullptr;
    }
    void ForEachChild(ChildFn fn, void* ctx) override {
        for (Keyframe<K>* k : m_keyframes)
            if (k != nullptr) fn(k, ctx);
    }
    void UpdateDirtiness() override {
        const int32_t since = m_changeIndex;
        for (Keyframe<K>* k : m_keyframes)
            if (k != nullptr && k->IsDirty(since)) m_changeIndex = std::max(m_changeIndex, k->m_changeIndex);
    }

    void SetKeyframes(const std::vector<CKeyframeBase*>& keyframes) override {
        Grow(keyframes.size());
        m_keyframes.clear();
        for (CKeyframeBase* k : keyframes) {
            m_keyframes.push_back(static_cast<Keyframe<K>*>(k));
            SeqStore(this, k);
        }
        m_inOrder = false;
    }
    void SetKeyframeAt(int i, CKeyframeBase* keyframe) override {
        if (i < 0 || size_t(i) > m_keyframes.size()) return;
        Grow(size_t(i) + 1);
        if (size_t(i) == m_keyframes.size())
            m_keyframes.push_back(static_cast<Keyframe<K>*>(keyframe));
        else
            m_keyframes[size_t(i)] = static_cast<Keyframe<K>*>(keyframe);
        SeqStore(this, keyframe);
        m_inOrder = false;
    }

    std::vector<Keyframe<K>*> m_keyframes;
    int32_t m_capacity = 0;  // grows 1, 2, 4 ... as keyframes are added
    // Whether the list is known to be in frame order with no frame twice
    // (only AddKeyframeCommon has filled it); whoever sets the list another
    // way clears it.
    bool m_inOrder = true;

private:
    void Grow(size_t n) {
        if (size_t(m_capacity) >= n) return;
        size_t c = 1;
        while (c < n) c *= 2;
        m_capacity = int32_t(c);
        m_keyframes.reserve(c);
    }
    SKeyframeSpan Span() const {
        return {reinterpret_cast<const CKeyframeBase* const*>(m_keyframes.data()), int(m_keyframes.size())};
    }
};

template <class K>
void Keyframe<K>::UpdateDirtiness() {
    const int32_t since = m_changeIndex;
    for (auto& [channel, key] : m_channels) {
        if (key == nullptr) continue;
        CSequenceBaseClass* part = key;
        if constexpr (K::kType == eKT_Real || K::kType == eKT_AudioEffect) {
            // Through the pooled curve only: the key and an embedded curve
            // are not consulted.
            part = key->PooledCurve();
            if (part == nullptr) continue;
        }
        if (part->IsDirty(since)) m_changeIndex = std::max(m_changeIndex, part->m_changeIndex);
    }
}

template <class K>
bool CKeyFrameStore<K>::AddKeyframeCommon(float frame, float length, bool stretch, bool disabled,
                                          ChannelMap& channels) {
    // The place after every frame not above `frame`: by bisection while the
    // list is in order (K1), else by a walk as any order allows.
    size_t at;
    if (m_inOrder) {
        at = size_t(std::upper_bound(m_keyframes.begin(), m_keyframes.end(), frame,
                                     [](float f, const Keyframe<K>* k) { return f < k->m_key; }) -
                    m_keyframes.begin());
        if (at > 0 && m_keyframes[at - 1]->m_key == frame) return false;
    } else {
        for (const Keyframe<K>* k : m_keyframes)
            if (k->m_key == frame) return false;
        at = 0;
        while (at < m_keyframes.size() && !(m_keyframes[at]->m_key > frame)) ++at;
    }
    if (int32_t(m_keyframes.size()) >= m_capacity) {
        m_capacity = m_capacity == 0 ? 1 : m_capacity * 2;
        m_keyframes.reserve(size_t(m_capacity));
    }
    auto* keyframe = new Keyframe<K>();
    keyframe->m_key = frame;
    keyframe->m_length = length;
    keyframe->m_stretch = stretch;
    keyframe->m_disabled = disabled;
    keyframe->m_channels.swap(channels);
    channels.clear();
    keyframe->ResolveChannelLinkage();
    m_keyframes.insert(m_keyframes.begin() + std::ptrdiff_t(at), keyframe);
    SeqStore(this, keyframe);
    keyframe->SignalChange();
    SignalChange();
    return true;
}

}  // namespace sequences
