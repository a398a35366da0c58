// JSON text into script values (json_parse, structs and arrays), strict and
// lax, markers converted and kept. A parsed value must stringify to a text
// that parses and stringifies again; from there the text must stay the same
// (the first pass may change kinds: a 64-bit integer written as a JSON
// integer reads back as a real). Struct members have no fixed order, so the
// texts are compared with each object's members sorted.
#include <json-c/json.h>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "runtime/json/json.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The text of a json-c value with every object's members in name order.
std::string Sorted(json_object* value) {
    if (json_object_get_type(value) == json_type_array) {
        std::string out = "[";
        for (size_t i = 0; i < json_object_array_length(value); ++i)
            out += (i > 0 ? "," : "") + Sorted(json_object_array_get_idx(value, i));
        return out + "]";
    }
    if (json_object_get_type(value) != json_type_object)
        return json_object_to_json_string_ext(value, JSON_C_TO_STRING_PLAIN);
    std::vector<std::pair<std::string, std::string>> members;
    json_object_object_foreach(value, name, child) members.emplace_back(name, Sorted(child));
    std::sort(members.begin(), members.end());
    std::string out = "{";
    for (const auto& [name, text] : members) out += (out.size() > 1 ? "," : "") + name + ":" + text;
    return out + "}";
}

std::string Sorted(const std::string& text) {
    json_tokener* tok = json_tokener_new_ex(JSON_MAX_DEPTH + 1);
    json_object* root = json_tokener_parse_ex(tok, text.c_str(), int(text.size()) + 1);  // the terminator ends a number
    const bool ok = json_tokener_get_error(tok) == json_tokener_success;
    json_tokener_free(tok);
    KV_FUZZ_CHECK(ok);
    std::string out = Sorted(root);
    json_object_put(root);
    return out;
}

// json_stringify of the value json_parse makes of `text`; false when the
// text does not parse.
bool ParseAndStringify(const char* text, bool keepMarkers, std::string* out) {
    kvfuzz::Value value;
    RValue parsed;
    if (JSON_ParseText(text, nullptr, keepMarkers, &parsed) != eJsonStatus::Ok) return false;
    value.v = parsed;
    kvfuzz::Value written;
    KV_FUZZ_CHECK(JSON_Stringify(&value.v, false, nullptr, &written.v) == eJsonStatus::Ok);
    *out = written.Text();
    return true;
}

void Run(const uint8_t* data, size_t size) {
    const kvfuzz::ExactText text(std::string(reinterpret_cast<const char*>(data), size));
    for (bool strict : {true, false}) {
        g_strictJsonHandling = strict;  // both settings of option bit 30 on each input; put back below
        for (bool keepMarkers : {false, true}) {
            std::string once, first;
            if (!ParseAndStringify(text.c_str(), keepMarkers, &once)) continue;
            const kvfuzz::ExactText onceText(once);
            KV_FUZZ_CHECK(ParseAndStringify(onceText.c_str(), keepMarkers, &first));
            const kvfuzz::ExactText firstText(first);
            std::string second;
            KV_FUZZ_CHECK(ParseAndStringify(firstText.c_str(), keepMarkers, &second));
            KV_FUZZ_CHECK_EQ(Sorted(first), Sorted(second));
        }
    }
    g_strictJsonHandling = true;
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
