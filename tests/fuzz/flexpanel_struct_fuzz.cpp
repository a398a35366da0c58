// JSON text applied to a flex-panel node as its struct form
// (FLEXPANEL_Handle_Struct: bad text and bad structs are script errors),
// then the tree laid out twice (a second time after a width change, through
// the cache) and read back: every box finite, the struct written back
// applies again, and deleting the tree frees every node it made.
#include <cmath>
#include <string>

#include "runtime/flex/flexpanel.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void CheckFinite(YGNode* node) {
    KV_FUZZ_CHECK(std::isfinite(YGNodeLayoutGetLeft(node)) && std::isfinite(YGNodeLayoutGetTop(node)));
    KV_FUZZ_CHECK(std::isfinite(YGNodeLayoutGetWidth(node)) && std::isfinite(YGNodeLayoutGetHeight(node)));
    KV_FUZZ_CHECK(YGNodeLayoutGetWidth(node) >= 0 && YGNodeLayoutGetHeight(node) >= 0);
    for (uint32_t i = 0; i < YGNodeGetChildCount(node); ++i) CheckFinite(YGNodeGetChild(node, i));
}

void Run(const uint8_t* data, size_t size) {
    const kvfuzz::ExactText text(std::string(reinterpret_cast<const char*>(data), size));
    const int32_t before = g_flexpanelCount;
    kvfuzz::Value node;
    kvfuzz::Call("flexpanel_create_node", {kvfuzz::Value(text.c_str())}, &node);
    YGNode* root = FLEXPANEL_Node_At(before);
    KV_FUZZ_CHECK(root != nullptr);
    const float width = size > 0 ? float(data[0] % 200) : 100;
    YGNodeCalculateLayout(root, width, NAN, YGDirectionLTR);
    CheckFinite(root);
    YGNodeCalculateLayout(root, width + 17, 90, YGDirectionRTL);
    CheckFinite(root);
    // The written struct applies again without an unknown key.
    kvfuzz::Value written;
    FLEXPANEL_GetStruct(root, &written.v);
    YGNode* copy = FLEXPANEL_Create_Node(nullptr);
    KV_FUZZ_CHECK(copy != nullptr);
    KV_FUZZ_CHECK(FLEXPANEL_Init_From_Struct(copy, &written.v));
    FLEXPANEL_Delete_Node(copy, true);
    // Everything the input made goes.
    for (int32_t i = before; i < g_flexpanelCount; ++i)
        if (YGNode* n = FLEXPANEL_Node_At(i); n && !YGNodeGetParent(n)) FLEXPANEL_Delete_Node(n, true);
    for (int32_t i = before; i < g_flexpanelCount; ++i) KV_FUZZ_CHECK(FLEXPANEL_Node_At(i) == nullptr);
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
