#pragma once
// The resource built-ins (registered by InitResourceFunctions in their fixed
// order) and the lookup of assets of every kind by name, index and typed
// reference that they, the constant lookup and the tag registry share.
// Main thread only.
//
//  A1. An asset reference is a typed reference whose tag is 0x1000000 plus
//      the asset type; scripts are referenced by their id (100000 plus the
//      script's slot), built-ins by their registry index.
//  A2. Lookups never raise: no match is -1 (index and type) or null (name).
#include <cstdint>
#include <vector>

#include "runtime/audio/runner_audio.h"
#include "runtime/particles/particles.h"
#include "runtime/script/value/value.h"
#include "runtime/sequence/anim_curve.h"

class CSprite;

enum eAssetType : int {
    kAssetObject = 0,
    kAssetSprite = 1,
    kAssetSound = 2,
    kAssetRoom = 3,
    kAssetPath = 4,
    kAssetScript = 5,
    kAssetFont = 6,
    kAssetTimeline = 7,
    kAssetShader = 8,
    kAssetSequence = 9,
    kAssetAnimCurve = 10,
    kAssetParticleSystem = 11,
    kAssetUnknown = 12,
    kAssetTileset = 13,
};
inline constexpr int kAssetRefTag = 0x1000000;

void InitResourceFunctions();

// Index of the first asset named `name`, kinds tried in the fixed order
// object, sprite, sound, tile set, path, font, timeline, script, built-in,
// room, shader, sequence, animation curve, particle system; `type` is set
// only on a hit.
int ResourceGetTypeIndex(const char* name, eAssetType& type);
// The index of an asset reference (type 0..13 in its tag), else -1.
int ResourceGetTypeIndex(const RValue* value, eAssetType& type);
const char* ResourceGetName(int index, int type);
// "unknown" for types outside 0..13.
const char* ResourceGetTypeName(int type);
// The ids of every asset of a type, in the kind's list order (empty for 12
// and types outside 0..13).
void ResourceList(int type, std::vector<int>& out);

// The sprite index of argument i: loose lets any index through, strict
// raises for an index outside the table or an empty slot (-1 after it).
int SpriteIndexArg(const RValue* args, bool strict, int i = 0);
// The sprite of a strict argument 0; null after the notice "Sprite id %d
// not found" on dbg_csol when the read let an index through (its error
// suppressed) that names no sprite.
CSprite* SpriteArgOrNotice(const RValue* args);

// Registry index of a built-in by exact name; names beginning with "@@" are
// never found.
int BuiltInScriptFind(const char* name);
const char* BuiltInScriptIdName(int index);

// The compiled-code twin of sprite_set_cache_size: sprite caches have no
// size to set, so it does nothing.
void VXKVL_sprite_set_cache_size(int sprite, int size);

// Sound assets: Audio_Find, Audio_SoundGetName, Audio_SoundExists and
// Audio_SoundList (runtime/audio/runner_audio.h).
// The animation curves of the curve table (runtime/sequence/anim_curve.h).
using sequences::AnimCurve_Find;
using sequences::AnimCurve_List;
using sequences::AnimCurve_Name;
// Particle system assets: CParticleSystem::Find, Name and List (particles.h).
