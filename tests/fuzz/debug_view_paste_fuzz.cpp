// Clipboard text pasted into a debug-view section: a section with a slider,
// a check box, a text input, a drop-down and a sprite on references to the
// members of one struct (and to an element of its array) is offered each
// input. Text that is not a JSON object changes nothing; whatever is pasted,
// the section's copy is a JSON object that pastes again, and pasting the
// copy changes nothing the next copy shows.
#include <json-c/json.h>

#include <string>

#include "runtime/debug/overlay/debug_views.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

DBGSection* g_section = nullptr;
kvfuzz::Value g_holder;

void Build() {
    if (g_section) return;
    kvfuzz::Call("json_parse", {kvfuzz::Value(R"({"x": 1, "flag": true, "name": "a", "arr": [1, 2, 3], "s": 0})")},
                 &g_holder);
    auto ref = [](std::vector<kvfuzz::Value> args) {
        kvfuzz::Value r;
        KV_FUZZ_CHECK(kvfuzz::Call("ref_create", args, &r));
        return r;
    };
    const kvfuzz::Value x = ref({g_holder, kvfuzz::Value("x")});
    const kvfuzz::Value flag = ref({g_holder, kvfuzz::Value("flag")});
    const kvfuzz::Value name = ref({g_holder, kvfuzz::Value("name")});
    const kvfuzz::Value arr = ref({g_holder, kvfuzz::Value("arr")});
    const kvfuzz::Value element = ref({arr, kvfuzz::Value(1.0)});
    const kvfuzz::Value sprite = ref({g_holder, kvfuzz::Value("s")});
    kvfuzz::Value made;
    KV_FUZZ_CHECK(kvfuzz::Call("dbg_section", {kvfuzz::Value("fuzz")}, &made));
    g_section = static_cast<DBGSection*>(made.v.ptr);
    kvfuzz::Call("dbg_slider", {x, kvfuzz::Value(0.0), kvfuzz::Value(10.0)});
    kvfuzz::Call("dbg_checkbox", {flag});
    kvfuzz::Call("dbg_text_input", {name});
    kvfuzz::Call("dbg_drop_down", {element, kvfuzz::Value("a,b:5,c")});
    kvfuzz::Call("dbg_sprite", {sprite, x});
}

void Run(const uint8_t* data, size_t size) {
    Build();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string before = g_section->CopyText();
    const bool pasted = g_section->Paste(text.c_str());
    if (!pasted) KV_FUZZ_CHECK_EQ(g_section->CopyText(), before);
    const std::string copied = g_section->CopyText();
    json_object* parsed = json_tokener_parse(copied.c_str());
    KV_FUZZ_CHECK(parsed && json_object_is_type(parsed, json_type_object));
    json_object_put(parsed);
    KV_FUZZ_CHECK(g_section->Paste(copied.c_str()));
    KV_FUZZ_CHECK_EQ(g_section->CopyText(), copied);
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
