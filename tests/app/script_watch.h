#pragma once
// Scripts watched through the script table while a ScriptWatch lives: each
// call is recorded with its arguments as texts (numbers written as "%g"
// writes them, an array as "[n]" with its length), and goes to the watch
// instead of the script, or, watched with Through, on to the script too.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runtime/game/game_scripts.h"
#include "runtime/script/value/string.h"

namespace apptest {

// The calls a watched script received, in order.
using Calls = std::vector<std::vector<std::string>>;

namespace watchdetail {

inline constexpr int kSlots = 8;
inline Calls g_calls[kSlots];
inline SVXCodeEntry* g_script[kSlots] = {};  // the script a call goes on to, or null

template <int N>
VXRValue& Watch(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args) {
    std::vector<std::string> call;
    for (int i = 0; i < argc; ++i) {
        char number[32];
        const char* text = RValueText(args[i]);
        if (args[i]->Kind() == VALUE_ARRAY)
            std::snprintf(number, sizeof number, "[%d]", args[i]->ArrayLength());
        else if (!text)
            std::snprintf(number, sizeof number, "%g", args[i]->AsReal());
        call.push_back(text && args[i]->Kind() != VALUE_ARRAY ? text : number);
    }
    g_calls[N].push_back(call);
    if (g_script[N] != nullptr) return g_script[N]->pScript(self, other, result, argc, args);
    return result;
}

template <int... N>
constexpr std::array<PFUNC_KVL_SCRIPT, sizeof...(N)> Functions(std::integer_sequence<int, N...>) {
    return {&Watch<N>...};
}
inline constexpr auto kFunctions = Functions(std::make_integer_sequence<int, kSlots>());

}  // namespace watchdetail

class ScriptWatch {
public:
    ScriptWatch() = default;
    ScriptWatch(const ScriptWatch&) = delete;
    ScriptWatch& operator=(const ScriptWatch&) = delete;
    ~ScriptWatch() {
        for (auto& [code, saved] : m_saved) code->m_pFunc = saved;
        for (SVXCodeEntry*& script : watchdetail::g_script) script = nullptr;
    }
    // The run has ended and its scripts are gone: nothing to put back.
    void Forget() { m_saved.clear(); }
    // The calls `name` receives from now on, in place of the script.
    const Calls& Of(const std::string& name) { return Slot(name, false); }
    // The same, the script still running after each call is recorded.
    const Calls& Through(const std::string& name) { return Slot(name, true); }

private:
    const Calls& Slot(const std::string& name, bool through) {
        using namespace watchdetail;
        auto it = m_slots.find(name);
        if (it != m_slots.end()) return g_calls[it->second];
        const int slot = int(m_slots.size());
        EXPECT_LT(slot, kSlots);
        m_slots[name] = slot;
        g_calls[slot].clear();
        CScript* script = gamedata::Script_Data(gamedata::Script_Find(name.c_str()));
        EXPECT_TRUE(script && script->m_pCode) << name;
        if (!script || !script->m_pCode) return g_calls[slot];
        m_entries[slot] = SVXCodeEntry{name.c_str(), {kFunctions[size_t(slot)]}, nullptr};
        m_saved.emplace_back(script->m_pCode, script->m_pCode->m_pFunc);
        g_script[slot] = through ? script->m_pCode->m_pFunc : nullptr;
        script->m_pCode->m_pFunc = &m_entries[slot];
        return g_calls[slot];
    }

    std::map<std::string, int> m_slots;
    SVXCodeEntry m_entries[watchdetail::kSlots] = {};
    std::vector<std::pair<CCode*, SVXCodeEntry*>> m_saved;
};

}  // namespace apptest
