// The globals' section of a saved game read from arbitrary bytes: byte 0
// chooses the full restore, the rest is the section, read in place (an exact
// block, so a read past its end is seen). A section that was restored must
// save to bytes that read back and save to the same bytes again. The global
// object is emptied after every input.
#include <string>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/game/global_variables.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/value_cells.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Reads a section; false when it raised an error or was not restored.
bool Load(const uint8_t* data, size_t size, bool full) {
    IBuffer buffer(const_cast<uint8_t*>(data), int(size), eBuffer_Format_Fixed, 1, false);
    try {
        return Variable_Global_DeSerialise(&buffer, full);
    } catch (const VXKVLException&) {
        return false;
    }
}

std::string Save() {
    IBuffer buffer(0, eBuffer_Format_Grow, 1);
    Variable_Global_Serialise(&buffer);
    return std::string(reinterpret_cast<const char*>(buffer.m_pData), buffer.m_usedSize);
}

void ForgetGlobals() {
    StructVarsMap* map = g_pGlobal->m_vxvarsMap;
    if (map == nullptr) return;
    std::vector<int> slots;
    map->ForEach([&slots](int slot, RValue*) { slots.push_back(slot); });
    for (int slot : slots) {
        RValue* cell = map->Find(slot);
        map->DeleteCheckKey(slot);
        FREE_RValue(cell);
        FreeRValue(cell, nullptr);
    }
}

void Run(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const bool full = (data[0] & 1) != 0;
    if (Load(data + 1, size - 1, full)) {
        const std::string first = Save();
        KV_FUZZ_CHECK(Load(reinterpret_cast<const uint8_t*>(first.data()), first.size(), full));
        KV_FUZZ_CHECK_EQ(first, Save());
    }
    ForgetGlobals();
    Variable_Global_Init();
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
