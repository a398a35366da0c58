/*
 * Wraps one JSON object together with its place text and a shared problem list, so that a reader
 * can take typed values from it without stopping at the first mistake. The reads go through Get
 * and so through Field, which is what makes a key known to the later unknown-key check. An absent
 * key adds no problem and leaves the target as it was; a value that is refused does the same but
 * adds one. Sub wraps a nested object under a longer place and reports into the same list.
 */
#pragma once
// One manifest entry being read by a reader of the manifest, with the place
// it is named by in problems: typed reads of its keys that add a problem
// (and keep the fallback) for a value of the wrong kind.
#include <json-c/json.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/kvpack/manifest_json.h"

namespace kvpack {

// One manifest entry being read, with the place it is named by in problems.
class ManifestEntry {
public:
    // The problem list is held by reference and must outlive this entry and those made from it by
    // Sub; the JSON object is borrowed, its reference count untouched.
    ManifestEntry(json_object* o, std::string where, std::vector<std::string>& problems)
        : m_o(o), m_where(std::move(where)), m_problems(problems) {}

    const std::string& Where() const { return m_where; }
    json_object* Get(const char* key) const { return Field(m_o, key); }
    bool Has(const char* key) const { return Get(key) != nullptr; }
    void Problem(const std::string& what) const { m_problems.push_back(m_where + ": " + what); }
    // The two places are joined as they are, so `where` brings its own separator, as in
    // ".events[0]".
    ManifestEntry Sub(json_object* o, const std::string& where) const {
        return ManifestEntry(o, m_where + where, m_problems);
    }

    double Number(const char* key, double fallback) const {
        json_object* v = Get(key);
        if (!v) return fallback;
        // true and false also pass as numbers, read as 1 and 0.
        if (json_object_is_type(v, json_type_boolean)) return json_object_get_boolean(v) ? 1 : 0;
        if (!json_object_is_type(v, json_type_int) && !json_object_is_type(v, json_type_double)) {
            Problem(std::string("\"") + key + "\" must be a number");
            return fallback;
        }
        return json_object_is_type(v, json_type_int) ? double(json_object_get_int64(v)) : json_object_get_double(v);
    }
    void Set(const char* key, int32_t& out) const { out = int32_t(int64_t(Number(key, out))); }
    // Going through int64_t lets -1 become 0xFFFFFFFF; casting a negative double straight to
    // uint32_t is undefined.
    void Set(const char* key, uint32_t& out) const { out = uint32_t(int64_t(Number(key, out))); }
    void Set(const char* key, float& out) const { out = float(Number(key, out)); }
    void Set(const char* key, uint8_t& out) const { out = uint8_t(int64_t(Number(key, out))); }
    void Set(const char* key, std::string& out) const {
        if (auto t = Text(key)) out = *t;
    }
    // Empty both for an absent key and for a refused value; only the second adds a problem.
    std::optional<std::string> Text(const char* key) const {
        json_object* v = Get(key);
        if (!v || json_object_is_type(v, json_type_null)) return std::nullopt;
        if (!json_object_is_type(v, json_type_string)) {
            Problem(std::string("\"") + key + "\" must be a text");
            return std::nullopt;
        }
        return std::string(json_object_get_string(v));
    }
    std::vector<json_object*> List(const char* key) const {
        std::vector<json_object*> items;
        json_object* v = Get(key);
        if (!v) return items;
        if (!json_object_is_type(v, json_type_array)) {
            Problem(std::string("\"") + key + "\" must be a list");
            return items;
        }
        // A null item stays in as a null pointer, so positions match the JSON list.
        for (size_t i = 0; i < json_object_array_length(v); ++i) items.push_back(json_object_array_get_idx(v, i));
        return items;
    }
    // A list of exactly `outs.size()` numbers into the given fields.
    template <class T>
    void Numbers(const char* key, std::initializer_list<T*> outs) const {
        json_object* v = Get(key);
        if (!v) return;
        // The length is checked before anything is written, so a list of the wrong length changes
        // none of the fields.
        if (!json_object_is_type(v, json_type_array) || json_object_array_length(v) != outs.size()) {
            Problem(std::string("\"") + key + "\" must list " + std::to_string(outs.size()) + " numbers");
            return;
        }
        size_t i = 0;
        for (T* out : outs) *out = T(json_object_get_double(json_object_array_get_idx(v, i++)));
    }
    std::vector<int32_t> Ints(const char* key) const {
        std::vector<int32_t> out;
        for (json_object* v : List(key)) {
            if (!json_object_is_type(v, json_type_int)) {
                Problem(std::string("\"") + key + "\" must list whole numbers");
                // A refused item is left out and later ones move up: [1, "a", 3] gives {1, 3} and
                // one problem.
                continue;
            }
            out.push_back(int32_t(json_object_get_int64(v)));
        }
        return out;
    }

private:
    json_object* m_o;
    std::string m_where;
    std::vector<std::string>& m_problems;
};

}  // namespace kvpack
