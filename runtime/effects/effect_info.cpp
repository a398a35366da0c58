// Filter and effect descriptions from JSON, the naming rules and the FEDS
// chunk reader.
#include "runtime/effects/effect_info.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/script/call/error.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/string.h"

namespace {

// The script value of parsed JSON: objects become structs, arrays arrays,
// numbers reals, booleans bools, strings strings, null undefined. *out
// holds nothing on entry.
void ToValue(json_object* j, RValue* out) {
    // A null JSON value ends in the default branch, so the undefined set here is its result.
    // Writing kind and v64 first also gives the setters below a valid value when the caller passes
    // an uninitialised RValue, as the member loop does.
    out->kind = VALUE_UNDEFINED;
    out->v64 = 0;
    switch (json_object_get_type(j)) {
    case json_type_boolean: VXSetBool(out, json_object_get_boolean(j) != 0); break;
    // Integers pass through double as well, so magnitudes above 2^53 can lose their low digits.
    case json_type_double:
    case json_type_int: VXSetReal(out, json_object_get_double(j)); break;
    case json_type_string: VXCreateString(out, json_object_get_string(j)); break;
    case json_type_array: {
        const size_t n = json_object_array_length(j);
        RefDynamicArrayOfRValue* array = NewScriptArray(int(n));
        for (size_t i = 0; i < n; ++i) {
            // ToValue overwrites the cell without releasing it, so whatever NewScriptArray put
            // there has to be freed first.
            FREE_RValue(&array->m_Array[i]);
            ToValue(json_object_array_get_idx(j, i), &array->m_Array[i]);
        }
        VXSetArray(out, array);
        break;
    }
    case json_type_object: {
        VXObjectBase* s = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
        json_object_object_foreach(j, key, member) {
            RValue v;
            ToValue(member, &v);
            s->Add(key, v, 0);
            FREE_RValue(&v);
        }
        VXSetObject(out, s);
        break;
    }
    default: break;
    }
}

// Undefined counts as present: a member written as null in the JSON passes this test, while an
// absent one gives a null pointer and fails.
bool Has(const RValue* v) { return v != nullptr && (v->kind & KIND_MASK) != VALUE_UNSET; }
bool IsArray(const RValue* v) { return Has(v) && (v->kind & KIND_MASK) == VALUE_ARRAY && v->pRefArray; }
bool IsStruct(const RValue* v) {
    return Has(v) && (v->kind & KIND_MASK) == VALUE_OBJECT && v->pObj && v->pObj->m_kind == OBJECT_KIND_STRUCT;
}

// Returns an owned copy, so the text outlives the parsed struct, which is released when
// SetupFromJson returns. An absent member and a null text both give nullopt.
std::optional<std::string> TextMember(VXObjectBase* s, const char* key) {
    const RValue* v = s->FindValue(key);
    if (!Has(v)) return std::nullopt;
    const char* text = VXGetString(v, 0);
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

// One value converted into the element form of `type`; `numbersOnly`
// (bounds) leaves bool and sampler elements zero.
void Convert(const RValue* v, int32_t type, bool numbersOnly, EffectParamValues* out, size_t i) {
    // Numbers of all types are kept as doubles but narrowed first to the parameter's own type: a
    // float 0.1 is stored as about 0.10000000149. The slot i must already exist, which Allocate
    // sees to.
    switch (type) {
    case EFFECT_PARAM_FLOAT: out->numbers[i] = VXGetFloat(v, 0); break;
    case EFFECT_PARAM_INT: out->numbers[i] = VXGetInt32(v, 0); break;
    case EFFECT_PARAM_BOOL:
        if (!numbersOnly) out->numbers[i] = VXGetBool(v, 0) ? 1 : 0;
        break;
    case EFFECT_PARAM_SAMPLER:
        if (!numbersOnly) {
            const char* text = VXGetString(v, 0);
            out->texts[i] = text ? text : "";
        }
        break;
    default: break;
    }
}

void Allocate(EffectParamValues* out, int32_t type, size_t n) {
    // Sizes just the vector that the type uses and leaves the other as it was. The zero or empty
    // fill matters, because ReadValues may convert fewer than n elements and bounds of bool and
    // sampler are not converted at all.
    out->present = true;
    if (type == EFFECT_PARAM_SAMPLER)
        out->texts.assign(n, std::string());
    else
        out->numbers.assign(n, 0.0);
}

// Values from `source` (an array: its first N elements; else a single
// value when `single` allows). Type 0 has element size 0: never values.
void ReadValues(const RValue* source, bool fromArray, int32_t type, int32_t n, bool numbersOnly,
                EffectParamValues* out) {
    if (type == EFFECT_PARAM_NONE || n <= 0) return;
    if (fromArray) {
        Allocate(out, type, size_t(n));
        const int length = source->pRefArray->length;
        // A short array leaves the tail at the fill value and a long one is cut. With n = 4, an
        // array of 2 gives two values and two zeros, and an array of 6 gives its first 4.
        for (int i = 0; i < std::min(n, length); ++i)
            Convert(&source->pRefArray->m_Array[i], type, numbersOnly, out, size_t(i));
    } else {
        Allocate(out, type, 1);
        Convert(source, type, numbersOnly, out, 0);
    }
}

void ReadParameter(VXObjectBase* s, EffectParameterInfo* p) {
    p->name = TextMember(s, "name");
    p->displayName = TextMember(s, "displayname");
    if (const RValue* m = s->FindValue("convertValueToTimeModulated"); Has(m)) p->timeModulation = float(VXGetReal(m, 0));
    const std::optional<std::string> type = TextMember(s, "type");
    // Comparing an empty optional with a text is false, so a missing type and an unrecognised one
    // both leave EFFECT_PARAM_NONE, for which ReadValues stores nothing.
    if (type == "float")
        p->type = EFFECT_PARAM_FLOAT;
    else if (type == "int")
        p->type = EFFECT_PARAM_INT;
    else if (type == "bool")
        p->type = EFFECT_PARAM_BOOL;
    else if (type == "sampler")
        p->type = EFFECT_PARAM_SAMPLER;
    if (const RValue* m = s->FindValue("elements"); Has(m)) p->elements = VXGetInt32(m, 0);
    if (const RValue* m = s->FindValue("arraysize"); Has(m)) p->arraySize = VXGetInt32(m, 0);
    // Must follow the reading of elements and arraysize, since the count is computed from both.
    const int32_t n = p->ValueCount();
    // A bare value is accepted just for a plain scalar. With elements 1 and arraysize 1 the count
    // is also 1, yet the value then has to be written as an array.
    const bool single = p->elements == 1 && p->arraySize == 0;

    const RValue* defaults = s->FindValue("defaults");
    const RValue* defaultOne = s->FindValue("default");
    // Arrays win over bare values, and the two spellings rank differently in each group: an array
    // in "defaults" comes before one in "default", but a bare "default" comes before a bare
    // "defaults".
    if (IsArray(defaults))
        ReadValues(defaults, true, p->type, n, false, &p->defaults);
    else if (IsArray(defaultOne))
        ReadValues(defaultOne, true, p->type, n, false, &p->defaults);
    else if (single && (Has(defaultOne) || Has(defaults)))
        ReadValues(Has(defaultOne) ? defaultOne : defaults, false, p->type, n, false, &p->defaults);

    // The pairs hold pointers, so although the loop copies each pair, the values land in p->min
    // and p->max.
    for (auto [key, out] : {std::pair{"min", &p->min}, std::pair{"max", &p->max}}) {
        const RValue* m = s->FindValue(key);
        if (IsArray(m))
            ReadValues(m, true, p->type, n, true, out);
        else if (single && Has(m))
            ReadValues(m, false, p->type, n, true, out);
    }

    if (p->type == EFFECT_PARAM_SAMPLER) {
        if (std::optional<std::string> options = TextMember(s, "options")) {
            size_t start = 0;
            // Splits at the bars and compares whole words. For "repeat|filter" the first bar is at
            // 6, the next word runs from 7 to the size 13, and start becomes 14, which ends the
            // loop. Unknown or empty words match nothing.
            while (start <= options->size()) {
                size_t bar = options->find('|', start);
                if (bar == std::string::npos) bar = options->size();
                const std::string word = options->substr(start, bar - start);
                if (word == "repeat") p->repeat = true;
                if (word == "filter") p->filter = true;
                start = bar + 1;
            }
        }
    }
}

// Holds a parsed script value for the length of the reading.
struct HeldValue {
    // Zeroed and then set to undefined, so the destructor has a valid value to release even if
    // nothing was stored. It covers the early returns of SetupFromJson too.
    RValue v{};
    HeldValue() { v.kind = VALUE_UNDEFINED; }
    ~HeldValue() { FREE_RValue(&v); }
};

}  // namespace

void EffectInfo::SetupFromJson(const char* text) {
    json_object* parsed = text ? json_tokener_parse(text) : nullptr;
    if (parsed == nullptr) {
        VXError("JSON parse error");
        return;
    }
    HeldValue root;
    ToValue(parsed, &root.v);
    // The JSON tree can go as soon as it is converted; everything below reads the script value
    // held by root.
    json_object_put(parsed);
    if (!IsStruct(&root.v)) return;
    VXObjectBase* s = root.v.pObj;

    name = TextMember(s, "name");
    displayName = TextMember(s, "displayname");
    // Any other type leaves kind at EFFECT_KIND_NONE and targetName empty, and
    // CreateNewEffectInstance then makes no instance. The parameters are still read.
    const std::optional<std::string> type = TextMember(s, "type");
    if (type == "filter") {
        kind = EFFECT_KIND_FILTER;
        // A description without a name names no shader.
        if (name) targetName = *name + "_shader";
    } else if (type == "effect") {
        kind = EFFECT_KIND_EFFECT;
        targetName = TextMember(s, "scriptname");
    }

    const RValue* list = s->FindValue("parameters");
    if (!IsArray(list)) return;
    const int count = list->pRefArray->length;
    params.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const RValue* element = &list->pRefArray->m_Array[i];
        // A malformed element is reported and skipped, so params can be shorter than the JSON list
        // and its indexes need not match the list's.
        if (!IsStruct(element)) {
            dbg_csol->Output("Malformed parameter in filter/effect %s\n", name ? name->c_str() : "(null)");
            continue;
        }
        params.emplace_back();
        ReadParameter(element->pObj, &params.back());
    }
}

void EffectInfo::SetupFromName(const char* lookedUp) {
    // Needs a non-null name. "_effect_rain" becomes a script effect whose script is "_effect_rain"
    // itself, while "_filter_blur" becomes a filter with the shader "_filter_blur_shader".
    name = displayName = std::string(lookedUp);
    params.clear();
    if (std::strncmp(lookedUp, "effect_", 7) == 0 || std::strncmp(lookedUp, "_effect_", 8) == 0) {
        kind = EFFECT_KIND_EFFECT;
        targetName = std::string(lookedUp);
    } else {
        kind = EFFECT_KIND_FILTER;
        targetName = std::string(lookedUp) + "_shader";
    }
}

namespace {

// Copied bytewise because an offset from the file need not be aligned to 4. The word is taken in
// the byte order of the machine.
uint32_t Word(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// The NUL-terminated text at `offset` of the image, or false when it does
// not end inside the image.
bool TextAt(const uint8_t* base, size_t imageLength, uint32_t offset, std::string* out) {
    if (offset >= imageLength) return false;
    // The search stops at the end of the image, so a text without a terminator is refused instead
    // of being read past the data.
    const void* end = std::memchr(base + offset, 0, imageLength - offset);
    if (end == nullptr) return false;
    out->assign(reinterpret_cast<const char*>(base + offset), static_cast<const uint8_t*>(end) - (base + offset));
    return true;
}

}  // namespace

bool EffectDefs_Parse(const uint8_t* chunk, size_t length, const uint8_t* base, size_t imageLength,
                      std::vector<EffectDefRecord>* out, std::string* error) {
    // The count is the word at byte 4 and a table of record offsets starts at byte 8. A record is
    // two offsets, name then JSON text. Failure clears out again, so the caller gets a full result
    // or an empty one.
    out->clear();
    auto fail = [&](const char* what) {
        out->clear();
        if (error) *error = what;
        return false;
    };
    if (chunk < base || uint64_t(chunk - base) + length > imageLength) return fail("effect chunk lies outside the file");
    if (length < 8) return fail("effect chunk too short for its record count");
    // Held in 64 bits so that the size check cannot wrap: a count of 0xFFFFFFFF needs 17179869188
    // bytes, which in 32 bits would come out as 4 and pass. A count of 3 needs 20 bytes.
    const uint64_t count = Word(chunk + 4);
    if (8 + 4 * count > length) return fail("effect record count exceeds the chunk");
    const uint64_t chunkStart = uint64_t(chunk - base), chunkEnd = chunkStart + length;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t record = Word(chunk + 8 + 4 * i);
        // The record itself must lie inside the chunk, but its two texts may be anywhere in the
        // image, which is why TextAt is given the image length.
        if (record < chunkStart || record + 8 > chunkEnd) return fail("effect record lies outside the chunk");
        const uint32_t nameAt = Word(base + record), textAt = Word(base + record + 4);
        if (nameAt == 0 || textAt == 0) continue;
        EffectDefRecord r;
        if (!TextAt(base, imageLength, nameAt, &r.name) || !TextAt(base, imageLength, textAt, &r.json))
            return fail("effect record text does not end inside the file");
        out->push_back(std::move(r));
    }
    return true;
}
