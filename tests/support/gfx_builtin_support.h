#pragma once
// The graphics built-in families registered for a test (3D group, shaders,
// vertex formats and buffers), runtime errors thrown, consoles captured;
// Stop frees every record the families made. A mixin: pixel tests combine
// it with GLPixelFixture, context-free tests use FormatBuiltins below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/gfx/matrix_functions.h"
#include "runtime/gfx/user_shaders.h"
#include "runtime/gfx/vertex_buffers.h"
#include "runtime/gfx/vertex_formats.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/arguments.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/gfx_noop_fixture.h"
#include "tests/support/loaded_game.h"

namespace gfxtest {

using V = kvtest::OwnedValue;
using kvtest::ErrorOf;

inline V Call(const char* name, std::vector<V> args = {}) { return kvtest::CallBuiltin(name, args); }

// A typed reference value.
inline V Ref(int tag, int index) {
    V v;
    VXSetRef(&v.v, tag, index);
    return v;
}
inline int RefIndex(const V& v) { return int(uint32_t(v.v.v64)); }

// Elements of an array value as numbers.
inline std::vector<double> Numbers(const V& v) {
    std::vector<double> out;
    if (v.Kind() != VALUE_ARRAY) return out;
    for (int i = 0; i < v.v.pRefArray->length; ++i) out.push_back(v.v.pRefArray->m_Array[i].val);
    return out;
}

inline double Member(const V& object, const char* name) {
    const RValue* m = object.v.pObj->FindValue(name);
    return m != nullptr ? m->val : -12345;
}

class GfxBuiltins {
public:
    void Start() {
        m_rel = rel_csol, m_dbg = dbg_csol;
        // The variable tables and the slot names of a game, as the loader makes them.
        ASSERT_TRUE(kvtest::LoadGame()) << gamedata::g_GameData.loadError;
        InstallRuntimeServices();
        // The families go into an empty registry, as at the program's
        // start-up (an earlier test may have left its own registered).
        FINALIZE_Code_Function();
        Init3DFunctions();
        InitBufferVertexFunctions();
        InitShaderFunctions();
        InitVertexFormats();
        rel_csol = &rel, dbg_csol = &dbg;
    }
    void Stop() {
        rel_csol = m_rel, dbg_csol = m_dbg;
        FreeAllBufferVertex();
        ClearVertexFormats();
        Shader_FreeAll();
        FINALIZE_Code_Function();
        g_pFunction = nullptr;
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
        kvtest::UnloadGame();
        Code_Variable_Shutdown();
        FreeAllArrays();
        VXObjectBase::FreeAll();
    }

    kvtest::CaptureConsole rel, dbg;

private:
    tagIConsole* m_rel = nullptr;
    tagIConsole* m_dbg = nullptr;
};

// Over the no-op GL table: flushes and matrices work without a context.
class FormatBuiltins : public kvtest::GfxNoOpFixture, public GfxBuiltins {
protected:
    void SetUp() override {
        GfxNoOpFixture::SetUp();
        Start();
    }
    void TearDown() override {
        Stop();
        GfxNoOpFixture::TearDown();
    }
};

// A format made by the built-ins from the names of its add built-ins.
inline V MakeFormat(std::initializer_list<const char*> adds) {
    Call("vertex_format_begin");
    for (const char* add : adds) Call(add);
    return Call("vertex_format_end");
}

}  // namespace gfxtest
