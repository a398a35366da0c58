#pragma once
// Effects tests: a kvpack-written game (its FEDS chunk from the manifest's
// "effects") loaded through the program's services, the resource built-ins
// registered, and constructor scripts whose structs record their hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/effects/effects_manager.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/struct_model.h"
#include "tests/support/capture_console.h"
#include "tests/support/resource_fixture.h"

namespace fxtest {

using V = kvtest::OwnedValue;
using kvtest::ErrorOf;
using restest::Call;
using restest::Ref;

// The hooks the constructed structs ran: (hook, argument count, first argument).
struct SHook {
    std::string name;
    int argc;
    int arg;
    int eventType;
    int currentObject;
};
inline std::vector<SHook> g_hooks;

template <const char* Name>
void F_Record(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    g_hooks.push_back({Name, argc, argc > 0 ? int(VXGetReal(args, 0)) : -1, gamedata::Current_Event_Type,
                       gamedata::Current_Object});
    VXSetReal(&result, 0);
}
inline constexpr char kStep[] = "step", kBegin[] = "layer_begin", kEnd[] = "layer_end", kRoomStart[] = "room_start",
                      kRoomEnd[] = "room_end", kCleanup[] = "cleanup";

// A constructor script: the new struct (self) gets every hook as a method.
inline VXRValue& HookedConstructor(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**) {
    auto* s = reinterpret_cast<VXObjectBase*>(self);
    const std::pair<const char*, void (*)(RValue&, CInstance*, CInstance*, int, RValue*)> hooks[] = {
        {kStep, F_Record<kStep>},         {kBegin, F_Record<kBegin>},     {kEnd, F_Record<kEnd>},
        {kRoomStart, F_Record<kRoomStart>}, {kRoomEnd, F_Record<kRoomEnd>}, {kCleanup, F_Record<kCleanup>}};
    for (const auto& [name, fn] : hooks) s->Add(name, static_cast<VXObjectBase*>(JS_SetupFunction(fn, 1, false)), 0);
    return result;
}

// A constructor script that adds nothing.
inline VXRValue& PlainConstructor(CInstance*, CInstance*, VXRValue& result, int, VXRValue**) { return result; }

class EffectsGame : public restest::ResourceFixture {
protected:
    void SetUp() override {
        ResourceFixture::SetUp();
        InstallRuntimeServices();
        g_hooks.clear();
    }
    void TearDown() override {
        g_EffectsManager.Clean();
        Code_Error_Occured = false;
        ResourceFixture::TearDown();
    }
    // Loads `manifest` with the compiled code `names`; every kvl_Script_
    // entry is a constructor, hooked when its name holds "effect".
    bool LoadWith(const std::string& manifest, const std::vector<std::string>& names) {
        SetCode(names);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i].rfind("kvl_Script_", 0) == 0)
                m_code[i].pScript = names[i].find("effect") != std::string::npos ? HookedConstructor : PlainConstructor;
        return Load(manifest);
    }
};

}  // namespace fxtest
