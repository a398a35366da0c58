// JSON conversion engine (rules J1-J6 in json.h).
#include "runtime/json/json.h"

#include <json-c/json.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_map.h"
#include "runtime/json/json_reader.h"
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

static_assert(JSON_READER_MAX_DEPTH == JSON_MAX_DEPTH, "the reader refuses what the encoder never writes");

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
    int depth = 0;              // containers open on the current path
    bool deferMembers = false;  // EncodeObject's members wait for their names
    bool unwinding = false;     // a filter left a script exception unwinding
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

json_object* EncodeArray(RefDynamicArrayOfRValue* array) {
    PathEntry entry(array);
    if (!entry.Open()) return nullptr;
    return EncodeElements(
        array->length, [&](int i) { return i < array->length; }, [&](int i) { return &array->m_Array[i]; });
}

// Sets a flag for a scope.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : m_flag(flag), m_saved(flag) { m_flag = value; }
    ~FlagScope() { m_flag = m_saved; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
    bool m_saved;
};

void ReleaseHeldValue(json_object*, void* held) {
    RValue* value = static_cast<RValue*>(held);
    FREE_RValue(value);
    delete value;
}

json_object* EncodeObjectValue(VXObjectBase* obj) {
    PathEntry entry(obj);
    if (!entry.Open()) return nullptr;
    if (g_pJSON_KVL_InFunc == nullptr) {
        FlagScope direct(s_encode.deferMembers, false);
        return EncodeObject(obj);  // members come back through JSON_EncodeMember
    }
    // A filter needs each member's name, which EncodeObject does not pass on:
    // it collects the members (each a placeholder holding the value), then
    // each is encoded under its name, in order.
    JsonPtr out;
    {
        FlagScope defer(s_encode.deferMembers, true);
        out.reset(EncodeObject(obj));
    }
    json_object_object_foreach(out.get(), name, placeholder) {
        OwnedValue member;
        if (RValue* held = static_cast<RValue*>(json_object_get_userdata(placeholder))) {
            member.v = *held;
            SetUndefined(held);
        }
        json_object* encoded = Encode(name, &member.v);
        if (s_encode.unwinding) {
            json_object_put(encoded);
            return nullptr;
        }
        json_object_object_add(out.get(), name, encoded);  // replaces the placeholder in place
    }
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
        return EncodeArray(value->pRefArray);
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

// ===========================================================================
// Direct text (no filter): the text json-c prints for the tree Encode builds,
// written straight from the values into one growing buffer that becomes the
// result string. Walks, snapshots, marks, depth and cycles as Encode does.
// ===========================================================================

// Flags as json-c takes them: 0 plain, JSON_C_TO_STRING_SPACED,
// JSON_C_TO_STRING_PRETTY (two spaces a level).
class JsonText {
public:
    explicit JsonText(int flags)
        : m_pretty((flags & JSON_C_TO_STRING_PRETTY) != 0),
          m_spaced((flags & JSON_C_TO_STRING_SPACED) != 0 && !m_pretty),
          m_colon((flags & JSON_C_TO_STRING_SPACED) != 0 ? ": " : ":") {}
    ~JsonText() {
        if (m_data != nullptr) MemoryManager::Free(m_data);
    }
    JsonText(const JsonText&) = delete;
    JsonText& operator=(const JsonText&) = delete;

    void Value(const RValue* value, int level);
    // A live map's entries as an object (null on the path already, J3).
    void Map(CDS_Map* map, int level);

    // The text, terminated, handed over to a new string value in *out.
    void MoveInto(RValue* out) {
        Put('\0');
        const uint32_t size = uint32_t(m_size - 1) & REFSTRING_SIZE_MASK;
        FREE_RValue(out);
        out->pRefString = RefString::Create(m_data, size);
        out->flags = 0;
        out->kind = VALUE_STRING;
        m_data = nullptr;
        m_size = m_capacity = 0;
    }
    std::string Text() const { return std::string(m_data != nullptr ? m_data : "", m_size); }

private:
    void Grow(size_t more) {
        size_t capacity = m_capacity < 256 ? 256 : m_capacity;
        while (capacity - m_size < more) capacity *= 2;
        m_data = static_cast<char*>(MemoryManager::ReAlloc(m_data, capacity, __FILE__, __LINE__, false));
        m_capacity = capacity;
    }
    void Put(char c) {
        if (m_size == m_capacity) Grow(1);
        m_data[m_size++] = c;
    }
    void Put(const char* text, size_t length) {
        if (m_capacity - m_size < length) Grow(length);
        std::memcpy(m_data + m_size, text, length);
        m_size += length;
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    void Indent(int level) {
        for (int i = 0; i < level; ++i) Put("  ", 2);
    }

    void Null() { Put("null", 4); }
    // json-c's "%.17g", with ".0" when that reads as an integer.
    void Double(double d) {
        char text[40];
        const auto r = std::to_chars(text, text + sizeof(text), d, std::chars_format::general, 17);
        const size_t length = size_t(r.ptr - text);
        Put(text, length);
        if (std::memchr(text, '.', length) == nullptr && std::memchr(text, 'e', length) == nullptr) Put(".0", 2);
    }
    void Integer(int64_t i) {
        char text[24];
        const auto r = std::to_chars(text, text + sizeof(text), i);
        Put(text, size_t(r.ptr - text));
    }
    void String(const char* text, size_t length);
    void Real(double d) {
        if (std::isnan(d))
            String(kNaNMarker, std::strlen(kNaNMarker));
        else if (std::isinf(d))
            String(d > 0 ? kInfinityMarker : kNegInfinityMarker,
                   std::strlen(d > 0 ? kInfinityMarker : kNegInfinityMarker));
        else
            Double(d);
    }
    void Int64(int64_t v);
    void Ref(int64_t payload);
    void Pointer(void* p);

    // A container's opening, its separators and its closing, as json-c
    // prints them; Item before each element or member.
    void Open(char bracket) {
        Put(bracket);
        if (m_pretty) Put('\n');
    }
    void Item(bool first, int level) {
        if (!first) {
            Put(',');
            if (m_pretty) Put('\n');
        }
        if (m_spaced) Put(' ');
        if (m_pretty) Indent(level + 1);
    }
    void Key(const char* name) {
        String(name, std::strlen(name));
        Put(m_colon);
    }
    void Close(char bracket, bool any, int level) {
        if (m_pretty) {
            if (any) Put('\n');
            Indent(level);
        }
        if (m_spaced) Put(' ');
        Put(bracket);
    }

    void MarkedMap(const RValue* value, int level);
    void MapEntries(CDS_Map* map, int level);
    template <class More, class Element>
    void Elements(int level, More&& more, Element&& element);
    void MarkedList(const RValue* value, int level);
    void Array(RefDynamicArrayOfRValue* array, int level);
    void Object(VXObjectBase* obj, int level);

    const bool m_pretty, m_spaced;
    const char* const m_colon;
    char* m_data = nullptr;
    size_t m_size = 0, m_capacity = 0;
};

void JsonText::String(const char* text, size_t length) {
    static const char kHex[] = "0123456789abcdef";
    Put('"');
    size_t run = 0;  // start of the bytes not yet written
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/') continue;
        Put(text + run, i - run);
        run = i + 1;
        switch (c) {
        case '\b':
            Put("\\b", 2);
            break;
        case '\n':
            Put("\\n", 2);
            break;
        case '\r':
            Put("\\r", 2);
            break;
        case '\t':
            Put("\\t", 2);
            break;
        case '\f':
            Put("\\f", 2);
            break;
        case '"':
            Put("\\\"", 2);
            break;
        case '\\':
            Put("\\\\", 2);
            break;
        case '/':
            Put("\\/", 2);
            break;
        default: {
            const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            Put(u, 6);
        }
        }
    }
    Put(text + run, length - run);
    Put('"');
}

void JsonText::Int64(int64_t v) {
    if (v >= -2147483647 && v <= 2147483646) return Integer(v);
    const double d = double(v);
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && int64_t(d) == v) return Double(d);
    char text[48];
    std::snprintf(text, sizeof(text), "%s%llx%s", kI64Prefix, static_cast<unsigned long long>(v), kI64Suffix);
    String(text, std::strlen(text));
}

void JsonText::Ref(int64_t payload) {
    json_object* text = EncodeRef(payload);
    String(json_object_get_string(text), size_t(json_object_get_string_len(text)));
    json_object_put(text);
}

void JsonText::Pointer(void* p) {
    if (p == nullptr) return Null();
    char text[32];
    std::snprintf(text, sizeof(text), "%p", p);
    String(text, std::strlen(text));
}

void JsonText::MapEntries(CDS_Map* map, int level) {
    SnapshotFrame frame;
    const bool allStringKeys = TakeSnapshot(map, frame);
    const size_t end = s_snapshot.size();
    // Names of the members; a non-string key may share its text with another
    // key, and then the later value takes the earlier member's place (as in
    // a json-c object).
    std::vector<std::string> names;
    if (!allStringKeys) {
        for (size_t i = frame.Base(); i < end; i += 2) {
            const char* name = RValueText(&s_snapshot[i]);
            names.push_back(name != nullptr ? std::string(name) : std::string(VXValueText(s_snapshot[i]).c_str()));
        }
    }
    Open('{');
    bool first = true;
    for (size_t i = frame.Base(), n = 0; i < end; i += 2, ++n) {
        size_t source = i;  // the pair whose value this member holds
        if (!allStringKeys) {
            bool earlier = false;
            for (size_t k = 0; k < n && !earlier; ++k) earlier = names[k] == names[n];
            if (earlier) continue;
            for (size_t k = n + 1; k < names.size(); ++k)
                if (names[k] == names[n]) source = frame.Base() + 2 * k;
        }
        // Move the pair out: nested maps push onto the snapshot (and may move it).
        OwnedValue key, value;
        key.v = s_snapshot[i];
        value.v = s_snapshot[source + 1];
        SetUndefined(&s_snapshot[i]);
        SetUndefined(&s_snapshot[source + 1]);
        Item(first, level);
        first = false;
        if (allStringKeys)
            Key(RValueText(&key.v));
        else
            Key(names[n].c_str());
        Value(&value.v, level + 1);
    }
    Close('}', !first, level);
}

void JsonText::Map(CDS_Map* map, int level) {
    PathEntry entry(map);
    if (!entry.Open()) return Null();
    MapEntries(map, level);
}

void JsonText::MarkedMap(const RValue* value, int level) {
    int32_t index = -1;
    if (!DS_MarkedIndex(value, &index)) return Null();
    Map(themaps.Get(index), level);
}

template <class More, class Element>
void JsonText::Elements(int level, More&& more, Element&& element) {
    Open('[');
    int i = 0;
    for (; more(i); ++i) {
        OwnedValue copy;
        COPY_RValue(&copy.v, element(i));
        Item(i == 0, level);
        Value(&copy.v, level + 1);
    }
    Close(']', i > 0, level);
}

void JsonText::MarkedList(const RValue* value, int level) {
    int32_t index = -1;
    if (!DS_MarkedIndex(value, &index)) return Null();
    CDS_List* list = thelists.Get(index);
    PathEntry entry(list);
    if (!entry.Open()) return Null();
    Elements(
        level, [&](int i) { return thelists.Get(index) == list && i < list->m_count; },
        [&](int i) { return &list->m_pElements[i]; });
}

void JsonText::Array(RefDynamicArrayOfRValue* array, int level) {
    PathEntry entry(array);
    if (!entry.Open()) return Null();
    Elements(
        level, [&](int i) { return i < array->length; }, [&](int i) { return &array->m_Array[i]; });
}

void JsonText::Object(VXObjectBase* obj, int level) {
    PathEntry entry(obj);
    if (!entry.Open()) return Null();
    Open('{');
    bool first = true;
    ForEachEncodedVariable(obj, [&](const char* name, const RValue* member) {
        Item(first, level);
        first = false;
        Key(name);
        Value(member, level + 1);
    });
    Close('}', !first, level);
}

void JsonText::Value(const RValue* value, int level) {
    if ((value->kind & DS_MARK_MAP) != 0) return MarkedMap(value, level);
    if ((value->kind & DS_MARK_LIST) != 0) return MarkedList(value, level);
    switch (KindOf(value)) {
    case VALUE_REAL:
        return Real(value->val);
    case VALUE_STRING: {
        const RefString* s = value->pRefString;
        if (s == nullptr || s->m_thing == nullptr) return String("", 0);
        return String(s->m_thing, s->size());
    }
    case VALUE_ARRAY:
        return Array(value->pRefArray, level);
    case VALUE_PTR:
        return Pointer(value->ptr);
    case VALUE_OBJECT:
        return Object(value->pObj, level);
    case VALUE_INT32:
        return Integer(value->v32);
    case VALUE_INT64:
        return Int64(value->v64);
    case VALUE_BOOL:
        return value->val != 0.0 ? Put("true", 4) : Put("false", 5);
    case VALUE_REF:
        return Ref(value->v64);
    default:
        return Null();  // undefined, vectors, matrix, accessor, null, iterator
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

// A JSON integer: a real within 32 bits, else int64.
void DecodeInteger(int64_t i, RValue* out) {
    if (i >= -2147483647 && i <= 2147483647)
        VXSetReal(out, double(i));
    else
        VXSetInt64(out, i);
}

// Integers above the int64 range (kept unsigned, saturating beyond 64 bits)
// become reals rather than a clamped int64.
void DecodeUnsigned(uint64_t u, RValue* out) { VXSetReal(out, double(u)); }

// Whether the `length` bytes are exactly `word`.
bool IsText(const char* text, size_t length, const char* word) {
    return length == std::strlen(word) && std::memcmp(text, word, length) == 0;
}

bool IsI64Marker(const char* text, size_t length) {
    return length >= kI64MinLength && std::memcmp(text, kI64Prefix, kI64AffixLength) == 0 &&
           std::memcmp(text + length - kI64AffixLength, kI64Suffix, kI64AffixLength) == 0;
}

// A JSON string of `length` bytes (no zero byte among them; what follows
// them is not part of it), through the markers (J1) when `convert`.
void DecodeString(const char* text, size_t length, bool convert, RValue* out) {
    if (convert && length != 0 && text[0] == '@') {
        if (length >= kRefPrefixLength && std::memcmp(text, kRefPrefix, kRefPrefixLength) == 0) {
            DecodeHandleJSON(out, std::string(text, length).c_str());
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
            // The digits as scanf "%llx" reads them: up to the first non-digit
            // (the suffix's "$" at the latest), saturating.
            VXSetInt64(out, int64_t(std::strtoull(text + kI64AffixLength, nullptr, 16)));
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

// ---------------------------------------------------------------------------
// The text as a tree (JsonNode): for what cannot be built in one pass. A
// member met twice keeps its first place and takes the last value; a text
// ending in a comment after an inner value gives that value (json_reader.h
// R6); a reviver sees values in an order of its own (J4); a map read into an
// existing one keeps present keys.
// ---------------------------------------------------------------------------

struct JsonNode {
    enum class Type : uint8_t { Null, Boolean, Int, UInt, Double, String, Object, Array };
    Type type = Type::Null;
    bool boolean = false;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    std::string text;                // String
    std::vector<std::string> names;  // Object: member names, parallel to items
    std::vector<JsonNode> items;     // Object: member values; Array: elements
};

class TreeSink {
public:
    JsonNode root;

    bool BeginObject() { return Open(JsonNode::Type::Object); }
    bool BeginArray() { return Open(JsonNode::Type::Array); }
    bool EndObject() { return Close(); }
    bool EndArray() { return Close(); }
    bool Key(const char* text, size_t length) {
        m_frames.back().key.assign(text, length);
        return true;
    }
    bool Null() { return Scalar(JsonNode{}); }
    bool Bool(bool b) {
        JsonNode n;
        n.type = JsonNode::Type::Boolean;
        n.boolean = b;
        return Scalar(std::move(n));
    }
    bool Int(int64_t i) {
        JsonNode n;
        n.type = JsonNode::Type::Int;
        n.i = i;
        return Scalar(std::move(n));
    }
    bool UInt(uint64_t u) {
        JsonNode n;
        n.type = JsonNode::Type::UInt;
        n.u = u;
        return Scalar(std::move(n));
    }
    bool Double(double d) {
        JsonNode n;
        n.type = JsonNode::Type::Double;
        n.d = d;
        return Scalar(std::move(n));
    }
    bool String(const char* text, size_t length) {
        JsonNode n;
        n.type = JsonNode::Type::String;
        n.text.assign(text, length);
        return Scalar(std::move(n));
    }
    bool Inner() {
        JsonNode value = std::move(*m_last);
        m_building.clear();
        m_frames.clear();
        root = std::move(value);
        return true;
    }

private:
    // Places a complete value in the open container (or as the root).
    JsonNode* Place(JsonNode&& value) {
        if (m_building.empty()) {
            root = std::move(value);
            return &root;
        }
        JsonNode& parent = m_building.back();
        if (parent.type == JsonNode::Type::Array) {
            parent.items.push_back(std::move(value));
            return &parent.items.back();
        }
        Frame& frame = m_frames.back();
        size_t at = parent.names.size();
        if (frame.index.empty() && parent.names.size() < 16) {
            for (size_t k = 0; k < parent.names.size() && at == parent.names.size(); ++k)
                if (parent.names[k] == frame.key) at = k;
        } else {
            if (frame.index.empty())
                for (size_t k = 0; k < parent.names.size(); ++k) frame.index.emplace(parent.names[k], k);
            at = frame.index.emplace(frame.key, parent.names.size()).first->second;
        }
        if (at < parent.names.size()) {
            parent.items[at] = std::move(value);
            return &parent.items[at];
        }
        parent.names.push_back(frame.key);
        parent.items.push_back(std::move(value));
        return &parent.items.back();
    }

    bool Scalar(JsonNode&& n) {
        m_last = Place(std::move(n));
        return true;
    }
    // A container is built here while it is open, then placed.
    bool Open(JsonNode::Type type) {
        m_building.emplace_back();
        m_building.back().type = type;
        m_frames.emplace_back();
        return true;
    }
    bool Close() {
        JsonNode done = std::move(m_building.back());
        m_building.pop_back();
        m_frames.pop_back();
        m_last = Place(std::move(done));
        return true;
    }

    struct Frame {
        std::string key;                                // the member being read
        std::unordered_map<std::string, size_t> index;  // name -> place, once the object is not small
    };
    std::vector<JsonNode> m_building;  // the open containers, outermost first
    std::vector<Frame> m_frames;       // their reading state
    JsonNode* m_last = nullptr;        // the value completed last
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

// A scalar node as a data-structure value: bools as reals (J2).
void json_value(const JsonNode& node, RValue* out) {
    switch (node.type) {
    case JsonNode::Type::Boolean:
        VXSetReal(out, node.boolean ? 1.0 : 0.0);
        return;
    case JsonNode::Type::Double:
        VXSetReal(out, node.d);
        return;
    case JsonNode::Type::Int:
        DecodeInteger(node.i, out);
        return;
    case JsonNode::Type::UInt:
        DecodeUnsigned(node.u, out);
        return;
    case JsonNode::Type::String:
        DecodeString(node.text.c_str(), node.text.size(), true, out);
        return;
    default:
        SetUndefined(out);
        return;
    }
}

bool json_parse_to_map(const JsonNode& object, CDS_Map* map);
bool json_parse_array_to_list(const JsonNode& array, CDS_List* list);

// A node as a data-structure value: containers become new marked structures
// (J2) in the lowest free slots. Under the lock.
bool TreeDSValue(const JsonNode& node, RValue* out) {
    switch (node.type) {
    case JsonNode::Type::Object: {
        auto* map = new CDS_Map();
        VXSetReal(out, themaps.Add(map));
        out->kind |= DS_MARK_MAP;
        return json_parse_to_map(node, map);
    }
    case JsonNode::Type::Array: {
        auto* list = new CDS_List();
        VXSetReal(out, thelists.Add(list));
        out->kind |= DS_MARK_LIST;
        return json_parse_array_to_list(node, list);
    }
    default:
        json_value(node, out);
        return true;
    }
}

// Adds one member to a map (a present key keeps its value, and what the
// new value made is destroyed).
bool TreeMember(CDS_Map* map, const std::string& name, const JsonNode& node) {
    OwnedValue made, value;
    const bool ok = TreeDSValue(node, &value.v);
    // The key after the value: decoding the value uses the cache too.
    const RValue* key = MemberKey(name.data(), name.size(), &made.v);
    if (!map->Add(key, &value.v)) DropUnstored(&value.v);
    return ok;
}

// Members added to a map; false when a count is out of range (what was
// added stays).
bool json_parse_to_map(const JsonNode& object, CDS_Map* map) {
    KeyCacheScope keys;
    bool ok = true;
    for (size_t k = 0; k < object.items.size(); ++k)
        if (!TreeMember(map, object.names[k], object.items[k])) ok = false;
    return ok;
}

bool json_parse_array_to_list(const JsonNode& array, CDS_List* list) {
    KeyCacheScope keys;
    const size_t length = array.items.size();
    if (length > size_t(DS_MAX_ELEMENTS - list->Size()) || !list->Reserve(int64_t(list->Size()) + int64_t(length)))
        return false;
    bool ok = true;
    for (const JsonNode& item : array.items) {
        OwnedValue value;
        if (!TreeDSValue(item, &value.v)) ok = false;
        if (!list->Add(&value.v)) {
            DropUnstored(&value.v);
            return false;
        }
    }
    return ok;
}

// The script value of a node, reviver applied (J4). Objects become structs,
// arrays arrays. *out must hold nothing.
eJsonStatus json_parse_ext(RValue* out, const char* key, const JsonNode& node);

eJsonStatus json_parse_object_ext(RValue* out, const JsonNode& node) {
    VXSetInstance(out);
    JS_GenericObjectConstructor(*out, nullptr, nullptr, 0, nullptr);
    VXObjectBase* target = out->pObj;
    target->m_pClass = kStructClass;
    for (size_t k = 0; k < node.items.size(); ++k) {
        OwnedValue member;
        const char* name = node.names[k].c_str();
        const eJsonStatus status = json_parse_ext(&member.v, name, node.items[k]);
        if (status != eJsonStatus::Ok) return status;
        target->Add(name, member.v, PROPERTY_ATTRS_ALL);
    }
    return eJsonStatus::Ok;
}

eJsonStatus json_parse_array_ext(RValue* out, const JsonNode& node) {
    const size_t length = node.items.size();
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
        const eJsonStatus status = json_parse_ext(&element.v, name, node.items[size_t(i)]);
        if (status != eJsonStatus::Ok) return status;
        if (i >= array->length) continue;  // a reviver shortened the array
        PushContextStack(ArrayProxyObject(array->m_pProxy));
        COPY_RValue(&array->m_Array[i], &element.v);
        PopContextStack(1);
    }
    return eJsonStatus::Ok;
}

eJsonStatus json_parse_ext(RValue* out, const char* key, const JsonNode& node) {
    switch (node.type) {
    case JsonNode::Type::Null:
        SetUndefined(out);
        break;
    case JsonNode::Type::Boolean:
        out->val = node.boolean ? 1.0 : 0.0;
        out->flags = 0;
        out->kind = VALUE_BOOL;
        break;
    case JsonNode::Type::Double:
        VXSetReal(out, node.d);
        break;
    case JsonNode::Type::Int:
        DecodeInteger(node.i, out);
        break;
    case JsonNode::Type::UInt:
        DecodeUnsigned(node.u, out);
        break;
    case JsonNode::Type::String:
        DecodeString(node.text.c_str(), node.text.size(), !g_fInhibitConvert, out);
        break;
    case JsonNode::Type::Object: {
        const eJsonStatus status = json_parse_object_ext(out, node);
        if (status != eJsonStatus::Ok) return status;
        break;
    }
    case JsonNode::Type::Array: {
        const eJsonStatus status = json_parse_array_ext(out, node);
        if (status != eJsonStatus::Ok) return status;
        break;
    }
    }
    if (g_pJSON_KVL_Func != nullptr && !CallWithKey(g_pJSON_KVL_Func, key, out)) return eJsonStatus::Unwinding;
    return eJsonStatus::Ok;
}

// Whether a read text is refused: a syntax error, or with `strict` anything
// but white space after the root (g_pJsonParseError says why).
bool Refused(const JsonReadResult& r, const char* text, size_t length, bool strict) {
    if (r.error != json_tokener_success) {
        g_pJsonParseError = json_tokener_error_desc(r.error);
        return true;
    }
    if (strict) {
        // A comment closing the text ends one byte past its terminator.
        const char* rest = text + std::min(r.end, length);
        while (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r' || *rest == '\f' || *rest == '\v')
            ++rest;
        if (*rest != '\0') {
            g_pJsonParseError = kExtraCharacters;
            return true;
        }
    }
    return false;
}

// A whole text as a tree; false when refused (Refused).
bool ReadTree(const char* text, bool strict, JsonNode* root) {
    const size_t length = std::strlen(text);
    TreeSink sink;
    const JsonReadResult r = JsonRead(text, length, sink);
    if (Refused(r, text, length, strict)) return false;
    *root = std::move(sink.root);
    return true;
}

// ---------------------------------------------------------------------------
// Maps and lists straight from the text (json_decode, secure map files).
// Containers take their slots in the order they open (as the tree's
// conversion would give them) and are stored in their parent when they
// close. What the one pass cannot match exactly (a member named twice, a
// list beyond DS_MAX_ELEMENTS, json_reader.h R6 inside the root) stops it:
// everything made is destroyed and the tree path reads the text.
// ---------------------------------------------------------------------------

class DsSink {
public:
    // `root` receives the members of a root object.
    explicit DsSink(CDS_Map* root) : m_rootMap(root) {
        m_frames.reserve(JSON_READER_MAX_DEPTH + 1);  // names kept in frames stay in place
        SetUndefined(&m_root);
    }
    ~DsSink() { Rollback(); }
    DsSink(const DsSink&) = delete;
    DsSink& operator=(const DsSink&) = delete;

    bool BeginObject() {
        if (m_frames.empty() && !m_rootDone) {
            m_rootIsObject = true;
            m_frames.push_back(Frame{m_rootMap, nullptr, -1, 0, nullptr, 0, {}});
            return true;
        }
        auto* map = new CDS_Map();
        const int index = themaps.Add(map);
        m_frames.push_back(Frame{map, nullptr, index, 0, nullptr, 0, {}});
        return true;
    }
    bool BeginArray() {
        auto* list = new CDS_List();
        const int index = thelists.Add(list);
        m_frames.push_back(Frame{nullptr, list, index, m_elements.size(), nullptr, 0, {}});
        return true;
    }
    bool EndObject() {
        const Frame f = PopFrame();
        if (f.index < 0) {
            m_rootDone = true;
            return true;
        }
        RValue v = RealRValue(f.index);
        v.kind |= DS_MARK_MAP;
        return Store(v);
    }
    bool EndArray() {
        Frame& f = m_frames.back();
        const size_t count = m_elements.size() - f.base;
        CDS_List* list = f.list;
        if (count > size_t(DS_MAX_ELEMENTS) || !list->Reserve(int64_t(count))) return false;
        for (size_t k = f.base; k < m_elements.size(); ++k) {
            list->Add(&m_elements[k]);
            FREE_RValue(&m_elements[k]);
        }
        m_elements.resize(f.base);
        const int index = f.index;
        PopFrame();
        RValue v = RealRValue(index);
        v.kind |= DS_MARK_LIST;
        return Store(v);
    }
    bool Key(const char* text, size_t length) {
        Frame& f = m_frames.back();
        if (text >= m_textStart && text < m_textEnd) {
            f.key = text;
        } else {  // an unescaped copy, gone at the next string
            f.keyCopy.assign(text, length);
            f.key = f.keyCopy.data();
        }
        f.keyLength = length;
        return true;
    }
    bool Null() {
        if (m_frames.empty()) m_rootIsNull = true;
        RValue v;
        SetUndefined(&v);
        return Store(v);
    }
    bool Bool(bool b) { return Store(RealRValue(b ? 1.0 : 0.0)); }
    bool Int(int64_t i) {
        if (i >= -2147483647 && i <= 2147483647) return Store(RealRValue(double(i)));
        return Store(Int64RValue(i));
    }
    bool UInt(uint64_t u) { return Store(RealRValue(double(u))); }
    bool Double(double d) { return Store(RealRValue(d)); }
    bool String(const char* text, size_t length) {
        RValue v;
        SetUndefined(&v);
        DecodeString(text, length, true, &v);
        return Store(v);
    }
    bool Inner() { return false; }

    // The text read, so that names in it need no copy.
    void SetText(const char* text, size_t length) {
        m_textStart = text;
        m_textEnd = text + length;
    }
    bool RootIsObject() const { return m_rootIsObject; }
    bool RootIsNull() const { return m_rootIsNull; }
    // The root value when it is not an object (the caller owns it).
    RValue TakeRoot() {
        RValue v = m_root;
        SetUndefined(&m_root);
        return v;
    }
    // Destroys what the reading made and did not hand over (the root map's
    // members stay: the caller clears it).
    void Rollback() {
        while (!m_frames.empty()) {
            Frame& f = m_frames.back();
            if (f.list != nullptr) {
                for (size_t k = f.base; k < m_elements.size(); ++k) {
                    DropUnstored(&m_elements[k]);
                    FREE_RValue(&m_elements[k]);
                }
                m_elements.resize(f.base);
                DS_DestroyList(f.index);
            } else if (f.index >= 0) {
                DS_DestroyMap(f.index);
            }
            m_frames.pop_back();
        }
        DropUnstored(&m_root);
        FREE_RValue(&m_root);
        SetUndefined(&m_root);
    }

private:
    struct Frame {
        CDS_Map* map;  // an object's map (the root map for a root object)
        CDS_List* list;
        int index;        // its slot; -1 for the root map
        size_t base;      // a list's first element on m_elements
        const char* key;  // the member being read
        size_t keyLength;
        std::string keyCopy;
    };

    Frame PopFrame() {
        Frame f = std::move(m_frames.back());
        m_frames.pop_back();
        return f;
    }

    // A complete value (owned) into the open container, or as the root.
    bool Store(RValue v) {
        if (m_frames.empty()) {
            m_root = v;
            m_rootDone = true;
            return true;
        }
        Frame& f = m_frames.back();
        if (f.list != nullptr) {
            m_elements.push_back(v);
            return true;
        }
        RValue made;
        SetUndefined(&made);
        const RValue* key = MemberKey(f.key, f.keyLength, &made);
        const bool added = f.map->Add(key, &v);
        FREE_RValue(&made);
        if (!added) DropUnstored(&v);  // a name met twice: the tree path takes over
        FREE_RValue(&v);
        return added;
    }

    CDS_Map* m_rootMap;
    std::vector<Frame> m_frames;
    std::vector<RValue> m_elements;  // elements of the open lists
    RValue m_root;
    bool m_rootIsObject = false, m_rootIsNull = false, m_rootDone = false;
    const char* m_textStart = nullptr;
    const char* m_textEnd = nullptr;
};

// ---------------------------------------------------------------------------
// Script values straight from the text (json_parse without a reviver):
// structs made as they open, members added as they complete, arrays made
// when they close. What the one pass cannot match (json_reader.h R6 inside
// the root, an array beyond DS_MAX_ELEMENTS) stops it, and the tree path
// reads the text.
// ---------------------------------------------------------------------------

class ValueSink {
public:
    explicit ValueSink(bool convert) : m_convert(convert) {
        m_frames.reserve(JSON_READER_MAX_DEPTH + 1);  // names kept in frames stay in place
        SetUndefined(&m_root);
    }
    ~ValueSink() {
        for (RValue& v : m_values) FREE_RValue(&v);
        for (Frame& f : m_frames) FREE_RValue(&f.object);
        FREE_RValue(&m_root);
    }
    ValueSink(const ValueSink&) = delete;
    ValueSink& operator=(const ValueSink&) = delete;

    bool BeginObject() {
        Frame f;
        SetUndefined(&f.object);
        VXSetInstance(&f.object);
        JS_GenericObjectConstructor(f.object, nullptr, nullptr, 0, nullptr);
        f.object.pObj->m_pClass = kStructClass;
        m_frames.push_back(std::move(f));
        return true;
    }
    bool BeginArray() {
        Frame f;
        SetUndefined(&f.object);
        f.base = m_values.size();
        m_frames.push_back(std::move(f));
        return true;
    }
    bool EndObject() {
        RValue v = m_frames.back().object;
        m_frames.pop_back();
        return Store(v);
    }
    bool EndArray() {
        const size_t base = m_frames.back().base;
        const size_t length = m_values.size() - base;
        if (length > size_t(DS_MAX_ELEMENTS)) return false;
        m_frames.pop_back();
        RValue v;
        v.pRefArray = NewScriptArray(int(length));
        v.flags = 0;
        v.kind = VALUE_ARRAY;
        RefDynamicArrayOfRValue* array = v.pRefArray;
        for (size_t k = 0; k < length; ++k) {
            RValue& element = m_values[base + k];
            PushContextStack(ArrayProxyObject(array->m_pProxy));
            COPY_RValue(&array->m_Array[k], &element);
            PopContextStack(1);
            FREE_RValue(&element);
        }
        m_values.resize(base);
        return Store(v);
    }
    bool Key(const char* text, size_t length) {
        m_frames.back().name.assign(text, length);
        return true;
    }
    bool Null() {
        RValue v;
        SetUndefined(&v);
        return Store(v);
    }
    bool Bool(bool b) {
        RValue v = RealRValue(b ? 1.0 : 0.0);
        v.kind = VALUE_BOOL;
        return Store(v);
    }
    bool Int(int64_t i) {
        RValue v;
        SetUndefined(&v);
        DecodeInteger(i, &v);
        return Store(v);
    }
    bool UInt(uint64_t u) { return Store(RealRValue(double(u))); }
    bool Double(double d) { return Store(RealRValue(d)); }
    bool String(const char* text, size_t length) {
        RValue v;
        SetUndefined(&v);
        DecodeString(text, length, m_convert, &v);
        return Store(v);
    }
    bool Inner() { return false; }

    // The root (the caller owns it).
    RValue TakeRoot() {
        RValue v = m_root;
        SetUndefined(&m_root);
        return v;
    }

private:
    struct Frame {
        RValue object;     // a struct being read; undefined for an array
        size_t base = 0;   // an array's first element on m_values
        std::string name;  // the member being read
    };

    // A complete value (owned) into the open container, or as the root.
    bool Store(RValue v) {
        if (m_frames.empty()) {
            m_root = v;
            return true;
        }
        Frame& f = m_frames.back();
        if (KindOf(&f.object) != VALUE_OBJECT) {
            m_values.push_back(v);
            return true;
        }
        f.object.pObj->Add(f.name.c_str(), v, PROPERTY_ATTRS_ALL);
        FREE_RValue(&v);
        return true;
    }

    const bool m_convert;
    std::vector<Frame> m_frames;
    std::vector<RValue> m_values;  // elements of the open arrays
    RValue m_root;
};

// How a direct reading into a map ended.
enum class DirectRead { Done, Refused, Retry };

// Reads `text` into `map` (root object members; `rootValue` otherwise).
DirectRead ReadIntoMap(const char* text, size_t length, CDS_Map* map, RValue* rootValue, bool* rootIsObject,
                       bool* rootIsNull) {
    KeyCacheScope keys;
    DsSink sink(map);
    sink.SetText(text, length);
    const JsonReadResult r = JsonRead(text, length, sink);
    if (r.aborted || Refused(r, text, length, false)) {
        sink.Rollback();
        map->Clear();
        return r.aborted ? DirectRead::Retry : DirectRead::Refused;
    }
    *rootIsObject = sink.RootIsObject();
    *rootIsNull = sink.RootIsNull();
    *rootValue = sink.TakeRoot();
    return DirectRead::Done;
}

}  // namespace

// ===========================================================================
// Public entry points
// ===========================================================================

json_object* EncodeValue(const char* key, const RValue* value) {
    DS_AutoMutex lock;
    return Encode(key, value);
}

json_object* JSON_EncodeMember(const RValue* value) {
    if (s_encode.deferMembers) {
        json_object* placeholder = json_object_new_int(0);
        auto* held = new RValue;
        SetUndefined(held);
        COPY_RValue(held, value);
        json_object_set_userdata(placeholder, held, ReleaseHeldValue);
        return placeholder;
    }
    return Encode(nullptr, value);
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
    JsonText text(pretty ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN);
    text.Map(map, 0);
    text.MoveInto(out);
}

eJsonStatus JSON_Stringify(const RValue* value, bool pretty, RValue* filter, RValue* out) {
    DS_AutoMutex lock;
    EncodeScope scope(IsMethod(filter) ? filter : nullptr);
    if (g_pJSON_KVL_InFunc == nullptr) {
        JsonText text(pretty ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN);
        text.Value(value, 0);
        text.MoveInto(out);
        return eJsonStatus::Ok;
    }
    JsonPtr obj(Encode(nullptr, value));
    if (s_encode.unwinding) return eJsonStatus::Unwinding;
    PrintInto(obj.get(), pretty ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN, out);
    return eJsonStatus::Ok;
}

void JSON_PrettyText(const RValue& value, std::string* out) {
    DS_AutoMutex lock;
    EncodeScope scope(nullptr);
    JsonText text(JSON_C_TO_STRING_PRETTY);
    text.Value(&value, 0);
    *out = text.Text();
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
    auto* map = new CDS_Map();
    const int index = themaps.Add(map);
    bool ok = false;
    if (text[0] != '\0') {
        OwnedValue root;
        bool rootIsObject = false, rootIsNull = false;
        const DirectRead read = ReadIntoMap(text, std::strlen(text), map, &root.v, &rootIsObject, &rootIsNull);
        if (read == DirectRead::Done && !rootIsNull) {
            ok = true;
            if (!rootIsObject) {  // any root but an object is the member "default"
                OwnedValue key;
                VXCreateString(&key.v, kDefaultKey);
                map->Add(&key.v, &root.v);
            }
        } else if (read == DirectRead::Retry) {
            JsonNode tree;
            if (ReadTree(text, false, &tree) && tree.type != JsonNode::Type::Null) {
                ok = tree.type == JsonNode::Type::Object ? json_parse_to_map(tree, map)
                                                         : TreeMember(map, kDefaultKey, tree);
                if (!ok) map->Clear();  // a count out of range: nothing half-made stays
            }
        }
    }
    if (!ok) map->Add(kDefaultKey, 0, text);  // text that does not parse, and the text null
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
    if (!IsMethod(reviver)) {
        // Built as it is read.
        const size_t length = std::strlen(text);
        ParseScope scope(nullptr, keepMarkers);
        ValueSink sink(!keepMarkers);
        const JsonReadResult r = JsonRead(text, length, sink);
        if (!r.aborted) {
            if (Refused(r, text, length, g_strictJsonHandling)) return eJsonStatus::SyntaxError;
            *out = sink.TakeRoot();
            return eJsonStatus::Ok;
        }
    }
    // A reviver sees each value once its children are read (J4), in the
    // order of the tree.
    JsonNode tree;
    if (!ReadTree(text, g_strictJsonHandling, &tree)) return eJsonStatus::SyntaxError;
    if (tree.type == JsonNode::Type::Null) return eJsonStatus::Ok;
    ParseScope scope(IsMethod(reviver) ? reviver : nullptr, keepMarkers);
    return json_parse_ext(out, "", tree);
}

bool JsonParse(RValue* out, const char* text) { return JSON_ParseText(text, nullptr, false, out) == eJsonStatus::Ok; }

void DSMapToJSON(int index, char** text) {
    DS_AutoMutex lock;
    CDS_Map* map = themaps.Get(index);
    if (map == nullptr) return;
    EncodeScope scope(nullptr);
    JsonText printed(JSON_C_TO_STRING_SPACED);
    printed.Map(map, 0);
    if (*text != nullptr) VXFree(*text);
    *text = VXStrDup(printed.Text().c_str());
}

int JSONToDSMap(const char* text, int index) {
    DS_AutoMutex lock;
    if (text == nullptr) text = "";
    if (index < 0) {
        auto* map = new CDS_Map();
        const int made = themaps.Add(map);
        OwnedValue root;
        bool rootIsObject = false, rootIsNull = false;
        const DirectRead read = ReadIntoMap(text, std::strlen(text), map, &root.v, &rootIsObject, &rootIsNull);
        if (read == DirectRead::Done && !rootIsNull) {
            DropUnstored(&root.v);  // only a root object's members are kept
            return made;
        }
        if (read == DirectRead::Retry) {
            JsonNode tree;
            if (ReadTree(text, false, &tree) && tree.type != JsonNode::Type::Null) {
                if (tree.type == JsonNode::Type::Object) json_parse_to_map(tree, map);
                return made;
            }
        }
        DS_DestroyMap(made);
        return -1;
    }
    // Into a live map: its present keys keep their values.
    JsonNode tree;
    if (!ReadTree(text, false, &tree) || tree.type == JsonNode::Type::Null) return -1;
    if (CDS_Map* map = themaps.Get(index); map != nullptr && tree.type == JsonNode::Type::Object)
        json_parse_to_map(tree, map);
    return -1;
}
