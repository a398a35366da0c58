// The map built-ins and the map functions of compiled code. Every built-in
// here except the secure ones (registered here, defined with the secure map
// files) holds the data-structure lock for its whole run: other threads
// create and fill maps for asynchronous results.
#include <vector>

#include "runtime/ds/ds_functions.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_map.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/vxrvalue.h"

using dsfn::Arg;

namespace {

CDS_Map* MapArg(const RValue* args, int i = 0) { return Arg(args, i, DS_TAG_MAP, themaps); }

void CopyOutOrUndefined(RValue& result, const RValue* stored) {
    if (stored == nullptr) {
        FREE_RValue(&result);
        return;
    }
    DS_CopyOut(&result, stored);
}

void F_DsMapCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int buckets = argc >= 1 ? VXGetInt32(args, 0) : DS_MAP_DEFAULT_BUCKETS;
    DS_AutoMutex lock;
    const int index = FindFreeDsMapIndex();
    themaps.entries[index] = new CDS_Map(buckets);
    VXSetRef(&result, DS_TAG_MAP, index);
}

void F_DsMapDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
    DS_AutoMutex lock;
    const int index = dsfn::IndexArg(args, 0, DS_TAG_MAP, themaps.used);
    if (index < 0) return;
    if (!DS_DestroyMap(index))
        VXWarning("ds_map_destroy::Attempting to destroy a dsmap that is already null at index %d\n", index);
}

void F_DsMapClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
    DS_AutoMutex lock;
    if (CDS_Map* m = MapArg(args)) m->Clear();
}

void F_DsMapCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
    DS_AutoMutex lock;
    CDS_Map* dest = MapArg(args, 0);
    if (dest == nullptr) return;
    if (CDS_Map* source = MapArg(args, 1)) dest->Assign(source);
}

void F_DsMapSize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DS_AutoMutex lock;
    if (CDS_Map* m = MapArg(args)) VXSetReal(&result, m->Size());
}

void F_DsMapEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DS_AutoMutex lock;
    if (CDS_Map* m = MapArg(args)) VXSetReal(&result, m->Empty() ? 1 : 0);
}

void F_DsMapAdd(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DS_AutoMutex lock;
    const int index = VXGetRef(args, 0, int(DS_TAG_MAP), themaps.used, themaps.Slots());
    if (index < 0) return;
    CDS_Map* m = themaps.Get(index);
    if (m == nullptr) return VXError("Data structure with index %d, does not exist", index);
    VXSetReal(&result, m->Add(&args[1], &args[2]) ? 1 : 0);
}

// The three set forms: `form` 0 plain, 1 pre (the new value), 2 post (the
// previous value when the key existed, else the new one).
void MapSet(RValue& result, RValue* args, int form) {
    DS_AutoMutex lock;
    CDS_Map* m = MapArg(args);
    if (m == nullptr) return;
    RValue previous;
    SetUndefined(&previous);
    if (!m->Set(&args[1], &args[2], form == 2 ? &previous : nullptr)) return VXError("Illegal key type for ds_map");
    if (form == 1) DS_CopyOut(&result, &args[2]);
    if (form == 2) DS_CopyOut(&result, &previous);
    FREE_RValue(&previous);
}

void F_DsMapSet(RValue& result, CInstance*, CInstance*, int, RValue* args) { MapSet(result, args, 0); }
void F_DsMapSetPre(RValue& result, CInstance*, CInstance*, int, RValue* args) { MapSet(result, args, 1); }
void F_DsMapSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args) { MapSet(result, args, 2); }

// args[2] as a marked value: kind bits 28-31 cleared, then the mark set.
RValue Marked(const RValue& v, uint32_t mark) {
    RValue marked = v;  // bitwise: the stores copy it properly
    marked.kind = (marked.kind & DS_MARK_SET_CLEAR) | mark;
    return marked;
}

void MapAddNested(RValue& result, RValue* args, uint32_t tag, uint32_t mark, int used, void** slots) {
    DS_AutoMutex lock;
    CDS_Map* m = MapArg(args);
    if (m == nullptr) return;
    if (VXGetRef(args, 2, int(tag), used, slots) < 0) return;
    const RValue marked = Marked(args[2], mark);
    VXSetReal(&result, m->Add(&args[1], &marked) ? 1 : 0);
}

void F_DsMapAddList(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    MapAddNested(result, args, DS_TAG_LIST, DS_MARK_LIST, thelists.used, thelists.Slots());
}

void F_DsMapAddMap(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    MapAddNested(result, args, DS_TAG_MAP, DS_MARK_MAP, themaps.used, themaps.Slots());
}

void F_DsMapReplace(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DS_AutoMutex lock;
    if (CDS_Map* m = MapArg(args)) VXSetReal(&result, m->Replace(&args[1], &args[2]) ? 1 : 0);
}

void F_DsMapReplaceList(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DS_AutoMutex lock;
    CDS_Map* m = MapArg(args);
    if (m == nullptr) return;
    if (!thelists.Live(VXGetInt32(args, 2))) return VXError("Invalid list index for value");
    const RValue marked = Marked(args[2], DS_MARK_LIST);
    VXSetReal(&result, m->Replace(&args[1], &marked) ? 1 : 0);
}

void F_DsMapReplaceMap(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DS_AutoMutex lock;
    const int self = VXGetRef(args, 0, int(DS_TAG_MAP), themaps.used, themaps.Slots());
    if (self < 0) return;
    const int index = VXGetInt32(args, 2);
    if (index == self) return VXError("Unable to use same map for replace");
    if (!themaps.Live(index)) return VXError("Invalid map index for value");
    const RValue marked = Marked(args[2], DS_MARK_MAP);
    VXSetReal(&result, themaps.Get(self)->Replace(&args[1], &marked) ? 1 : 0);
}

void F_DsMapDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
    DS_AutoMutex lock;
    if (CDS_Map* m = MapArg(args)) m->Delete(&args[1]);
}

void F_DsMapExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DS_AutoMutex lock;
    if (CDS_Map* m = MapArg(args)) VXSetReal(&result, m->Exists(&args[1]) ? 1 : 0);
}

// Keys (or values) in iteration order, marks cleared, into a new array or
// appended to the array of argument 1.
void MapToArray(RValue& result, int argc, RValue* args, bool keys) {
    DS_AutoMutex lock;
    FREE_RValue(&result);
    CDS_Map* m = MapArg(dsfn::HandleArgs(argc, args));
    if (m == nullptr) return;
    RefDynamicArrayOfRValue* target = nullptr;
    if (argc >= 2) {
        if ((args[1].kind & KIND_MASK) != VALUE_ARRAY || args[1].pRefArray == nullptr)
            return VXError("expected array got %s\n", KindName(&args[1]));
        target = args[1].pRefArray;
        if (!ArrayLengthFits(int64_t(target->length) + m->Size()))
            return VXError("%s :: too many elements", GetFunctionName(g_pFunction));
    }
    // Bitwise views with the marks cleared; ArrayPush makes the real copies.
    std::vector<RValue> items;
    items.reserve(size_t(m->Size()));
    m->ForEachEntry([&](MapStore* s) {
        RValue v = keys ? s->m_key : s->m_value;
        v.kind &= DS_HANDOUT_MASK;
        items.push_back(v);
    });
    if (target == nullptr) {
        RefDynamicArrayOfRValue* array = NewScriptArray(0);
        VXSetArray(&result, array);
        target = array;
    } else {
        COPY_RValue(&result, &args[1]);
    }
    CArrayOwnerScope owner(target);
    ArrayPush(target, items.data(), int(items.size()));
}

void F_DsMapKeysToArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    MapToArray(result, argc, args, true);
}

void F_DsMapValuesToArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    MapToArray(result, argc, args, false);
}

void F_DsMapFindValue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DS_AutoMutex lock;
    CDS_Map* m = MapArg(args);
    if (m == nullptr) return;
    const MapStore* s = m->Find(&args[1]);
    CopyOutOrUndefined(result, s != nullptr ? &s->m_value : nullptr);
}

void MapIsMarked(RValue& result, RValue* args, uint32_t mark) {
    DS_AutoMutex lock;
    CDS_Map* m = MapArg(args);
    if (m == nullptr) return;
    if (const MapStore* s = m->Find(&args[1])) VXSetBool(&result, (s->m_value.kind & mark) != 0);
}

void F_DsMapIsMap(RValue& result, CInstance*, CInstance*, int, RValue* args) { MapIsMarked(result, args, DS_MARK_MAP); }
void F_DsMapIsList(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    MapIsMarked(result, args, DS_MARK_LIST);
}

void F_DsMapFindPrevious(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DS_AutoMutex lock;
    if (CDS_Map* m = MapArg(args)) CopyOutOrUndefined(result, m->FindPrevious(&args[1]));
}

void F_DsMapFindNext(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DS_AutoMutex lock;
    if (CDS_Map* m = MapArg(args)) CopyOutOrUndefined(result, m->FindNext(&args[1]));
}

void F_DsMapFindFirst(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DS_AutoMutex lock;
    if (CDS_Map* m = MapArg(args)) CopyOutOrUndefined(result, m->FindFirst());
}

void F_DsMapFindLast(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DS_AutoMutex lock;
    if (CDS_Map* m = MapArg(args)) CopyOutOrUndefined(result, m->FindLast());
}

void F_DsMapWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DS_AutoMutex lock;
    if (CDS_Map* m = MapArg(args)) dsfn::WriteText(result, m);
}

void F_DsMapRead(RValue&, CInstance*, CInstance*, int, RValue* args) {
    DS_AutoMutex lock;
    CDS_Map* m = MapArg(args);
    if (m == nullptr) return;
    // The map reader clears first, so a missing text empties the map.
    const char* text = dsfn::TextArg(args, 1);
    m->ReadFromString(text, false);
}

}  // namespace

// ---------------------------------------------------------------------------
// Compiled code
// ---------------------------------------------------------------------------

bool VXKVL_ds_map_add(int index, const VXRValue& key, const VXRValue& value) {
    DS_AutoMutex lock;
    CDS_Map* m = themaps.Get(index);
    if (m == nullptr) {
        VXError("Data structure with index %d, does not exist", index);
        return false;
    }
    return m->Add(&key, &value);
}

// ---------------------------------------------------------------------------
// Registration (a run of the DS family)
// ---------------------------------------------------------------------------

void InitDsMapFunctions() {
    Function_Add("ds_map_create", F_DsMapCreate, 0, true);
    Function_Add("ds_map_destroy", F_DsMapDestroy, 1, true);
    Function_Add("ds_map_clear", F_DsMapClear, 1, true);
    Function_Add("ds_map_copy", F_DsMapCopy, 2, true);
    Function_Add("ds_map_size", F_DsMapSize, 1, true);
    Function_Add("ds_map_empty", F_DsMapEmpty, 1, true);
    Function_Add("ds_map_add", F_DsMapAdd, 3, true);
    Function_Add("ds_map_set", F_DsMapSet, 3, true);
    Function_Add("ds_map_set_pre", F_DsMapSetPre, 3, true);
    Function_Add("ds_map_set_post", F_DsMapSetPost, 3, true);
    Function_Add("ds_map_add_list", F_DsMapAddList, 3, true);
    Function_Add("ds_map_add_map", F_DsMapAddMap, 3, true);
    Function_Add("ds_map_replace", F_DsMapReplace, 3, true);
    Function_Add("ds_map_replace_list", F_DsMapReplaceList, 3, true);
    Function_Add("ds_map_replace_map", F_DsMapReplaceMap, 3, true);
    Function_Add("ds_map_delete", F_DsMapDelete, 2, true);
    Function_Add("ds_map_exists", F_DsMapExists, 2, true);
    Function_Add("ds_map_keys_to_array", F_DsMapKeysToArray, -1, true);
    Function_Add("ds_map_values_to_array", F_DsMapValuesToArray, -1, true);
    Function_Add("ds_map_find_value", F_DsMapFindValue, 2, true);
    Function_Add("ds_map_is_map", F_DsMapIsMap, 2, true);
    Function_Add("ds_map_is_list", F_DsMapIsList, 2, true);
    Function_Add("ds_map_find_previous", F_DsMapFindPrevious, 2, true);
    Function_Add("ds_map_find_next", F_DsMapFindNext, 2, true);
    Function_Add("ds_map_find_first", F_DsMapFindFirst, 1, true);
    Function_Add("ds_map_find_last", F_DsMapFindLast, 1, true);
    Function_Add("ds_map_write", F_DsMapWrite, 1, true);
    Function_Add("ds_map_read", F_DsMapRead, 2, true);
}
