// The input app test's program: the program's own entry (HostMain) over the
// data file the test names with -game, its application code the printing
// handlers of tests/app/input_game.h (P1, P2).
#include <array>
#include <cstdio>
#include <utility>

#include "platform/host.h"
#include "runtime/game/game_events.h"
#include "runtime/run/input/input_state.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/link.h"
#include "tests/app/input_game.h"

namespace {

bool s_running = false;

template <int N>
void Printing(CInstance*, CInstance*) {
    const int type = gamedata::Current_Event_Type;
    if (type == inputapp::kStep) {
        if (!s_running) std::printf("kv-running\n");
        s_running = true;
    } else {
        std::printf("kv-event %d %d %d %d %s\n", type, gamedata::Current_Event_Number, g_MousePosX[0], g_MousePosY[0],
                    IO_String_Get());
    }
    std::fflush(stdout);
}

template <int... I>
constexpr auto MakePrinting(std::integer_sequence<int, I...>) {
    return std::array<PFUNC_KVL_EVENT, sizeof...(I)>{&Printing<I>...};
}

constexpr int kMaxCode = 16;
const auto kPrinting = MakePrinting(std::make_integer_sequence<int, kMaxCode>{});
std::array<SVXCodeEntry, kMaxCode> s_code{};

void LinkPrinting(SLLVMVars* vars) {
    const int n = int(inputapp::kCodes.size());
    for (int i = 0; i < n && i < kMaxCode; ++i) {
        s_code[size_t(i)].pName = inputapp::kCodes[size_t(i)].c_str();
        s_code[size_t(i)].pEvent = kPrinting[size_t(i)];
    }
    vars->pKVLFuncs = s_code.data();
    vars->nKVLCode = n;
}

}  // namespace

int main(int argc, char** argv) { return kvplatform::HostMain(argc, argv, LinkPrinting); }
