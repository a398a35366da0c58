// Course files compared by category (course_compare.h C1-C3).
#include "app/sync/course_compare.h"

#include <json-c/json.h>

#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace tavrin::sync {

namespace {

// json_object_equal, except that a number which is not a number (NaN)
// equals another such: a course holding one is the same as its copy.
bool SameJson(json_object* x, json_object* y) {
    const json_type type = json_object_get_type(x);
    // The type comes first, so the integer 1 and the double 1.0 differ.
    if (type != json_object_get_type(y)) return false;
    switch (type) {
    case json_type_double: {
        const double a = json_object_get_double(x), b = json_object_get_double(y);
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    case json_type_array: {
        const size_t n = json_object_array_length(x);
        if (n != json_object_array_length(y)) return false;
        // Elements are paired by position, so the same values in another order count as a
        // difference.
        for (size_t i = 0; i < n; ++i)
            if (!SameJson(json_object_array_get_idx(x, i), json_object_array_get_idx(y, i))) return false;
        return true;
    }
    case json_type_object: {
        // With equal key counts, finding each key of x in y is enough; y cannot then hold an extra
        // one.
        if (json_object_object_length(x) != json_object_object_length(y)) return false;
        json_object_object_foreach(x, key, value) {
            json_object* other = nullptr;
            // The lookup's return value tells a missing key from one whose value is null, which
            // json-c hands over as a null pointer.
            if (!json_object_object_get_ex(y, key, &other) || !SameJson(value, other)) return false;
        }
        return true;
    }
    default:
        return json_object_equal(x, y) != 0;
    }
}

json_object* Parse(std::string_view text) {
    json_tokener* tokener = json_tokener_new();
    // The length is passed because a string_view need not end in a zero byte. Text that breaks off
    // inside a value yields null.
    json_object* root = json_tokener_parse_ex(tokener, text.data(), int(text.size()));
    json_tokener_free(tokener);
    // An array or a bare value is released here and reported like a failed parse. Otherwise the
    // caller owns the returned reference and must put it.
    if (root != nullptr && json_object_get_type(root) != json_type_object) {
        json_object_put(root);
        return nullptr;
    }
    return root;
}

}  // namespace

std::string CourseDifferences(std::string_view a, std::string_view b) {
    json_object* first = Parse(a);
    json_object* second = Parse(b);
    std::string out;
    if (first == nullptr || second == nullptr) {
        out = "Differences are unknown:";
    } else {
        static constexpr std::array<std::pair<const char*, const char*>, 3> kNamed{
            {{"main", "settings"}, {"share", "sharing"}, {"content", "assignments"}}};
        // The map merges the keys of both files, so one they share is checked once.
        std::map<std::string, bool> keys;  // every key but the stamp, in name order
        for (json_object* root : {first, second}) {
            json_object_object_foreach(root, key, value) {
                (void)value;
                // Files that differ in this key alone therefore give an empty result.
                if (std::string_view(key) != "sync_time") keys[key] = true;
            }
        }
        std::vector<std::string> differ;
        const auto check = [&](const std::string& key, const char* category) {
            json_object *x = nullptr, *y = nullptr;
            const bool hasX = json_object_object_get_ex(first, key.c_str(), &x);
            const bool hasY = json_object_object_get_ex(second, key.c_str(), &y);
            // A key in one file only is settled by the flags, before SameJson could take its
            // absence for a null value.
            if (hasX != hasY || (hasX && !SameJson(x, y))) differ.push_back(category);
        };
        for (const auto& [key, category] : kNamed) {
            // Erasing tells whether either file has the key and also keeps the loop below from
            // reporting it again under its raw name.
            if (keys.erase(key) > 0) check(key, category);
        }
        for (const auto& [key, unused] : keys) check(key, key.c_str());
        if (!differ.empty()) {
            out = "Differences were found in the following categories:";
            // If "main" and "notes" differ, this appends " settings, notes".
            for (size_t i = 0; i < differ.size(); ++i) out += (i == 0 ? " " : ", ") + differ[i];
        }
    }
    // The values fetched in check are borrowed from these roots, so the roots are released only
    // after the comparison. When one text failed to parse, the other root still has to be put.
    if (first) json_object_put(first);
    if (second) json_object_put(second);
    return out;
}

}  // namespace tavrin::sync
