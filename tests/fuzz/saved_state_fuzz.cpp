// Fuzz target: a saved game's state read by the load at the start of a step
// (Command_LoadGame, Check_LoadGameState) into a small running game. The
// bytes are the state, in a buffer of exactly their size. A state that
// loads must save to bytes that load again; one that fails must leave the
// running room in place (same room, same active instances).
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/run/saves/saved_state.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/saved_state_fuzz_support.h"

namespace {

std::vector<int> ActiveIds() {
    std::vector<int> ids;
    for (CInstance* i = rooms::Run_Room ? rooms::Run_Room->m_Active.m_pFirst : nullptr; i; i = i->m_pNextActive)
        ids.push_back(i->i_id);
    return ids;
}

bool Load(const uint8_t* data, size_t size) {
    const int b = CreateBuffer(int(size), eBuffer_Format_Fixed, 1);
    if (size) GetIBuffer(b)->Write(data, 1, size);
    KV_FUZZ_CHECK(Command_LoadGame(b));
    const bool ok = Check_LoadGameState();
    FreeIBuffer(b);
    return ok;
}

void Run(const uint8_t* data, size_t size) {
    kvfuzz::ResetSavedGameWorld();
    const rooms::CRoom* running = rooms::Run_Room;
    const std::vector<int> before = ActiveIds();
    if (Load(data, size)) {
        const int out = CreateBuffer(1024, eBuffer_Format_Grow, 1);
        KV_FUZZ_CHECK(Command_SaveGame(out));
        IBuffer* saved = GetIBuffer(out);
        const std::vector<uint8_t> bytes(saved->m_pData, saved->m_pData + saved->m_position);
        FreeIBuffer(out);
        KV_FUZZ_CHECK(Load(bytes.data(), bytes.size()));
    } else {
        KV_FUZZ_CHECK(rooms::Run_Room == running);
        KV_FUZZ_CHECK(ActiveIds() == before);
    }
    kvfuzz::ResetSavedGameWorld();
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
