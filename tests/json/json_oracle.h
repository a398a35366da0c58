/*
 * Builds the expected result for a JSON text by a second route, so that tests can compare it with
 * the runtime's reader as plain strings. Tokenise turns the text into a json-c tree; ToMap and
 * ToList copy that tree into registered maps and lists, while ParseValue copies it into structs
 * and arrays. The Dump functions flatten a result to text, and Readings runs the reader or the
 * oracle, by a flag, through the same list of readings. Both sides use the global tables, the
 * global error text and the strict setting, and dumps print slot numbers, so a reading destroys
 * its structures before the next one starts.
 */
#pragma once
// The oracle of the reading tests and the json_reader fuzz target: json-c's
// tokenizer builds its tree, which a plain walk converts to maps and lists
// (json_decode, secure map files) or to structs and arrays (json_parse, no
// reviver), written plainly (each key made anew, no shared key strings).
// Also dumps of what either side made, to compare them: kinds, bits of
// numbers, texts, the slots of nested structures and their contents.
#include <json-c/json.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_map.h"
#include "runtime/json/json.h"
#include "runtime/script/gc/array_proxy.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/string.h"

namespace jsonoracle {

// ---- the tree path ---------------------------------------------------------

// json_tokener_parse_ex over the whole text (the old tokenising step):
// the root, or null with *isNull for the text null, else an error in
// g_pJsonParseError.
inline json_object* Tokenise(const char* text, bool strict, bool* isNull) {
    *isNull = false;
    // A null text is read as an empty one, since the tokenizer and the strlen below both need a
    // real string.
    if (text == nullptr) text = "";
    json_tokener* tok = json_tokener_new_ex(JSON_MAX_DEPTH);
    // The length -1 makes json-c read up to the terminating NUL.
    json_object* root = json_tokener_parse_ex(tok, text, -1);
    // The error and the end position live in the tokener, so both are read before it is freed. The
    // tree is counted separately and outlives it.
    const json_tokener_error error = json_tokener_get_error(tok);
    const size_t end = json_tokener_get_parse_end(tok);
    json_tokener_free(tok);
    if (error != json_tokener_success) {
        json_object_put(root);
        // json-c's descriptions are constant strings, so the global may point at one after the
        // tokener is gone.
        g_pJsonParseError = json_tokener_error_desc(error);
        return nullptr;
    }
    if (strict) {
        // The reported end can lie past the terminator when a comment closes the text. For "1//"
        // the length is 3, so an end of 4 is cut back to 3 and rest points at the NUL.
        const char* rest = text + std::min(end, std::strlen(text));
        while (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r' || *rest == '\f' || *rest == '\v')
            ++rest;
        // Only strict reading looks at what follows the value: "{} x" is refused here, while lax
        // reading returns the {} and ignores the x.
        if (*rest != '\0') {
            json_object_put(root);
            g_pJsonParseError = "extra characters at the end of JSON";
            return nullptr;
        }
    }
    *isNull = root == nullptr;
    // json-c represents JSON null as a null pointer, so the return value alone does not tell null
    // from an error. Callers that need the difference look at *isNull.
    return root;
}

// Small integers become reals, larger ones int64, and those beyond int64 become reals again with
// the rounding of a double.
inline void Integer(json_object* obj, RValue* out) {
    const int64_t i = json_object_get_int64(obj);
    // json-c clamps larger values to the int64 maximum, so this result is ambiguous. The unsigned
    // read settles it: 9223372036854775807 stays int64, while 9223372036854775808 goes out as a
    // real.
    if (i == std::numeric_limits<int64_t>::max()) {
        const uint64_t u = json_object_get_uint64(obj);
        if (u > uint64_t(std::numeric_limits<int64_t>::max())) {
            VXSetReal(out, double(u));
            return;
        }
    }
    // The range is symmetric, so -2147483647 becomes a real but -2147483648 becomes an int64.
    if (i >= -2147483647 && i <= 2147483647)
        VXSetReal(out, double(i));
    else
        VXSetInt64(out, i);
}

inline void String(json_object* obj, bool convert, RValue* out) {
    const char* text = json_object_get_string(obj);
    if (text == nullptr) text = "";
    if (convert && text[0] == '@') {
        const size_t length = std::strlen(text);
        if (std::strncmp(text, "@ref ", 5) == 0) return DecodeHandleJSON(out, text);
        if (std::strcmp(text, "@@nan$$") == 0) return VXSetReal(out, std::numeric_limits<double>::quiet_NaN());
        if (std::strcmp(text, "@@infinity$$") == 0) return VXSetReal(out, std::numeric_limits<double>::infinity());
        if (std::strcmp(text, "@@-infinity$$") == 0)
            return VXSetReal(out, -std::numeric_limits<double>::infinity());
        // Eleven characters are the five of the prefix, the five of the suffix and at least one
        // between them, so "@i64@$i64$" stays a string. strtoull stops at the '$': ff gives 255,
        // zz gives 0, and more than 64 bits saturate to all ones, which is -1.
        if (length >= 11 && std::strncmp(text, "@i64@", 5) == 0 && std::strcmp(text + length - 5, "$i64$") == 0)
            return VXSetInt64(out, int64_t(std::strtoull(text + 5, nullptr, 16)));
    }
    VXCreateString(out, text);
}

// The scalar rules of maps and lists: booleans turn into the reals 1 and 0, unlike in ParseValue,
// which keeps them as booleans. Null falls to the default and becomes undefined.
inline void Scalar(json_object* obj, RValue* out) {
    switch (json_object_get_type(obj)) {
    case json_type_boolean:
        return VXSetReal(out, json_object_get_boolean(obj) ? 1.0 : 0.0);
    case json_type_double:
        return VXSetReal(out, json_object_get_double(obj));
    case json_type_int:
        return Integer(obj, out);
    case json_type_string:
        return String(obj, true, out);
    default:
        return SetUndefined(out);
    }
}

// Destroys the structure that a value names when its container refused the value. No container
// would hold that slot any more, and LiveStructures would count it as left behind.
inline void DropUnstored(const RValue* value) {
    int32_t index = -1;
    if ((value->kind & DS_MARK_ANY) == 0 || !DS_MarkedIndex(value, &index)) return;
    if ((value->kind & DS_MARK_MAP) != 0)
        DS_DestroyMap(index);
    else
        DS_DestroyList(index);
}

inline bool ToMap(json_object* object, CDS_Map* map);
inline bool ToList(json_object* array, CDS_List* list);

inline bool DSValue(json_object* obj, RValue* out) {
    switch (json_object_get_type(obj)) {
    case json_type_object: {
        auto* map = new CDS_Map();
        // Registered before its members are read, so a parent takes its slot ahead of its
        // children. Dumps print the slots, which makes this order part of the comparison.
        VXSetReal(out, themaps.Add(map));
        // The mark is what tells a nested map from an ordinary number; dumping and cascading
        // destruction both go by it.
        out->kind |= DS_MARK_MAP;
        return ToMap(obj, map);
    }
    case json_type_array: {
        auto* list = new CDS_List();
        VXSetReal(out, thelists.Add(list));
        out->kind |= DS_MARK_LIST;
        return ToList(obj, list);
    }
    default:
        Scalar(obj, out);
        return true;
    }
}

// Converts the value, then stores it even when part of it failed, so that whatever was built can
// be reached through the map.
inline bool Member(CDS_Map* map, const char* name, json_object* obj) {
    RValue key, value;
    SetUndefined(&key);
    SetUndefined(&value);
    const bool ok = DSValue(obj, &value);
    VXCreateString(&key, name);
    // Add refuses a name the map already holds. Within one text json-c has already merged equal
    // names, so this happens when reading into a map that had entries before.
    if (!map->Add(&key, &value)) DropUnstored(&value);
    FREE_RValue(&key);
    FREE_RValue(&value);
    return ok;
}

// A failed member does not stop the loop; its siblings are still stored and the failure is
// reported at the end.
inline bool ToMap(json_object* object, CDS_Map* map) {
    bool ok = true;
    json_object_object_foreach(object, name, child) {
        if (!Member(map, name, child)) ok = false;
    }
    return ok;
}

inline bool ToList(json_object* array, CDS_List* list) {
    const size_t length = json_object_array_length(array);
    // The length is compared with the room left, not added to the size first, and the space is
    // reserved before any element is made. A list that cannot take them all stays as it was.
    if (length > size_t(DS_MAX_ELEMENTS - list->Size()) || !list->Reserve(int64_t(list->Size()) + int64_t(length)))
        return false;
    bool ok = true;
    for (size_t i = 0; i < length; ++i) {
        RValue value;
        SetUndefined(&value);
        if (!DSValue(json_object_array_get_idx(array, i), &value)) ok = false;
        const bool added = list->Add(&value);
        if (!added) DropUnstored(&value);
        FREE_RValue(&value);
        // A refused element ends the list, while an element that failed only inside is kept and
        // merely turns the result false.
        if (!added) return false;
    }
    return ok;
}

// json_decode as it was.
inline int DecodeText(const char* text) {
    DS_AutoMutex lock;
    if (text == nullptr) text = "";
    bool isNull = false;
    // Empty text skips the tokenizer. Together with a syntax error and the text null it leaves
    // root null, and all three end in the fallback below.
    json_object* root = text[0] != '\0' ? Tokenise(text, false, &isNull) : nullptr;
    auto* map = new CDS_Map();
    const int index = themaps.Add(map);
    bool ok = false;
    if (root != nullptr) {
        // A root that is no object goes under "default": [1,2] gives a map with one marked list.
        ok = json_object_get_type(root) == json_type_object ? ToMap(root, map) : Member(map, "default", root);
        if (!ok) map->Clear();
    }
    json_object_put(root);
    // The fallback keeps the whole input as a string, so the text null yields "default" with the
    // string "null". The map was cleared before, so it is the sole entry.
    if (!ok) map->Add("default", 0, text);
    return index;
}

// The secure map reading as it was.
inline int ToDSMap(const char* text, int index) {
    DS_AutoMutex lock;
    bool isNull = false;
    json_object* root = Tokenise(text, false, &isNull);
    // A syntax error and the text null both give -1 here, before any map is made.
    if (root == nullptr) return -1;
    const bool isObject = json_object_get_type(root) == json_type_object;
    int result = -1;
    // A negative index asks for a new map, which is returned even if the root is no object and it
    // stays empty. With an index of 0 or more the result is -1 whether or not members were added.
    if (index < 0) {
        auto* map = new CDS_Map();
        result = themaps.Add(map);
        if (isObject) ToMap(root, map);
    } else if (CDS_Map* map = themaps.Get(index); map != nullptr && isObject) {
        ToMap(root, map);
    }
    json_object_put(root);
    return result;
}

// json_parse without a reviver as it was; false on a syntax error.
inline bool ParseValue(RValue* out, json_object* obj, bool convert, const char** error) {
    switch (json_object_get_type(obj)) {
    case json_type_null:
        SetUndefined(out);
        return true;
    case json_type_boolean:
        // Written field by field because VXSetReal would make it a real, and the dump tells the
        // two kinds apart.
        out->val = json_object_get_boolean(obj) ? 1.0 : 0.0;
        out->flags = 0;
        out->kind = VALUE_BOOL;
        return true;
    case json_type_double:
        VXSetReal(out, json_object_get_double(obj));
        return true;
    case json_type_int:
        Integer(obj, out);
        return true;
    case json_type_string:
        String(obj, convert, out);
        return true;
    case json_type_object: {
        // The struct is placed in out before its members are read, so after a failure the caller
        // still holds and frees the part that was built.
        VXSetInstance(out);
        JS_GenericObjectConstructor(*out, nullptr, nullptr, 0, nullptr);
        VXObjectBase* target = out->pObj;
        target->m_pClass = "___struct___";
        json_object_object_foreach(obj, name, child) {
            RValue member;
            SetUndefined(&member);
            const bool ok = ParseValue(&member, child, convert, error);
            if (ok) target->Add(name, member, PROPERTY_ATTRS_ALL);
            FREE_RValue(&member);
            if (!ok) return false;
        }
        return true;
    }
    case json_type_array: {
        const size_t length = json_object_array_length(obj);
        // Checked before the length is narrowed to int for NewScriptArray and the loop.
        if (length > size_t(DS_MAX_ELEMENTS)) {
            *error = "too many elements";
            return false;
        }
        RefDynamicArrayOfRValue* array = NewScriptArray(int(length));
        out->pRefArray = array;
        out->flags = 0;
        out->kind = VALUE_ARRAY;
        // Elements are made from the last to the first, the order in which the runtime's reviver
        // also sees them.
        for (int i = int(length) - 1; i >= 0; --i) {
            RValue element;
            SetUndefined(&element);
            const bool ok = ParseValue(&element, json_object_array_get_idx(obj, size_t(i)), convert, error);
            if (ok) {
                // The array's proxy is the current context just for the copy. The nested
                // ParseValue ran before the push, so each push has its pop at the same level.
                PushContextStack(ArrayProxyObject(array->m_pProxy));
                COPY_RValue(&array->m_Array[i], &element);
                PopContextStack(1);
            }
            FREE_RValue(&element);
            if (!ok) return false;
        }
        return true;
    }
    }
    return true;
}

// json_parse (no reviver) as it was: "" and the value, or the error text.
inline std::string ParseText(const char* text, bool strict, bool keepMarkers, RValue* out) {
    SetUndefined(out);
    bool isNull = false;
    json_object* root = Tokenise(text, strict, &isNull);
    // A null root without an error is the JSON null: the result is "" with out left undefined.
    if (root == nullptr) return isNull ? "" : g_pJsonParseError;
    const char* error = "";
    const bool ok = ParseValue(out, root, !keepMarkers, &error);
    json_object_put(root);
    return ok ? "" : error;
}

// ---- dumps -------------------------------------------------------------------

inline std::string Dump(const RValue* v);

// The slot number is printed with the contents, so two equal maps in different slots count as
// different. Entries follow the map's own order, which is compared too.
inline std::string DumpMap(int index) {
    CDS_Map* map = themaps.Get(index);
    if (map == nullptr) return "map#" + std::to_string(index) + "(gone)";
    std::string out = "map#" + std::to_string(index) + "{";
    map->ForEachEntry([&](MapStore* e) { out += Dump(&e->m_key) + ":" + Dump(&e->m_value) + ","; });
    return out + "}";
}

inline std::string DumpList(int index) {
    CDS_List* list = thelists.Get(index);
    if (list == nullptr) return "list#" + std::to_string(index) + "(gone)";
    std::string out = "list#" + std::to_string(index) + "[";
    for (int i = 0; i < list->Size(); ++i) out += Dump(list->GetValue(i)) + ",";
    return out + "]";
}

// Kind, exact payload and (for texts) the bytes and their length, nested
// structures and struct members in their order.
inline std::string Dump(const RValue* v) {
    char buffer[64];
    // Marks are tested before the kind, as a marked handle is a real underneath and would print as
    // a mere number. There is no guard against cycles; the values dumped here are trees.
    if ((v->kind & DS_MARK_MAP) != 0) return "M" + DumpMap(int(v->val));
    if ((v->kind & DS_MARK_LIST) != 0) return "L" + DumpList(int(v->val));
    switch (KindOf(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // The bits are printed, not the number, so 0.0 and -0.0 differ: 1.0 prints as
        // r3ff0000000000000.
        std::snprintf(buffer, sizeof(buffer), "%s%016" PRIx64, KindOf(v) == VALUE_REAL ? "r" : "b", uint64_t(v->v64));
        return buffer;
    case VALUE_INT64:
    case VALUE_REF:
        std::snprintf(buffer, sizeof(buffer), "%s%" PRId64, KindOf(v) == VALUE_INT64 ? "i" : "ref", v->v64);
        return buffer;
    case VALUE_STRING: {
        const RefString* s = v->pRefString;
        const size_t size = (s != nullptr && s->m_thing != nullptr) ? s->size() : 0;
        const std::string text = size != 0 ? std::string(s->m_thing, size) : std::string();
        // Gives both the stored size and the length up to the first NUL, so a string whose stored
        // size disagrees with its text shows up. The string a gives s1'a'1.
        return "s" + std::to_string(size) + "'" + text + "'" + std::to_string(std::strlen(RValueText(v)));
    }
    case VALUE_UNDEFINED:
        return "u";
    case VALUE_ARRAY: {
        std::string out = "[";
        for (int i = 0; i < v->pRefArray->length; ++i) out += Dump(&v->pRefArray->m_Array[i]) + ",";
        return out + "]";
    }
    case VALUE_OBJECT: {
        std::string out = std::string("{") + (v->pObj->m_pClass != nullptr ? v->pObj->m_pClass : "") + ":";
        ForEachEncodedVariable(v->pObj, [&](const char* name, const RValue* member) {
            out += std::string(name) + "=" + Dump(member) + ",";
        });
        return out + "}";
    }
    default:
        std::snprintf(buffer, sizeof(buffer), "kind%u", KindOf(v));
        return buffer;
    }
}

// ---- the readings of one text -----------------------------------------------

inline int LiveStructures() {
    int highest = 0, used = 0;
    // Packs both counts into one number for comparing before and after. Lists fill the lower part,
    // so the sums stay distinct while there are fewer than 65536 lists.
    return CountDsMapEntries(highest, used) * 65536 + CountDsListEntries(highest, used);
}

// json_decode: the dump of the new map (destroyed after).
inline std::string DecodeReading(const char* text, bool oracle) {
    // Taken before the reading and compared after the map is destroyed: a nested structure that
    // the cascade does not reach leaves the count higher.
    const int live = LiveStructures();
    const int index = oracle ? DecodeText(text) : JSON_DecodeText(text);
    std::string out = DumpMap(index);
    DS_DestroyMap(index);
    if (LiveStructures() != live) out += " (structures left behind)";
    return out;
}

// The secure map form: a new map, and into a live map holding "a" and a list.
inline std::string SecureReading(const char* text, bool oracle) {
    const int live = LiveStructures();
    auto read = [&](int index) { return oracle ? ToDSMap(text, index) : JSONToDSMap(text, index); };
    const int made = read(-1);
    std::string out = "new " + std::to_string(made) + " " + (made >= 0 ? DumpMap(made) : std::string()) + " | ";
    if (made >= 0) DS_DestroyMap(made);
    int into = -1;
    {
        DS_AutoMutex lock;
        into = themaps.Add(new CDS_Map());
        auto* list = new CDS_List();
        RValue key, listValue = RValue{};
        SetUndefined(&key);
        VXCreateString(&key, "a");
        // The map already holds "a" and "l", so a text with a member "a" meets the refused Add,
        // and anything nested under that name has to be destroyed again.
        const RValue five = RealRValue(5);
        themaps.Get(into)->Add(&key, &five);
        VXCreateString(&key, "l");
        listValue.val = thelists.Add(list);
        listValue.kind = VALUE_REAL | DS_MARK_LIST;
        themaps.Get(into)->Add(&key, &listValue);
        FREE_RValue(&key);
    }
    out += std::to_string(read(into)) + " " + DumpMap(into);
    DS_DestroyMap(into);
    if (LiveStructures() != live) out += " (structures left behind)";
    return out;
}

// json_parse without a reviver: the dump of the value, or the error.
inline std::string ParseReading(const char* text, bool strict, bool keepMarkers, bool oracle) {
    // The reader takes strictness from this global while the oracle gets it as an argument, so it
    // is set for the call and put back after.
    const bool saved = g_strictJsonHandling;
    g_strictJsonHandling = strict;
    RValue raw;
    std::string out;
    if (oracle) {
        const std::string error = ParseText(text, strict, keepMarkers, &raw);
        out = error.empty() ? Dump(&raw) : "error: " + error;
    } else {
        out = JSON_ParseText(text, nullptr, keepMarkers, &raw) == eJsonStatus::SyntaxError
                  ? std::string("error: ") + g_pJsonParseError
                  : Dump(&raw);
    }
    FREE_RValue(&raw);
    g_strictJsonHandling = saved;
    return out;
}

// Every reading of a text, by the reader or by the oracle, one line each.
inline std::vector<std::string> Readings(const char* text, bool oracle) {
    // Decode, secure and four forms of parse make six lines. Both sides list them in the same
    // order, so they can be compared by position.
    std::vector<std::string> out = {"decode " + DecodeReading(text, oracle), "secure " + SecureReading(text, oracle)};
    for (bool strict : {true, false})
        for (bool keep : {false, true})
            out.push_back(std::string("parse ") + (strict ? "strict " : "lax ") + (keep ? "keep " : "convert ") +
                          ParseReading(text, strict, keep, oracle));
    return out;
}

}  // namespace jsonoracle
