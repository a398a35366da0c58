// The accessor properties of evaluation nodes: what the last evaluation
// produced, and overrides that last until the next one.
#include "runtime/sequence/node_properties.h"

#include <iterator>

#include "runtime/script/object/shared_prototype.h"
#include "runtime/sequence/builtin_tracks.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_properties.h"
#include "runtime/sequence/track_eval.h"

namespace sequences {

namespace {

// Lets scripts read and override the evaluated state of a track node through named properties. A
// table near the end pairs each name with a getter and, where writing is supported, a setter;
// attaching the prototype hands that table to the script runtime. Each accessor first turns the
// script's self into a node and does nothing if that fails. Getters read the node's m_eval or its
// links into the result, while setters convert args[0], store it in m_eval and, for most
// properties, set a bit in m_paramsSet. Templates take the field as a compile-time argument, so
// one body serves many properties.
VXObjectBase* g_pSequenceEvalNodePrototype = nullptr;

// The kind tag is checked before the downcast, because static_cast does no check of its own. A
// null self or an object of another kind gives null, and callers then return with the result
// untouched.
TrackEvalNode* Node(CInstance* self) {
    auto* o = reinterpret_cast<VXObjectBase*>(self);
    return o != nullptr && o->m_kind == OBJECT_KIND_TRACK_EVAL_NODE ? static_cast<TrackEvalNode*>(o) : nullptr;
}
// A value already tagged real is read directly; other kinds go through the runtime's conversion.
// The mask drops any extra bits in kind before the comparison.
double RealOf(const RValue* v) { return (v->kind & KIND_MASK) == VALUE_REAL ? v->val : REAL_RValue_Ex(v); }
// A node without a track reports -1, so callers can compare types without testing m_pTrack
// themselves.
int32_t TypeOf(const TrackEvalNode* n) { return n->m_pTrack != nullptr ? n->m_pTrack->m_type : -1; }
bool IsText(const TrackEvalNode* n) { return TypeOf(n) == eSTT_Text; }

// ---- plain floats ----

template <float TrackEval::*Field>
void GetF(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    // A getter receives its index in args[0], whereas a setter has the value there and its index
    // in args[1]. These scalar properties take no index.
    if (n == nullptr || !NoIndex(&args[0])) return;
    VXSetReal(&r, double(n->m_eval.*Field));
}
// Stores the value; marks its kind; `flag` goes into the explicit-value
// flags; `rebuild` rebuilds the matrix.
template <float TrackEval::*Field, int Kind, uint8_t Flag = 0, bool Rebuild = false>
void SetF(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (n == nullptr || !NoIndex(&args[1])) return;
    TrackEval& e = n->m_eval;
    e.*Field = float(RealOf(&args[0]));
    // The flag is added by OR, so earlier explicit-value flags survive. With the default of 0 this
    // line changes nothing.
    e.m_flags |= Flag;
    // Must come after the field is stored, since the rebuild works from e and would otherwise use
    // the old value.
    if (Rebuild) RebuildTrackMatrix(e);
    // One bit stands for a whole kind, not a field: writing posx sets the eT_Position bit that
    // posy shares. Bits of other kinds stay set.
    e.m_paramsSet |= ParamBit(Kind);
}

// ---- matrix ----

void GetMatrix(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (n == nullptr) return;
    if (HasIndex(&args[0])) {
        const int32_t i = INT32_RValue(&args[0]);
        // The unsigned cast folds both range checks into one: -1 becomes 4294967295, which fails
        // the same test as 16 does.
        if (uint32_t(i) >= 16) return VXError("trying to access index %d from an array with 16 elements", i);
        VXSetReal(&r, n->m_eval.m_matrix.m[i]);
        return;
    }
    // An unindexed read fills a new array with copies, so a script that edits the array changes
    // nothing in the node until it assigns the array back.
    RefDynamicArrayOfRValue* a = NewScriptArray(16);
    for (int i = 0; i < 16; ++i) VXSetReal(&a->m_Array[i], n->m_eval.m_matrix.m[i]);
    VXSetArray(&r, a);
}
void SetMatrix(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (n == nullptr) return;
    TrackEval& e = n->m_eval;
    if (HasIndex(&args[1])) {
        const int32_t i = INT32_RValue(&args[1]);
        if (uint32_t(i) >= 16) return VXError("Trying to access index %d from an array with 16 elements", i);
        e.m_matrix.m[i] = float(RealOf(&args[0]));
    } else {
        const RValue& v = args[0];
        // The tests run left to right: the kind is confirmed before pRefArray is read, and the
        // pointer is confirmed before its length. Arrays with any length other than 16 are refused
        // and the matrix stays as it was.
        if ((v.kind & KIND_MASK) != VALUE_ARRAY || v.pRefArray == nullptr || v.pRefArray->length != 16 ||
            v.pRefArray->m_Array == nullptr)
            return VXError("Invalid array passed to matrix property");
        float m[16];
        // All sixteen elements are converted into a local buffer before the copy below, so the
        // node's matrix is not touched while conversions are still running.
        for (int i = 0; i < 16; ++i) m[i] = float(RealOf(&v.pRefArray->m_Array[i]));
        std::copy(m, m + 16, e.m_matrix.m);
    }
    // A matrix carries rotation, position and scale together, so all three kinds are marked even
    // when one element was written. The separate fields such as m_posx keep their previous values.
    e.m_paramsSet |= ParamBit(eT_Rotation) | ParamBit(eT_Position) | ParamBit(eT_Scale);
}

// ---- blend colours: [alpha, red, green, blue] over (red, green, blue, alpha) ----

constexpr int kArgbSlot[4] = {3, 0, 1, 2};

// Scripts see alpha first while the field stores it last, so indexes go through kArgbSlot: script
// index 0 reads c[3], and index 1 reads c[0], the red.
template <float (TrackEval::*Field)[4]>
void GetBlend(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (n == nullptr) return;
    const float* c = n->m_eval.*Field;
    if (HasIndex(&args[0])) {
        const int32_t i = INT32_RValue(&args[0]);
        if (uint32_t(i) >= 4) return VXError("trying to access index %d from an array with 4 elements", i);
        VXSetReal(&r, c[kArgbSlot[i]]);
        return;
    }
    RefDynamicArrayOfRValue* a = NewScriptArray(4);
    for (int i = 0; i < 4; ++i) VXSetReal(&a->m_Array[i], c[kArgbSlot[i]]);
    VXSetArray(&r, a);
}
template <float (TrackEval::*Field)[4], int Kind>
void SetBlend(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (n == nullptr) return;
    float* c = n->m_eval.*Field;
    if (HasIndex(&args[1])) {
        const int32_t i = INT32_RValue(&args[1]);
        if (uint32_t(i) >= 4) return VXError("Trying to access index %d from an array with 4 elements", i);
        // The script's index is mapped to the stored order here too, so writing index 3 (blue)
        // lands in c[2].
        c[kArgbSlot[i]] = float(RealOf(&args[0]));
        return;
    }
    const RValue& v = args[0];
    if ((v.kind & KIND_MASK) == VALUE_ARRAY) {
        const RefDynamicArrayOfRValue* a = v.pRefArray;
        // The array must hold exactly four elements in the script's order, alpha first. The
        // message is picked by the template's Kind, since the same body serves both blend
        // properties.
        if (a == nullptr || a->length != 4 || a->m_Array == nullptr)
            return VXError(Kind == eT_BlendMultiply ? "Invalid array passed to colorMultiply property"
                                                    : "Invalid array passed to colorAdd property");
        float in[4];
        // Converting all four first and storing them in a second loop keeps the old colour whole
        // until every element has been read.
        for (int i = 0; i < 4; ++i) in[i] = float(RealOf(&a->m_Array[i]));
        for (int i = 0; i < 4; ++i) c[kArgbSlot[i]] = in[i];
    } else {
        // A value that is not an array is taken as a packed integer with alpha in the top byte.
        // For example 0x80FF0040 gives alpha 128/255 (about 0.502), red 1.0, green 0 and blue
        // 64/255 (about 0.251). The unsigned type makes the shift by 24 bring in zeros when the
        // top bit is set.
        const uint32_t argb = uint32_t(INT32_RValue(&v));
        c[3] = float(double(argb >> 24) / 255.0);
        c[0] = float(double((argb >> 16) & 0xFF) / 255.0);
        c[1] = float(double((argb >> 8) & 0xFF) / 255.0);
        c[2] = float(double(argb & 0xFF) / 255.0);
    }
    n->m_eval.m_paramsSet |= ParamBit(Kind);
}

// ---- identities ----

template <int32_t TrackEval::*Field, int32_t Type>
void GetId(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (n == nullptr || !NoIndex(&args[0])) return;
    // An id is reported when the track's type matches the one the property belongs to, so asking a
    // graphic track for soundIndex gives -1, whatever the field holds.
    VXSetReal(&r, TypeOf(n) == Type ? double(n->m_eval.*Field) : -1.0);
}
void GetInstanceID(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (n == nullptr || !NoIndex(&args[0])) return;
    // The result is a typed reference in both cases; a track of another type yields a reference
    // holding -4, not the plain -1 of the other ids.
    VXSetRef(&r, 0x4000001, TypeOf(n) == eSTT_Instance ? n->m_eval.m_instanceID : -4);
}
void GetSequence(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (n == nullptr || !NoIndex(&args[0])) return;
    // Both tests are needed: a sequence track may have no sequence object, and then the script
    // gets the number -1 in place of an object.
    if (TypeOf(n) == eSTT_Sequence && n->m_eval.m_pSequence != nullptr)
        VXSetObject(&r, n->m_eval.m_pSequence);
    else
        VXSetReal(&r, -1);
}

// ---- text ----

template <float TrackEval::*Field>
void GetTextF(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (n == nullptr || !NoIndex(&args[0])) return;
    // Nodes whose track is not a text track read as -1 here, while the font effect getters below
    // use 0.
    VXSetReal(&r, IsText(n) ? double(n->m_eval.*Field) : -1.0);
}
template <float TrackEval::*Field, int Kind>
void SetTextF(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    // A write to a node that is not text is dropped without an error from this code, and no kind
    // is marked.
    if (n == nullptr || !NoIndex(&args[1]) || !IsText(n)) return;
    n->m_eval.*Field = float(RealOf(&args[0]));
    n->m_eval.m_paramsSet |= ParamBit(Kind);
}
template <float FontEffectParams::*Field>
void GetFx(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (n == nullptr || !NoIndex(&args[0])) return;
    VXSetReal(&r, IsText(n) ? double(n->m_eval.m_fontEffects.*Field) : 0.0);
}
template <float FontEffectParams::*Field, int Kind>
void SetFx(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (n == nullptr || !NoIndex(&args[1]) || !IsText(n)) return;
    // Effect values live in the nested m_fontEffects, but their marks go into the same m_paramsSet
    // as the other properties.
    n->m_eval.m_fontEffects.*Field = float(RealOf(&args[0]));
    n->m_eval.m_paramsSet |= ParamBit(Kind);
}
template <bool FontEffectParams::*Field>
void GetFxFlag(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (n == nullptr || !NoIndex(&args[0])) return;
    // && binds tighter than ?:, so the flag is read for text nodes and everything else gives 0.0.
    VXSetReal(&r, IsText(n) && n->m_eval.m_fontEffects.*Field ? 1.0 : 0.0);
}
template <bool FontEffectParams::*Field>
void SetFxFlag(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (n == nullptr || !NoIndex(&args[1]) || !IsText(n)) return;
    n->m_eval.m_fontEffects.*Field = BOOL_RValue(&args[0]);
}

// Text-effect colours: a packed colour (red low) and its own alpha, seen as
// [alpha, red, green, blue] with the bytes over 255.
template <uint32_t FontEffectParams::*Colour, float FontEffectParams::*Alpha>
void GetFxColour(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (n == nullptr) return;
    // Starts at zero so that a node that is not text still returns a complete colour, with four
    // zero components, or a single zero when indexed.
    float c[4] = {0, 0, 0, 0};
    if (IsText(n)) {
        const FontEffectParams& fx = n->m_eval.m_fontEffects;
        const uint32_t p = fx.*Colour;
        // Alpha comes from its own float, not from the top byte of the packed colour, which is
        // ignored here.
        c[0] = fx.*Alpha;
        c[1] = float(p & 0xFF) / 255.0f;
        c[2] = float((p >> 8) & 0xFF) / 255.0f;
        c[3] = float((p >> 16) & 0xFF) / 255.0f;
    }
    if (HasIndex(&args[0])) {
        const int32_t i = INT32_RValue(&args[0]);
        if (uint32_t(i) >= 4) return VXError("trying to access index %d from an array with 4 elements", i);
        VXSetReal(&r, c[i]);
        return;
    }
    RefDynamicArrayOfRValue* a = NewScriptArray(4);
    for (int i = 0; i < 4; ++i) VXSetReal(&a->m_Array[i], c[i]);
    VXSetArray(&r, a);
}
// Scales a component to a byte by truncating, so 0.5 gives 127.5 and then 127. The mask keeps the
// result within eight bits, so shifting it into place cannot disturb a neighbouring component.
uint32_t ByteOf(double v) { return uint32_t(int64_t(v * 255)) & 0xFF; }
template <uint32_t FontEffectParams::*Colour, float FontEffectParams::*Alpha, int Kind>
void SetFxColour(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (n == nullptr || !IsText(n)) return;
    FontEffectParams& fx = n->m_eval.m_fontEffects;
    if (HasIndex(&args[1])) {
        const int32_t i = INT32_RValue(&args[1]);
        if (uint32_t(i) >= 4) return VXError("Trying to access index %d from an array with 4 elements", i);
        const double v = RealOf(&args[0]);
        // Index 0 is alpha, which has its own field, so the packed colour is left alone.
        if (i == 0) {
            fx.*Alpha = float(v);
        } else {
            // Indexes 1, 2 and 3 map to shifts 0, 8 and 16. Writing 0.5 to index 2 of 0x00FFFFFF
            // clears the green byte, giving 0x00FF00FF, then puts in 0x7F, giving 0x00FF7FFF.
            const int shift = 8 * (i - 1);
            fx.*Colour = (fx.*Colour & ~(0xFFu << shift)) | ByteOf(v) << shift;
        }
    } else if ((args[0].kind & KIND_MASK) == VALUE_ARRAY) {
        const RefDynamicArrayOfRValue* a = args[0].pRefArray;
        if (a == nullptr || a->length != 4 || a->m_Array == nullptr)
            return VXError("Invalid array passed to text effect colour property");
        // All elements are converted before alpha or colour is stored, so both fields change
        // together.
        const double in[4] = {RealOf(&a->m_Array[0]), RealOf(&a->m_Array[1]), RealOf(&a->m_Array[2]),
                              RealOf(&a->m_Array[3])};
        fx.*Alpha = float(in[0]);
        // Shifts bind tighter than |, so each byte is moved into place before they are joined. The
        // top byte ends up zero, as alpha is kept apart.
        fx.*Colour = ByteOf(in[1]) | ByteOf(in[2]) << 8 | ByteOf(in[3]) << 16;
    } else {
        // The packed input has red above blue, the reverse of the stored order, so the two swap
        // ends: 0x80112233 stores alpha 128/255 and colour 0x332211.
        const uint32_t argb = uint32_t(INT32_RValue(&args[0]));
        fx.*Alpha = float(double(argb >> 24) / 255.0);
        fx.*Colour = ((argb >> 16) & 0xFF) | ((argb >> 8) & 0xFF) << 8 | (argb & 0xFF) << 16;
    }
    // Reached by all three forms of write, so changing a single component marks the whole colour.
    n->m_eval.m_paramsSet |= ParamBit(Kind);
}

// ---- links ----

void GetTrack(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (n == nullptr || !NoIndex(&args[0])) return;
    // A missing link is reported as the number -1, so scripts must be ready for either an object
    // or a number.
    if (n->m_pTrack != nullptr)
        VXSetObject(&r, n->m_pTrack);
    else
        VXSetReal(&r, -1);
}
void GetParent(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (n == nullptr || !NoIndex(&args[0])) return;
    if (n->m_pParent != nullptr)
        VXSetObject(&r, n->m_pParent);
    else
        VXSetReal(&r, -1);
}
void GetChildren(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (n == nullptr) return;
    std::vector<TrackEvalNode*> list;
    // Follows the first child and then its m_pNext siblings, so the list holds direct children in
    // link order and no deeper descendants. The vector holds bare pointers and is gone when the
    // call returns; the nodes are not owned by it.
    for (TrackEvalNode* c = n->m_pSubtree; c != nullptr; c = c->m_pNext) list.push_back(c);
    // The index is passed on instead of being checked here, so GetList handles it together with
    // the list; the message has places for the index and the element count.
    GetList(r, list, &args[0], "trying to access index %d from an array with %d elements");
}

using E = TrackEval;
using FX = FontEffectParams;
#define KV_NODE_F(name, field, kind) {name, GetF<&E::field>, SetF<&E::field, kind>}
// Used for fields that feed the matrix. The 0 is written out because template arguments are
// positional, and Rebuild can be given only after Flag.
#define KV_NODE_T(name, field, kind) {name, GetF<&E::field>, SetF<&E::field, kind, 0, true>}
// Expands to two table entries, one for each spelling, sharing the same accessors and fields. The
// comma after the second entry comes from the place of use.
#define KV_FX_COLOUR(a, b, colour, alpha, kind)                                                           \
    {a, GetFxColour<&FX::colour, &FX::alpha>, SetFxColour<&FX::colour, &FX::alpha, kind>},                \
    {                                                                                                     \
        b, GetFxColour<&FX::colour, &FX::alpha>, SetFxColour<&FX::colour, &FX::alpha, kind>               \
    }

// Entries with nullptr as the third member have no setter. Paired spellings such as coloradd and
// colouradd name the same field, so a change to one entry has to be repeated in the other.
const PropListEntry kEvalNodeProps[] = {
    KV_NODE_T("posx", m_posx, eT_Position),
    KV_NODE_T("posy", m_posy, eT_Position),
    KV_NODE_T("rotation", m_rotation, eT_Rotation),
    KV_NODE_T("scalex", m_scalex, eT_Scale),
    KV_NODE_T("scaley", m_scaley, eT_Scale),
    {"xorigin", GetF<&E::m_xorigin>, SetF<&E::m_xorigin, eT_Origin, eEV_OriginX, true>},
    {"yorigin", GetF<&E::m_yorigin>, SetF<&E::m_yorigin, eT_Origin, eEV_OriginY, true>},
    KV_NODE_F("gain", m_gain, eT_Gain),
    KV_NODE_F("pitch", m_pitch, eT_Pitch),
    KV_NODE_F("falloffRef", m_falloffRef, eT_Falloff),
    KV_NODE_F("falloffMax", m_falloffMax, eT_Falloff),
    KV_NODE_F("falloffFactor", m_falloffFactor, eT_Falloff),
    {"imageindex", GetF<&E::m_imageIndex>, SetF<&E::m_imageIndex, eT_ImageIndex, eEV_ImageIndex>},
    {"imagespeed", GetF<&E::m_imageSpeed>, SetF<&E::m_imageSpeed, eT_ImageSpeed, eEV_ImageSpeed>},
    {"matrix", GetMatrix, SetMatrix},
    {"colormultiply", GetBlend<&E::m_colorMultiply>, SetBlend<&E::m_colorMultiply, eT_BlendMultiply>},
    {"colourmultiply", GetBlend<&E::m_colorMultiply>, SetBlend<&E::m_colorMultiply, eT_BlendMultiply>},
    {"coloradd", GetBlend<&E::m_colorAdd>, SetBlend<&E::m_colorAdd, eT_BlendAdd>},
    {"colouradd", GetBlend<&E::m_colorAdd>, SetBlend<&E::m_colorAdd, eT_BlendAdd>},
    {"spriteIndex", GetId<&E::m_spriteIndex, eSTT_Graphic>, nullptr},
    {"emitterIndex", GetId<&E::m_emitterIndex, eSTT_Audio>, nullptr},
    {"soundIndex", GetId<&E::m_soundIndex, eSTT_Audio>, nullptr},
    {"instanceID", GetInstanceID, nullptr},
    {"particleSystemID", GetId<&E::m_particleSystemID, eSTT_Particle>, nullptr},
    {"sequenceID", GetId<&E::m_sequenceID, eSTT_Sequence>, nullptr},
    {"sequence", GetSequence, nullptr},
    {"frameSizeX", GetTextF<&E::m_frameSizeX>, SetTextF<&E::m_frameSizeX, eT_FrameSize>},
    {"frameSizeY", GetTextF<&E::m_frameSizeY>, SetTextF<&E::m_frameSizeY, eT_FrameSize>},
    {"characterSpacing", GetTextF<&E::m_characterSpacing>, SetTextF<&E::m_characterSpacing, eT_CharacterSpacing>},
    {"lineSpacing", GetTextF<&E::m_lineSpacing>, SetTextF<&E::m_lineSpacing, eT_LineSpacing>},
    {"paragraphSpacing", GetTextF<&E::m_paragraphSpacing>, SetTextF<&E::m_paragraphSpacing, eT_ParagraphSpacing>},
    {"thickness", GetFx<&FX::thickness>, SetFx<&FX::thickness, eT_TextEffect_Thickness>},
    KV_FX_COLOUR("coreColor", "coreColour", coreColour, coreAlpha, eT_TextEffect_CoreColour),
    {"glowStart", GetFx<&FX::glowStart>, SetFx<&FX::glowStart, eT_TextEffect_GlowStart>},
    {"glowEnd", GetFx<&FX::glowEnd>, SetFx<&FX::glowEnd, eT_TextEffect_GlowEnd>},
    KV_FX_COLOUR("glowColor", "glowColour", glowColour, glowAlpha, eT_TextEffect_GlowColour),
    {"outlineDist", GetFx<&FX::outlineDistance>, SetFx<&FX::outlineDistance, eT_TextEffect_OutlineDist>},
    KV_FX_COLOUR("outlineColor", "outlineColour", outlineColour, outlineAlpha, eT_TextEffect_OutlineColour),
    {"shadowSoftness", GetFx<&FX::dropShadowSoftness>,
     SetFx<&FX::dropShadowSoftness, eT_TextEffect_ShadowSoftness>},
    {"shadowOffsetX", GetFx<&FX::dropShadowOffsetX>, SetFx<&FX::dropShadowOffsetX, eT_TextEffect_ShadowOffset>},
    {"shadowOffsetY", GetFx<&FX::dropShadowOffsetY>, SetFx<&FX::dropShadowOffsetY, eT_TextEffect_ShadowOffset>},
    KV_FX_COLOUR("shadowColor", "shadowColour", dropShadowColour, dropShadowAlpha, eT_TextEffect_ShadowColour),
    {"effectsEnabled", GetFxFlag<&FX::effectsEnabled>, SetFxFlag<&FX::effectsEnabled>},
    {"glowEnabled", GetFxFlag<&FX::glowEnabled>, SetFxFlag<&FX::glowEnabled>},
    {"outlineEnabled", GetFxFlag<&FX::outlineEnabled>, SetFxFlag<&FX::outlineEnabled>},
    {"dropShadowEnabled", GetFxFlag<&FX::dropShadowEnabled>, SetFxFlag<&FX::dropShadowEnabled>},
    {"track", GetTrack, nullptr},
    {"parent", GetParent, nullptr},
    {"activeTracks", GetChildren, nullptr},
};
#undef KV_NODE_F
#undef KV_NODE_T
#undef KV_FX_COLOUR
// Adding or removing a property stops the build until this number is updated. Each KV_FX_COLOUR
// line counts as two.
static_assert(std::size(kEvalNodeProps) == 53);

}  // namespace

// Passes the address of the one file-level prototype pointer for every node, which is how nodes
// come to share a prototype. The entry count is taken from the table itself, so it follows when
// the table grows.
void AttachEvalNodePrototype(TrackEvalNode* node) {
    JS_SharedPrototypeObjectConstructor(node, &g_pSequenceEvalNodePrototype, "SequenceEvalNode",
                                        "SequenceEvalNodePrototype", kEvalNodeProps, int(std::size(kEvalNodeProps)));
}

}  // namespace sequences
