// Texture-group definitions as texturegroup_add reads them from JSON text:
// any parsed definition makes sprites whose frames are registered page
// entries, whose box is ordered, whose masks have the size of the box (or
// are absent), and whose sequence keys are in strictly rising frame order.
// Definitions with numbers beyond +-4096 or arrays beyond 64 elements are
// skipped: a definition may lawfully ask for masks of any size.
#include <cmath>

#include "runtime/draw/scene/texture_group_add.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_sequence.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/json/json.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/array.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool TooBig(const RValue& v, int depth) {
    if (depth > 8) return true;
    switch (KindOf(&v)) {
    case VALUE_REAL:
        return !(std::fabs(v.val) <= 4096);
    case VALUE_INT32:
        return std::abs(int64_t(v.v32)) > 4096;
    case VALUE_INT64:
        return v.v64 > 4096 || v.v64 < -4096;
    case VALUE_ARRAY: {
        const RefDynamicArrayOfRValue* a = v.pRefArray;
        if (a == nullptr) return false;
        if (a->length > 64) return true;
        for (int i = 0; i < a->length; ++i)
            if (TooBig(a->m_Array[i], depth + 1)) return true;
        return false;
    }
    case VALUE_OBJECT: {
        if (v.pObj == nullptr || v.pObj->m_vxvarsMap == nullptr) return false;
        bool big = false;
        v.pObj->m_vxvarsMap->ForEach(
            [&](int, RValue* cell) { big = big || (cell != nullptr && TooBig(*cell, depth + 1)); });
        return big;
    }
    default:
        return false;
    }
}

// A script group of two pages without pixels, made once.
STextureGroupInfo* Group() {
    static int index = -1;
    if (index < 0) {
        STextureGroupInfo* g = TextureGroupInfo_Create(&index);
        g->m_kind = eTextureGroup_Script;
        g->m_numTextures = 2;
        g->m_pTextures = static_cast<int*>(KV_ALLOC(2 * sizeof(int)));
        for (int i = 0; i < 2; ++i) g->m_pTextures[i] = GR_Texture_Create(nullptr, 0, false, false);
    }
    return TextureGroupInfo_GetFromIndex(index);
}

template <class K>
void CheckRising(const sequences::CKeyFrameStore<K>* store) {
    KV_FUZZ_CHECK(store != nullptr);
    const auto& keys = store->m_keyframes;
    for (size_t i = 1; i < keys.size(); ++i) KV_FUZZ_CHECK(keys[i - 1]->m_key < keys[i]->m_key);
}

void CheckSprite(const CSprite& s) {
    KV_FUZZ_CHECK(s.m_numTPE == s.m_numFrames && s.m_ownTPE);
    for (int f = 0; f < s.m_numTPE; ++f)
        KV_FUZZ_CHECK(GR_Texture_PageEntryFromValue(intptr_t(s.m_ppTPE[f])) != nullptr);
    const tagVXRECT& box = s.m_bbox;
    KV_FUZZ_CHECK(!(box.left > box.right) && !(box.top > box.bottom));
    if (s.m_numMasks > 0) {
        KV_FUZZ_CHECK(s.m_numMasks == 1 || s.m_numMasks == s.m_numFrames);
        const int64_t stride = (int64_t(box.right - box.left + 1) + 7) / 8, rows = int64_t(box.bottom - box.top + 1);
        for (int m = 0; m < s.m_numMasks; ++m) KV_FUZZ_CHECK(s.m_pMasks[m].size == stride * rows);
    }
    if (s.m_pSequence != nullptr) {
        const sequences::CSequenceSpriteFramesTrack* frames = Sprite_FramesTrack(&s);
        KV_FUZZ_CHECK(frames != nullptr && s.m_pSequence->GetNumTracks() == 1);
        CheckRising(frames->m_pKeyframeStore.get());
        CheckRising(s.m_pSequence->m_pMessageEventKeyframes);
    }
}

void Run(const uint8_t* data, size_t size) {
    static const bool once = [] {
        GR_Texture_Init();
        Sprite_Init();
        return true;
    }();
    (void)once;
    const std::string text(reinterpret_cast<const char*>(data), size);
    kvfuzz::Value parsed;
    RValue raw;
    if (!JsonParse(&raw, text.c_str())) return;
    parsed.v = raw;
    if (TooBig(parsed.v, 0)) return;
    STextureGroupInfo* group = Group();
    const int before = Sprite_Number();
    try {
        TEXGROUPADD_Init_From_Struct(group, &parsed.v);
    } catch (const VXKVLException&) {
        // A member of the wrong kind for its key raised: what was made stays.
    }
    for (int i = before; i < Sprite_Number(); ++i) {
        if (const CSprite* s = Sprite_Data(i)) CheckSprite(*s);
        Sprite_Delete(i);
    }
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
