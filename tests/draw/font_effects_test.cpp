// A font's SDF effect settings from and to script structs: present keys
// only, ranges kept, the British spelling of a colour key first.
#include <gtest/gtest.h>

#include <limits>

#include "runtime/draw/font/font.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/value/arguments.h"
#include "tests/support/gc_test_support.h"
#include "tests/support/loaded_game.h"

namespace {

using FontEffects = GCWorld;

// Fills a script struct with values inside and outside their ranges, applies it to a font that
// belongs to no table, and checks the settings it stored. The same font then writes its settings
// into a fresh value, so the read-back checks depend on the first half having worked.
TEST_F(FontEffects, KeysAreClampedAndColoursPreferTheBritishSpelling) {
    CFontKV f;
    // A null struct has to be accepted before any settings exist; the checks for absent keys
    // further down still expect the defaults after it.
    f.SetEffectParams(nullptr);
    VXObjectBase* s = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    s->Add("thickness", 40.0, 0);
    s->Add("glowEnd", -5.0, 0);
    s->Add("coreAlpha", 0.25, 0);
    // The two spellings carry different colours, 255 and 65280, so the stored value shows which
    // key won. The glow colour comes in the American spelling alone, which must still be read.
    s->Add("outlineColour", 255.0, 0);
    s->Add("outlineColor", 65280.0, 0);
    s->Add("glowColor", 16711680.0, 0);
    s->Add("glowEnable", true, 0);
    s->Add("dropShadowOffsetX", -100.0, 0);
    s->Add("dropShadowOffsetY", -std::numeric_limits<double>::infinity(), 0);  // any value, unlimited
    f.SetEffectParams(s);
    const FontEffectParams& p = f.m_effects;
    EXPECT_EQ(p.thickness, 32.0f);
    EXPECT_EQ(p.glowEnd, 0.0f);
    EXPECT_EQ(p.coreAlpha, 0.25f);
    EXPECT_EQ(p.outlineColour, 255u);
    EXPECT_EQ(p.glowColour, 0xFF0000u);
    EXPECT_TRUE(p.glowEnabled);
    EXPECT_EQ(p.dropShadowOffsetX, -100.0f);
    EXPECT_EQ(p.dropShadowOffsetY, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(p.glowStart, 0.0f);  // absent keys stay
    EXPECT_EQ(p.dropShadowColour, 0xFF000000u);
    EXPECT_FALSE(p.effectsEnabled);

    RValue r;
    SetUndefined(&r);
    f.GetEffectParams(&r);
    ASSERT_EQ(r.kind & KIND_MASK, uint32_t(VALUE_OBJECT));
    int keys = 0;
    ForEachEncodedVariable(r.pObj, [&](const char*, const RValue*) { ++keys; });
    // Nine keys went in but 18 come out: settings that were not passed are written too.
    EXPECT_EQ(keys, 18);
    EXPECT_EQ(VXGetReal(r.pObj->FindValue("thickness"), 0), 32.0);
    EXPECT_EQ(VXGetReal(r.pObj->FindValue("outlineColour"), 0), 255.0);
    EXPECT_EQ(r.pObj->FindValue("outlineColor"), nullptr);
    EXPECT_TRUE(VXGetBool(r.pObj->FindValue("glowEnable"), 0));
}

}  // namespace
