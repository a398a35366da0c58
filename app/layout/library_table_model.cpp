// The published lists read with json-c's tokenizer, the one the runtime's
// json_decode reads like (library_table_model.h).
#include "app/layout/library_table_model.h"

#include <json-c/json.h>

#include <cstdint>
#include <memory>

#include "app/records/server_text.h"

namespace tavrin::layout {

namespace {

struct JsonFree {
    void operator()(json_object* o) const { json_object_put(o); }
};
using JsonPtr = std::unique_ptr<json_object, JsonFree>;

// The whole text as one JSON value; null when it is not one.
JsonPtr Parse(std::string_view text) {
    if (text.size() > size_t(INT32_MAX)) return nullptr;
    json_tokener* tok = json_tokener_new();
    if (tok == nullptr) return nullptr;
    JsonPtr value(json_tokener_parse_ex(tok, text.data(), int(text.size())));
    const bool whole = json_tokener_get_error(tok) == json_tokener_success;
    json_tokener_free(tok);
    if (!whole) return nullptr;
    return value;
}

// L3.
LibraryCell CellOf(json_object* object, const char* key, bool unescape) {
    json_object* member = nullptr;
    if (!json_object_object_get_ex(object, key, &member) || member == nullptr) return std::string();
    switch (json_object_get_type(member)) {
        case json_type_string: {
            const std::string_view text(json_object_get_string(member), size_t(json_object_get_string_len(member)));
            return unescape ? SafeForServerReverse(text) : std::string(text);
        }
        case json_type_double:
        case json_type_int: return json_object_get_double(member);
        case json_type_boolean: return json_object_get_boolean(member) ? 1.0 : 0.0;
        default: return std::string();
    }
}

}  // namespace

int LibraryColumns(PublishedList kind) { return kind == PublishedList::kCourses ? 6 : 3; }

std::string FirstReplyKey(std::string_view reply) {
    const JsonPtr root = Parse(reply);
    if (!root || !json_object_is_type(root.get(), json_type_object)) return "";
    json_object_object_foreach(root.get(), key, value) {
        (void)value;
        return key;
    }
    return "";
}

std::vector<LibraryRow> ReadPublishedList(std::string_view reply, PublishedList kind, std::string_view firstKey) {
    std::vector<LibraryRow> rows;
    const JsonPtr root = Parse(reply);
    if (!root || !json_object_is_type(root.get(), json_type_object)) return rows;
    json_object* list = nullptr;
    const std::string key(firstKey);
    if (!json_object_object_get_ex(root.get(), key.c_str(), &list) || !json_object_is_type(list, json_type_array))
        return rows;
    const size_t n = json_object_array_length(list);
    for (size_t i = 0; i < n; ++i)
        if (!json_object_is_type(json_object_array_get_idx(list, i), json_type_object)) return rows;
    rows.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        json_object* entry = json_object_array_get_idx(list, i);
        LibraryRow row;
        if (kind == PublishedList::kCourses) {
            const LibraryCell user = CellOf(entry, "user", false);
            std::string uploader;
            if (const std::string* u = std::get_if<std::string>(&user)) {
                const size_t at = u->find('@');
                if (at != std::string::npos) uploader = u->substr(0, at);
            }
            row = {CellOf(entry, "course_name", true),  CellOf(entry, "downloads", false), uploader,
                   CellOf(entry, "course_id", false),   user,
                   CellOf(entry, "course_description", true)};
        } else {
            row = {CellOf(entry, "name", false), CellOf(entry, "tags", false), CellOf(entry, "file", false)};
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
    return out;
}

bool ContainsLowered(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return true;
    if (needle.size() > haystack.size()) return false;
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; };
    const char first = needle[0];
    for (size_t i = 0, last = haystack.size() - needle.size(); i <= last; ++i) {
        if (lower(haystack[i]) != first) continue;
        size_t k = 1;
        while (k < needle.size() && lower(haystack[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

}  // namespace tavrin::layout
