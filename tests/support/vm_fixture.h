#pragma once
// Bytecode tests: listings assembled straight into code blocks (one block
// and one script per entry, named as the entry), run with VM::Exec, with
// runtime errors caught as their messages.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/game/game_standin.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/internal_functions.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/string.h"
#include "runtime/vm/vm_internal.h"
#include "tests/support/game_tables.h"
#include "tests/support/loaded_game.h"
#include "tools/kvasm/kvasm.h"

namespace vmtest {

class Vm : public ::testing::Test {
public:
    void SetUp() override {
        testtables::LoadCompiledApp(nullptr, nullptr);
        InstallRuntimeServices();
        int index = -1;
        if (!Code_Function_Find("@@try_hook@@", &index)) InitJavaScriptFunctions();
        VM::Init();
        g_VMStrings.clear();
    }
    void TearDown() override {
        for (CCode* c : m_blocks) delete c;
        m_blocks.clear();
        m_areas.clear();
        g_VMStrings.clear();
        g_VMDebugHooks = SVMDebugHooks{};
        g_DebugStepType = -1;
        g_DoSingleStep = false;
        // A game a test loaded goes before the game's end, as at the
        // program's quit: the next link reads no variable chunk of it.
        kvtest::UnloadGame();
        EndGame_StandIn();
    }

    // Assembles and links a listing; the block of its first entry (the
    // others by Block(name)). Fails the test on an assembly error.
    CCode* Load(const std::string& listing, bool expectProved = true) {
        kvasm::Program p = kvasm::Assemble(listing);
        EXPECT_TRUE(p.ok()) << p.error;
        std::map<std::string, int> locals;
        for (const auto& e : p.entries) m_pending.push_back(e.name);
        // Scripts first, so calls between the entries resolve.
        std::vector<int> scripts;
        auto area = std::make_unique<std::vector<uint32_t>>();
        for (const auto& e : p.entries) {
            CCode* code = new CCode(0x100000 + int(m_blocks.size()), false);
            m_blocks.push_back(code);
            code->m_pCodeName = Keep(e.name);
            scripts.push_back(gamedata::Script_Add(code->m_pCodeName, code->m_codeIndex, code, false));
        }
        const bool linked = kvasm::Link(
            p,
            [&](const std::string& name, int scope) {
                if (scope == -7) return locals.emplace(name, int(locals.size())).first->second;
                return Code_Variable_Find(name.c_str());
            },
            [](const std::string& name, int) {
                int index = -1;
                return Code_Function_Find(name.c_str(), &index) ? index : -1;
            });
        EXPECT_TRUE(linked) << p.error;
        // The program's strings go after those of earlier loads.
        for (int at : p.stringUses) p.words[size_t(at)] += uint32_t(m_strings.size());
        for (const std::string& text : p.strings) m_strings.push_back(std::make_unique<std::string>(text));
        g_VMStrings.clear();
        for (const auto& s : m_strings) g_VMStrings.emplace_back(*s);
        *area = p.words;
        if (area->empty()) area->push_back(0);
        const int bytes = int(p.words.size() * 4);
        CCode* first = nullptr;
        for (size_t i = 0; i < p.entries.size(); ++i) {
            CCode* code = m_blocks[m_blocks.size() - p.entries.size() + i];
            const auto& e = p.entries[i];
            code->m_pVM = new VMBuffer(reinterpret_cast<uint8_t*>(area->data()), bytes, e.locals, e.args);
            code->m_offset = e.offset;
            code->m_localsCount = std::max(e.locals, int(locals.size()));
            code->m_argsCount = e.args;
            if (!p.source.empty()) code->m_pSource = Keep(p.source);
            if (!p.lines.empty()) {
                auto lines = std::make_unique<std::vector<uint32_t>>();
                for (auto [offs, pos] : p.lines) {
                    lines->push_back(uint32_t(offs));
                    lines->push_back(uint32_t(pos));
                }
                code->m_pVMDebugInfo =
                    new VMBuffer(reinterpret_cast<uint8_t*>(lines->data()), int(lines->size() * 4), 0, 0);
                m_areas.push_back(std::move(lines));
            }
            if (expectProved) {
                EXPECT_TRUE(VMBuffer_ProveEntry(code->m_pVM, e.offset))
                    << e.name << ": " << code->m_pVM->VerifyError() << " at " << code->m_pVM->VerifyOffset();
            }
            if (!first) first = code;
            m_byName[e.name] = code;
        }
        m_areas.push_back(std::move(area));
        m_program = p;
        return first;
    }

    CCode* Block(const std::string& name) { return m_byName.at(name); }

    // Runs a block; the result (undefined when the code leaves none).
    RValue Run(CCode* code, std::vector<RValue> args = {}, VXObjectBase* self = nullptr,
               VXObjectBase* other = nullptr) {
        RValue result{};
        SetUndefined(&result);
        VM::Exec(code, self, other, &result, nullptr, int(args.size()), args.data());
        return result;
    }

    // Runs a listing's first entry expecting a runtime error; its message.
    std::string ErrorOf(CCode* code, std::vector<RValue> args = {}) {
        try {
            RValue r = Run(code, args);
            FREE_RValue(&r);
        } catch (const VXKVLException& e) {
            return e.Message();
        }
        return "";
    }

    static double Real(const RValue& v) { return v.val; }
    static std::string Text(RValue& v) {
        std::string s = KindOf(&v) == VALUE_STRING && RValueText(&v) ? RValueText(&v) : "<not a string>";
        FREE_RValue(&v);
        return s;
    }

    const char* Keep(const std::string& s) {
        m_texts.push_back(std::make_unique<std::string>(s));
        return m_texts.back()->c_str();
    }

    std::vector<CCode*> m_blocks;
    std::vector<std::unique_ptr<std::vector<uint32_t>>> m_areas;
    std::vector<std::unique_ptr<std::string>> m_texts, m_strings;
    std::vector<std::string> m_pending;
    std::map<std::string, CCode*> m_byName;
    kvasm::Program m_program;
};

}  // namespace vmtest
