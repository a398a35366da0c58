// Debugger requests over a loaded game: every byte string as one packet
// (its size word made to match, so the handlers see what the networking
// layer would hand them). Each reply is tagged, its size word is its length,
// and its command word is the request's; nothing is read past the packet.
// One structure of every kind and a flex-panel node stand ready for the
// inspection commands and the pokes to find.
#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/debug/debugger/debug_interface.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/ds/ds_grid.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_map.h"
#include "runtime/ds/ds_queues.h"
#include "runtime/flex/flexpanel.h"
#include "runtime/run/run_commands.h"
#include "runtime/vm/vm.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

class Capture final : public DbgSocket {
public:
    void Write(const uint8_t* data, int length) override { replies.emplace_back(data, data + length); }
    std::vector<std::vector<uint8_t>> replies;
};

uint32_t Word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Handle 0 of every kind, each holding a few reals, and node 0.
void MakeStructures() {
    static bool made = false;
    if (made) return;
    made = true;
    RValue one{}, two{};
    one.val = 1;
    two.val = 2;
    auto* list = new CDS_List;
    list->Add(&one);
    list->Add(&two);
    thelists.Add(list);
    auto* map = new CDS_Map;
    map->Add(&one, &two);
    map->Add(&two, &one);
    themaps.Add(map);
    auto* stack = new CDS_Stack;
    stack->Push(&one);
    stack->Push(&two);
    thestacks.Add(stack);
    auto* queue = new CDS_Queue;
    queue->Enqueue(&one);
    queue->Enqueue(&two);
    thequeues.Add(queue);
    auto* prio = new CDS_Priority;
    prio->Add(&one, &two);
    theprio.Add(prio);
    thegrids.Add(new CDS_Grid(3, 2));
    FLEXPANEL_Create_Node(nullptr);
}

void Run(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return;
    MakeStructures();
    // The header, then the input as command word and fields (a command word
    // at least).
    std::vector<uint8_t> packet(12 + std::max<size_t>(size, 4), 0);
    const uint32_t head[3] = {0xBE11C0DEu, 44, uint32_t(packet.size())};
    std::memcpy(packet.data(), head, 12);
    if (size > 0) std::memcpy(packet.data() + 12, data, size);
    Capture connection;
    ProcessDebugPacket(&connection, packet.data(), int(packet.size()));
    const uint32_t command = Word(packet.data() + 12);
    for (const std::vector<uint8_t>& r : connection.replies) {
        KV_FUZZ_CHECK(r.size() >= 12);
        KV_FUZZ_CHECK(Word(r.data()) == 0xBE11C0DEu);
        KV_FUZZ_CHECK(Word(r.data() + 4) == r.size());
        if (command != 21) KV_FUZZ_CHECK(Word(r.data() + 8) == command);
    }
    // Each input starts from a running game without a step or breakpoints.
    Debug_StartStopTarget(false);
    g_DebugStepType = -1;
    Debug_DeleteALLBreakPoints();
    g_DebuggerRestartingGame = false;
    Debug_FreeTags();
    g_Profiler.Enable(false);
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
