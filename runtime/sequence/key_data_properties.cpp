// The accessor properties of the keys in keyframe channels.
#include <iterator>

#include "runtime/script/object/shared_prototype.h"
#include "runtime/script/value/string.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_object_properties.h"
#include "runtime/sequence/sequence_properties.h"

namespace sequences {

namespace {

// Treats the script's self as an object and lets KeyOf check that it is non-null, a track key and
// of class K. A null result makes the accessors below return without touching the result or the
// key.
template <class K>
K* KeyOfSelf(CInstance* self) {
    return KeyOf<K>(reinterpret_cast<VXObjectBase*>(self));
}
// Accepts a key of any class by checking the object kind alone, which is enough for fields
// declared in CTrackKeyBase. Code that needs a derived class must still check m_keyType before
// casting further.
CTrackKeyBase* AnyKey(CInstance* self) {
    auto* o = reinterpret_cast<VXObjectBase*>(self);
    return o != nullptr && o->m_kind == OBJECT_KIND_TRACK_KEY ? static_cast<CTrackKeyBase*>(o) : nullptr;
}
// Reads a real straight from the value and leaves the other kinds to the runtime's conversion. The
// kind is masked first, so bits outside KIND_MASK do not affect the comparison.
double RealOf(const RValue* v) { return (v->kind & KIND_MASK) == VALUE_REAL ? v->val : REAL_RValue_Ex(v); }
bool IsString(const RValue& v) { return (v.kind & KIND_MASK) == VALUE_STRING; }

// Argument layout shared by the accessors here: a getter finds the array index in args[0], while a
// setter finds the new value in args[0] and the index in args[1]. Scalar properties do nothing
// when an index is given.
void GetChannel(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (CTrackKeyBase* k = AnyKey(self); k && NoIndex(&args[0])) VXSetReal(&r, k->m_channel);
}
void SetChannel(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    if (CTrackKeyBase* k = AnyKey(self); k && NoIndex(&args[1])) k->m_channel = INT32_RValue(&args[0]);
}

// Integer fields stored without a range check.
template <class K, int32_t K::*Field>
void GetInt(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    // The field is a template argument, so each field gets its own function with the plain
    // accessor signature that a PropListEntry can point to.
    if (K* k = KeyOfSelf<K>(self); k && NoIndex(&args[0])) VXSetReal(&r, k->*Field);
}
template <class K, int32_t K::*Field>
void SetInt(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    if (K* k = KeyOfSelf<K>(self); k && NoIndex(&args[1])) k->*Field = INT32_RValue(&args[0]);
}
template <class K, bool K::*Field>
void GetFlag(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    // Flags reach scripts as the reals 1 and 0, not as a boolean kind.
    if (K* k = KeyOfSelf<K>(self); k && NoIndex(&args[0])) VXSetReal(&r, k->*Field ? 1 : 0);
}
template <class K, bool K::*Field>
void SetFlag(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    if (K* k = KeyOfSelf<K>(self); k && NoIndex(&args[1])) k->*Field = BOOL_RValue(&args[0]);
}
template <class K, std::optional<std::string> K::*Field>
void GetText(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    // A text that was never set reads as an empty string, so a script cannot tell it from one set
    // to "".
    if (K* k = KeyOfSelf<K>(self); k && NoIndex(&args[0])) VXCreateString(&r, k->*Field ? (k->*Field)->c_str() : "");
}
template <class K, std::optional<std::string> K::*Field>
void SetText(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    // The characters are copied into the key's own string, so the key does not depend on the
    // script value's lifetime.
    if (K* k = KeyOfSelf<K>(self); k && NoIndex(&args[1])) k->*Field = std::string(VXGetString(args, 0));
}

// ---- sequence key ----
void GetSequence(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    auto* k = KeyOfSelf<CSequenceTrackKey>(self);
    if (k == nullptr || !NoIndex(&args[0])) return;
    // The key stores an index, not a pointer, so the lookup happens at each read. A script gets -1
    // when the index no longer names a sequence.
    if (CSequence* s = g_SequenceManager.GetSequenceFromID(k->m_sequenceIndex))
        VXSetObject(&r, s);
    else
        VXSetReal(&r, -1);
}
void SetSequence(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    auto* k = KeyOfSelf<CSequenceTrackKey>(self);
    if (k == nullptr || !NoIndex(&args[1])) return;
    CSequence* s = static_cast<CSequence*>(ObjectOfKind(args[0], OBJECT_KIND_SEQUENCE));
    // Anything that is not a sequence object is read as a sequence index. An unknown index raises
    // the error below and leaves the key as it was.
    if (s == nullptr) s = g_SequenceManager.GetSequenceFromID(INT32_RValue(&args[0]));
    if (s == nullptr) {
        VXError("Invalid sequence passed to sequence property of keyframe channel");
        return;
    }
    k->m_sequenceIndex = s->m_index;
    // Comes after the index is stored, and applies to the resolved object, so both forms of input
    // are recorded against the key in the same way.
    SeqStore(k, s);
}

// ---- text key ----
void GetWrapMode(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    // Any nonzero mode reads back as 1, although the setter paired with it in kTextProps stores
    // the integer unchanged: writing 5 stores 5 and reads as 1.
    if (auto* k = KeyOfSelf<CTextTrackKey>(self); k && NoIndex(&args[0])) VXSetReal(&r, k->m_wrapMode != 0 ? 1 : 0);
}
void GetAlignV(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    // Both alignments share one integer: 0x0201 gives vertical 2 here and horizontal 1 in
    // GetAlignH.
    if (auto* k = KeyOfSelf<CTextTrackKey>(self); k && NoIndex(&args[0])) VXSetInt32(&r, k->m_alignment >> 8);
}
void SetAlignV(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    auto* k = KeyOfSelf<CTextTrackKey>(self);
    if (k == nullptr || !NoIndex(&args[1])) return;
    const int32_t v = INT32_RValue(&args[0]);
    // Replaces the vertical byte and keeps the horizontal one: with 0x0001 stored, setting 2 gives
    // 0x0201. The mask keeps a larger value from spilling above bit 15.
    k->m_alignment = int32_t((uint32_t(v) & 0xFFu) << 8 | (uint32_t(k->m_alignment) & 0xFFu));
}
void GetAlignH(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (auto* k = KeyOfSelf<CTextTrackKey>(self); k && NoIndex(&args[0])) VXSetInt32(&r, k->m_alignment & 0xFF);
}
void SetAlignH(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    auto* k = KeyOfSelf<CTextTrackKey>(self);
    if (k == nullptr || !NoIndex(&args[1])) return;
    const int32_t v = INT32_RValue(&args[0]);
    // Changes bits 0-7 alone: with 0x0201 stored, setting 0 gives 0x0200. Without the mask on v, a
    // value above 255 would alter the vertical alignment.
    k->m_alignment = int32_t((uint32_t(k->m_alignment) & ~0xFFu) | (uint32_t(v) & 0xFFu));
}

// ---- curve keys (colour, real, audio effect) ----
CCurveKeyBase* CurveKey(CInstance* self) {
    CTrackKeyBase* k = AnyKey(self);
    if (k == nullptr) return nullptr;
    // The cast below is valid because these key types are the ones whose classes derive from
    // CCurveKeyBase. A new curve key class must be added here before its "curve" property can
    // work.
    const bool curved = k->m_keyType == eKT_Color || k->m_keyType == eKT_Real || k->m_keyType == eKT_AudioEffect;
    return curved ? static_cast<CCurveKeyBase*>(k) : nullptr;
}
// Resets the three curve fields together, since the flag, the index and the pointer describe one
// choice. Setters call it when a plain value replaces the curve.
void ClearCurve(CCurveKeyBase* k) {
    k->m_embeddedCurve = false;
    k->m_curveIndex = -1;
    k->m_pEmbeddedCurve = nullptr;
}
void GetCurve(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    CCurveKeyBase* k = CurveKey(self);
    if (k == nullptr || !NoIndex(&args[0])) return;
    // An embedded curve takes precedence; the pooled index is tried when the flag is off or the
    // pointer is null. With neither, the script reads -1.
    CAnimCurve* c = k->m_embeddedCurve ? k->m_pEmbeddedCurve : nullptr;
    if (c == nullptr) c = k->PooledCurve();
    if (c != nullptr)
        VXSetObject(&r, c);
    else
        VXSetReal(&r, -1);
}
void SetCurve(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    CCurveKeyBase* k = CurveKey(self);
    if (k == nullptr || !NoIndex(&args[1])) return;
    if (auto* c = static_cast<CAnimCurve*>(ObjectOfKind(args[0], OBJECT_KIND_ANIMCURVE))) {
        // An index of -1 marks a curve outside the pool, so the key must hold the pointer itself.
        // A curve with a pool index is stored by that index and resolved again at each use.
        if (c->m_index == -1) {
            k->m_embeddedCurve = true;
            k->m_curveIndex = -1;
            k->m_pEmbeddedCurve = c;
        } else {
            k->m_embeddedCurve = false;
            k->m_curveIndex = c->m_index;
            k->m_pEmbeddedCurve = nullptr;
        }
        SeqStore(k, c);
        return;
    }
    // A value that is not a curve object is taken as a pool index. The lookup precedes any change,
    // so an unknown index leaves the previous curve in place.
    CAnimCurve* c = g_AnimCurveManager.GetCurveFromID(INT32_RValue(&args[0]));
    if (c == nullptr) {
        VXError("Invalid curve passed to curve property of keyframe channel");
        return;
    }
    // A curve found through the pool is referenced by index, so any embedded curve from an earlier
    // assignment must be dropped, or GetCurve would go on returning it.
    k->m_embeddedCurve = false;
    k->m_curveIndex = c->m_index;
    k->m_pEmbeddedCurve = nullptr;
    SeqStore(k, c);
}

template <class K>
void GetValue(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (K* k = KeyOfSelf<K>(self); k && NoIndex(&args[0])) VXSetReal(&r, double(k->m_value));
}
template <class K>
void SetValue(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    K* k = KeyOfSelf<K>(self);
    if (k == nullptr || !NoIndex(&args[1])) return;
    // The value is narrowed to float, so a script may read back a slightly different number: 0.1
    // does not survive the round trip exactly.
    k->m_value = float(RealOf(&args[0]));
    // A plain value replaces the curve, whether pooled or embedded, so the key is not left with
    // both.
    ClearCurve(k);
}

// Colour components in script order: alpha, red, green, blue; their shifts
// in the packed word (red in the low byte).
constexpr int kComponentShift[4] = {24, 0, 8, 16};

void GetColour(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    auto* k = KeyOfSelf<CColorTrackKey>(self);
    if (k == nullptr) return;
    // Extracts one byte and scales it to 0..1. The word 0xFF0000FF yields alpha 1, red 1, green 0,
    // blue 0 for i = 0 to 3.
    auto component = [&](int i) { return double((k->m_colour >> kComponentShift[i]) & 0xFFu) / 255.0; };
    if (HasIndex(&args[0])) {
        const int64_t i = INT64_RValue(&args[0]);
        // The range is tested on the 64-bit index before it is narrowed, so a huge index cannot
        // wrap round to a valid component.
        if (i < 0 || i >= 4) {
            VXError("trying to access index %d from an array with 4 elements", int(i));
            return;
        }
        VXSetReal(&r, component(int(i)));
        return;
    }
    // Without an index the script receives a new array built from the packed word. It is not a
    // view, so the key keeps no link to it.
    RefDynamicArrayOfRValue* array = NewScriptArray(4);
    for (int i = 0; i < 4; ++i) VXSetReal(&array->m_Array[i], component(i));
    VXSetArray(&r, array);
}
void SetColour(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    auto* k = KeyOfSelf<CColorTrackKey>(self);
    if (k == nullptr) return;
    if (HasIndex(&args[1])) {
        const int64_t i = INT64_RValue(&args[1]);
        if (i < 0 || i >= 4) {
            VXError("Specified array index %d out of range trying to set colour track key value", int(i));
            return;
        }
        // A real is a fraction of full intensity and is truncated after scaling, so 0.5 becomes
        // 127. Other kinds are taken as a byte value already, so an integer 127 means the same.
        int32_t v = (args[0].kind & KIND_MASK) == VALUE_REAL ? int32_t(args[0].val * 255) : VXGetInt32(args, 0);
        // Bounds the component to one byte, so that the OR below cannot reach the neighbouring
        // components.
        if (uint32_t(v) >= 255) v = 255;
        const int shift = kComponentShift[i];
        // Clears the component's byte before inserting the new one. From 0xFFFFFFFF, setting index
        // 0 to 0.5 gives 0x7FFFFFFF.
        k->m_colour = (k->m_colour & ~(0xFFu << shift)) | (uint32_t(v) << shift);
        return;
    }
    if ((args[0].kind & KIND_MASK) == VALUE_ARRAY) {
        const RefDynamicArrayOfRValue* a = args[0].pRefArray;
        // A whole colour needs exactly four elements, in the order alpha, red, green, blue;
        // shorter and longer arrays are refused before the key changes.
        if (a == nullptr || a->length != 4 || a->m_Array == nullptr) {
            VXError("Invalid array passed to color property");
            return;
        }
        // The word is assembled aside and stored once. The array [1, 0, 0.5, 0] packs to
        // 0xFF007F00: alpha 255, red 0, green 127, blue 0.
        uint32_t packed = 0;
        for (int i = 0; i < 4; ++i)
            packed |= (uint32_t(int32_t(RealOf(&a->m_Array[i]) * 255)) & 0xFFu) << kComponentShift[i];
        k->m_colour = packed;
    } else {
        // A value that is not an array is the packed word itself, with red in the low byte and no
        // reordering or scaling.
        k->m_colour = uint32_t(INT32_RValue(&args[0]));
    }
    // Reached once a whole colour has been stored; a refused array returned earlier with colour
    // and curve intact.
    ClearCurve(k);
}

// ---- message key ----
void GetEvents(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    auto* k = KeyOfSelf<CMessageEventKey>(self);
    if (k == nullptr) return;
    const auto& m = k->m_messages;
    if (HasIndex(&args[0])) {
        const int64_t i = INT64_RValue(&args[0]);
        if (i < 0 || i >= int64_t(m.size())) {
            VXError("Trying to access entry %d in an array with %d elements", int(i), int(m.size()));
            return;
        }
        // An entry without a string reads as "", here and in the whole-array form below.
        VXCreateString(&r, m[size_t(i)] ? m[size_t(i)]->c_str() : "");
        return;
    }
    // Builds a new array on each read; an empty message list gives an array of length 0.
    RefDynamicArrayOfRValue* array = NewScriptArray(int(m.size()));
    for (size_t i = 0; i < m.size(); ++i) VXCreateString(&array->m_Array[i], m[i] ? m[i]->c_str() : "");
    VXSetArray(&r, array);
}
void SetEvents(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    auto* k = KeyOfSelf<CMessageEventKey>(self);
    if (k == nullptr) return;
    auto& m = k->m_messages;
    if (HasIndex(&args[1])) {
        if (!IsString(args[0])) {
            VXError("Parameter passed to events property is not a string");
            return;
        }
        const int32_t i = VXGetInt32(args, 1);
        // An index equal to the size is allowed and appends. With two entries, 0 and 1 overwrite,
        // 2 adds a third and 3 is refused, so the list never gets gaps.
        if (i < 0 || size_t(i) > m.size()) {
            VXError(
                "Array index %d passed to events property is invalid\nYou can only overwrite an existing entry or "
                "add a new one just following the existing entries",
                i);
            return;
        }
        std::string text = VXGetString(args, 0);
        if (size_t(i) == m.size())
            m.emplace_back(std::move(text));
        else
            m[size_t(i)] = std::move(text);
        return;
    }
    // Without an index, a value that is not an array is ignored without an error, and the messages
    // stay as they are.
    if ((args[0].kind & KIND_MASK) != VALUE_ARRAY || args[0].pRefArray == nullptr) return;
    const RefDynamicArrayOfRValue* a = args[0].pRefArray;
    if (a->length > 0 && a->m_Array == nullptr) {
        VXError("Invalid array passed to events property");
        return;
    }
    // Collects the new list aside, so a non-string entry halfway through leaves the old messages
    // untouched. An empty array passes the loop and clears the list.
    std::vector<std::optional<std::string>> texts;
    for (int i = 0; i < a->length; ++i) {
        if (!IsString(a->m_Array[i])) {
            VXError("Entry %d in array passed to events property is not a string", i);
            return;
        }
        texts.emplace_back(std::string(VXGetString(a->m_Array, i)));
    }
    m = std::move(texts);
}

// Each table starts with this entry because m_channel lives in the key base; GetChannel and
// SetChannel therefore work for every key class.
#define KV_CHANNEL \
    { "channel", GetChannel, SetChannel }
const PropListEntry kGraphicProps[] = {KV_CHANNEL,
                                       {"spriteIndex", GetInt<CGraphicTrackKey, &CGraphicTrackKey::m_spriteIndex>,
                                        SetInt<CGraphicTrackKey, &CGraphicTrackKey::m_spriteIndex>}};
const PropListEntry kInstanceProps[] = {KV_CHANNEL,
                                        {"objectIndex", GetInt<CInstanceTrackKey, &CInstanceTrackKey::m_objectIndex>,
                                         SetInt<CInstanceTrackKey, &CInstanceTrackKey::m_objectIndex>}};
const PropListEntry kParticleProps[] = {
    KV_CHANNEL,
    {"particleSystemIndex", GetInt<CParticleTrackKey, &CParticleTrackKey::m_particleSystemIndex>,
     SetInt<CParticleTrackKey, &CParticleTrackKey::m_particleSystemIndex>}};
const PropListEntry kSequenceProps[] = {KV_CHANNEL, {"sequence", GetSequence, SetSequence}};
const PropListEntry kAudioProps[] = {KV_CHANNEL,
                                     {"soundIndex", GetInt<CAudioTrackKey, &CAudioTrackKey::m_soundIndex>,
                                      SetInt<CAudioTrackKey, &CAudioTrackKey::m_soundIndex>},
                                     {"emitterIndex", GetInt<CAudioTrackKey, &CAudioTrackKey::m_emitterIndex>,
                                      SetInt<CAudioTrackKey, &CAudioTrackKey::m_emitterIndex>},
                                     {"playbackMode", GetInt<CAudioTrackKey, &CAudioTrackKey::m_playbackMode>,
                                      SetInt<CAudioTrackKey, &CAudioTrackKey::m_playbackMode>}};
// The entries pair a script name with its getter and setter. "wrapMode" mixes a dedicated getter
// with the generic setter, and the two alignments are separate views of m_alignment.
const PropListEntry kTextProps[] = {
    KV_CHANNEL,
    {"text", GetText<CTextTrackKey, &CTextTrackKey::m_text>, SetText<CTextTrackKey, &CTextTrackKey::m_text>},
    {"wrap", GetFlag<CTextTrackKey, &CTextTrackKey::m_wrap>, SetFlag<CTextTrackKey, &CTextTrackKey::m_wrap>},
    {"wrapMode", GetWrapMode, SetInt<CTextTrackKey, &CTextTrackKey::m_wrapMode>},
    {"alignmentV", GetAlignV, SetAlignV},
    {"alignmentH", GetAlignH, SetAlignH},
    {"origin", GetInt<CTextTrackKey, &CTextTrackKey::m_origin>, SetInt<CTextTrackKey, &CTextTrackKey::m_origin>},
    {"fontIndex", GetInt<CTextTrackKey, &CTextTrackKey::m_fontIndex>,
     SetInt<CTextTrackKey, &CTextTrackKey::m_fontIndex>}};
const PropListEntry kSpriteFramesProps[] = {
    KV_CHANNEL,
    {"imageIndex", GetInt<CSpriteFramesTrackKey, &CSpriteFramesTrackKey::m_imageIndex>,
     SetInt<CSpriteFramesTrackKey, &CSpriteFramesTrackKey::m_imageIndex>}};
const PropListEntry kBoolProps[] = {
    KV_CHANNEL,
    {"value", GetFlag<CBoolTrackKey, &CBoolTrackKey::m_value>, SetFlag<CBoolTrackKey, &CBoolTrackKey::m_value>}};
const PropListEntry kStringProps[] = {KV_CHANNEL,
                                      {"value", GetText<CStringTrackKey, &CStringTrackKey::m_value>,
                                       SetText<CStringTrackKey, &CStringTrackKey::m_value>}};
// Both spellings lead to the same accessors, so a script may write one and read the other.
const PropListEntry kColourProps[] = {
    KV_CHANNEL, {"color", GetColour, SetColour}, {"colour", GetColour, SetColour}, {"curve", GetCurve, SetCurve}};
const PropListEntry kRealProps[] = {
    KV_CHANNEL, {"value", GetValue<CRealTrackKey>, SetValue<CRealTrackKey>}, {"curve", GetCurve, SetCurve}};
const PropListEntry kAudioEffectProps[] = {KV_CHANNEL,
                                           {"value", GetValue<CAudioEffectTrackKey>, SetValue<CAudioEffectTrackKey>},
                                           {"curve", GetCurve, SetCurve}};
const PropListEntry kMessageProps[] = {KV_CHANNEL, {"events", GetEvents, SetEvents}};
// Key types without an entry of their own in g_keyClasses get this table, and so expose the
// channel alone.
const PropListEntry kBaseProps[] = {KV_CHANNEL};
#undef KV_CHANNEL

// Ties a key type to its script class name, its property table and a prototype slot shared by the
// keys of that class.
struct SKeyClass {
    int32_t keyType;
    const char* className;
    const char* prototypeName;
    const PropListEntry* props;
    int count;
    VXObjectBase* prototype;
};
// The prototype name is formed by joining adjacent string literals, so name must be a literal.
// std::size needs the table itself, not a pointer to it.
#define KV_KEY(type, name, props) \
    { type, name, name "Prototype", props, int(std::size(props)), nullptr }
// Not const, because AttachKeyDataPrototype hands out the address of an entry's prototype slot.
// The base entry must stay last, where that function looks for its fallback.
SKeyClass g_keyClasses[] = {
    KV_KEY(eKT_Graphic, "SequenceGraphicKeyframeData", kGraphicProps),
    KV_KEY(eKT_Instance, "SequenceInstanceKeyframeData", kInstanceProps),
    KV_KEY(eKT_Particle, "SequenceParticleKeyframeData", kParticleProps),
    KV_KEY(eKT_Sequence, "SequenceSequenceKeyframeData", kSequenceProps),
    KV_KEY(eKT_Audio, "SequenceAudioKeyframeData", kAudioProps),
    KV_KEY(eKT_Text, "SequenceTextKeyframeData", kTextProps),
    KV_KEY(eKT_SpriteFrames, "SequenceSpriteFramesKeyframeData", kSpriteFramesProps),
    KV_KEY(eKT_Bool, "SequenceBoolKeyframeData", kBoolProps),
    KV_KEY(eKT_String, "SequenceStringKeyframeData", kStringProps),
    KV_KEY(eKT_Color, "SequenceColourKeyframeData", kColourProps),
    KV_KEY(eKT_Real, "SequenceRealKeyframeData", kRealProps),
    KV_KEY(eKT_AudioEffect, "SequenceAudioEffectKeyframeData", kAudioEffectProps),
    KV_KEY(eKT_Message, "SequenceMessageEventKeyframeData", kMessageProps),
    // Moment keys and keys of no class of their own share the base's.
    KV_KEY(0, "SequenceKeyframeData", kBaseProps),
};
#undef KV_KEY

}  // namespace

// Finds the class entry by m_keyType, starting from the base entry so that an unlisted type still
// gets a prototype. Called while the key is being constructed, it relies on m_keyType alone and
// not on fields of the derived class.
void AttachKeyDataPrototype(CTrackKeyBase* key) {
    SKeyClass* base = &g_keyClasses[std::size(g_keyClasses) - 1];
    SKeyClass* c = base;
    for (SKeyClass& k : g_keyClasses)
        if (k.keyType == key->m_keyType) c = &k;
    // The slot is passed by address and belongs to the table, not to the key, so keys of one class
    // all work with the same slot.
    JS_SharedPrototypeObjectConstructor(key, &c->prototype, c->className, c->prototypeName, c->props, c->count);
}

}  // namespace sequences
