#pragma once
// Test manifests as kvpack reads them with the program's link table.
//
// A test's code table stands for the program's code list: the fixture text
// may carry it as "code_names" (the compiled entries, in the code table's
// order), which is taken out of the manifest and given to kvpack as the link
// table the build would write from that list (kinds by the names' forms:
// kvl_GlobalScript_ script, kvl_Script_ function, kvl_Object_ event, other
// kvl_ names code). kvpack itself has no "code_names".
#include <json-c/json.h>

#include <string>
#include <vector>

#include "tools/kvpack/manifest.h"

namespace kvtest {

// The link table of compiled names, in their order.
inline kvpack::LinkTable LinkTableOf(const std::vector<std::string>& names) {
    kvpack::LinkTable table;
    for (const std::string& name : names) {
        const char* kind = name.rfind("kvl_GlobalScript_", 0) == 0 ? "script"
                           : name.rfind("kvl_Script_", 0) == 0     ? "function"
                           : name.rfind("kvl_Object_", 0) == 0     ? "event"
                                                                   : "code";
        table.entries.push_back({kind, name});
    }
    return table;
}

// The manifest text without its "code_names", and those names.
inline std::string SplitCodeNames(const std::string& manifest, std::vector<std::string>& names) {
    json_object* root = json_tokener_parse(manifest.c_str());
    json_object* list = nullptr;
    if (!root || !json_object_is_type(root, json_type_object) ||
        !json_object_object_get_ex(root, "code_names", &list)) {
        if (root) json_object_put(root);
        return manifest;  // kvpack reports what is wrong with the text
    }
    for (size_t i = 0; json_object_is_type(list, json_type_array) && i < json_object_array_length(list); ++i)
        names.emplace_back(json_object_get_string(json_object_array_get_idx(list, i)));
    json_object_object_del(root, "code_names");
    std::string text = json_object_to_json_string_ext(root, JSON_C_TO_STRING_PLAIN);
    json_object_put(root);
    return text;
}

// kvpack::ReadManifest of a test manifest, its "code_names" as the link table.
inline kvpack::Game ReadTestManifest(const std::string& manifest, const std::string& folder = ".") {
    std::vector<std::string> names;
    const std::string text = SplitCodeNames(manifest, names);
    return kvpack::ReadManifest(text, folder, LinkTableOf(names));
}

}  // namespace kvtest
