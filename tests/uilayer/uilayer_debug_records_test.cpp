// The debugger's records of the UI layers' instance creation code, read back
// by a Python reader of the record layout: one record an instance with an
// object and creation code, in tree order, nothing for the others; a single
// 0 without a UILR chunk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/buffer/buffer.h"
#include "runtime/flex/flexpanel.h"
#include "runtime/script/call/code.h"
#include "runtime/uilayer/uilayer.h"
#include "tests/support/python_oracle.h"
#include "tests/support/run_room_fixture.h"

namespace {

// The instances: 100010 with creation code (in a panel), 100011 without,
// 100012 with creation code, one more without an object.
const char* const kGame = R"({
  "objects": [{"name": "ob_a"}, {"name": "ob_b"}],
  "rooms": [{"name": "rm"}],
  "ui_layers": [{"name": "ui", "children": [
      {"type": "panel", "children": [{"type": "instance", "object": "ob_b", "id": 100010, "creation_code": true}]},
      {"type": "instance", "object": "ob_a", "id": 100011},
      {"type": "instance", "object": null, "id": 100013}]},
    {"name": "ui2", "children": [{"type": "instance", "object": "ob_a", "id": 100012, "creation_code": true}]}]})";

// count, then per record: code index (u32), identity (u64), name (u32 length
// with its zero, the bytes), object (u32).
const char* const kReader = R"(
import struct, sys
data = sys.stdin.buffer.read()
(n,), at = struct.unpack_from("<I", data, 0), 4
print(n)
for _ in range(n):
    code, ident, length = struct.unpack_from("<IQI", data, at); at += 16
    name = data[at:at + length]; at += length
    assert name.endswith(b"\0") and b"\0" not in name[:-1]
    (obj,), at = struct.unpack_from("<I", data, at), at + 4
    print(code, ident != 0, name[:-1].decode(), obj)
assert at == len(data), "trailing bytes"
)";

class UILayerDebugRecords : public runtest::RunRoom {
protected:
    std::string Records() {
        IBuffer buffer;
        kv::uilayer::UILayers_WriteInstCreationCodeDebugData(&buffer, 0);
        const std::string bytes(reinterpret_cast<const char*>(buffer.m_pData), buffer.m_usedSize);
        return kvtest::Python(kReader, bytes);
    }
};

TEST_F(UILayerDebugRecords, OneRecordAnInstanceWithCreationCodeInTreeOrder) {
    ASSERT_TRUE(LoadGame(kGame, {"kvl_RoomInstance_100010_Create", "kvl_RoomInstance_100012_Create"}))
        << gamedata::g_GameData.loadError;
    const auto& layers = kv::uilayer::UILayers_List();
    ASSERT_EQ(layers.size(), 2u);
    // The code entries the loader registered for the two instances.
    const auto* first = static_cast<const kv::uilayer::UILayerInstance*>(
        FLEXPANEL_Get_UILayer_Container(YGNodeGetChild(layers[0]->get_flexpanel_node(), 0))->elements()[0].get());
    const auto* second = static_cast<const kv::uilayer::UILayerInstance*>(layers[1]->elements()[0].get());
    ASSERT_NE(first->params().creationCode, nullptr);
    int a = -1, b = -1;
    for (int i = 0; i < 1000 && (a < 0 || b < 0); ++i) {
        if (Code_GetEntry(i) == first->params().creationCode) a = i;
        if (Code_GetEntry(i) == second->params().creationCode) b = i;
    }
    const std::string expected = "2\n" + std::to_string(a) + " True <null> 1\n" + std::to_string(b) + " True <null> 0";
    EXPECT_EQ(Records(), expected);
}

TEST_F(UILayerDebugRecords, WithoutUILayersASingleZero) {
    ASSERT_TRUE(LoadGame(R"({"rooms": [{"name": "rm"}]})", {}));
    EXPECT_EQ(Records(), "0");
}

}  // namespace
