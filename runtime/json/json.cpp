// JSON conversion engine (rules J1-J6 in json.h).
#include "runtime/json/json.h"

#include <json-c/json.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_map.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/array_proxy.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/handles.h"
#include "runtime/script/value/string.h"

RValue* g_pJSON_KVL_InFunc = nullptr;
RValue* g_pJSON_KVL_Func = nullptr;
bool g_fInhibitConvert = false;
const char* g_pJsonParseError = "";
bool g_strictJsonHandling = true;

namespace {

constexpr const char* kNaNMarker = "@@nan$$";
constexpr const char* kInfinityMarker = "@@infinity$$";
constexpr const char* kNegInfinityMarker = "@@-infinity$$";
constexpr const char* kRefPrefix = "@ref ";
constexpr size_t kRefPrefixLength = 5;
constexpr const char* kI64Prefix = "@i64@";
constexpr const char* kI64Suffix = "$i64$";
constexpr size_t kI64AffixLength = 5;
constexpr size_t kI64MinLength = 11;
constexpr const char* kExtraCharacters = "extra characters at the end of JSON";
constexpr const char* kTooManyElements = "too many elements";
constexpr const char* kStructClass = "___struct___";
constexpr const char* kDefaultKey = "default";

// json-c's tokenizer depth counts the root as a level: depth D admits D - 1
// nested containers, so the encoder stops one short of JSON_MAX_DEPTH (J3).
constexpr int kMaxContainers = JSON_MAX_DEPTH - 1;

constexpr uint32_t kInstanceTag = 0x4000001;
constexpr int32_t kNoInstance = -4;

struct JsonPut {
    void operator()(json_object* o) const { json_object_put(o); }
};
// Owns a json-c object until released (J6).
using JsonPtr = std::unique_ptr<json_object, JsonPut>;

// A script value released when the scope ends.
struct OwnedValue {
    RValue v;
    OwnedValue() { SetUndefined(&v); }
    ~OwnedValue() { FREE_RValue(&v); }
    OwnedValue(const OwnedValue&) = delete;
    OwnedValue& operator=(const OwnedValue&) = delete;
};

inline bool IsAssetTag(uint32_t tag) { return tag >= 0x1000000 && tag <= 0x1FFFFFF; }

// A method value; the filter and reviver are used only when they are one.
bool IsMethod(const RValue* v) {
    return v != nullptr && KindOf(v) == VALUE_OBJECT && v->pObj != nullptr && JS_IsCallable(v);
}

// Calls a filter or reviver with (key, *value) and the global object as self
// and other; *value becomes the result. False when an exception is unwinding.
bool CallWithKey(RValue* function, const char* key, RValue* value) {
    OwnedValue keyText;
    VXCreateString(&keyText.v, key != nullptr ? key : "");
    RValue args[2] = {keyText.v, *value};  // the callee never releases its arguments
    OwnedValue result;
    if (CALL_RValue(g_pGlobal, g_pGlobal, &result.v, function, 2, args) == 2) return false;
    std::swap(*value, result.v);
    return true;
}

// ===========================================================================
// Encoding
// ===========================================================================

// State of the running encoding, saved around nested ones (J4).
struct EncodeState {
    int depth = 0;           // containers open on the current path
    bool unwinding = false;  // a filter left a script exception unwinding
};
EncodeState s_encode;

// Map entries being encoded (key, value pairs), a stack shared by the nested
// maps of one conversion: a snapshot, because a filter or a property getter
// may change or destroy the map while its values are encoded.
std::vector<RValue> s_snapshot;

// One encoding with its own filter and fresh state (J4).
class EncodeScope {
public:
    explicit EncodeScope(RValue* filter) : m_saved(s_encode), m_savedFilter(g_pJSON_KVL_InFunc) {
        s_encode = EncodeState{};
        g_pJSON_KVL_InFunc = filter;
    }
    ~EncodeScope() {
        s_encode = m_saved;
        g_pJSON_KVL_InFunc = m_savedFilter;
    }
    EncodeScope(const EncodeScope&) = delete;
    EncodeScope& operator=(const EncodeScope&) = delete;

private:
    EncodeState m_saved;
    RValue* m_savedFilter;
};

// A container on the current path (J3): not opened (null is written) when it
// is already on it or the path is as deep as allowed.
class PathEntry {
public:
    explicit PathEntry(const void* container) : m_p(container) {
        if (m_p == nullptr || s_encode.depth >= kMaxContainers || STRING_HasBeenVisited(m_p)) {
            m_p = nullptr;
            return;
        }
        STRING_AddVisited(m_p);
        ++s_encode.depth;
    }
    ~PathEntry() {
        if (m_p == nullptr) return;
        STRING_RemoveVisited(m_p);
        --s_encode.depth;
    }
    PathEntry(const PathEntry&) = delete;
    PathEntry& operator=(const PathEntry&) = delete;
    bool Open() const { return m_p != nullptr; }

private:
    const void* m_p;
};

// Releases the snapshot entries from `base` up when the scope ends.
class SnapshotFrame {
public:
    SnapshotFrame() : m_base(s_snapshot.size()) {}
    ~SnapshotFrame() {
        for (size_t i = m_base; i < s_snapshot.size(); ++i) FREE_RValue(&s_snapshot[i]);
        s_snapshot.resize(m_base);
    }
    SnapshotFrame(const SnapshotFrame&) = delete;
    SnapshotFrame& operator=(const SnapshotFrame&) = delete;
    size_t Base() const { return m_base; }

private:
    size_t m_base;
};

json_object* Encode(const char* key, const RValue* value);

json_object* EncodeReal(double d) {
    if (std::isnan(d)) return json_object_new_string(kNaNMarker);
    if (std::isinf(d)) return json_object_new_string(d > 0 ? kInfinityMarker : kNegInfinityMarker);
    return json_object_new_double(d);
}

json_object* EncodeInt64(int64_t v) {
    if (v >= -2147483647 && v <= 2147483646) return json_object_new_int(int32_t(v));
    const double d = double(v);
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && int64_t(d) == v) return json_object_new_double(d);
    char text[48];
    std::snprintf(text, sizeof(text), "%s%llx%s", kI64Prefix, static_cast<unsigned long long>(v), kI64Suffix);
    return json_object_new_string(text);
}

json_object* EncodeRef(int64_t payload) {
    const uint32_t tag = uint32_t(uint64_t(payload) >> 32);
    const int32_t index = int32_t(payload);
    std::string text = kRefPrefix;
    text += RefName(int(tag));
    if (IsAssetTag(tag)) {
        const char* name = g_ConversionServices.resourceName != nullptr
                               ? g_ConversionServices.resourceName(int(tag & 0xFFFFFF), index)
                               : nullptr;
        text += '(';
        text += name != nullptr ? name : "-1";
        text += ')';
    } else if ((tag >= 0x2000000 && tag <= 0x2FFFFFF) || tag == kInstanceTag ||
               (tag >= 0x8000000 && tag <= 0x8FFFFFF)) {
        text += '(';
        text += std::to_string(index);
        text += ')';
    }
    return json_object_new_string_len(text.data(), int(text.size()));
}

json_object* EncodeString(const RValue* value) {
    const RefString* s = value->pRefString;
    if (s == nullptr || s->m_thing == nullptr) return json_object_new_string_len("", 0);
    return json_object_new_string_len(s->m_thing, int(s->size()));
}

json_object* EncodePointer(void* p) {
    if (p == nullptr) return nullptr;
    char text[32];
    std::snprintf(text, sizeof(text), "%p", p);
    return json_object_new_string(text);
}

// The entries of an open map (on the path), in its iteration order.
// Copies a map's entries onto the snapshot (key, value pairs) above the
// frame's base; whether every key is a string.
bool TakeSnapshot(CDS_Map* map, const SnapshotFrame& frame) {
    bool allStringKeys = true;
    s_snapshot.reserve(frame.Base() + size_t(map->Size()) * 2);
    map->ForEachEntry([&](MapStore* e) {
        RValue key, value;
        SetUndefined(&key);
        SetUndefined(&value);
        COPY_RValue(&key, &e->m_key);  // marks stay with the value (J2)
        COPY_RValue(&value, &e->m_value);
        s_snapshot.push_back(key);
        s_snapshot.push_back(value);
        if (KindOf(&key) != VALUE_STRING) allStringKeys = false;
    });
    return allStringKeys;
}

json_object* EncodeMapEntries(CDS_Map* map) {
    SnapshotFrame frame;
    const bool allStringKeys = TakeSnapshot(map, frame);
    const size_t end = s_snapshot.size();

    JsonPtr out(json_object_new_object());
    // Distinct string keys have distinct texts; a non-string key may share
    // its text with another key, and then the later value takes the earlier
    // member's place.
    const unsigned addFlags = allStringKeys ? JSON_C_OBJECT_ADD_KEY_IS_NEW : 0;
    for (size_t i = frame.Base(); i < end; i += 2) {
        // Move the pair out: nested maps push onto the snapshot (and may move it).
        OwnedValue key, value;
        key.v = s_snapshot[i];
        value.v = s_snapshot[i + 1];
        SetUndefined(&s_snapshot[i]);
        SetUndefined(&s_snapshot[i + 1]);
        std::unique_ptr<VXValueText> keyText;
        const char* name = RValueText(&key.v);
        if (name == nullptr) {
            keyText = std::make_unique<VXValueText>(key.v);
            name = keyText->c_str();
        }
        json_object* encoded = Encode(name, &value.v);
        if (s_encode.unwinding) {
            json_object_put(encoded);
            return nullptr;
        }
        if (json_object_object_add_ex(out.get(), name, encoded, addFlags) != 0) json_object_put(encoded);
    }
    return out.release();
}

json_object* EncodeMarkedMap(const RValue* value) {
    int32_t index = -1;
    if (!DS_MarkedIndex(value, &index)) return nullptr;
    CDS_Map* map = themaps.Get(index);
    PathEntry entry(map);
    if (!entry.Open()) return nullptr;
    return EncodeMapEntries(map);
}

// A JSON array of the elements element(i) for i = 0, 1, ... while more(i).
// Each element is copied before it is encoded, and more() asks afresh: a
// filter or getter may change (or destroy) the container meanwhile.
template <class More, class Element>
json_object* EncodeElements(int sizeHint, More&& more, Element&& element) {
    const bool named = g_pJSON_KVL_InFunc != nullptr;
    JsonPtr out(json_object_new_array_ext(sizeHint));
    for (int i = 0; more(i); ++i) {
        OwnedValue copy;
        COPY_RValue(&copy.v, element(i));
        char name[16];
        if (named) std::snprintf(name, sizeof(name), "%d", i);
        json_object* encoded = Encode(named ? name : nullptr, &copy.v);
        if (s_encode.unwinding) {
            json_object_put(encoded);
            return nullptr;
        }
        json_object_array_add(out.get(), encoded);
    }
    return out.release();
}

json_object* EncodeMarkedList(const RValue* value) {
    int32_t index = -1;
    if (!DS_MarkedIndex(value, &index)) return nullptr;
    CDS_List* list = thelists.Get(index);
    PathEntry entry(list);
    if (!entry.Open()) return nullptr;
    return EncodeElements(
        list->Size(), [&](int i) { return thelists.Get(index) == list && i < list->m_count; },
        [&](int i) { return &list->m_pElements[i]; });
}

json_object* EncodeArrayValue(RefDynamicArrayOfRValue* array) {
    PathEntry entry(array);
    if (!entry.Open()) return nullptr;
    return EncodeElements(
        array->length, [&](int i) { return i < array->length; }, [&](int i) { return &array->m_Array[i]; });
}

json_object* EncodeObjectValue(VXObjectBase* obj) {
    PathEntry entry(obj);
    if (!entry.Open()) return nullptr;
    JsonPtr out(EncodeObject(obj));  // members come back through JSON_EncodeMember
    if (s_encode.unwinding) return nullptr;
    return out.release();
}

json_object* Encode(const char* key, const RValue* value) {
    if (s_encode.unwinding) return nullptr;
    OwnedValue filtered;
    if (g_pJSON_KVL_InFunc != nullptr) {
        COPY_RValue(&filtered.v, value);
        if (!CallWithKey(g_pJSON_KVL_InFunc, key, &filtered.v)) {
            s_encode.unwinding = true;
            return nullptr;
        }
        value = &filtered.v;
    }
    if ((value->kind & DS_MARK_MAP) != 0) return EncodeMarkedMap(value);
    if ((value->kind & DS_MARK_LIST) != 0) return EncodeMarkedList(value);
    switch (KindOf(value)) {
    case VALUE_REAL:
        return EncodeReal(value->val);
    case VALUE_STRING:
        return EncodeString(value);
    case VALUE_ARRAY:
        return EncodeArrayValue(value->pRefArray);
    case VALUE_PTR:
        return EncodePointer(value->ptr);
    case VALUE_OBJECT:
        return EncodeObjectValue(value->pObj);
    case VALUE_INT32:
        return json_object_new_int(value->v32);
    case VALUE_INT64:
        return EncodeInt64(value->v64);
    case VALUE_BOOL:
        return json_object_new_boolean(value->val != 0.0);
    case VALUE_REF:
        return EncodeRef(value->v64);
    default:
        return nullptr;  // undefined, vectors, matrix, accessor, null, iterator
    }
}

// The text of a json-c object (null prints as null) into a string value.
void PrintInto(json_object* obj, int flags, RValue* out) {
    const char* text = json_object_to_json_string_ext(obj, flags);
    VXCreateString(out, text != nullptr ? text : "");
}

// ===========================================================================
// Decoding
// ===========================================================================

// Reviver and keep-markers switch of one json_parse (J4).
class ParseScope {
public:
    ParseScope(RValue* reviver, bool keepMarkers)
        : m_savedReviver(g_pJSON_KVL_Func), m_savedInhibit(g_fInhibitConvert) {
        g_pJSON_KVL_Func = reviver;
        g_fInhibitConvert = keepMarkers;
    }
    ~ParseScope() {
        g_pJSON_KVL_Func = m_savedReviver;
        g_fInhibitConvert = m_savedInhibit;
    }
    ParseScope(const ParseScope&) = delete;
    ParseScope& operator=(const ParseScope&) = delete;

private:
    RValue* m_savedReviver;
    bool m_savedInhibit;
};

// Whether the `length` bytes are exactly `word`.
bool IsText(const char* text, size_t length, const char* word) {
    return length == std::strlen(word) && std::memcmp(text, word, length) == 0;
}

bool IsI64Marker(const char* text, size_t length) {
    return length >= kI64MinLength && std::memcmp(text, kI64Prefix, kI64AffixLength) == 0 &&
           std::memcmp(text + length - kI64AffixLength, kI64Suffix, kI64AffixLength) == 0;
}

// A JSON string's text (zero-terminated, `length` bytes), through the
// markers (J1) when `convert`.
void DecodeString(const char* text, size_t length, bool convert, RValue* out) {
    if (convert && length != 0 && text[0] == '@') {
        if (length >= kRefPrefixLength && std::memcmp(text, kRefPrefix, kRefPrefixLength) == 0) {
            DecodeHandleJSON(out, text);
            return;
        }
        if (IsText(text, length, kNaNMarker)) {
            VXSetReal(out, std::numeric_limits<double>::quiet_NaN());
            return;
        }
        if (IsText(text, length, kInfinityMarker)) {
            VXSetReal(out, std::numeric_limits<double>::infinity());
            return;
        }
        if (IsText(text, length, kNegInfinityMarker)) {
            VXSetReal(out, -std::numeric_limits<double>::infinity());
            return;
        }
        if (IsI64Marker(text, length)) {
            unsigned long long bits = 0;  // no digits: 0
            std::sscanf(text, "@i64@%llx", &bits);
            VXSetInt64(out, int64_t(bits));
            return;
        }
    }
    char* copy = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    FREE_RValue(out);
    out->pRefString = RefString::Create(copy, uint32_t(length) & REFSTRING_SIZE_MASK);
    out->flags = 0;
    out->kind = VALUE_STRING;
}

// Destroys the structure a marked value names when the value was not stored.
void DropUnstored(const RValue* value) {
    int32_t index = -1;
    if ((value->kind & DS_MARK_ANY) == 0 || !DS_MarkedIndex(value, &index)) return;
    if ((value->kind & DS_MARK_MAP) != 0)
        DS_DestroyMap(index);
    else
        DS_DestroyList(index);
}

// Key strings of one decoding: a record file repeats a few member names
// thousands of times, and maps hold their keys by reference, so each name is
// made once and shared. Direct-mapped by a hash of the text.
class KeyCache {
public:
    KeyCache() {
        for (RValue& v : m_keys) SetUndefined(&v);
    }
    ~KeyCache() {
        for (RValue& v : m_keys) FREE_RValue(&v);
    }
    KeyCache(const KeyCache&) = delete;
    KeyCache& operator=(const KeyCache&) = delete;

    // A string value of the bytes (no zero byte among them), owned by the
    // cache until it ends or the slot is taken by another name.
    const RValue* Get(const char* text, size_t length) {
        uint32_t hash = 2166136261u;  // FNV-1a
        for (size_t i = 0; i < length; ++i) hash = (hash ^ uint8_t(text[i])) * 16777619u;
        RValue& slot = m_keys[hash % kSlots];
        const RefString* held = KindOf(&slot) == VALUE_STRING ? slot.pRefString : nullptr;
        if (held == nullptr || held->size() != length || std::memcmp(held->m_thing, text, length) != 0)
            VXCreateString(&slot, std::string_view(text, length));
        return &slot;
    }

private:
    static constexpr size_t kSlots = 127;
    RValue m_keys[kSlots];
};

// The key cache of the running decoding, or null (each key is then made anew).
KeyCache* s_keyCache = nullptr;

// Puts a key cache in place for the outermost decoding of a scope.
class KeyCacheScope {
public:
    KeyCacheScope() {
        if (s_keyCache == nullptr) s_keyCache = m_own = new KeyCache();
    }
    ~KeyCacheScope() {
        if (m_own == nullptr) return;
        s_keyCache = nullptr;
        delete m_own;
    }
    KeyCacheScope(const KeyCacheScope&) = delete;
    KeyCacheScope& operator=(const KeyCacheScope&) = delete;

private:
    KeyCache* m_own = nullptr;
};

// A key value for a map member: the cache's, or *made.
const RValue* MemberKey(const char* name, size_t length, RValue* made) {
    if (s_keyCache != nullptr) return s_keyCache->Get(name, length);
    VXCreateString(made, std::string_view(name, length));
    return made;
}

// ---------------------------------------------------------------------------
// json-c's reading of a text
// ---------------------------------------------------------------------------

// The tree of a whole text as json-c's tokenizer reads it (the text's
// terminator taken as its end, J3's depth). False when refused, with
// g_pJsonParseError saying why: a tokenizer error, or with `strict` anything
// but white space after the root. *root is null for the text null.
bool Tokenise(const char* text, bool strict, JsonPtr* root) {
    json_tokener* tok = json_tokener_new_ex(JSON_MAX_DEPTH);
    if (tok == nullptr) MemoryManager::AllocationFailed(sizeof(json_tokener));  // json-c's own allocation
    root->reset(json_tokener_parse_ex(tok, text, -1));
    const json_tokener_error error = json_tokener_get_error(tok);
    const size_t end = json_tokener_get_parse_end(tok);
    json_tokener_free(tok);
    if (error != json_tokener_success) {
        root->reset();
        g_pJsonParseError = json_tokener_error_desc(error);
        return false;
    }
    if (strict) {
        // A comment closing the text ends one byte past its terminator.
        const char* rest = text + std::min(end, std::strlen(text));
        while (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r' || *rest == '\f' || *rest == '\v')
            ++rest;
        if (*rest != '\0') {
            root->reset();
            g_pJsonParseError = kExtraCharacters;
            return false;
        }
    }
    return true;
}

// A JSON integer: a real within 32 bits, else int64; one above the int64
// range (json-c keeps those unsigned) is a real rather than a clamped int64.
void DecodeInteger(json_object* obj, RValue* out) {
    const int64_t i = json_object_get_int64(obj);
    if (i == std::numeric_limits<int64_t>::max()) {
        const uint64_t u = json_object_get_uint64(obj);
        if (u > uint64_t(std::numeric_limits<int64_t>::max())) {
            VXSetReal(out, double(u));
            return;
        }
    }
    if (i >= -2147483647 && i <= 2147483647)
        VXSetReal(out, double(i));
    else
        VXSetInt64(out, i);
}

// A JSON string's text: up to its first zero byte (a "\u0000" ends it).
void DecodeStringObject(json_object* obj, bool convert, RValue* out) {
    const char* text = json_object_get_string(obj);
    if (text == nullptr) text = "";
    DecodeString(text, std::strlen(text), convert, out);
}

}  // namespace

// ---------------------------------------------------------------------------
// json-c values to runtime values
// ---------------------------------------------------------------------------

void json_value(json_object* obj, RValue* out) {
    switch (json_object_get_type(obj)) {
    case json_type_boolean:
        VXSetReal(out, json_object_get_boolean(obj) ? 1.0 : 0.0);
        return;
    case json_type_double:
        VXSetReal(out, json_object_get_double(obj));
        return;
    case json_type_int:
        DecodeInteger(obj, out);
        return;
    case json_type_string:
        DecodeStringObject(obj, true, out);
        return;
    default:
        SetUndefined(out);
        return;
    }
}

// A value as a data-structure value: containers become new marked
// structures (J2) in the lowest free slots. Under the lock.
static bool DSValue(json_object* obj, RValue* out) {
    switch (json_object_get_type(obj)) {
    case json_type_object: {
        auto* map = new CDS_Map();
        VXSetReal(out, themaps.Add(map));
        out->kind |= DS_MARK_MAP;
        return json_parse_to_map(obj, map);
    }
    case json_type_array: {
        auto* list = new CDS_List();
        VXSetReal(out, thelists.Add(list));
        out->kind |= DS_MARK_LIST;
        return json_parse_array_to_list(obj, nullptr, list);
    }
    default:
        json_value(obj, out);
        return true;
    }
}

// Adds one member to a map (a present key keeps its value, and what the
// new value made is destroyed).
static bool DSMember(CDS_Map* map, const char* name, json_object* obj) {
    OwnedValue made, value;
    const bool ok = DSValue(obj, &value.v);
    // The key after the value: decoding the value uses the cache too.
    const RValue* key = MemberKey(name, std::strlen(name), &made.v);
    if (!map->Add(key, &value.v)) DropUnstored(&value.v);
    return ok;
}

// A new map of an object's members; false in *ok when a count is out of
// range (what was added stays). Under the lock.
static int NewMapOf(json_object* object, bool* ok) {
    auto* map = new CDS_Map();
    const int index = themaps.Add(map);
    *ok = json_parse_to_map(object, map);
    return index;
}

int json_parse(json_object* object) {
    DS_AutoMutex lock;
    bool ok = true;
    return NewMapOf(object, &ok);
}

bool json_parse_to_map(json_object* object, CDS_Map* map) {
    DS_AutoMutex lock;
    KeyCacheScope keys;
    bool ok = true;
    json_object_object_foreach(object, name, child) {
        if (!DSMember(map, name, child)) ok = false;
    }
    return ok;
}

bool json_parse_array_to_list(json_object* object, const char* key, CDS_List* list) {
    DS_AutoMutex lock;
    json_object* array = object;
    if (key != nullptr && !json_object_object_get_ex(object, key, &array)) return true;
    if (!json_object_is_type(array, json_type_array)) return true;
    KeyCacheScope keys;
    const size_t length = json_object_array_length(array);
    if (length > size_t(DS_MAX_ELEMENTS - list->Size()) || !list->Reserve(int64_t(list->Size()) + int64_t(length)))
        return false;
    bool ok = true;
    for (size_t i = 0; i < length; ++i) {
        OwnedValue value;
        if (!DSValue(json_object_array_get_idx(array, i), &value.v)) ok = false;
        if (!list->Add(&value.v)) {
            DropUnstored(&value.v);
            return false;
        }
    }
    return ok;
}

eJsonStatus json_parse_object_ext(RValue* out, json_object* obj) {
    VXSetInstance(out);
    JS_GenericObjectConstructor(*out, nullptr, nullptr, 0, nullptr);
    VXObjectBase* target = out->pObj;
    target->m_pClass = kStructClass;
    json_object_object_foreach(obj, name, child) {
        OwnedValue member;
        const eJsonStatus status = json_parse_ext(&member.v, name, child);
        if (status != eJsonStatus::Ok) return status;
        target->Add(name, member.v, PROPERTY_ATTRS_ALL);
    }
    return eJsonStatus::Ok;
}

eJsonStatus json_parse_array_ext(RValue* out, json_object* obj) {
    const size_t length = json_object_array_length(obj);
    if (length > size_t(DS_MAX_ELEMENTS)) {
        g_pJsonParseError = kTooManyElements;
        return eJsonStatus::SyntaxError;
    }
    RefDynamicArrayOfRValue* array = NewScriptArray(int(length));
    out->pRefArray = array;
    out->flags = 0;
    out->kind = VALUE_ARRAY;
    // Last element first, as the reviver expects to see them.
    for (int i = int(length) - 1; i >= 0; --i) {
        char name[16];
        std::snprintf(name, sizeof(name), "%d", i);
        OwnedValue element;
        const eJsonStatus status = json_parse_ext(&element.v, name, json_object_array_get_idx(obj, size_t(i)));
        if (status != eJsonStatus::Ok) return status;
        if (i >= array->length) continue;  // a reviver shortened the array
        PushContextStack(ArrayProxyObject(array->m_pProxy));
        COPY_RValue(&array->m_Array[i], &element.v);
        PopContextStack(1);
    }
    return eJsonStatus::Ok;
}

eJsonStatus json_parse_ext(RValue* out, const char* key, json_object* obj) {
    switch (json_object_get_type(obj)) {
    case json_type_null:
        SetUndefined(out);
        break;
    case json_type_boolean:
        out->val = json_object_get_boolean(obj) ? 1.0 : 0.0;
        out->flags = 0;
        out->kind = VALUE_BOOL;
        break;
    case json_type_double:
        VXSetReal(out, json_object_get_double(obj));
        break;
    case json_type_int:
        DecodeInteger(obj, out);
        break;
    case json_type_string:
        DecodeStringObject(obj, !g_fInhibitConvert, out);
        break;
    case json_type_object: {
        const eJsonStatus status = json_parse_object_ext(out, obj);
        if (status != eJsonStatus::Ok) return status;
        break;
    }
    case json_type_array: {
        const eJsonStatus status = json_parse_array_ext(out, obj);
        if (status != eJsonStatus::Ok) return status;
        break;
    }
    }
    if (g_pJSON_KVL_Func != nullptr && !CallWithKey(g_pJSON_KVL_Func, key, out)) return eJsonStatus::Unwinding;
    return eJsonStatus::Ok;
}

// ===========================================================================
// Public entry points
// ===========================================================================

json_object* EncodeValue(const char* key, const RValue* value) {
    DS_AutoMutex lock;
    return Encode(key, value);
}

json_object* JSON_EncodeMember(const char* name, const RValue* value) { return Encode(name, value); }

json_object* EncodeArray(RefDynamicArrayOfRValue* array) {
    DS_AutoMutex lock;
    return EncodeArrayValue(array);
}

json_object* EncodeDSMap(CDS_Map* map) {
    DS_AutoMutex lock;
    PathEntry entry(map);
    if (!entry.Open()) return nullptr;
    return EncodeMapEntries(map);
}

void JSON_EncodeMapText(int index, bool pretty, RValue* out) {
    DS_AutoMutex lock;
    CDS_Map* map = themaps.Get(index);
    if (map == nullptr) {
        VXCreateString(out, "");
        return;
    }
    EncodeScope scope(nullptr);  // an outer json_stringify's filter is not ours
    JsonPtr obj(EncodeDSMap(map));
    PrintInto(obj.get(), pretty ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN, out);
}

eJsonStatus JSON_Stringify(const RValue* value, bool pretty, RValue* filter, RValue* out) {
    DS_AutoMutex lock;
    EncodeScope scope(IsMethod(filter) ? filter : nullptr);
    JsonPtr obj(Encode(nullptr, value));
    if (s_encode.unwinding) return eJsonStatus::Unwinding;
    PrintInto(obj.get(), pretty ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN, out);
    return eJsonStatus::Ok;
}

void JSON_PrettyText(const RValue& value, std::string* out) {
    DS_AutoMutex lock;
    EncodeScope scope(nullptr);
    JsonPtr obj(Encode(nullptr, &value));
    *out = json_object_to_json_string_ext(obj.get(), JSON_C_TO_STRING_PRETTY);
}

void DecodeHandleJSON(RValue* out, const char* text) {
    SetUndefined(out);
    const char* name = text + kRefPrefixLength;
    const char* open = std::strchr(name, '(');
    if (open == nullptr) return;
    const char* argument = open + 1;
    const char* close = std::strchr(argument, ')');
    const std::string typeName(name, size_t(open - name));
    const std::string argumentText =
        close != nullptr ? std::string(argument, size_t(close - argument)) : std::string(argument);
    const int tagValue = Name2Ref(typeName.c_str());
    if (tagValue < 0) return;
    const uint32_t tag = uint32_t(tagValue);
    int32_t index = -1;
    if (IsAssetTag(tag)) {
        // The asset of that name, when it is of the reference's asset type.
        int type = -1;
        const int found = g_NameServices.resourceGetTypeIndex != nullptr
                              ? g_NameServices.resourceGetTypeIndex(argumentText.c_str(), &type)
                              : -1;
        if (found >= 0 && uint32_t(type) == (tag & 0xFFFFFF) && ValidateHandle(int(tag), found)) index = found;
    } else {
        char* end = nullptr;
        errno = 0;
        const long long parsed = std::strtoll(argumentText.c_str(), &end, 10);
        const bool read =
            end != argumentText.c_str() && *end == '\0' && errno == 0 && parsed >= INT32_MIN && parsed <= INT32_MAX;
        if (read && ValidateHandle(int(tag), int(parsed)))
            index = int32_t(parsed);
        else
            index = tag == kInstanceTag ? kNoInstance : -1;
    }
    out->v64 = int64_t((uint64_t(tag) << 32) | uint32_t(index));
    out->flags = 0;
    out->kind = VALUE_REF;
}

int JSON_DecodeText(const char* text) {
    DS_AutoMutex lock;
    if (text == nullptr) text = "";
    JsonPtr root;
    if (text[0] != '\0' && Tokenise(text, false, &root) && root != nullptr) {
        if (!json_object_is_type(root.get(), json_type_object)) {
            // Any other root is the only member "default" of an object.
            JsonPtr wrapper(json_object_new_object());
            json_object_object_add(wrapper.get(), kDefaultKey, root.release());
            root = std::move(wrapper);
        }
        bool ok = true;
        const int index = NewMapOf(root.get(), &ok);
        if (ok) return index;
        themaps.Get(index)->Clear();  // a count out of range: nothing half-made stays
        themaps.Get(index)->Add(kDefaultKey, 0, text);
        return index;
    }
    // Text that does not parse, and the text null.
    auto* map = new CDS_Map();
    const int index = themaps.Add(map);
    map->Add(kDefaultKey, 0, text);
    return index;
}
int JSON_DecodeNumber(double number) {
    DS_AutoMutex lock;
    auto* map = new CDS_Map();
    const int index = themaps.Add(map);
    map->Add(kDefaultKey, number, nullptr);
    return index;
}

eJsonStatus JSON_ParseText(const char* text, RValue* reviver, bool keepMarkers, RValue* out) {
    SetUndefined(out);
    if (text == nullptr) return eJsonStatus::Ok;
    JsonPtr root;
    if (!Tokenise(text, g_strictJsonHandling, &root)) return eJsonStatus::SyntaxError;
    if (root == nullptr) return eJsonStatus::Ok;  // the text null
    ParseScope scope(IsMethod(reviver) ? reviver : nullptr, keepMarkers);
    return json_parse_ext(out, "", root.get());
}

bool JsonParse(RValue* out, const char* text) { return JSON_ParseText(text, nullptr, false, out) == eJsonStatus::Ok; }

void DSMapToJSON(int index, char** text) {
    DS_AutoMutex lock;
    CDS_Map* map = themaps.Get(index);
    if (map == nullptr) return;
    EncodeScope scope(nullptr);
    JsonPtr obj(EncodeDSMap(map));
    const char* printed = json_object_to_json_string_ext(obj.get(), JSON_C_TO_STRING_SPACED);
    if (*text != nullptr) VXFree(*text);
    *text = VXStrDup(printed);
}

int JSONToDSMap(const char* text, int index) {
    DS_AutoMutex lock;
    if (text == nullptr) text = "";
    JsonPtr root;
    if (!Tokenise(text, false, &root) || root == nullptr) return -1;
    const bool isObject = json_object_get_type(root.get()) == json_type_object;
    if (index < 0) {
        if (isObject) return json_parse(root.get());
        return themaps.Add(new CDS_Map());  // a root that is no object: an empty map
    }
    // Into a live map: its present keys keep their values.
    if (CDS_Map* map = themaps.Get(index); map != nullptr && isObject) json_parse_to_map(root.get(), map);
    return -1;
}
