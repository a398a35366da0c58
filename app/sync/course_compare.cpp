// Course files compared by category (course_compare.h C1-C3).
#include "app/sync/course_compare.h"

#include <json-c/json.h>

#include <array>
#include <map>
#include <utility>
#include <vector>

namespace tavrin::sync {

namespace {

json_object* Parse(std::string_view text) {
    json_tokener* tokener = json_tokener_new();
    json_object* root = json_tokener_parse_ex(tokener, text.data(), int(text.size()));
    json_tokener_free(tokener);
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
        std::map<std::string, bool> keys;  // every key but the stamp, in name order
        for (json_object* root : {first, second}) {
            json_object_object_foreach(root, key, value) {
                (void)value;
                if (std::string_view(key) != "sync_time") keys[key] = true;
            }
        }
        std::vector<std::string> differ;
        const auto check = [&](const std::string& key, const char* category) {
            json_object *x = nullptr, *y = nullptr;
            const bool hasX = json_object_object_get_ex(first, key.c_str(), &x);
            const bool hasY = json_object_object_get_ex(second, key.c_str(), &y);
            if (hasX != hasY || (hasX && !json_object_equal(x, y))) differ.push_back(category);
        };
        for (const auto& [key, category] : kNamed) {
            if (keys.erase(key) > 0) check(key, category);
        }
        for (const auto& [key, unused] : keys) check(key, key.c_str());
        if (!differ.empty()) {
            out = "Differences were found in the following categories:";
            for (size_t i = 0; i < differ.size(); ++i) out += (i == 0 ? " " : ", ") + differ[i];
        }
    }
    if (first) json_object_put(first);
    if (second) json_object_put(second);
    return out;
}

}  // namespace tavrin::sync
