// Asset lookup across kinds, the asset and script-call built-ins, and the
// registration of all resource built-ins in their fixed order.
#include "runtime/gamelib/resource_functions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#endif

#include "runtime/core/console.h"
#include "runtime/draw/font/font.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/game_assets.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"
#include "runtime/gamelib/game_function_shapes.h"
#include "runtime/gamelib/resource_functions_effects.h"
#include "runtime/gamelib/resource_functions_room.h"
#include "runtime/gamelib/resource_functions_sequence.h"
#include "runtime/gamelib/resource_functions_sprite.h"
#include "runtime/gamelib/resource_functions_texture.h"
#include "runtime/gfx/user_shaders.h"
#include "runtime/room/room_record.h"
#include "runtime/room/room_table.h"
#include "runtime/room/tile_draw_hooks.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/nursery_values.h"
#include "runtime/script/value/string.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_load.h"
#include "runtime/skeleton/skeleton_sprite.h"
#include "runtime/stdlib/method_functions.h"
#include "runtime/stdlib/platform_stubs.h"

using gamefn::IsKind;
using gamefn::RefIndex;

namespace {

// The text cut from the front of a compiled script's name before script_get_name shows it, so
// "kvl_Script_jump" reads "jump". It is an array, not a pointer, because sizeof is used on it to
// get the length: 12 bytes with the terminator, 11 characters to skip.
constexpr char kScriptPrefix[] = "kvl_Script_";

// These wrappers give the sequence calls plain signatures in this scope. SequenceFind needs that,
// since the finder table in ResourceGetTypeIndex holds pointers of the type int(const char*).
int SequenceFind(const char* name) { return sequences::Sequence_Find(name); }
const char* SequenceName(int index) { return sequences::Sequence_Name(index); }
void SequenceList(std::vector<int>& out) { sequences::Sequence_List(out); }

// Scripts and built-in functions share one range of indices, split at VX_SCRIPT_INDEX_BASE: below
// it the index is a position in the_functions, from it on it names a script of the game. Both
// halves answer null when nothing has that index, which ResourceGetName passes on as "does not
// exist".
const char* ScriptName(int index) {
    if (index < VX_SCRIPT_INDEX_BASE) return BuiltInScriptIdName(index);
    return gamedata::Script_Exists(index) ? gamedata::Script_Id_Name(index) : nullptr;
}

}  // namespace

// ---- Lookup -----------------------------------------------------------------------

int SpriteIndexArg(const RValue* args, bool strict, int i) {
    // The count given to VXGetRef is the smaller of the sprite counter and the table's real size,
    // so that a counter ahead of the vector cannot admit a slot past its end. With a counter of
    // 120 and 100 table entries, the limit is 100.
    const int count = std::min<int>(g_NumberOfSprites, int(g_SpriteItems.size()));
    return VXGetRef(args, i, kAssetRefTag + kAssetSprite, count, reinterpret_cast<void**>(g_SpriteItems.data()),
                    !strict);
}

// A linear, case-sensitive search in which the first match wins; the result is the position in
// the_functions. Names starting with "@@" are refused before the search, so those entries cannot
// be found by name even though they may stand in the table. A null name gives -1, as does a name
// without a match.
int BuiltInScriptFind(const char* name) {
    if (!name || std::strncmp(name, "@@", 2) == 0) return -1;
    for (int i = 0; i < the_numb; ++i)
        if (the_functions[i].f_name && std::strcmp(the_functions[i].f_name, name) == 0) return i;
    return -1;
}

// The counterpart of BuiltInScriptFind, but without its "@@" rule: an index in range gives its
// entry's name whatever that name starts with. Both upper limits matter, the_numb for the table's
// end and VX_SCRIPT_INDEX_BASE because from there on an index means a script.
const char* BuiltInScriptIdName(int index) {
    return index >= 0 && index < the_numb && index < VX_SCRIPT_INDEX_BASE ? the_functions[index].f_name : nullptr;
}

// Deliberately without effect: the sizes are accepted and dropped, in line with the
// sprite_set_cache_size row below, which is served by F_DoNothingZero.
void VXKVL_sprite_set_cache_size(int, int) {}

// Finds an asset by name without knowing its kind. On a hit the index is returned and `type` is
// written; on a miss the result is -1 and `type` keeps what the caller put there, which is why
// callers start it at kAssetUnknown.
int ResourceGetTypeIndex(const char* name, eAssetType& type) {
    if (!name) return -1;
    struct Kind {
        eAssetType type;
        int (*find)(const char*);
    };
    // The order decides which asset is meant when two kinds share a name: an object "door" hides a
    // sprite "door". Scripts stand before the built-in functions under the same kind, so a game's
    // script is found ahead of a built-in with its name. Moving a row changes what such names
    // resolve to.
    static const Kind kOrder[] = {
        {kAssetObject, gamedata::Object_Find},
        {kAssetSprite, [](const char* n) { return int(Sprite_Find(n)); }},
        {kAssetSound, Audio_Find},
        {kAssetTileset, gamedata::Tileset_Find},
        {kAssetPath, gamedata::Path_Find},
        {kAssetFont, Font_Find},
        {kAssetTimeline, gamedata::TimeLine_Find},
        {kAssetScript, gamedata::Script_Find_Id},
        {kAssetScript, BuiltInScriptFind},
        {kAssetRoom, [](const char* n) { return rooms::Room_Find(n); }},
        {kAssetShader, Shader_Find},
        {kAssetSequence, SequenceFind},
        {kAssetAnimCurve, AnimCurve_Find},
        {kAssetParticleSystem, CParticleSystem::Find},
    };
    // Index 0 is a valid asset, so the test is for a non-negative index. The search stops at the
    // first kind that answers, and later finders are not called.
    for (const Kind& k : kOrder) {
        const int index = k.find(name);
        if (index >= 0) {
            type = k.type;
            return index;
        }
    }
    return -1;
}

// The same answer for a reference value: its upper 32 bits hold kAssetRefTag plus the kind, its
// index comes from RefIndex. Whether the asset still exists is not checked here; callers that need
// this ask ResourceGetName.
int ResourceGetTypeIndex(const RValue* value, eAssetType& type) {
    if (!value || !IsKind(*value, VALUE_REF)) return -1;
    // Taking the base tag off leaves the bare kind, so a sprite reference gives kAssetSprite. A
    // tag below the base gives a negative number and one beyond the last kind a number above
    // kAssetTileset; both are refused, and `type` is not touched.
    const int kind = int(uint32_t(uint64_t(value->v64) >> 32)) - kAssetRefTag;
    if (kind < 0 || kind > kAssetTileset) return -1;
    type = eAssetType(kind);
    return RefIndex(*value);
}

// Null means that there is no such asset, and AssetExists relies on this to answer its question.
// Where a kind has an existence test it runs before the name is read; sequences, animation curves
// and particle systems go straight to their name function. A negative index is turned away for all
// kinds at the top.
const char* ResourceGetName(int index, int type) {
    if (index < 0) return nullptr;
    switch (type) {
    case kAssetObject:
        return gamedata::Object_Exists(index) ? gamedata::Object_Name(index) : nullptr;
    case kAssetSprite:
        return Sprite_Exists(index) ? Sprite_Name(index) : nullptr;
    case kAssetSound:
        return Audio_SoundExists(index) ? Audio_SoundGetName(index) : nullptr;
    case kAssetRoom:
        return rooms::Room_Exists(index) ? rooms::Room_Name(index) : nullptr;
    case kAssetPath:
        return gamedata::Path_Exists(index) ? gamedata::Path_Name(index) : nullptr;
    case kAssetScript:
        return ScriptName(index);
    case kAssetFont:
        return Font_Exists(index) ? Font_Name(index) : nullptr;
    case kAssetTimeline:
        return gamedata::TimeLine_Exists(index) ? gamedata::TimeLine_Name(index) : nullptr;
    case kAssetShader:
        return ShaderExists(index) ? Shader_Name(index) : nullptr;
    case kAssetSequence:
        return SequenceName(index);
    case kAssetAnimCurve:
        return AnimCurve_Name(index);
    case kAssetParticleSystem:
        return CParticleSystem::Name(index);
    case kAssetTileset:
        return gamedata::Tileset_Exists(index) ? gamedata::Tileset_Name(index) : nullptr;
    default:
        return nullptr;
    }
}

// The texts are found by position, so their order must stay that of the eAssetType values. The
// "unknown" in the middle is a place holder that keeps "tile set" at kAssetTileset. Out-of-range
// types, -1 included, also read "unknown".
const char* ResourceGetTypeName(int type) {
    static const char* const kNames[] = {
        "object",   "sprite",          "sound",           "room",    "path",    "script", "font", "timeline", "shader",
        "sequence", "animation curve", "particle system", "unknown", "tile set"};
    return type >= 0 && type <= kAssetTileset ? kNames[type] : "unknown";
}

// Hands the indices of one kind to `out` through that kind's own list function. A type that
// matches no case leaves `out` untouched, so asset_get_ids with a bad type ends up with an empty
// array and no error.
void ResourceList(int type, std::vector<int>& out) {
    switch (type) {
    case kAssetObject:
        gamedata::Object_List(out);
        break;
    case kAssetSprite:
        Sprite_List(out);
        break;
    case kAssetSound:
        Audio_SoundList(out);
        break;
    case kAssetRoom:
        rooms::Room_List(out);
        break;
    case kAssetPath:
        gamedata::Path_List(out);
        break;
    case kAssetScript:
        gamedata::Script_List(out);
        break;
    case kAssetFont:
        Font_List(out);
        break;
    case kAssetTimeline:
        gamedata::TimeLine_List(out);
        break;
    case kAssetShader:
        Shader_List(out);
        break;
    case kAssetSequence:
        SequenceList(out);
        break;
    case kAssetAnimCurve:
        AnimCurve_List(out);
        break;
    case kAssetParticleSystem:
        CParticleSystem::List(out);
        break;
    case kAssetTileset:
        gamedata::Tileset_List(out);
        break;
    default:
        break;
    }
}

namespace {

// ---- Asset arguments --------------------------------------------------------------

enum class Strength { kQuiet, kLoose };
// Reads a script reference with no count and no table, so VXGetRef has nothing here to check the
// index against; callers test it themselves. kQuiet sets the last flag and is used by
// script_exists, where a bad value is an ordinary question; kLoose leaves it clear for calls that
// need a callee.
int ScriptArg(const RValue* args, int i, Strength s) {
    return VXGetRef(args, i, kAssetRefTag + kAssetScript, 0, nullptr, true, s == Strength::kQuiet);
}
// A method is an object value whose object is of the script-reference kind. The null test stands
// before the kind is read, since a value can be marked as an object while its pointer is null.
bool IsMethod(const RValue& v) { return IsKind(v, VALUE_OBJECT) && v.pObj && v.pObj->m_kind == OBJECT_KIND_SCRIPTREF; }
// A method's function index, else a loose script reference. Without
// arguments the index is undefined, which the loose read refuses.
int CalleeIndex(int argc, const RValue* args) {
    static const RValue kNone = [] {
        RValue v{};
        v.kind = VALUE_UNDEFINED;
        return v;
    }();
    if (argc < 1) return ScriptArg(&kNone, 0, Strength::kLoose);
    // A method has to be recognised first, because it is an object and not a reference; its
    // function index then takes the place of the index ScriptArg would have read.
    return IsMethod(args[0]) ? MethodGetIndex(&args[0]) : ScriptArg(args, 0, Strength::kLoose);
}

// ---- Asset information ------------------------------------------------------------

GAME_FN(F_AssetGetIndex) {
    if (argc < 1) return VXSetReal(&result, -1);
    if (IsKind(args[0], VALUE_REF)) {
        // The upper half of a reference is its tag. One without the asset bits belongs to
        // something other than an asset and gives -1; an asset's index is returned as it is, with
        // no check that the asset is still there.
        const bool asset = (uint64_t(args[0].v64) >> 32) & kAssetRefTag;
        return VXSetReal(&result, asset ? RefIndex(args[0]) : -1);
    }
    // Any other argument is read as a string and looked up among the constants. The value starts
    // zeroed because the answer of Code_Constant_Find is not tested here: whatever stands in
    // `found` afterwards becomes the result.
    RValue found{};
    Code_Constant_Find(VXGetString(args, 0), &found);
    COPY_RValue(&result, &found);
}

GAME_FN(F_AssetGetType) {
    if (argc < 1) return VXSetReal(&result, -1);
    if (IsKind(args[0], VALUE_REF)) {
        // The low byte of an asset tag is its kind, so a reference is answered without a lookup.
        // For a name, the type counts when the index is not negative; otherwise the result is -1
        // and not the value of kAssetUnknown.
        const uint32_t tag = uint32_t(uint64_t(args[0].v64) >> 32);
        return VXSetReal(&result, (tag & kAssetRefTag) ? int(tag & 0xFF) : -1);
    }
    eAssetType type = kAssetUnknown;
    VXSetReal(&result, ResourceGetTypeIndex(VXGetString(args, 0), type) >= 0 ? int(type) : -1);
}

GAME_FN(F_AssetGetIds) {
    // Without an argument the type is -1, for which ResourceList adds nothing, so the result is an
    // empty array. That also means the tag kAssetRefTag + type is never built from that -1: the
    // loop below has no ids to run over.
    const int type = argc >= 1 ? VXGetInt32(args, 0) : -1;
    std::vector<int> ids;
    ResourceList(type, ids);
    RefDynamicArrayOfRValue* array = NewScriptArray(int(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) VXSetRef(&array->m_Array[i], kAssetRefTag + type, ids[i]);
    VXSetArray(&result, array);
}

// ---- Scripts ---------------------------------------------------------------------------

GAME_FN(F_ScriptExists) {
    // Built-in functions do not count as existing scripts here: their indices go to Script_Exists
    // like any other, unlike in script_get_name, which has a branch of its own for them.
    const int index = ScriptArg(args, 0, Strength::kQuiet);
    VXSetReal(&result, index >= 0 && gamedata::Script_Exists(index) ? 1 : 0);
}

GAME_FN(F_ScriptGetName) {
    if (IsMethod(args[0])) {
        auto* method = static_cast<CScriptRef*>(args[0].pObj);
        // A method made without a name gets it on first request, from the script whose compiled
        // function it holds. The name found is stored in the method, so later calls skip the
        // search.
        if (!method->m_pName && method->m_pCompiledFunc)
            if (const CScript* s = gamedata::Script_FindCallVXC(method->m_pCompiledFunc); s && s->m_pName) {
                const size_t prefix = sizeof(kScriptPrefix) - 1;
                // The pointer goes into the script's own name, either at its start or 11
                // characters in; no text is copied. The script's name must therefore stay alive
                // and in place for as long as the method may be asked.
                method->m_pName =
                    std::strncmp(s->m_pName, kScriptPrefix, prefix) == 0 ? s->m_pName + prefix : s->m_pName;
            }
        // When neither the method nor its script has a name, no string is made and `result` stays
        // as the caller prepared it.
        if (method->m_pName) VXCreateString(&result, method->m_pName);
        return;
    }
    const int index = ScriptArg(args, 0, Strength::kLoose);
    // The default remains for one case: an index below VX_SCRIPT_INDEX_BASE but at or past
    // the_numb, which belongs to neither table. A negative index and a script that does not exist
    // both read "<undefined>".
    const char* name = "<unknown>";
    if (index < 0)
        name = "<undefined>";
    else if (index >= VX_SCRIPT_INDEX_BASE)
        name = gamedata::Script_Exists(index) ? gamedata::Script_Id_Name(index) : "<undefined>";
    else if (index < the_numb)
        name = the_functions[index].f_name;
    VXCreateString(&result, name);
}

// Sets the constructor flag for a call and puts the old value back however
// the call ends.
class ConstructorFlagScope {
public:
    // The old value is kept, not assumed to be 0, because calls nest: a script run under one scope
    // can call script_execute again, and the inner scope must hand back the 1 that the outer one
    // set. Copying is deleted since two objects would each restore the flag.
    ConstructorFlagScope() : m_saved(g_VXCConstructorCalledFromNew) { g_VXCConstructorCalledFromNew = 1; }
    ~ConstructorFlagScope() { g_VXCConstructorCalledFromNew = m_saved; }
    ConstructorFlagScope(const ConstructorFlagScope&) = delete;
    ConstructorFlagScope& operator=(const ConstructorFlagScope&) = delete;

private:
    int m_saved;
};

// Whether the_functions can be indexed with this. An index between the_numb and
// VX_SCRIPT_INDEX_BASE is neither built-in nor script; it goes on to PerformScript, which finds no
// entry and ends in NoScript.
bool IsBuiltinIndex(int index) { return index >= 0 && index < VX_SCRIPT_INDEX_BASE && index < the_numb; }

// The usual callee (a script's number or reference) read inline; kNotInline
// for anything else.
constexpr int kNotInline = INT32_MIN;
[[gnu::always_inline]] inline int InlineCalleeIndex(const RValue& first) {
    // The bounds come before the cast because converting a double outside int's range is
    // undefined. 100001.7 is cut to 100001; a negative number, 2147483648 and NaN fail the
    // comparison and are left to the general read, which also reports errors.
    if (first.kind == VALUE_REAL && first.val >= 0 && first.val < 2147483648.0) return int(first.val);
    if (first.kind == VALUE_REF && gamefn::RefTag(first) == uint32_t(kAssetRefTag + kAssetScript))
        return gamefn::RefIndex(first);
    return kNotInline;
}
[[gnu::always_inline]] inline int ExecuteCalleeIndex(int argc, const RValue* args) {
    // Resolves the callee for both script_execute forms: numbers and script references are settled
    // by the inline read, and methods, bad values and a missing argument go on to CalleeIndex.
    // kNotInline is INT32_MIN, which no accepted real can produce.
    const int index = argc >= 1 ? InlineCalleeIndex(args[0]) : kNotInline;
    return index != kNotInline ? index : CalleeIndex(argc, args);
}

// Moves a script's result into the built-in's. Each field read on its own:
// the script has just written them in their widths, and a wider read over
// those stores waits for them to reach the cache.
void MoveResult(RValue& result, const RValue& temp) {
    // The old content of `result` is released before it is overwritten. The new value moves
    // without a further reference being taken, so `temp` must not be released afterwards: its
    // reference now belongs to `result`. The relaxed atomic loads are there for their width, as
    // they keep the compiler from joining the fields into one wider read.
    FREE_RValue(&result);
    result.v64 = __atomic_load_n(&temp.v64, __ATOMIC_RELAXED);
    result.flags = __atomic_load_n(&temp.flags, __ATOMIC_RELAXED);
    result.kind = __atomic_load_n(&temp.kind, __ATOMIC_RELAXED);
}

[[gnu::cold]] void NoScript() { VXErrorC("Trying to execute non-existing script."); }

// A script without a compiled entry: its bytecode runs, and a script
// without code leaves the result undefined.
[[gnu::cold]] void PerformUncompiledScript(int index, CInstance* self, CInstance* other, RValue& result, int count,
                                           RValue* block) {
    // Script_Data takes the position in the script table, while Script_Perform takes the full
    // index, so both forms are in use here. A negative slot is caught first: it comes from
    // negative indices and from numbers that fell between the built-ins and the scripts.
    const int slot = index - VX_SCRIPT_INDEX_BASE;
    if (slot < 0 || !gamedata::Script_Data(slot)) return NoScript();
    RValue temp;
    SetUndefined(&temp);
    gamedata::Script_Perform(index, self, other, count, &temp, block);
    MoveResult(result, temp);
}

// Runs script `index` into a temporary moved into `result`; `pointers[i]`
// points at `block[i]` (null: Script_Perform makes them).
[[gnu::always_inline]] inline void PerformScript(int index, CInstance* self, CInstance* other, RValue& result,
                                                 int count, RValue* block, VXRValue** pointers) {
    // The entry is the compiled function. Having none is the rare case and covers both a script
    // that still runs as bytecode and an index that names nothing; PerformUncompiledScript tells
    // them apart, so callers need not check the index beforehand.
    const PFUNC_KVL_SCRIPT fn = gamedata::Script_Entry(index);
    if (!fn) [[unlikely]]
        return PerformUncompiledScript(index, self, other, result, count, block);
    // The script writes into a temporary, and `result` keeps its old value until the script has
    // returned. The temporary starts as undefined, so a script that returns nothing yields
    // undefined and not leftover stack bytes.
    RValue temp;
    temp.v64 = 0;
    temp.flags = 0;
    temp.kind = VALUE_UNDEFINED;
    // With pointers at hand the function can be run directly. Without them Script_Perform is
    // called with the index again and builds its own; script_execute does this for more than
    // kFewArguments values.
    if (pointers)
        gamedata::Script_Run(fn, self, other, count, &temp, block, pointers);
    else
        gamedata::Script_Perform(index, self, other, count, &temp, block);
    MoveResult(result, temp);
}

// Argument counts whose pointers script_execute keeps on the stack.
constexpr int kFewArguments = 8;

GAME_FN(F_ScriptExecute) {
    // The callee is resolved before the constructor flag is set, so the flag covers the call
    // itself and not the reading of the argument.
    const int index = ExecuteCalleeIndex(argc, args);
    ConstructorFlagScope flag;
    const int count = argc > 0 ? argc - 1 : 0;
    // args[0] is the callee, so its arguments start one further on. With the callee alone, `rest`
    // is null and the count 0, and nothing points past the end of the passed values.
    RValue* rest = argc > 1 ? args + 1 : nullptr;
    if (!IsBuiltinIndex(index)) {
        // The pointer array below has eight places. script_execute(f, a, b) has a count of 2 and
        // fills two of them; with nine or more passed values the array is skipped and null goes in
        // its place.
        if (count > kFewArguments) return PerformScript(index, self, other, result, count, rest, nullptr);
        VXRValue* pointers[kFewArguments];
        for (int i = 0; i < count; ++i) pointers[i] = static_cast<VXRValue*>(&rest[i]);
        return PerformScript(index, self, other, result, count, rest, pointers);
    }
    RFunction& f = the_functions[index];
    // Marks this built-in as the running one for the length of the call. The object must outlive
    // the call on the next line, so it needs its name: an unnamed temporary would end at once.
    vxcall::RunningBuiltin running(&f);
    f.f_routine(result, self, other, count, rest);
}

// The compiled entry of the script a callee value names when it is the usual
// script number or reference of a bound script, else null (the general path
// decides everything else, binding a script on first use included).
[[gnu::always_inline]] inline PFUNC_KVL_SCRIPT BoundScriptEntry(const RValue& first) {
    // The distance of the callee's index from the first script, unsigned on purpose. An index
    // below VX_SCRIPT_INDEX_BASE wraps round to a huge number, so the one comparison after the
    // branches rejects it together with indices past the table.
    uint64_t slot;
#if defined(__SSE2__)
    // A real truncated to 64 bits: only a real in [base, base + slots)
    // lands among the slots, as InlineCalleeIndex would read it; negative,
    // huge and NaN values land far outside.
    if (first.kind == VALUE_REAL)
        slot = uint64_t(_mm_cvttsd_si64(_mm_set_sd(first.val))) - uint64_t(VX_SCRIPT_INDEX_BASE);
    else if (first.kind == VALUE_REF && gamefn::RefTag(first) == uint32_t(kAssetRefTag + kAssetScript))
        slot = uint64_t(int64_t(gamefn::RefIndex(first)) - VX_SCRIPT_INDEX_BASE);
    else
        return nullptr;
#else
    // Unsigned: kNotInline and negative indices land far above the table.
    slot = uint64_t(int64_t(InlineCalleeIndex(first)) - VX_SCRIPT_INDEX_BASE);
#endif
    // With 50 scripts, the index VX_SCRIPT_INDEX_BASE + 49 gives slot 49 and passes, while + 50
    // does not. This must stand before the table read, since nothing earlier has limited the slot.
    if (slot >= uint64_t(gamedata::Script_Main_number)) return nullptr;
    // An empty slot is not an error here. Null sends the caller to the general path, which can
    // still bind the script or report that it does not exist.
    const SVXCodeEntry* entry = gamedata::g_scriptEntries[slot];
    return entry ? entry->pScript : nullptr;
}

// Argument i of the protocol's pointers as the script's copy i - 1; false
// for a null pointer (the general path reads it as undefined).
[[gnu::always_inline]] inline bool PassCopy(RValue* block, RValue** pointers, RValue* const* args, int i) {
    // args[0] is the callee, so argument 1 becomes the script's argument 0; the index i - 1 is
    // used for the copy and for its pointer alike. `i` has to be at least 1, which PassCopies
    // ensures by counting from I + 1.
    const RValue* src = args[i];
    if (!src) [[unlikely]]
        return false;
    vxcall::CopyArgument(&block[i - 1], src);
    pointers[i - 1] = &block[i - 1];
    return true;
}

// The passed values after the callee as the script's copies, unrolled; false
// when one is null (bitwise copies: nothing to undo).
template <int... I>
[[gnu::always_inline]] inline bool PassCopies(vxcall::SRoom& room, [[maybe_unused]] RValue* const* args,
                                              std::integer_sequence<int, I...>) {
    // The fold runs left to right and stops at the first null argument, leaving the room partly
    // filled. That does no harm because the caller then gives up the fast path and the block is
    // built anew elsewhere. For an empty sequence the fold is true, so a callee without arguments
    // passes.
    return (PassCopy(room.block, room.pointers, args, I + 1) && ...);
}

// The general path of the call entries: F_ScriptExecute on a block as the
// protocol makes it. The entries' arguments in their registers, so that they
// reach it with few moves.
[[gnu::noinline]] void ScriptExecuteOnBlock(CInstance* self, CInstance* other, RValue& result, RValue* const* args,
                                            int argc) {
    // Sized for the largest count the protocol passes in a frame. The entries exist for 0 to
    // kFrameArgs arguments, so `argc` cannot exceed the block. The callee stays in the block as
    // its first value, which is where F_ScriptExecute looks for it.
    RValue block[vxcall::kFrameArgs];
    vxcall::CopyArguments(block, argc, args);
    F_ScriptExecute(result, self, other, argc, block);
}

// script_execute through the call protocol, one entry for each argument
// count: a bound script named inline gets one copy of the passed values (the
// protocol's block would be a second), made in the caller's room, and the
// call jumps to it; the protocol keeps the call state this publishes and puts
// it back. Anything else takes the general path.
template <int Argc>
void ScriptExecuteCall(CInstance* self, CInstance* other, RValue& result, RValue* const* args, vxcall::SRoom& room) {
    // Without arguments there is no args[0] to read, so that instance consists of the general path
    // alone, where the missing callee is dealt with.
    if constexpr (Argc >= 1) {
        constexpr int count = Argc - 1;
        // A null callee pointer is tested before it is followed. The copies are made after the
        // entry is known, so a callee that needs the general path costs no copying here.
        const PFUNC_KVL_SCRIPT fn = args[0] ? BoundScriptEntry(*args[0]) : nullptr;
        if (fn && PassCopies(room, args, std::make_integer_sequence<int, count>())) [[likely]] {
            // The script's arguments and count and the constructor flag,
            // published together (as Script_Run and ConstructorFlagScope
            // would one by one).
            g_callState = SVXCallState{count > 0 ? room.block : nullptr, count, 1};
            // The protocol has left result undefined: the script writes it.
            fn(self, other, static_cast<VXRValue&>(result), count, reinterpret_cast<VXRValue**>(room.pointers));
            // No flag is put back here, unlike in F_ScriptExecute with its ConstructorFlagScope:
            // restoring the call state is the protocol's task. That leaves nothing to do after the
            // script call, which is what allows it to be a jump.
            return;
        }
    }
    // Reached with the room possibly half filled, but with g_callState and `result` not yet
    // touched by this function, so the general path starts from the state in which the entry was
    // called.
    ScriptExecuteOnBlock(self, other, result, args, Argc);
}
// Builds the table of entries so that position n holds the instance for n arguments. The protocol
// can then pick the entry by the argument count alone.
template <int... Argc>
constexpr std::array<TCallRoutine, sizeof...(Argc)> ScriptExecuteCalls(std::integer_sequence<int, Argc...>) {
    return {ScriptExecuteCall<Argc>...};
}
// One more than kFrameArgs because zero arguments is a count too: for a limit of 4 there would be
// the five entries 0 to 4. The table has static lifetime, as InitResourceFunctions passes on a
// pointer to its data.
constexpr auto kScriptExecuteCalls = ScriptExecuteCalls(std::make_integer_sequence<int, vxcall::kFrameArgs + 1>());

// Whether a value's kind holds something a copy must take a reference to, by
// table: a shift by the kind would chain every step of the loops below.
constexpr auto kManagedKinds = [] {
    // Entry k is bit k of the mask, as 0 or 1, so that the results of many values can be joined
    // with a plain or. The table is built at compile time and follows the mask if the mask
    // changes.
    std::array<uint8_t, 32> table{};
    for (uint32_t k = 0; k < 32; ++k) table[k] = (MASK_KIND_MANAGED_OR_PTR >> k) & 1;
    return table;
}();
// The low five bits of the kind select the entry, which also keeps the index within the 32 entries
// whatever else the kind word holds.
inline uint32_t ManagedBit(const RValue& v) { return kManagedKinds[v.kind & 0x1F]; }

#if defined(__SSE2__)
// Four values at once, as whole 16-byte cells in registers: in each lane,
// the bit of the kind (1 << (kind & 31)), made as a float's exponent and
// converted back. Kind 31 (the unset kind, never managed) is taken as 30,
// so every conversion is exact and in range. The lanes are or-ed over a
// block and tested against the managed kinds once at the end.
static_assert(offsetof(RValue, kind) == 12, "the kind word is a cell's fourth lane");
// KindBits reports kind 31 as 30. That is harmless as long as neither is managed; a managed kind
// 30 would make unset values look managed, and a managed kind 31 would be tested under the wrong
// bit.
static_assert((MASK_KIND_MANAGED_OR_PTR & 0xC0000000u) == 0, "kinds 30 and 31 are not managed");
inline __m128i KindBits(__m128i a, __m128i b, __m128i c, __m128i d) {
    // The kind is the fourth word of each cell. The first two shuffles bring out the pairs a, a,
    // b, b and c, c, d, d; the third picks one of each, so the four lanes end up as the kinds of
    // a, b, c and d.
    const __m128 ab = _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 cd = _mm_shuffle_ps(_mm_castsi128_ps(c), _mm_castsi128_ps(d), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i k =
        _mm_and_si128(_mm_castps_si128(_mm_shuffle_ps(ab, cd, _MM_SHUFFLE(2, 0, 2, 0))), _mm_set1_epi32(0x1F));
    // A 16-bit minimum serves: each lane's upper half is zero.
    const __m128i capped = _mm_min_epi16(k, _mm_set1_epi32(30));
    // Adding 127 and shifting by 23 writes the kind into a float's exponent field. Kind 5 becomes
    // 132 there, which is the float 32.0, and the conversion gives the integer 32, or 1 << 5. Kind
    // 30 gives 2^30, the largest power of two a signed lane can hold; this is why 31 had to be
    // capped.
    return _mm_cvttps_epi32(_mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(capped, _mm_set1_epi32(127)), 23)));
}
// `bits` may be the or of any number of blocks. After the mask, a lane without managed kinds is
// zero and compares as all ones, so the byte mask 0xFFFF means that all four lanes are free of
// them. Anything else means at least one managed value, without saying which.
inline bool AnyManagedBit(__m128i bits) {
    const __m128i managed = _mm_and_si128(bits, _mm_set1_epi32(int(MASK_KIND_MANAGED_OR_PTR)));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(managed, _mm_setzero_si128())) != 0xFFFF;
}
// An unaligned load, so that the cells may start at any address, such as in the middle of a script
// array after an offset.
inline __m128i LoadCell(const RValue* v) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)); }
#endif

// Whether any of n values holds something whose release drops a reference.
inline bool AnyManaged(const RValue* values, int n) {
    // Whole groups of four go through the registers and the rest one by one: for n = 10, values 0
    // to 7 and then 8 and 9. `i` carries over between the loops, so without SSE2 the second one
    // simply does all the work.
    int i = 0;
    uint32_t managed = 0;
#if defined(__SSE2__)
    __m128i bits = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4)
        bits = _mm_or_si128(bits, KindBits(LoadCell(values + i), LoadCell(values + i + 1), LoadCell(values + i + 2),
                                           LoadCell(values + i + 3)));
    managed = AnyManagedBit(bits);
#endif
    for (; i < n; ++i) managed |= ManagedBit(values[i]);
    return managed != 0;
}

// Bitwise copies of n values into block; whether one of them is managed
// (its copy then still borrows the source's reference). With `slots`, a
// pointer to each copy too.
template <bool kPointers>
inline bool CopyCells(RValue* __restrict block, VXRValue** __restrict slots, const RValue* source, int n) {
    // The two areas must not overlap, as __restrict promises the compiler. The managed kinds are
    // gathered during the copy, so the source is read once. A true answer obliges the caller to
    // take references of its own, as ArgumentBlock does, before the copies can be released.
    int i = 0;
    uint32_t managed = 0;
#if defined(__SSE2__)
    __m128i bits = _mm_setzero_si128();
    static_assert(sizeof(VXRValue*) == 8, "two pointers a register");
    // Holds the addresses of two neighbouring cells, the lower one in the low half, since
    // _mm_set_epi64x takes the high half first.
    __m128i pointers =
        _mm_set_epi64x(int64_t(reinterpret_cast<intptr_t>(block + 1)), int64_t(reinterpret_cast<intptr_t>(block)));
    // Each store writes two pointers, so both advance by two cells, which is 32 bytes. A group of
    // four cells needs two stores, and the register is stepped after each of them.
    const __m128i step = _mm_set1_epi64x(2 * int64_t(sizeof(RValue)));
    for (; i + 4 <= n; i += 4) {
        const __m128i a = LoadCell(source + i), b = LoadCell(source + i + 1), c = LoadCell(source + i + 2),
                      d = LoadCell(source + i + 3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + i + 1), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + i + 2), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + i + 3), d);
        bits = _mm_or_si128(bits, KindBits(a, b, c, d));
        if constexpr (kPointers) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(slots + i), pointers);
            pointers = _mm_add_epi64(pointers, step);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(slots + i + 2), pointers);
            pointers = _mm_add_epi64(pointers, step);
        }
    }
    managed = AnyManagedBit(bits);
#endif
    for (; i < n; ++i) {
        // Handles the last values, up to three after the SSE2 loop. The pointer is made from the
        // same index as the copy, so slots[i] names block[i] for these as well.
        block[i] = source[i];
        managed |= ManagedBit(source[i]);
        if constexpr (kPointers) slots[i] = static_cast<VXRValue*>(&block[i]);
    }
    return managed != 0;
}

#if defined(__x86_64__) && defined(__SSE2__)
// Eight cells a step in 32-byte registers where the processor has them: the
// kind words gathered by three shuffles (lane order does not matter to an
// "any"), each shifting the managed-kinds mask, whose low bit is or-ed.
[[gnu::target("avx2")]] inline __m256i ManagedShift8(__m256i a, __m256i b, __m256i c, __m256i d) {
    // The 256-bit shuffles work within each 128-bit half, so the kinds come out in mixed order.
    // All eight are present once, which is enough because each lane is treated alike and the
    // results are joined.
    const __m256 ab = _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 3, 3, 3));
    const __m256 cd = _mm256_shuffle_ps(_mm256_castsi256_ps(c), _mm256_castsi256_ps(d), _MM_SHUFFLE(3, 3, 3, 3));
    const __m256i k = _mm256_and_si256(_mm256_castps_si256(_mm256_shuffle_ps(ab, cd, _MM_SHUFFLE(2, 0, 2, 0))),
                                       _mm256_set1_epi32(0x1F));
    // Each lane shifts the mask right by its own kind, bringing that kind's bit to position 0. For
    // kind 6, bit 6 of the mask arrives there. The bits above it are leftovers from other kinds,
    // so a later test must look at bit 0 alone.
    return _mm256_srlv_epi32(_mm256_set1_epi32(int(MASK_KIND_MANAGED_OR_PTR)), k);
}
[[gnu::target("avx2")]] inline bool AnyLowBit(__m256i shifted) {
    // The test instruction answers 1 when the and of both operands is zero, hence the negation.
    // The operand of ones picks out the low bit of each lane and ignores the rest of the shifted
    // mask.
    return !_mm256_testz_si256(shifted, _mm256_set1_epi32(1));
}
[[gnu::target("avx2")]] inline __m256i Load2(const RValue* v) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
}
[[gnu::target("avx2")]] bool CopyCellsWide(RValue* __restrict block, const RValue* source, int n) {
    // Callable only where the processor has AVX2, which CopyCellsOnly checks through g_wideCells.
    // The loop takes eight cells a step and leaves the remainder to CopyCells: for n = 21, 16 go
    // through the wide registers, four through the narrow ones and one on its own.
    int i = 0;
    __m256i shifted = _mm256_setzero_si256();
    for (; i + 8 <= n; i += 8) {
        const __m256i a = Load2(source + i), b = Load2(source + i + 2), c = Load2(source + i + 4),
                      d = Load2(source + i + 6);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + i + 2), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + i + 4), c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + i + 6), d);
        shifted = _mm256_or_si256(shifted, ManagedShift8(a, b, c, d));
    }
    const bool managed = AnyLowBit(shifted);
    // The call must stand on the left of the ||, since it copies the tail as well as testing it.
    // With `managed` first, a managed value among the wide cells would skip the call and leave the
    // last cells of the block unwritten.
    return CopyCells<false>(block + i, nullptr, source + i, n - i) || managed;
}
[[gnu::target("avx2")]] bool AnyManagedWide(const RValue* values, int n) {
    int i = 0;
    __m256i shifted = _mm256_setzero_si256();
    for (; i + 8 <= n; i += 8)
        shifted = _mm256_or_si256(shifted, ManagedShift8(Load2(values + i), Load2(values + i + 2),
                                                         Load2(values + i + 4), Load2(values + i + 6)));
    // Here the order is free, as the tail is only read: a managed value already found makes the
    // second look unnecessary.
    return AnyLowBit(shifted) || AnyManaged(values + i, n - i);
}
// Settled once when the program's static objects are initialised. The comma makes the processor
// data ready before it is queried. Until then the constant reads as zero, which selects the narrow
// versions and gives the same results.
const bool g_wideCells = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif

// CopyCells without pointers and AnyManaged, eight cells a step where the
// processor can.
inline bool CopyCellsOnly(RValue* __restrict block, const RValue* source, int n) {
#if defined(__x86_64__) && defined(__SSE2__)
    // This test guards the functions compiled for AVX2, whose instructions fault on a processor
    // without them. Any new caller of the wide versions needs the same test in front.
    if (g_wideCells) return CopyCellsWide(block, source, n);
#endif
    return CopyCells<false>(block, nullptr, source, n);
}
inline bool AnyManagedCells(const RValue* values, int n) {
#if defined(__x86_64__) && defined(__SSE2__)
    if (g_wideCells) return AnyManagedWide(values, n);
#endif
    return AnyManaged(values, n);
}

// The cells of argument blocks too big for the frame, one stack a thread:
// blocks are taken and given back in call order (nested calls, unwinding
// included), with no lock, and the pointer to cell i is made once, so a
// block's pointers are the stack's own from its first cell on.
class ArgumentStack {
public:
    // The limit is for all blocks alive on the thread together, not for one block. When deep
    // nesting has used it up, ArgumentBlock turns to the nursery, so this number affects speed and
    // not how many arguments can be passed.
    static constexpr int kCells = 4096;
    ArgumentStack() : m_cells(new RValue[kCells]), m_pointers(new VXRValue*[kCells]) {
        // Pointer i is bound to cell i for the life of the stack. That holds because the cells are
        // allocated once and do not move; a growing stack would have to rebuild this table and
        // would break the blocks in use.
        for (int i = 0; i < kCells; ++i) m_pointers[i] = static_cast<VXRValue*>(&m_cells[i]);
    }
    // The first of `count` cells (null when they don't fit).
    RValue* Take(int count) {
        // Written as a subtraction because m_top + count could overflow for a very large count,
        // while kCells - m_top stays between 0 and 4096. With 4000 cells taken, a request for 96
        // fits and one for 97 gives null, leaving m_top as it was.
        if (count > kCells - m_top) return nullptr;
        RValue* cells = &m_cells[m_top];
        m_top += count;
        return cells;
    }
    // Gives back the cells from `first` on (the last block taken).
    void GiveBack(const RValue* first) { m_top = int(first - m_cells.get()); }
    // The pointer table runs parallel to the cells, so the block's offset among the cells is also
    // its offset here. `first` must be a cell of this very stack.
    VXRValue** PointersOf(const RValue* first) { return &m_pointers[first - m_cells.get()]; }
    // Cells taken now (tests).
    int Taken() const { return m_top; }

private:
    std::unique_ptr<RValue[]> m_cells;
    std::unique_ptr<VXRValue*[]> m_pointers;
    // The number of cells in use and the index of the next free one. GiveBack sets it to the start
    // of the returned block, so returning a block while a later one is alive would free that one
    // too.
    int m_top = 0;
};

// A plain pointer with a constant initial value can be read without the check that a thread_local
// with a constructor needs at each use. It does not own the stack; the owner is in
// MakeArgumentStack.
constinit thread_local ArgumentStack* t_argumentStack = nullptr;
[[gnu::noinline]] ArgumentStack& MakeArgumentStack() {
    // The owner is created on the thread's first large block and destroys the stack when the
    // thread ends, so a thread that passes few arguments does not allocate one. Kept out of line,
    // because after the first call t_argumentStack answers directly.
    thread_local std::unique_ptr<ArgumentStack> owner = std::make_unique<ArgumentStack>();
    return *(t_argumentStack = owner.get());
}
inline ArgumentStack& ThreadArgumentStack() {
    ArgumentStack* stack = t_argumentStack;
    return stack ? *stack : MakeArgumentStack();
}

// Copies of the passed elements, with a pointer to each for a script: in
// the frame up to kFrameValues values, else on the thread's argument stack,
// else (too many for it) in one nursery block; released when the call ends.
class ArgumentBlock {
public:
    // Decides between the members of the object itself and the argument stack: 16 values are
    // copied into m_frame, 17 are taken from the thread. Raising it enlarges the frame of each
    // script_execute_ext call, whatever its count.
    static constexpr int kFrameValues = 16;
    // `source` may be null when `count` is 0, since nothing is then read. The count must not be
    // negative, which F_ScriptExecuteExt sees to. The source must stay unchanged until the
    // constructor is done, as it is read a second time when managed values are present.
    ArgumentBlock(const RValue* source, int count) : m_count(count) {
        bool managed;
        if (count <= kFrameValues) {
            // The default member values already point at the frame's own arrays, so this case has
            // no pointers to set, and the pointer to each copy is written here.
            managed = CopyCells<true>(m_values, m_pointers, source, count);
        } else if (RValue* cells = ThreadArgumentStack().Take(count)) {
            m_values = cells;
            // t_argumentStack can be used directly: ThreadArgumentStack in the condition above has
            // set it for this thread. The pointers to these cells exist already, so the copy that
            // follows is the one without them.
            m_pointers = t_argumentStack->PointersOf(cells);
            m_onStack = true;
            managed = CopyCellsOnly(m_values, source, count);
        } else {
            // The cells, then their pointers (16 bytes a cell keeps them aligned).
            m_values = static_cast<RValue*>(
                NurseryAllocAligned(int(sizeof(RValue) + sizeof(VXRValue*)) * count, int(alignof(RValue)), &m_heap));
            // The pointers begin right after the last cell. For 5000 values that is 80000 bytes
            // into the block, a multiple of 16 and so well aligned for pointers of eight bytes.
            m_pointers = reinterpret_cast<VXRValue**>(m_values + count);
            managed = CopyCells<true>(m_values, m_pointers, source, count);
        }
        // Bitwise copies first, then the references of managed values taken
        // when there are any.
        if (managed) [[unlikely]]
            for (int i = 0; i < count; ++i)
                if (KIND_IS_MANAGED_OR_PTR(source[i].kind)) {
                    // The bitwise copy holds a reference it does not own. The cell is made
                    // undefined first, so that COPY_RValue writes to a cell that claims nothing
                    // and the reference it takes is the block's own.
                    SetUndefined(&m_values[i]);
                    COPY_RValue(&m_values[i], &source[i]);
                }
    }
    ~ArgumentBlock() {
        // The block dies here: only what a value holds (the callee may have
        // stored into it) needs releasing.
        RValue* values = m_values;
        // The values are examined again instead of remembering the constructor's answer, because
        // the callee can have replaced a number with a string or the reverse. For plain numbers
        // one pass of the test is all the cleaning there is.
        if (AnyManagedCells(values, m_count)) [[unlikely]]
            for (int i = 0, n = m_count; i < n; ++i)
                if (KIND_IS_MANAGED_OR_PTR(values[i].kind)) FREE_RValue(&values[i]);
        // The cells go back after the loop has finished with them, as the next Take may hand them
        // out again. Destructors run in reverse order of construction, also when the call unwinds,
        // which keeps to the stack's last-in, first-out rule.
        if (m_onStack) t_argumentStack->GiveBack(values);
        // Set only when the values came from the nursery. The allocation holds cells and pointers
        // together, so one call frees both.
        if (m_heap) NurseryFree(m_heap);
    }
    // m_values and m_pointers may point into the object itself, so a copied block would refer to
    // the frame of the first one, and both would release the same values.
    ArgumentBlock(const ArgumentBlock&) = delete;
    ArgumentBlock& operator=(const ArgumentBlock&) = delete;
    // Null for an empty block, matching what F_ScriptExecute passes for a callee without
    // arguments.
    RValue* Values() { return m_count > 0 ? m_values : nullptr; }
    VXRValue** Pointers() { return m_pointers; }

private:
    // Left without initial values: the constructor writes the first m_count cells when the frame
    // is used, and no code may read the others. The destructor keeps to this by looking at m_count
    // cells.
    RValue m_frame[kFrameValues];
    VXRValue* m_framePointers[kFrameValues];
    RValue* m_values = m_frame;
    VXRValue** m_pointers = m_framePointers;
    void* m_heap = nullptr;
    int m_count;
    bool m_onStack = false;
};

GAME_FN(F_ScriptExecuteExt) {
    // With the callee alone, these initial values stand and it is called without arguments.
    const RValue* elements = nullptr;
    int count = 0;
    if (argc >= 2) {
        // A non-array counts as length 0 here; its error comes after the
        // offset checks.
        const bool isArray = IsKind(args[1], VALUE_ARRAY) && args[1].pRefArray;
        // Two things can be missing, the array record and its storage. An array without storage
        // has length 0 and is still an array, so it leads to a call without arguments and not to
        // the error below.
        const int length = isArray && args[1].pRefArray->m_Array ? args[1].pRefArray->length : 0;
        if (isArray) elements = args[1].pRefArray->m_Array;
        count = length;
        if (argc >= 3) {
            const int offset = VXGetInt32(args, 2);
            // An offset equal to the length is allowed and passes nothing. For an array of 5,
            // offset 2 leaves 3 elements starting at the third, and offset 6 is an error. For a
            // value that is no array the length is 0, so a non-zero offset is reported as out of
            // range first.
            if (offset < 0 || offset > length)
                return VXError("array base offset %d is out of range 0..%d", offset, length);
            count = length - offset;
            if (elements) elements += offset;
        }
        // The fourth argument can shorten the run but not lengthen it: with 3 elements left, 2
        // passes two and 10 passes three. A negative number gets through here and is raised to 0
        // before the block is made.
        if (argc >= 4) count = std::min(count, VXGetInt32(args, 3));
        if (!isArray) return VXErrorC("script_execute_ext : argument 2 is not an array");
    }
    // Resolved after the array has been checked, so that with a bad array and a bad callee the
    // array's error is the one reported.
    const int index = ExecuteCalleeIndex(argc, args);
    ConstructorFlagScope flag;
    if (count < 0) count = 0;
    // The callee gets copies, so assigning to its arguments does not change the caller's array.
    // Declared after the flag scope, the block is released first and the constructor flag is put
    // back last.
    ArgumentBlock block(elements, count);
    if (IsBuiltinIndex(index)) return the_functions[index].f_routine(result, self, other, count, block.Values());
    PerformScript(index, self, other, result, count, block.Values(), block.Pointers());
}

// ---- Existence and names of asset kinds --------------------------------------------

template <eAssetType T>
int AssetArg(const RValue* args, bool quiet) {
    // The count is 0 and no table is passed, so a stale index is not filtered by a limit here.
    // AssetExists and AssetGetName send the index through ResourceGetName, which does the real
    // check. `quiet` is true for questions of existence.
    return VXGetRef(args, 0, kAssetRefTag + T, 0, nullptr, true, quiet);
}

// Existence is decided by whether ResourceGetName has a name for the index, so it covers the kinds
// it handles with one rule, and an asset without a name counts as missing.
template <eAssetType T>
GAME_FN(AssetExists) {
    VXSetReal(&result, ResourceGetName(AssetArg<T>(args, true), T) ? 1 : 0);
}

// Separate from the AssetExists template because it answers with a bool value, where the template
// gives a real 1 or 0, and because it asks the object table directly.
GAME_FN(F_ObjectExists) { VXSetBool(&result, gamedata::Object_Exists(AssetArg<kAssetObject>(args, true))); }

// A missing asset gives the text "<undefined>" and not an undefined value, so the result can be
// used as a string in either case.
template <eAssetType T>
GAME_FN(AssetGetName) {
    const char* name = ResourceGetName(AssetArg<T>(args, false), T);
    VXCreateString(&result, name ? name : "<undefined>");
}

// Serves the rows for cache sizes, which take their arguments without reading them and answer 0.
GAME_FN(F_DoNothingZero) { VXSetReal(&result, 0); }

// ---- Fonts -------------------------------------------------------------------------------

int FontIndex(const RValue* args) { return VXGetRef(args, 0, kAssetRefTag + kAssetFont, Font_Number(), nullptr); }
CFontKV* FontArg(const RValue* args) { return Font_Data(FontIndex(args)); }

// A font property as a real, `Missing` for no font.
template <auto Field, int Missing>
GAME_FN(FontGet) {
    // `Field` is one of the small lambdas below, passed as a template argument. Each font getter
    // is thus a function of its own with the signature the registry needs, while the lookup and
    // the missing case are written once.
    const CFontKV* font = FontArg(args);
    VXSetReal(&result, font ? double(Field(*font)) : double(Missing));
}
constexpr auto kFontSize = [](const CFontKV& f) { return f.GetSize(); };
constexpr auto kFontBold = [](const CFontKV& f) { return f.GetBold() ? 1 : 0; };
constexpr auto kFontItalic = [](const CFontKV& f) { return f.GetItalic() ? 1 : 0; };
constexpr auto kFontFirst = [](const CFontKV& f) { return f.GetFirst(); };
constexpr auto kFontLast = [](const CFontKV& f) { return f.GetLast(); };

GAME_FN(F_FontGetFontname) {
    const CFontKV* font = FontArg(args);
    VXCreateString(&result, font ? font->GetName() : "");
}
// Changes a global setting and not a font: g_FontAntialias is what font_add_get_enable_aa reads
// back.
GAME_FN(F_FontAddEnableAA) { g_FontAntialias = VXGetBool(args, 0); }
GAME_FN(F_FontAddGetEnableAA) { VXSetReal(&result, g_FontAntialias ? 1 : 0); }
GAME_FN(F_FontAdd) {
    VXSetRef(&result, kAssetRefTag + kAssetFont,
             Font_Add(VXGetString(args, 0), VXGetFloat(args, 1), VXGetBool(args, 2), VXGetBool(args, 3),
                      VXGetInt32(args, 4), VXGetInt32(args, 5)));
}
// The sprite of a new sprite font must exist (a plain integer).
bool FontSpriteExists(const RValue* args) {
    // Fonts made from sprites check this before Font_AddSprite or Font_AddSpriteExt is called.
    // Index 0 is as good as any other; existence alone counts.
    if (Sprite_Exists(VXGetInt32(args, 0))) return true;
    VXErrorC("Trying to create font from non-existing sprite.");
    return false;
}
GAME_FN(F_FontAddSprite) {
    // The result is first set to a font reference with index -1, so that leaving after the error
    // still returns a value of the usual type, one that names no font.
    VXSetRef(&result, kAssetRefTag + kAssetFont, -1);
    if (!FontSpriteExists(args)) return;
    VXSetRef(&result, kAssetRefTag + kAssetFont,
             Font_AddSprite(VXGetInt32(args, 0), VXGetInt32(args, 1), VXGetBool(args, 2), VXGetInt32(args, 3)));
}
GAME_FN(F_FontAddSpriteExt) {
    VXSetRef(&result, kAssetRefTag + kAssetFont, -1);
    if (!FontSpriteExists(args)) return;
    VXSetRef(&result, kAssetRefTag + kAssetFont,
             Font_AddSpriteExt(VXGetInt32(args, 0), VXGetString(args, 1), VXGetBool(args, 2), VXGetInt32(args, 3)));
}
GAME_FN(F_FontDelete) {
    // The result is set to 0 before the existence check, so the error path and a deletion that
    // fails look the same to the script; 1 means that the font was removed.
    const int index = FontIndex(args);
    VXSetReal(&result, 0);
    if (!Font_Exists(index)) return VXErrorC("Trying to delete non-existing font.");
    VXSetReal(&result, Font_Delete(index) ? 1 : 0);
}

// ---- Rooms -------------------------------------------------------------------------------

int RoomIndex(const RValue* args, int i) {
    // Room_Number is the limit given to VXGetRef. The index is looked up with Room_Data, whose
    // null answer the functions below treat as "do nothing" or as their default value.
    return VXGetRef(args, i, kAssetRefTag + kAssetRoom, rooms::Room_Number(), nullptr);
}
rooms::CRoom* RoomArg(const RValue* args) { return rooms::Room_Data(RoomIndex(args, 0)); }
// The view record of argument 1 (0..7) of the room, or null.
rooms::CViewKV* RoomView(rooms::CRoom* room, const RValue* args) {
    if (!room) return nullptr;
    const int view = VXGetInt32(args, 1);
    // Both ends are checked because the view number comes straight from the script and m_views has
    // a fixed size. Callers must still expect null, for a bad number or a missing room; the
    // setters then ignore the call.
    return view >= 0 && view < int(rooms::kRoomViewCount) ? room->m_views[view] : nullptr;
}

GAME_FN(F_RoomSetWidth) {
    if (rooms::CRoom* room = RoomArg(args)) room->m_width = VXGetInt32(args, 1);
}
GAME_FN(F_RoomSetHeight) {
    if (rooms::CRoom* room = RoomArg(args)) room->m_height = VXGetInt32(args, 1);
}
GAME_FN(F_RoomSetPersistent) {
    if (rooms::CRoom* room = RoomArg(args)) room->m_persistent = VXGetBool(args, 1);
}
GAME_FN(F_RoomSetViewEnabled) {
    if (rooms::CRoom* room = RoomArg(args)) room->m_enableViews = VXGetBool(args, 1);
}
GAME_FN(F_RoomSetViewport) {
    rooms::CViewKV* view = RoomView(RoomArg(args), args);
    if (!view) return;
    view->visible = VXGetBool(args, 2);
    view->portX = VXGetInt32(args, 3);
    view->portY = VXGetInt32(args, 4);
    view->portWidth = VXGetInt32(args, 5);
    view->portHeight = VXGetInt32(args, 6);
}
GAME_FN(F_RoomGetViewport) {
    const rooms::CViewKV* view = RoomView(RoomArg(args), args);
    // A missing view gives five zeros, so a script can read the array without checking its length.
    // The order is visible, x, y, width, height, the same in which room_set_viewport takes its
    // arguments.
    const double values[5] = {view && view->visible ? 1.0 : 0.0, view ? double(view->portX) : 0.0,
                              view ? double(view->portY) : 0.0, view ? double(view->portWidth) : 0.0,
                              view ? double(view->portHeight) : 0.0};
    RefDynamicArrayOfRValue* array = NewScriptArray(5);
    for (int i = 0; i < 5; ++i) VXSetReal(&array->m_Array[i], values[i]);
    VXSetArray(&result, array);
}
GAME_FN(F_RoomGetCamera) {
    const rooms::CViewKV* view = RoomView(RoomArg(args), args);
    // The result is -1 for a missing view, while room_set_camera stores the given number
    // unchecked. A view may thus hold -1 itself, and the two cases look alike to the script.
    VXSetReal(&result, view ? view->cameraId : -1);
}
GAME_FN(F_RoomSetCamera) {
    if (rooms::CViewKV* view = RoomView(RoomArg(args), args)) view->cameraId = VXGetInt32(args, 2);
}
GAME_FN(F_RoomInstanceAdd) {
    rooms::CRoom* room = RoomArg(args);
    VXSetRef(&result, 0x4000001,
             room ? room->AddInstanceToStorage(VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetInt32(args, 3)) : -1);
}
GAME_FN(F_RoomInstanceClear) {
    if (rooms::CRoom* room = RoomArg(args)) room->ClearStorageInstances();
}
GAME_FN(F_RoomAdd) { VXSetRef(&result, kAssetRefTag + kAssetRoom, rooms::Room_Add()); }
GAME_FN(F_RoomAssign) {
    const int destination = RoomIndex(args, 0), source = RoomIndex(args, 1);
    if (!rooms::Room_Assign(destination, source)) VXErrorC("Error assigning a room.");
}

// ---- Tags ------------------------------------------------------------------------------

// The tag texts of argument i: a string, or the string elements of an
// array; false (with a debug-console note) for anything else. The texts
// belong to the argument.
bool ParseTagsArray(const RValue* args, int i, const char* name, std::vector<const char*>& out) {
    // The texts are pointers into the argument's strings and not copies. They must be used before
    // the arguments are released, which holds for the built-ins below as they finish with them
    // during their own call.
    const RValue& v = args[i];
    if (IsKind(v, VALUE_STRING)) {
        out.push_back(RValueText(&v));
        return true;
    }
    if (IsKind(v, VALUE_ARRAY) && v.pRefArray && v.pRefArray->m_Array) {
        // Elements that are not strings are passed over without a note: ["a", 3, "b"] gives two
        // texts. An empty array is accepted and gives none, so `out` can be empty after a true
        // answer.
        for (int k = 0; k < v.pRefArray->length; ++k)
            if (IsKind(v.pRefArray->m_Array[k], VALUE_STRING)) out.push_back(RValueText(&v.pRefArray->m_Array[k]));
        return true;
    }
    if (IsKind(v, VALUE_ARRAY))
        dbg_csol->Output("%s: array parameter %d invalid\n", name, i + 1);
    else
        dbg_csol->Output("%s: parameter %d should be string or array of strings\n", name, i + 1);
    return false;
}

// The asset of an "asset_" built-in (argument 0, type at argument `n` when
// passed) after the count, type-required and type-match checks; false
// after an error.
bool TagAsset(int argc, const RValue* args, int n, const char* name, int& index, int& type) {
    // `n` is the argument count without the optional type and also the position where that type
    // stands. For asset_add_tags n is 2: two arguments mean asset and tags, and a third one,
    // args[2], is the type.
    if (argc != n && argc != n + 1) return VXError("%s() - wrong number of arguments", name), false;
    const bool typed = argc == n + 1;
    const bool named = IsKind(args[0], VALUE_STRING), referenced = IsKind(args[0], VALUE_REF);
    // A name or a reference tells its kind by itself. A bare number could be an asset of any kind,
    // so it needs the type argument.
    if (!typed && !named && !referenced)
        return VXError("%s() - asset type argument is required for numeric asset indexes", name), false;
    eAssetType found = kAssetUnknown;
    if (named || referenced) {
        index = named ? ResourceGetTypeIndex(RValueText(&args[0]), found) : ResourceGetTypeIndex(&args[0], found);
        type = int(found);
        // The given type is compared only when the asset was found. An unknown asset leaves the
        // index at -1 without an error, and the function still answers true, so callers must look
        // at the index if -1 matters to them.
        if (index >= 0 && typed && VXGetInt32(args, n) != type) {
            const char* asset = ResourceGetName(index, type);
            return VXError("%s() - asset '%s' is a %s, but optional asset type argument specified a %s", name,
                           asset ? asset : "", ResourceGetTypeName(type), ResourceGetTypeName(VXGetInt32(args, n))),
                   false;
        }
    } else {
        // For a plain number nothing is looked up: index and type are taken as given, and neither
        // is checked for existence.
        index = VXGetInt32(args, 0);
        type = VXGetInt32(args, n);
    }
    // Script tags are keyed by the script's position.
    if (type == kAssetScript && index >= VX_SCRIPT_INDEX_BASE) index -= VX_SCRIPT_INDEX_BASE;
    return true;
}

RefDynamicArrayOfRValue* StringArray(const std::vector<const char*>& texts) {
    // Each text is made into a new string value, so the array does not depend on the tag lists
    // from which the pointers came.
    RefDynamicArrayOfRValue* array = NewScriptArray(int(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) VXCreateString(&array->m_Array[i], texts[i]);
    return array;
}

GAME_FN(F_TagGetAssetIds) {
    if (argc != 2) return VXErrorC("tag_get_asset_ids() - wrong number of arguments");
    std::vector<const char*> texts;
    std::vector<std::pair<int, int>> found;
    // When the tags cannot be read, `found` stays empty and the script receives an empty array
    // after the console note, so its loop over the result still works.
    const int type = VXGetInt32(args, 1);
    if (ParseTagsArray(args, 0, "tag_get_asset_ids", texts))
        found = gamedata::CTagManager::FindTypedAssets(texts, type);
    // Each reference has its asset's own type, also when every type was asked (-1).
    RefDynamicArrayOfRValue* array = NewScriptArray(int(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        VXSetRef(&array->m_Array[i], kAssetRefTag + found[i].first, found[i].second);
    VXSetArray(&result, array);
}

GAME_FN(F_TagGetAssets) {
    if (argc != 1) return VXErrorC("tag_get_assets() - wrong number of arguments");
    // Starts as two empty lists; bad tags leave `names` empty, and an empty array is returned.
    std::vector<const char*> texts, names;
    if (ParseTagsArray(args, 0, "tag_get_assets", texts)) names = gamedata::CTagManager::FindAssetNames(texts);
    VXSetArray(&result, StringArray(names));
}

GAME_FN(F_AssetGetTags) {
    int index = -1, type = -1;
    // The empty array is set first, so an error in TagAsset, an unknown asset and one without tags
    // all return an array. It is replaced only when a tag list was found.
    VXSetArray(&result, NewScriptArray(0));
    if (!TagAsset(argc, args, 1, "asset_get_tags", index, type)) return;
    if (const gamedata::STagList* list = index >= 0 ? gamedata::CTagManager::GetTags(index, type) : nullptr)
        VXSetArray(&result, StringArray(list->tags));
}

GAME_FN(F_AssetClearTags) {
    int index = -1, type = -1;
    // 0 is the answer for a refused call as well as for RemoveAllTags answering false; the error
    // raised by TagAsset is what tells them apart.
    VXSetReal(&result, 0);
    if (TagAsset(argc, args, 1, "asset_clear_tags", index, type))
        VXSetReal(&result, gamedata::CTagManager::RemoveAllTags(index, type) ? 1 : 0);
}

// The built-ins with an asset and tags: 1 when `op` answers true.
enum class TagOp { kAdd, kRemove, kHasAll, kHasAny };
template <TagOp Op>
GAME_FN(AssetTagsOp) {
    // Found by the operation's number, so these names must stand in the order of TagOp. They are
    // used in the messages, and a swapped pair would blame the wrong built-in.
    static const char* const kNames[] = {"asset_add_tags", "asset_remove_tags", "asset_has_tags", "asset_has_any_tag"};
    const char* name = kNames[int(Op)];
    int index = -1, type = -1;
    VXSetReal(&result, 0);
    std::vector<const char*> texts;
    // The asset is checked before the tags, and the || stops at the first failure, so a call that
    // is wrong in both produces one message.
    if (!TagAsset(argc, args, 2, name, index, type) || !ParseTagsArray(args, 1, name, texts)) return;
    bool answer = false;
    switch (Op) {
    case TagOp::kAdd:
        answer = gamedata::CTagManager::AddTags(index, type, texts);
        break;
    case TagOp::kRemove:
        answer = gamedata::CTagManager::RemoveTags(index, type, texts);
        break;
    case TagOp::kHasAll:
        // The last argument separates the two questions: true asks for all the given tags, false
        // for at least one of them.
        answer = gamedata::CTagManager::AssetHasTags(index, type, texts, true);
        break;
    case TagOp::kHasAny:
        answer = gamedata::CTagManager::AssetHasTags(index, type, texts, false);
        break;
    }
    VXSetReal(&result, answer ? 1 : 0);
}

// ---- Paths -----------------------------------------------------------------------------

using gamedata::CPath;
int PathIndex(const RValue* args, int i) {
    // The limit is the current number of paths, read at each call, so paths added while the game
    // runs are accepted as well.
    return VXGetRef(args, i, kAssetRefTag + kAssetPath, gamedata::Path_Number(), nullptr);
}
CPath* PathArg(const RValue* args, int i = 0) { return gamedata::Path_Data(PathIndex(args, i)); }

// A path property as a real, `missing` for no path.
template <auto Field, int Missing = -1>
GAME_FN(PathGet) {
    // The missing value is a template argument because it differs: most getters use -1, while
    // path_get_closed is registered with 0 so that a missing path reads as not closed.
    const CPath* path = PathArg(args);
    VXSetReal(&result, path ? double(Field(*path)) : double(Missing));
}
constexpr auto kPathLength = [](const CPath& p) { return p.GetPathLength(); };
constexpr auto kPathKind = [](const CPath& p) { return p.GetKind(); };
constexpr auto kPathClosed = [](const CPath& p) { return p.GetClosed() ? 1 : 0; };
constexpr auto kPathPrecision = [](const CPath& p) { return p.GetPrecision(); };
constexpr auto kPathCount = [](const CPath& p) { return p.GetCount(); };

// Field of point n (argument 1).
template <float gamedata::SPathPoint::*Field>
GAME_FN(PathGetPoint) {
    // The member pointer chooses x, y or speed at compile time. The point number goes to GetPoint
    // unchecked, so its range is that function's concern; -1 here stands for a missing path.
    const CPath* path = PathArg(args);
    VXSetReal(&result, path ? double(path->GetPoint(VXGetInt32(args, 1)).*Field) : -1.0);
}
// A property of the position at fraction t (argument 1).
template <float (CPath::*Part)(float) const>
GAME_FN(PathGetPosition) {
    // Works like PathGetPoint, but with a member function as the template argument, since a
    // position is computed from the fraction and not read from a stored field.
    const CPath* path = PathArg(args);
    VXSetReal(&result, path ? double((path->*Part)(VXGetFloat(args, 1))) : -1.0);
}

GAME_FN(F_PathSetKind) {
    // Reduces the argument to the two kinds in use: 1 stays 1, and any other number, such as 2 or
    // -1, becomes 0.
    if (CPath* path = PathArg(args)) path->SetKind(VXGetInt32(args, 1) == 1 ? 1 : 0);
}
GAME_FN(F_PathSetClosed) {
    if (CPath* path = PathArg(args)) path->SetClosed(VXGetBool(args, 1));
}
GAME_FN(F_PathSetPrecision) {
    // The precision is held within 0 to 8, so 12 is stored as 8 and -3 as 0, without an error.
    if (CPath* path = PathArg(args)) path->SetPrecision(std::clamp(VXGetInt32(args, 1), 0, 8));
}
GAME_FN(F_PathAdd) { VXSetRef(&result, kAssetRefTag + kAssetPath, gamedata::Path_Add()); }
GAME_FN(F_PathDuplicate) {
    const int index = PathIndex(args, 0);
    if (!gamedata::Path_Data(index)) {
        // The result is set before the error is raised, so a failed duplication leaves a defined
        // 0.
        VXSetReal(&result, 0);
        return VXErrorC("Trying to duplicate non-existing path.");
    }
    VXSetReal(&result, gamedata::Path_Duplicate(index));
}
GAME_FN(F_PathAssign) {
    // Both indices are read before anything is changed. Whether they name paths is left to
    // Path_Assign, whose false answer becomes the error.
    const int dst = PathIndex(args, 0), src = PathIndex(args, 1);
    if (!gamedata::Path_Assign(dst, src)) VXErrorC("Error assigning a path.");
}
GAME_FN(F_PathAppend) {
    CPath* dst = PathArg(args, 0);
    const CPath* src = PathArg(args, 1);
    // The target is reported first, so when both paths are missing the message is about the
    // target. The source is read through a const pointer, as only the target is to change.
    if (!dst) return VXErrorC("Appending to non-existing path.");
    if (!src) return VXErrorC("Appending a non-existing path.");
    dst->Append(src);
}
GAME_FN(F_PathDelete) {
    const int index = PathIndex(args, 0);
    // Checked here and not left to Path_Delete, so that a missing path raises an error while a
    // deletion that fails quietly returns 0.
    if (!gamedata::Path_Data(index)) {
        VXSetReal(&result, 0);
        return VXErrorC("Trying to delete non-existing path.");
    }
    VXSetReal(&result, gamedata::Path_Delete(index) ? 1 : 0);
}
GAME_FN(F_PathAddPoint) {
    if (CPath* path = PathArg(args)) path->AddPoint(VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3));
}
GAME_FN(F_PathInsertPoint) {
    if (CPath* path = PathArg(args))
        path->InsertPoint(VXGetInt32(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3), VXGetFloat(args, 4));
}
GAME_FN(F_PathChangePoint) {
    if (CPath* path = PathArg(args))
        path->ChangePoint(VXGetInt32(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3), VXGetFloat(args, 4));
}
GAME_FN(F_PathDeletePoint) {
    if (CPath* path = PathArg(args)) path->DeletePoint(VXGetInt32(args, 1));
}
// An edit of the whole path without further arguments.
template <void (CPath::*Edit)()>
GAME_FN(PathEdit) {
    // Clear, reverse, mirror and flip share this body; the registration table names the member
    // function. A missing path is ignored, as in the other path setters.
    if (CPath* path = PathArg(args)) (path->*Edit)();
}
GAME_FN(F_PathRotate) {
    if (CPath* path = PathArg(args)) path->Rotate(VXGetFloat(args, 1));
}
GAME_FN(F_PathRescale) {
    if (CPath* path = PathArg(args)) path->Scale(VXGetFloat(args, 1), VXGetFloat(args, 2));
}
GAME_FN(F_PathShift) {
    if (CPath* path = PathArg(args)) path->Shift(VXGetFloat(args, 1), VXGetFloat(args, 2));
}

// ---- Timelines ---------------------------------------------------------------------------

using gamedata::CTimeLine;
int TimelineIndex(const RValue* args) {
    // Limited by the current number of timelines. As with paths, the lookup through TimeLine_Data
    // can still give null, and each function below tests for it.
    return VXGetRef(args, 0, kAssetRefTag + kAssetTimeline, gamedata::TimeLine_Number(), nullptr);
}
CTimeLine* TimelineArg(const RValue* args) { return gamedata::TimeLine_Data(TimelineIndex(args)); }

GAME_FN(F_TimelineAdd) { VXSetRef(&result, kAssetRefTag + kAssetTimeline, gamedata::TimeLine_Add()); }
GAME_FN(F_TimelineDelete) {
    const int index = TimelineIndex(args);
    // As in path_delete, a missing timeline is an error with the result 0, while the result of the
    // deletion itself is returned as 1 or 0.
    if (!gamedata::TimeLine_Data(index)) {
        VXSetReal(&result, 0);
        return VXErrorC("Trying to delete non-existing timeline.");
    }
    VXSetReal(&result, gamedata::TimeLine_Delete(index) ? 1 : 0);
}
GAME_FN(F_TimelineMomentClear) {
    if (CTimeLine* t = TimelineArg(args)) t->DeleteMoment(VXGetInt32(args, 1));
}
GAME_FN(F_TimelineClear) {
    if (CTimeLine* t = TimelineArg(args)) t->Clear();
}
GAME_FN(F_TimelineSize) {
    const CTimeLine* t = TimelineArg(args);
    VXSetReal(&result, t ? t->GetCount() : -1);
}
GAME_FN(F_TimelineMaxMoment) {
    const CTimeLine* t = TimelineArg(args);
    // The step of the last moment, found at the position count - 1: with three moments, position 2
    // is asked. A missing timeline gives -1.
    VXSetReal(&result, t ? t->GetStep(t->GetCount() - 1) : -1);
}
// The script is a method (its function index) or a number; a moment at the
// step already there gets the call as its whole code.
GAME_FN(F_TimelineMomentAddScript) {
    CTimeLine* t = TimelineArg(args);
    if (!t) return;
    const int step = VXGetInt32(args, 1);
    int script = IsMethod(args[2]) ? MethodGetIndex(&args[2]) : VXGetInt32(args, 2);
    // Find answers with a negative number when the step has no moment. The two calls are therefore
    // not interchangeable: one adds a moment, the other changes the one that is there, so a step
    // does not get two moments from this function.
    if (t->Find(step) < 0)
        t->AddMomentScript(step, script);
    else
        t->MakeMomentScript(step, script);
}
// ---- Sprites -------------------------------------------------------------------------

CSprite* SpriteArg(const RValue* args, bool strict) { return Sprite_Data(SpriteIndexArg(args, strict)); }

// A sprite field as a real, -1 for no sprite.
template <bool Strict, auto Field>
GAME_FN(SpriteGet) {
    // `Strict` goes to SpriteIndexArg, which hands its opposite to VXGetRef. The rows of
    // sprite_get_number and sprite_get_width use the tolerant form and the other getters the
    // strict one, so the same bad argument may be treated differently from one getter to another.
    const CSprite* sprite = SpriteArg(args, Strict);
    VXSetReal(&result, sprite ? double(Field(*sprite)) : -1.0);
}
constexpr auto kFrames = [](const CSprite& s) { return s.m_numFrames; };
constexpr auto kWidth = [](const CSprite& s) { return s.m_width; };
constexpr auto kHeight = [](const CSprite& s) { return s.m_height; };
constexpr auto kXOrigin = [](const CSprite& s) { return s.m_xOrigin; };
constexpr auto kYOrigin = [](const CSprite& s) { return s.m_yOrigin; };
constexpr auto kBBoxMode = [](const CSprite& s) { return s.m_bboxMode; };
constexpr auto kBBoxLeft = [](const CSprite& s) { return s.m_bbox.left; };
constexpr auto kBBoxRight = [](const CSprite& s) { return s.m_bbox.right; };
constexpr auto kBBoxTop = [](const CSprite& s) { return s.m_bbox.top; };
constexpr auto kBBoxBottom = [](const CSprite& s) { return s.m_bbox.bottom; };

// The sequence's speed when the sprite has one, else the sprite's. A
// missing sprite gets the console notice: -1 from the getters, the setter
// leaves its result as it was.
GAME_FN(F_SpriteGetSpeed) {
    const CSprite* sprite = SpriteArgOrNotice(args);
    // The notice has been given by SpriteArgOrNotice, so no further error is raised here.
    if (!sprite) return VXSetReal(&result, -1);
    VXSetReal(&result, sprite->m_pSequence ? sprite->m_pSequence->m_playbackSpeed : sprite->m_playbackSpeed);
}
GAME_FN(F_SpriteGetSpeedType) {
    const CSprite* sprite = SpriteArgOrNotice(args);
    if (!sprite) return VXSetReal(&result, -1);
    VXSetReal(&result, sprite->m_pSequence ? sprite->m_pSequence->m_playbackSpeedType : sprite->m_playbackSpeedType);
}
GAME_FN(F_SpriteSetSpeed) {
    CSprite* sprite = SpriteArgOrNotice(args);
    if (!sprite) return;
    // Both places are written because the getters prefer the sequence's values when there is a
    // sequence. Writing the sprite alone would leave sprite_get_speed returning the old speed;
    // writing the sequence alone would leave the sprite's own copy behind.
    sprite->m_playbackSpeed = VXGetFloat(args, 1);
    sprite->m_playbackSpeedType = VXGetInt32(args, 2);
    if (sprite->m_pSequence) {
        sprite->m_pSequence->m_playbackSpeed = sprite->m_playbackSpeed;
        sprite->m_pSequence->m_playbackSpeedType = sprite->m_playbackSpeedType;
    }
}
// Sprites of the game data are never deleted.
GAME_FN(F_SpriteDelete) {
    const int index = SpriteIndexArg(args, true);
    // With 200 sprites from the game data, indices 0 to 199 are refused with -1 and 200 is the
    // first that can be deleted. A missing sprite gives -1 too, so 0 is left for a deletion that
    // was tried and failed.
    if (!Sprite_Data(index) || index < g_OriginalNumberOfSprites) return VXSetReal(&result, -1);
    VXSetReal(&result, Sprite_Delete(index) ? 1 : 0);
}
GAME_FN(F_SpriteDuplicate) {
    // Set in advance, so that a missing sprite and both unsupported types return a sprite
    // reference with index -1. The missing sprite is passed over without an error, while the
    // unsupported types raise one.
    VXSetRef(&result, kAssetRefTag + kAssetSprite, -1);
    const int index = SpriteIndexArg(args, true);
    const CSprite* sprite = Sprite_Data(index);
    if (!sprite) return;
    if (sprite->m_type == SPRITE_TYPE_SWF || sprite->m_type == SPRITE_TYPE_VECTOR)
        return VXErrorC("sprite_duplicate: not supported for vector sprites");
    if (sprite->m_type == SPRITE_TYPE_SKELETON)
        return VXErrorC("sprite_duplicate: not supported for skeleton based sprites");
    VXSetRef(&result, kAssetRefTag + kAssetSprite, Sprite_Duplicate(index));
}

// The setters that change a sprite's collision shape end with the walk
// that marks the instances using it.
GAME_FN(F_SpriteSetOffset) {
    const int index = SpriteIndexArg(args, true);
    CSprite* sprite = Sprite_Data(index);
    if (!sprite) return;
    sprite->m_xOrigin = VXGetInt32(args, 1);
    sprite->m_yOrigin = VXGetInt32(args, 2);
    // Recomputed after both origins are stored, since it is called without arguments and works
    // from the sprite's own state. The instances are marked last, when the sprite is complete
    // again.
    sprite->ComputeCullRadius();
    MarkInstancesAsDirty(index);
}
GAME_FN(F_SpriteSetBBoxMode) {
    const int index = SpriteIndexArg(args, true);
    CSprite* sprite = Sprite_Data(index);
    if (!sprite) return;
    const int mode = VXGetInt32(args, 1);
    // Checked before the sprite is touched, so a refused mode leaves box and instances as they
    // were. Other modes are passed to SetBoundingBoxMode without a check here.
    if (sprite->m_type == SPRITE_TYPE_SKELETON && mode == 0)
        return VXErrorC("sprite_set_bbox_mode: bboxmode_automatic cannot be set on Spine sprites (except via the IDE)");
    sprite->SetBoundingBoxMode(mode);
    MarkInstancesAsDirty(index);
}
GAME_FN(F_SpriteSetBBox) {
    const int index = SpriteIndexArg(args, true);
    CSprite* sprite = Sprite_Data(index);
    if (!sprite) return;
    sprite->SetBoundingBox(
        tagVXRECT{VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3), VXGetFloat(args, 4)});
    // The index and not the sprite pointer is passed, which is why these setters read the index
    // first and then look up the sprite instead of calling SpriteArg.
    MarkInstancesAsDirty(index);
}

// The checks of sprite_assign and sprite_merge (`verb` "assign" or
// "merge"), in order; false after the error.
bool SpritePairUsable(const char* verb, const CSprite* destination, const CSprite* source) {
    // The null test must come first, because the table of checks below reads both sprites while it
    // is being filled.
    if (!destination || !source) return VXError("Cannot %s to or from non-existing sprite", verb), false;
    auto vector = [](const CSprite* s) { return s->m_type == SPRITE_TYPE_SWF || s->m_type == SPRITE_TYPE_VECTOR; };
    const struct {
        bool refused;
        const char* what;
    } checks[] = {
        {vector(destination), "not supported for vector sprites - destination sprite is a vector sprite"},
        {vector(source), "not supported for vector sprites - source sprite is a vector sprite"},
        {destination->m_type == SPRITE_TYPE_SKELETON,
         "not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {source->m_type == SPRITE_TYPE_SKELETON,
         "not supported for skeleton based sprites - source sprite is a skeleton sprite"},
    };
    // The order of the rows decides which message appears when several apply: two vector sprites
    // are reported as a bad destination. One refusal is enough, so at most one error is raised for
    // a pair.
    for (const auto& check : checks)
        if (check.refused) return VXError("sprite_%s: %s", verb, check.what), false;
    return true;
}
GAME_FN(F_SpriteAssign) {
    const int destination = SpriteIndexArg(args, true);
    const int source = SpriteIndexArg(args, true, 1);
    // The sprites are looked up for the checks, but the assignment works on indices, since
    // Sprite_Assign takes them and not the sprites.
    if (!SpritePairUsable("assign", Sprite_Data(destination), Sprite_Data(source))) return;
    if (!Sprite_Assign(destination, source)) VXErrorC("Error assigning a sprite.");
}
GAME_FN(F_SpriteMerge) {
    CSprite* destination = SpriteArg(args, true);
    CSprite* source = Sprite_Data(SpriteIndexArg(args, true, 1));
    // Merging changes the destination in place through its pointer, so no index is kept. The
    // source may not be null at this point, which SpritePairUsable has made certain.
    if (SpritePairUsable("merge", destination, source)) destination->AddFromSprite(source);
}

// ---- Objects ---------------------------------------------------------------------------

gamedata::CObjectKV* ObjectArg(const RValue* args, int i) {
    // Gives null for an object that does not exist; the getters turn that into -1 or 0, and the
    // setters skip the write.
    return gamedata::Object_Data(VXGetRef(args, i, kAssetRefTag + kAssetObject, gamedata::g_ObjectNumber, nullptr));
}

GAME_FN(F_ObjectGetSprite) {
    const gamedata::CObjectKV* o = ObjectArg(args, 0);
    // An object without a sprite and a missing object both give a sprite reference with index -1,
    // so a script cannot tell them apart by this value.
    VXSetRef(&result, kAssetRefTag + kAssetSprite, o ? o->m_SpriteIndex : -1);
}
GAME_FN(F_ObjectGetMask) {
    const gamedata::CObjectKV* o = ObjectArg(args, 0);
    VXSetRef(&result, kAssetRefTag + kAssetSprite, o ? o->m_MaskIndex : -1);
}
GAME_FN(F_ObjectGetParent) {
    const gamedata::CObjectKV* o = ObjectArg(args, 0);
    VXSetRef(&result, kAssetRefTag + kAssetObject, o ? o->m_ParentIndex : -1);
}
GAME_FN(F_ObjectGetPhysics) {
    const gamedata::CObjectKV* o = ObjectArg(args, 0);
    VXSetReal(&result, o && o->m_physicsObject ? 1 : 0);
}
template <uint32_t Bit>
GAME_FN(ObjectGetFlag) {
    // The bit is a template argument, so solid, visible and persistent are three instances of one
    // function. The && puts the null test before the flags are read.
    const gamedata::CObjectKV* o = ObjectArg(args, 0);
    VXSetReal(&result, o && (o->m_Flags & Bit) ? 1 : 0);
}
template <uint32_t Bit>
GAME_FN(ObjectSetFlag) {
    gamedata::CObjectKV* o = ObjectArg(args, 0);
    if (!o) return;
    // Sets or clears the one bit and keeps the others, as several properties share m_Flags. The
    // object's record is changed here; no instance is touched by this function.
    if (VXGetBool(args, 1))
        o->m_Flags |= Bit;
    else
        o->m_Flags &= ~Bit;
}
GAME_FN(F_ObjectSetSprite) {
    // The index is stored as given, without checking that the sprite exists, so code reading
    // m_SpriteIndex has to cope with numbers that name nothing.
    if (gamedata::CObjectKV* o = ObjectArg(args, 0)) o->m_SpriteIndex = VXGetInt32(args, 1);
}
GAME_FN(F_ObjectSetMask) {
    if (gamedata::CObjectKV* o = ObjectArg(args, 0)) o->m_MaskIndex = VXGetInt32(args, 1);
}
// An object is not its own ancestor; the chain ends at -1 or a missing record.
GAME_FN(F_ObjectIsAncestor) {
    const gamedata::CObjectKV* o = ObjectArg(args, 0);
    const int ancestor = VXGetRef(args, 1, kAssetRefTag + kAssetObject, gamedata::g_ObjectNumber, nullptr);
    bool found = false;
    // The guard ends the walk after g_ObjectNumber + 1 steps. A chain without repeats cannot be
    // longer than the number of objects, so this matters when parents form a circle, say 3 to 5
    // and back to 3, which would otherwise never end.
    for (int guard = 0; o && !found && guard <= gamedata::g_ObjectNumber; ++guard) {
        // Compares the parent and not the object itself, which is how an object is kept from being
        // its own ancestor. The test for a non-negative parent also stops a missing ancestor, read
        // as -1, from matching an object without a parent.
        found = o->m_ParentIndex >= 0 && o->m_ParentIndex == ancestor;
        o = o->m_ParentIndex >= 0 ? gamedata::Object_Data(o->m_ParentIndex) : nullptr;
    }
    VXSetReal(&result, found ? 1 : 0);
}

// One built-in: its script name, its routine and its argument count. Routines that accept a
// varying number, such as script_execute, have -1 here and look at argc themselves.
struct ResourceRow {
    const char* name;
    TRoutine fn;
    int argc;
};

}  // namespace

void InitResourceFunctions() {
    // The template arguments in these rows carry behaviour, not only names: the first one of
    // SpriteGet chooses the tolerant or strict read, and the second one of FontGet and PathGet is
    // the answer for a missing asset. A new row needs these chosen with care, and its count must
    // cover each argument its routine reads without looking at argc.
    static const ResourceRow kRows[] = {
        {"sprite_exists", AssetExists<kAssetSprite>, 1},
        {"sprite_get_name", AssetGetName<kAssetSprite>, 1},
        {"sprite_get_number", SpriteGet<false, kFrames>, 1},
        {"sprite_get_width", SpriteGet<false, kWidth>, 1},
        {"sprite_get_height", SpriteGet<true, kHeight>, 1},
        {"sprite_get_xoffset", SpriteGet<true, kXOrigin>, 1},
        {"sprite_get_yoffset", SpriteGet<true, kYOrigin>, 1},
        {"sprite_get_bbox_mode", SpriteGet<true, kBBoxMode>, 1},
        {"sprite_get_bbox_left", SpriteGet<true, kBBoxLeft>, 1},
        {"sprite_get_bbox_right", SpriteGet<true, kBBoxRight>, 1},
        {"sprite_get_bbox_top", SpriteGet<true, kBBoxTop>, 1},
        {"sprite_get_bbox_bottom", SpriteGet<true, kBBoxBottom>, 1},
        {"sprite_collision_mask", F_SpriteCollisionMask, 9},
        {"sprite_set_cache_size", F_DoNothingZero, 2},
        {"sprite_set_cache_size_ext", F_DoNothingZero, 3},
        {"font_set_cache_size", F_DoNothingZero, 2},
        {"sprite_get_tpe", F_SpriteGetTPE, 2},
        {"sprite_set_offset", F_SpriteSetOffset, 3},
        {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2},
        {"sprite_set_bbox", F_SpriteSetBBox, 5},
        {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2},
        {"sprite_add", F_SpriteAdd, 6},
        {"sprite_add_ext", F_SpriteAddExt, 5},
        {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9},
        {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
        {"sprite_replace", F_SpriteReplace, 7},
        {"sprite_save_strip", F_SpriteSaveStrip, 2},
        {"sprite_delete", F_SpriteDelete, 1},
        {"sprite_duplicate", F_SpriteDuplicate, 1},
        {"sprite_assign", F_SpriteAssign, 2},
        {"sprite_merge", F_SpriteMerge, 2},
        {"sprite_save", F_SpriteSave, 3},
        {"sprite_prefetch", F_SpritePrefetch, 1},
        {"sprite_prefetch_multi", F_SpritePrefetchMulti, 1},
        {"sprite_flush", F_SpriteFlush, 1},
        {"sprite_flush_multi", F_SpriteFlushMulti, 1},
        {"sprite_set_speed", F_SpriteSetSpeed, 3},
        {"sprite_get_speed_type", F_SpriteGetSpeedType, 1},
        {"sprite_get_speed", F_SpriteGetSpeed, 1},
        {"sprite_get_nineslice", F_SpriteGetNineslice, 1},
        {"sprite_set_nineslice", F_SpriteSetNineslice, 2},
        {"sprite_nineslice_create", F_SpriteNinesliceCreate, 0},
        {"texture_is_ready", F_TextureIsReady, 1},
        {"texture_prefetch", F_TexturePrefetch, 1},
        {"texture_flush", F_TextureFlush, 1},
        {"texturegroup_get_textures", F_TextureGroupGetTextures, 1},
        {"texturegroup_get_sprites", F_TextureGroupGetSprites, 1},
        {"texturegroup_get_fonts", F_TextureGroupGetFonts, 1},
        {"texturegroup_get_tilesets", F_TextureGroupGetTilesets, 1},
        {"texturegroup_get_names", F_TextureGroupGetNames, 0},
        {"texturegroup_load", F_TextureGroupLoad, -1},
        {"texturegroup_unload", F_TextureGroupUnload, 1},
        {"texturegroup_get_status", F_TextureGroupGetStatus, 1},
        {"texturegroup_set_mode", F_TextureGroupSetMode, -1},
        {"texturegroup_exists", F_TextureGroupExists, 1},
        {"texture_debug_messages", F_TextureDebugMessages, 1},
        {"font_exists", AssetExists<kAssetFont>, 1},
        {"font_get_name", AssetGetName<kAssetFont>, 1},
        {"font_get_fontname", F_FontGetFontname, 1},
        {"font_get_size", FontGet<kFontSize, 0>, 1},
        {"font_get_bold", FontGet<kFontBold, 0>, 1},
        {"font_get_italic", FontGet<kFontItalic, 0>, 1},
        {"font_get_first", FontGet<kFontFirst, -1>, 1},
        {"font_get_last", FontGet<kFontLast, -1>, 1},
        {"font_add_enable_aa", F_FontAddEnableAA, 1},
        {"font_add_get_enable_aa", F_FontAddGetEnableAA, 0},
        {"font_add", F_FontAdd, 6},
        {"font_add_sprite", F_FontAddSprite, 4},
        {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
        {"font_replace_sprite", F_FontReplaceSprite, 5},
        {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5},
        {"font_delete", F_FontDelete, 1},
        {"script_exists", F_ScriptExists, 1},
        {"script_get_name", F_ScriptGetName, 1},
        {"script_execute", F_ScriptExecute, -1},
        {"script_execute_ext", F_ScriptExecuteExt, -1},
        {"path_exists", AssetExists<kAssetPath>, 1},
        {"path_get_name", AssetGetName<kAssetPath>, 1},
        {"path_get_length", PathGet<kPathLength>, 1},
        {"path_get_kind", PathGet<kPathKind>, 1},
        {"path_get_closed", PathGet<kPathClosed, 0>, 1},
        {"path_get_precision", PathGet<kPathPrecision>, 1},
        {"path_get_number", PathGet<kPathCount>, 1},
        {"path_get_point_x", PathGetPoint<&gamedata::SPathPoint::x>, 2},
        {"path_get_point_y", PathGetPoint<&gamedata::SPathPoint::y>, 2},
        {"path_get_point_speed", PathGetPoint<&gamedata::SPathPoint::speed>, 2},
        {"path_get_x", PathGetPosition<&CPath::XPosition>, 2},
        {"path_get_y", PathGetPosition<&CPath::YPosition>, 2},
        {"path_get_speed", PathGetPosition<&CPath::Speed>, 2},
        {"path_set_kind", F_PathSetKind, 2},
        {"path_set_closed", F_PathSetClosed, 2},
        {"path_set_precision", F_PathSetPrecision, 2},
        {"path_add", F_PathAdd, 0},
        {"path_duplicate", F_PathDuplicate, 1},
        {"path_assign", F_PathAssign, 2},
        {"path_append", F_PathAppend, 2},
        {"path_delete", F_PathDelete, 1},
        {"path_add_point", F_PathAddPoint, 4},
        {"path_insert_point", F_PathInsertPoint, 5},
        {"path_change_point", F_PathChangePoint, 5},
        {"path_delete_point", F_PathDeletePoint, 2},
        {"path_clear_points", PathEdit<&CPath::Clear>, 1},
        {"path_reverse", PathEdit<&CPath::Reverse>, 1},
        {"path_mirror", PathEdit<&CPath::Mirror>, 1},
        {"path_flip", PathEdit<&CPath::Flip>, 1},
        {"path_rotate", F_PathRotate, 2},
        {"path_rescale", F_PathRescale, 3},
        {"path_shift", F_PathShift, 3},
        {"timeline_exists", AssetExists<kAssetTimeline>, 1},
        {"timeline_get_name", AssetGetName<kAssetTimeline>, 1},
        {"timeline_add", F_TimelineAdd, 0},
        {"timeline_delete", F_TimelineDelete, 1},
        {"timeline_moment_clear", F_TimelineMomentClear, 2},
        {"timeline_clear", F_TimelineClear, 1},
        {"timeline_moment_add_script", F_TimelineMomentAddScript, 3},
        {"timeline_size", F_TimelineSize, 1},
        {"timeline_max_moment", F_TimelineMaxMoment, 1},
        {"object_exists", F_ObjectExists, 1},
        {"object_get_name", AssetGetName<kAssetObject>, 1},
        {"object_get_sprite", F_ObjectGetSprite, 1},
        {"object_get_solid", ObjectGetFlag<gamedata::OBJECT_FLAG_SOLID>, 1},
        {"object_get_visible", ObjectGetFlag<gamedata::OBJECT_FLAG_VISIBLE>, 1},
        {"object_get_persistent", ObjectGetFlag<gamedata::OBJECT_FLAG_PERSISTENT>, 1},
        {"object_get_mask", F_ObjectGetMask, 1},
        {"object_get_parent", F_ObjectGetParent, 1},
        {"object_get_physics", F_ObjectGetPhysics, 1},
        {"object_is_ancestor", F_ObjectIsAncestor, 2},
        {"object_set_sprite", F_ObjectSetSprite, 2},
        {"object_set_solid", ObjectSetFlag<gamedata::OBJECT_FLAG_SOLID>, 2},
        {"object_set_visible", ObjectSetFlag<gamedata::OBJECT_FLAG_VISIBLE>, 2},
        {"object_set_persistent", ObjectSetFlag<gamedata::OBJECT_FLAG_PERSISTENT>, 2},
        {"object_set_mask", F_ObjectSetMask, 2},
        {"room_exists", AssetExists<kAssetRoom>, 1},
        {"room_get_name", AssetGetName<kAssetRoom>, 1},
        {"room_get_info", F_RoomGetInfo, 1},
        {"room_set_width", F_RoomSetWidth, 2},
        {"room_set_height", F_RoomSetHeight, 2},
        {"room_set_persistent", F_RoomSetPersistent, 2},
        {"room_set_background_color", F_StubFuncReal, 3},
        {"room_set_background_colour", F_StubFuncReal, 3},
        {"room_set_viewport", F_RoomSetViewport, 7},
        {"room_get_viewport", F_RoomGetViewport, 2},
        {"room_set_view_enabled", F_RoomSetViewEnabled, 2},
        {"room_add", F_RoomAdd, 0},
        {"room_duplicate", F_RoomDuplicate, 1},
        {"room_assign", F_RoomAssign, 2},
        {"room_instance_add", F_RoomInstanceAdd, 4},
        {"room_instance_clear", F_RoomInstanceClear, 1},
        {"room_get_camera", F_RoomGetCamera, 2},
        {"room_set_camera", F_RoomSetCamera, 3},
        {"asset_get_index", F_AssetGetIndex, 1},
        {"asset_get_type", F_AssetGetType, 1},
        {"asset_get_ids", F_AssetGetIds, 1},
        {"animcurve_get", F_AnimcurveGet, 1},
        {"animcurve_get_channel", F_AnimcurveGetChannel, 2},
        {"animcurve_get_channel_index", F_AnimcurveGetChannelIndex, 2},
        {"animcurve_channel_evaluate", F_AnimcurveChannelEvaluate, 2},
        {"sequence_create", F_SequenceCreate, 0},
        {"sequence_destroy", F_SequenceDestroy, 1},
        {"sequence_get", F_SequenceGet, 1},
        {"sequence_exists", F_SequenceExists, 1},
        {"animcurve_create", F_AnimcurveCreate, 0},
        {"animcurve_destroy", F_AnimcurveDestroy, 1},
        {"animcurve_exists", F_AnimcurveExists, 1},
        {"animcurve_channel_new", F_AnimcurveChannelNew, 0},
        {"animcurve_point_new", F_AnimcurvePointNew, 0},
        {"sequence_keyframe_new", F_SequenceKeyframeNew, 1},
        {"sequence_keyframedata_new", F_SequenceKeyframedataNew, 1},
        {"sequence_track_new", F_SequenceTrackNew, 1},
        {"sequence_get_objects", F_SequenceGetObjects, 1},
        {"sequence_instance_override_object", F_SequenceInstanceOverrideObject, 3},
        {"fx_create", F_FxCreate, 1},
        {"fx_get_name", F_FxGetName, 1},
        {"fx_get_parameter_names", F_FxGetParameterNames, 1},
        {"fx_get_parameter", F_FxGetParameter, 2},
        {"fx_get_parameters", F_FxGetParameters, 1},
        {"fx_get_single_layer", F_FxGetSingleLayer, 1},
        {"fx_set_parameter", F_FxSetParameter, -1},
        {"fx_set_parameters", F_FxSetParameters, 2},
        {"fx_set_single_layer", F_FxSetSingleLayer, 2},
        {"layer_set_fx", F_LayerSetFx, 2},
        {"layer_get_fx", F_LayerGetFx, 1},
        {"layer_clear_fx", F_LayerClearFx, 1},
        {"layer_enable_fx", F_LayerEnableFx, 2},
        {"layer_fx_is_enabled", F_LayerFxIsEnabled, 1},
        {"tag_get_asset_ids", F_TagGetAssetIds, 2},
        {"tag_get_assets", F_TagGetAssets, 1},
        {"asset_get_tags", F_AssetGetTags, 1},
        {"asset_add_tags", AssetTagsOp<TagOp::kAdd>, 2},
        {"asset_remove_tags", AssetTagsOp<TagOp::kRemove>, 2},
        {"asset_has_tags", AssetTagsOp<TagOp::kHasAll>, 2},
        {"asset_has_any_tag", AssetTagsOp<TagOp::kHasAny>, 2},
        {"asset_clear_tags", F_AssetClearTags, 1},
    };
    // Adds the rows from top to bottom, so the table's order is the order of registration. Insert
    // or move rows with that in mind, as positions in the function table can be used as indices.
    for (const ResourceRow& row : kRows) Function_Add(row.name, row.fn, row.argc, false);
    // Gives script_execute its entries for the call protocol, one for each argument count, beside
    // the routine that its row has just registered. The name must match that row.
    // script_execute_ext has no such entries and is reached through its routine.
    Function_SetCallRoutines("script_execute", kScriptExecuteCalls.data());
}
