// A font's SDF effect settings to and from script structs.
#include "runtime/draw/font/font.h"

#include <limits>

#include "runtime/script/object/object.h"
#include "runtime/script/value/arguments.h"

namespace {

// Copies effect settings between a font's m_effects and a script struct, driven by three tables
// that pair key names with member pointers. SetEffectParams and GetEffectParams loop over the same
// tables, so a new row is read and written without further code.
struct RealKey {
    const char* key;
    float FontEffectParams::*field;
    float low, high;
};
constexpr float kAny = std::numeric_limits<float>::infinity();  // no limit
// Each row gives key, field and the lowest and highest value stored; a glowStart of 80 becomes 64.
const RealKey kReals[] = {
    {"thickness", &FontEffectParams::thickness, -32, 32},
    {"coreAlpha", &FontEffectParams::coreAlpha, 0, 1},
    {"glowStart", &FontEffectParams::glowStart, 0, 64},
    {"glowEnd", &FontEffectParams::glowEnd, 0, 64},
    {"glowAlpha", &FontEffectParams::glowAlpha, 0, 1},
    {"outlineDistance", &FontEffectParams::outlineDistance, 0, 64},
    {"outlineAlpha", &FontEffectParams::outlineAlpha, 0, 1},
    {"dropShadowSoftness", &FontEffectParams::dropShadowSoftness, 0, 64},
    {"dropShadowOffsetX", &FontEffectParams::dropShadowOffsetX, -kAny, kAny},
    {"dropShadowOffsetY", &FontEffectParams::dropShadowOffsetY, -kAny, kAny},
    {"dropShadowAlpha", &FontEffectParams::dropShadowAlpha, 0, 1},
};

// Both spellings are accepted on reading, but only the British one is written back.
struct ColourKey {
    const char* british;
    const char* american;
    uint32_t FontEffectParams::*field;
};
const ColourKey kColours[] = {
    {"coreColour", "coreColor", &FontEffectParams::coreColour},
    {"glowColour", "glowColor", &FontEffectParams::glowColour},
    {"outlineColour", "outlineColor", &FontEffectParams::outlineColour},
    {"dropShadowColour", "dropShadowColor", &FontEffectParams::dropShadowColour},
};

struct BoolKey {
    const char* key;
    bool FontEffectParams::*field;
};
const BoolKey kBools[] = {
    {"glowEnable", &FontEffectParams::glowEnabled},
    {"outlineEnable", &FontEffectParams::outlineEnabled},
    {"dropShadowEnable", &FontEffectParams::dropShadowEnabled},
};

}  // namespace

// A key missing from the struct leaves its field as it was, so a script may pass just the settings
// it wants to change. A null struct changes nothing. No table has a row for effectsEnabled, so
// that flag is not touched here.
void CFontKV::SetEffectParams(VXObjectBase* s) {
    if (!s) return;
    for (const RealKey& k : kReals)
        if (const RValue* v = s->FindValue(k.key)) {
            float f = float(VXGetReal(v, 0));
            if (f > k.high) f = k.high;
            if (f < k.low) f = k.low;
            m_effects.*k.field = f;
        }
    for (const ColourKey& k : kColours) {
        const RValue* v = s->FindValue(k.british);
        // The American spelling is tried only when the British one is absent, so the British value
        // wins if both are present.
        if (!v) v = s->FindValue(k.american);
        if (v) m_effects.*k.field = VXGetUint32(v, 0);
    }
    for (const BoolKey& k : kBools)
        if (const RValue* v = s->FindValue(k.key)) m_effects.*k.field = VXGetBool(v, 0);
}

// Builds a new struct on each call, so editing it has no effect on the font until it is passed to
// SetEffectParams. Colours go out as doubles, which hold any 32-bit value exactly.
void CFontKV::GetEffectParams(RValue* result) const {
    VXObjectBase* s = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    for (const RealKey& k : kReals) s->Add(k.key, double(m_effects.*k.field), 0);
    for (const ColourKey& k : kColours) s->Add(k.british, double(m_effects.*k.field), 0);
    for (const BoolKey& k : kBools) s->Add(k.key, m_effects.*k.field, 0);
    VXSetObject(result, s);
}
