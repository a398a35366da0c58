// The texture and texture-group built-ins over the texture table, the group
// records and the texture load manager.
#include "runtime/gamelib/resource_functions_texture.h"

#include "runtime/core/console.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gamelib/game_function_shapes.h"
#include "runtime/gamelib/resource_functions.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/texture_load.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/string.h"

using gamefn::IsKind;

namespace {

// The group a string argument names (its index in *index), else null; a
// missing group is reported with `notFound` ("%s": the name).
STextureGroupInfo* GroupArg(const RValue& arg, int* index, const char* notFound) {
    // A value without text gives null and no notice, because there is no name to put in the
    // message.
    const char* name = RValueText(&arg);
    if (name == nullptr) return nullptr;
    STextureGroupInfo* group = TextureGroupInfo_Find(name, index);
    // `notFound` is used as the format itself and must hold exactly one %s. Callers for which a
    // missing group is an ordinary answer, such as texturegroup_exists and the list built-ins,
    // pass null to keep the console quiet.
    if (group == nullptr && notFound != nullptr) dbg_csol->Output(notFound, name);
    return group;
}

// The table entry of a texture whose own back-end texture exists; null when
// absent, borrowed or without one.
RTexture* OwnEntry(RTexture* entry) {
    // Uploads and releases in this file go through this filter, which keeps them away from
    // textures that an entry merely borrows. A null entry is accepted, so lookups can be passed in
    // directly.
    return entry != nullptr && !entry->borrowed && entry->texture != nullptr ? entry : nullptr;
}

bool TextureReady(int index) {
    // The lookup does not load, so asking whether a texture is ready cannot itself make it so. An
    // entry that is borrowed or has no back-end texture counts as not ready.
    const RTexture* entry = OwnEntry(GR_Texture_Get_NoLoad(index));
    return entry != nullptr && (entry->texture->flags & kTextureFlagResident) != 0;
}

// Fetches the texture (loading it when needed) and uploads it when it is its own.
void PrefetchOne(int index) {
    if (RTexture* entry = OwnEntry(GR_Texture_Get(index, true, true, false, false)))
        Graphics::PrefetchTexture(entry->texture);
}

void FlushOne(int index) {
    // Looked up without loading: a texture that is not there needs no release.
    if (RTexture* entry = OwnEntry(GR_Texture_Get_NoLoad(index))) Graphics::FlushTexture(entry->texture);
}

// An array of `count` asset references of `type`.
void AssetArray(RValue& result, const int* list, int count, int type) {
    // With a count of 0 the list is not read and may be null; the script then gets an empty array
    // rather than no value.
    RefDynamicArrayOfRValue* array = NewScriptArray(count);
    for (int i = 0; i < count; ++i) VXSetRef(&array->m_Array[i], kAssetRefTag + type, list[i]);
    VXSetArray(&result, array);
}

// The shared body of the three asset-list built-ins.
template <int Type>
void GroupAssets(RValue& result, int argc, RValue* args, const char* usage) {
    if (argc != 1) {
        // The usage text is passed as data for "%s", so a percent sign in it could not be taken as
        // a format.
        VXError("%s", usage);
        return;
    }
    const STextureGroupInfo* g = GroupArg(args[0], nullptr, nullptr);
    // An unknown group gives an empty array, the same answer as a group without assets of this
    // kind. Scripts that must tell the two apart have texturegroup_exists.
    if (g == nullptr) return AssetArray(result, nullptr, 0, Type);
    // Type is fixed at compile time, so one of these three lines remains in each instance. Another
    // asset kind needs a line of its own here, or the result would not be set.
    if constexpr (Type == kAssetSprite) AssetArray(result, g->m_pSprites, g->m_numSprites, Type);
    if constexpr (Type == kAssetFont) AssetArray(result, g->m_pFonts, g->m_numFonts, Type);
    if constexpr (Type == kAssetTileset) AssetArray(result, g->m_pTilesets, g->m_numTilesets, Type);
}

}  // namespace

int GetRTextureIDFromPtrOrInt(const RValue* value) {
    // A null argument gives -1, the form in which callers see a value that names no texture.
    if (value == nullptr) return -1;
    return GR_Texture_IndexFromValue(intptr_t(VXGetPtrOrInt(value, 0)));
}

void F_TextureIsReady(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Not ready is the starting answer, kept when the argument is absent or the group unknown.
    VXSetReal(&result, 0);
    if (argc < 1) return;
    if (IsKind(args[0], VALUE_STRING)) {
        const STextureGroupInfo* g = GroupArg(args[0], nullptr, "texture_is_ready(): Texture group %s not found\n");
        if (g == nullptr) return;
        // A group is ready only when all its textures are, so the first that is not ends the
        // search with 0. A group with no textures passes and answers 1.
        for (int t = 0; t < g->m_numTextures; ++t)
            if (!TextureReady(g->m_pTextures[t])) return;
        VXSetReal(&result, 1);
        return;
    }
    VXSetReal(&result, TextureReady(GetRTextureIDFromPtrOrInt(&args[0])) ? 1 : 0);
}

void F_TexturePrefetch(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Nothing below changes this, so -1 is also the answer after a prefetch that worked.
    VXSetReal(&result, -1);
    if (argc < 1) return;
    if (IsKind(args[0], VALUE_STRING)) {
        int index = -1;
        const STextureGroupInfo* g = GroupArg(args[0], &index, "texture_prefetch(): Texture group %s not found\n");
        if (g == nullptr) return;
        for (int t = 0; t < g->m_numTextures; ++t) PrefetchOne(g->m_pTextures[t]);
        // The group's state is refreshed once, after the last upload, so that it reflects all its
        // textures. `index` was filled in by the lookup in GroupArg.
        TextureGroupInfo_RefreshTextureState(index);
        return;
    }
    const int texture = GetRTextureIDFromPtrOrInt(&args[0]);
    PrefetchOne(texture);
    // A single texture has no group name to go by, so the group is taken from its table entry,
    // looked up after the upload and without asking for another load.
    if (const RTexture* entry = GR_Texture_Get_NoLoad(texture)) TextureGroupInfo_RefreshTextureState(entry->groupIndex);
}

void F_TextureFlush(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    if (argc < 1) return;
    if (IsKind(args[0], VALUE_STRING)) {
        int index = -1;
        const STextureGroupInfo* g = GroupArg(args[0], &index, "texture_flush(): Texture group %s not found\n");
        if (g == nullptr) return;
        // Load requests for the group are aborted before its textures are released; in the other
        // order, a request still waiting could bring a texture back. Without a load manager the
        // release goes ahead alone.
        if (g_pTexLoadMan != nullptr) g_pTexLoadMan->AbortTextureGroupLoadRequests(index, true);
        for (int t = 0; t < g->m_numTextures; ++t) FlushOne(g->m_pTextures[t]);
        return;
    }
    const int texture = GetRTextureIDFromPtrOrInt(&args[0]);
    // A value that names no texture must stop here, before a negative index reaches the load
    // manager.
    if (texture < 0) return;
    if (g_pTexLoadMan != nullptr) g_pTexLoadMan->AbortTextureLoadRequests(texture, false);
    FlushOne(texture);
}

void F_TextureGroupGetTextures(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 1) {
        VXError("texturegroup_get_textures() - needs the name of the texture group");
        return;
    }
    const STextureGroupInfo* g = GroupArg(args[0], nullptr, nullptr);
    // A missing group counts as zero textures, so `g` is not followed in the loop and the script
    // gets an empty array.
    const int count = g != nullptr ? g->m_numTextures : 0;
    RefDynamicArrayOfRValue* array = NewScriptArray(count);
    // The pointer value carries the table index and is not an address: texture 5 is stored as the
    // pointer 5. Nothing may dereference it.
    for (int i = 0; i < count; ++i) VXSetPtr(&array->m_Array[i], reinterpret_cast<void*>(intptr_t(g->m_pTextures[i])));
    VXSetArray(&result, array);
}

void F_TextureGroupGetSprites(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    GroupAssets<kAssetSprite>(result, argc, args, "texturegroup_get_sprites() - needs the name of the texture group");
}

void F_TextureGroupGetFonts(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    GroupAssets<kAssetFont>(result, argc, args, "texturegroup_get_fonts() - needs the name of the texture group");
}

void F_TextureGroupGetTilesets(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    GroupAssets<kAssetTileset>(result, argc, args, "texturegroup_get_tilesets() - needs the name of the texture group");
}

void F_TextureGroupGetNames(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // Table slots can be empty, so the names are collected first and the array is then made to the
    // exact size. With 8 slots of which 3 are used, it has 3 elements. A group without a name
    // still takes its place, as an empty string.
    std::vector<const char*> names;
    for (int i = 0; i < g_CapacityTextureGroupInfo; ++i)
        if (const STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(i))
            names.push_back(g->m_pName != nullptr ? g->m_pName : "");
    if (names.empty()) return;  // no groups: the result stays as it was
    RefDynamicArrayOfRValue* array = NewScriptArray(int(names.size()));
    for (size_t i = 0; i < names.size(); ++i) VXCreateString(&array->m_Array[i], names[i]);
    VXSetArray(&result, array);
}

void F_TextureGroupLoad(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    if (argc < 1 || !IsKind(args[0], VALUE_STRING)) return;
    int index = -1;
    if (GroupArg(args[0], &index, "texturegroup_load(): Texture group \"%s\" not found\n") == nullptr) return;
    // Prefetching is on unless the script passes the second argument.
    const bool prefetch = gamefn::HasArg(argc, args, 1) ? VXGetBool(args, 1) : true;
    // 0 means that LoadGroup accepted the group. An unknown name, a missing load manager and a
    // failed call all leave the -1 from above.
    if (g_pTexLoadMan != nullptr && g_pTexLoadMan->LoadGroup(index, prefetch, g_pTexLoadMan->m_AsyncLoad != 0))
        VXSetReal(&result, 0);
}

void F_TextureGroupUnload(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    if (argc < 1 || !IsKind(args[0], VALUE_STRING)) return;
    int index = -1;
    if (GroupArg(args[0], &index, "texturegroup_unload(): Texture group \"%s\" not found\n") == nullptr) return;
    if (g_pTexLoadMan != nullptr && g_pTexLoadMan->UnloadGroup(index)) VXSetReal(&result, 0);
}

void F_TextureGroupGetStatus(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    if (argc < 1 || !IsKind(args[0], VALUE_STRING)) return;
    int index = -1;
    if (GroupArg(args[0], &index, "texturegroup_get_status(): Texture group \"%s\" not found\n") == nullptr) return;
    const int status = TextureGroupInfo_GetStatus(index);
    // -1 stands both for an unknown group and for a status that cannot be determined; the console
    // notice is what tells them apart.
    if (status == -1)
        dbg_csol->Output("texturegroup_get_status(): Unable to determine status of texture group \"%s\"\n",
                         RValueText(&args[0]));
    VXSetReal(&result, status);
}

void F_TextureGroupSetMode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    // Without a load manager the call does nothing at all, not even to the display flags. The
    // later arguments are optional, and one left out keeps its present setting.
    if (argc < 1 || g_pTexLoadMan == nullptr) return;
    // The argument is inverted: true, for explicit loading, turns automatic loading off.
    g_pTexLoadMan->m_AutoLoad = VXGetBool(args, 0) ? 0 : 1;
    if (argc >= 2) {
        const bool debug = VXGetBool(args, 1);
        g_pTexLoadMan->m_DebugDisplay = debug ? 1 : 0;
        if (debug)
            GraphicsPerf::ms_DisplayFlags |= 0x40000080u;
        else
            GraphicsPerf::ms_DisplayFlags &= ~0x80u;
    }
    if (argc >= 3) {
        int sprite = VXGetInt32(args, 2);
        if (!Sprite_Exists(sprite)) {
            dbg_csol->Output("texturegroup_mode: Specified sprite %d does not exist, switching back to default\n",
                             sprite);
            // An unknown sprite is replaced by -1 instead of ending the call, so the mode and
            // debug settings made above still stand.
            sprite = -1;
        }
        g_pTexLoadMan->m_LoadingSprite = sprite;
    }
}

void F_TextureGroupExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The argument count is tested before args[0] is read. A value that is not a string answers
    // false, with neither an error nor a notice.
    VXSetBool(&result, argc >= 1 && IsKind(args[0], VALUE_STRING) && GroupArg(args[0], nullptr, nullptr) != nullptr);
}

void F_TextureDebugMessages(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    // Called without an argument, the built-in leaves the setting unchanged.
    if (argc >= 1) g_TextureDebugMessages = VXGetInt32(args, 0);
}
