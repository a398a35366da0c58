/*
 * Exposes the GPU state to scripts as gpu_set_*, gpu_get_*, push, pop and scissor functions. A
 * setter checks its arguments, turns them into a 32-bit word and hands that to g_States; a getter
 * reads the word back and converts it the other way. Sprite culling, depth and the scissor
 * rectangle bypass g_States and live in globals of their own. Most single-value functions are
 * template instances that pick a row of a constant table, so the tables and the indices used with
 * them must stay in step. Float states travel as raw bits, and blend equations are renumbered in
 * both directions. InitGpuStateFunctions binds the script names to the routines and must run
 * before a script can use them.
 */
#include "runtime/gfx/gpu_state_functions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_map.h"
#include "runtime/ds/ds_native.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/device.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"

// Script equations 1 to 5 map to stored values 0, 4, 1, 3, 2. Anything else becomes 0, so an
// unknown number such as 9 is stored like script value 1 and reads back as 1.
// BlendEquationFromState must stay the exact inverse.
unsigned BlendEquationToState(int script) {
    switch (script) {
    case 2: return 4;
    case 3: return 1;
    case 4: return 3;
    case 5: return 2;
    default: return 0;
    }
}

// Undoes BlendEquationToState: script 5 is stored as 2 and comes back as 5. Stored 0, and any
// value outside 1 to 4, gives 1.
int BlendEquationFromState(unsigned stored) {
    switch (stored) {
    case 1: return 3;
    case 2: return 5;
    case 3: return 4;
    case 4: return 2;
    default: return 1;
    }
}

namespace {

// The state manager holds 32-bit words, so a float is kept as its bit pattern: 1.0f becomes
// 0x3F800000. The copy goes through memcpy because reading a float through an integer pointer is
// undefined in C++.
uint32_t FloatBits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}
// Inverse of FloatBits: 0x3F000000 gives 0.5f. Use it only on states that were written as floats;
// an integer state read this way yields a meaningless number.
float BitsFloat(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// Masks off the flag bits of the kind before comparing. Null means either that the value is no
// array or that its array pointer is null, so callers need one test before they touch pRefArray.
RefDynamicArrayOfRValue* ArrayOf(const RValue* value) {
    return (value->kind & KIND_MASK) == VALUE_ARRAY ? value->pRefArray : nullptr;
}

// Writes only the val of each element; the elements' kind stays as NewScriptArray set it. The
// result takes the array last, once it is filled.
void NewArray(RValue& result, const double* values, int n) {
    RefDynamicArrayOfRValue* array = NewScriptArray(n);
    for (int i = 0; i < n; ++i) array->m_Array[i].val = values[i];
    VXSetArray(&result, array);
}

// The values of a multi-value setter: `n` arguments, or one array of `n`
// (at least `n` with `atLeast`) read as integers; false after the error.
bool MultiArgs(int argc, RValue* args, int n, bool atLeast, const char* countMessage, const char* arrayMessage, int* out) {
    // A lone array argument stands for the whole list. A lone argument that is not an array falls
    // through to the count test and gets the count message.
    if (argc == 1 && ArrayOf(&args[0]) != nullptr) {
        const RefDynamicArrayOfRValue* a = args[0].pRefArray;
        // The length is tested before any element is read, so a short array is never overrun. With
        // atLeast, surplus elements are accepted and ignored: for n = 2 an array of 4 passes and
        // its first two values are used.
        if (atLeast ? a->length < n : a->length != n) {
            VXError("%s", arrayMessage);
            return false;
        }
        for (int i = 0; i < n; ++i) out[i] = INT32_RValue(&a->m_Array[i]);
        return true;
    }
    // On failure nothing has been written to out, which callers leave uninitialised; they must
    // return as soon as this gives false.
    if (argc != n) {
        VXError("%s", countMessage);
        return false;
    }
    for (int i = 0; i < n; ++i) out[i] = VXGetInt32(args, i);
    return true;
}

// ---- single-value render setters ----------------------------------------------------

enum eRead { kTruth, kInteger, kReal, kNotTruth };
// Range test made on a value before it is stored. Both real checks accept 1 to 8 and differ in the
// error text.
enum eCheck { kNoCheck, kComparison, kStencilOp };

// One row describes one single-argument setter: where the value goes, how the argument is read,
// which range it must meet and what to say when the count is wrong. The negative states are
// markers handled by F_SetRender and must never reach g_States.
struct SRenderSetter {
    int state;  // -1 sprite culling, -2 depth
    eRead read;
    eCheck check;
    const char* countMessage;
};
// Row order must match the kSet enum below, because the template argument of F_SetRender is used
// directly as the index. A row added or moved here needs the same change there, or a script name
// would set another state.
constexpr SRenderSetter kRenderSetters[] = {
    {-1, kNotTruth, kNoCheck, "gpu_set_sprite_cull() - should be given a single parameter"},
    {eRS_StencilEnable, kTruth, kNoCheck, "gpu_set_stencil_enable() - should be passed a single parameter"},
    {eRS_StencilFunc, kInteger, kComparison, "gpu_set_stencil_func() - should be given a single parameter"},
    {eRS_StencilRef, kInteger, kNoCheck, "gpu_set_stencil_ref() - should be given a single parameter"},
    {eRS_StencilMask, kInteger, kNoCheck, "gpu_set_stencil_read_mask() - should be given a single parameter"},
    {eRS_StencilWriteMask, kInteger, kNoCheck, "gpu_set_stencil_write_mask() - should be given a single parameter"},
    {eRS_StencilFail, kInteger, kStencilOp, "gpu_set_stencil_fail() - should be passed a single parameter"},
    {eRS_StencilZFail, kInteger, kStencilOp, "gpu_set_stencil_depth_fail() - should be passed a single parameter"},
    {eRS_StencilPass, kInteger, kStencilOp, "gpu_set_stencil_pass() - should be passed a single parameter"},
    {eRS_AlphaBlendEnable, kInteger, kNoCheck,
     "gpu_set_blendenable() - wrong number of parameters (takes a single true/false parameter)"},
    {-2, kReal, kNoCheck, "gpu_set_depth() - wrong number of parameters (takes a single numeric parameter)"},
    {eRS_ZEnable, kInteger, kNoCheck,
     "gpu_set_ztestenable() - wrong number of parameters (takes a single true/false parameter)"},
    {eRS_ZFunc, kInteger, kNoCheck, "gpu_set_zfunc() - should be passed a single parameter"},
    {eRS_ZWriteEnable, kTruth, kNoCheck,
     "gpu_set_zwriteenable() - wrong number of parameters (takes a single true/false parameter)"},
    {eRS_CullMode, kInteger, kNoCheck, "gpu_set_cullmode() - should be passed a single parameter"},
    {eRS_AlphaTestEnable, kTruth, kNoCheck,
     "gpu_set_alphatestenable() - wrong number of parameters (takes a single true/false parameter)"},
    {eRS_AlphaRef, kInteger, kNoCheck,
     "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"},
};
// Names for the rows of kRenderSetters, counted from 0: kSetStencilFunc is 2 and selects the third
// row.
enum { kSetSpriteCull, kSetStencilEnable, kSetStencilFunc, kSetStencilRef, kSetStencilReadMask, kSetStencilWriteMask,
       kSetStencilFail, kSetStencilDepthFail, kSetStencilPass, kSetBlendEnable, kSetDepth, kSetZTest, kSetZFunc,
       kSetZWrite, kSetCullMode, kSetAlphaTest, kSetAlphaRef };

// Body shared by the table-driven render setters; each instance is a separate function that can be
// registered under its own name. The order is count, read, range check, store, so a rejected call
// leaves the state as it was.
template <int Row>
void F_SetRender(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const SRenderSetter& row = kRenderSetters[Row];
    // Setters give back -1 whether they succeed or fail, so it is set ahead of every early return.
    VXSetReal(&result, -1);
    if (argc != 1) return VXError("%s", row.countMessage);
    // Depth is a plain global float and not a render state, so it is read as a real and stored
    // here, before the conversion to a 32-bit word.
    if (row.state == -2) {
        GR_Depth = float(VXGetReal(args, 0));
        return;
    }
    uint32_t value = 0;
    // Integers keep their bit pattern: -1 becomes 0xFFFFFFFF. Rows with a truth read store exactly
    // 0 or 1, while an integer row such as blend enable stores the number given; its getter then
    // reduces any non-zero value to 1.
    if (row.read == kInteger) value = uint32_t(VXGetInt32(args, 0));
    if (row.read == kTruth || row.read == kNotTruth) value = VXGetBool(args, 0) ? 1 : 0;
    // The value is unsigned here, so a negative argument has become a huge number and fails the
    // upper bound; no separate test for it is needed.
    if (row.check == kComparison && (value < 1 || value > 8))
        return VXError("Invalid argument cmp_func - should be one of the cmpfunc_* constants");
    if (row.check == kStencilOp && (value < 1 || value > 8))
        return VXError("Invalid argument stencil_op - should be one of the stencilop_* constants");
    // The global says the opposite of the script argument: passing true gives value 1 and turns
    // ignoring off. F_GetRender inverts it again for kSpriteCull.
    if (row.state == -1) {
        g_SpriteIgnoreCull = value == 0;
        return;
    }
    // The cast is sound only because both negative markers have returned above.
    g_States.SetRenderState(uint32_t(row.state), value);
}

// ---- multi-value setters -----------------------------------------------------------

void F_SetFog(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Takes either four arguments or one array of four. MultiArgs does not fit, since it reads
    // every value as an integer and start and end must keep their fractions.
    VXSetReal(&result, -1);
    const char* count = "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))";
    int enable = 0;
    uint32_t colour = 0;
    float start = 0, end = 0;
    if (argc == 1 && ArrayOf(&args[0]) != nullptr) {
        const RefDynamicArrayOfRValue* a = args[0].pRefArray;
        // Exactly four elements are required, because all of them are read below even when the
        // first one turns fog off.
        if (a->length != 4) return VXError("gpu_set_fog() - invalid array (must be 4 values)");
        enable = INT32_RValue(&a->m_Array[0]);
        colour = uint32_t(INT32_RValue(&a->m_Array[1]));
        start = float(REAL_RValue_Ex(&a->m_Array[2]));
        end = float(REAL_RValue_Ex(&a->m_Array[3]));
    } else if (argc == 4) {
        enable = VXGetInt32(args, 0);
        colour = uint32_t(VXGetInt32(args, 1));
        start = VXGetFloat(args, 2);
        end = VXGetFloat(args, 3);
    } else {
        return VXError("%s", count);
    }
    g_States.SetRenderState(eRS_FogEnable, uint32_t(enable));
    // Turning fog off changes just the enable state. The colour and distances set earlier remain
    // and are what gpu_get_fog still returns.
    if (enable == 0) return;
    // Drops whatever the script put in the top byte and passes a fixed alpha of 255, so fog colour
    // never carries a script-supplied alpha.
    g_States.SetRenderState(eRS_FogColor, GR_Color_To_D3DColor(colour & 0xFFFFFF, 255));
    // Start and end must be stored as float bits, since F_GetFog decodes them with BitsFloat. A
    // plain cast of 100.0 to an integer would read back as a tiny fraction.
    g_States.SetRenderState(eRS_FogStart, FloatBits(start));
    g_States.SetRenderState(eRS_FogEnd, FloatBits(end));
}

// Writes the four factors and the separate-alpha flag together, so no caller leaves an alpha
// factor from an earlier mode behind. It does not touch the blend equations; a caller that needs a
// certain equation sets it as well.
void SetBlend(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha, bool separate) {
    g_States.SetRenderState(eRS_SrcBlend, src);
    g_States.SetRenderState(eRS_DestBlend, dest);
    g_States.SetRenderState(eRS_SrcBlendAlpha, srcAlpha);
    g_States.SetRenderState(eRS_DestBlendAlpha, destAlpha);
    g_States.SetRenderState(eRS_SeparateAlphaBlendEnable, separate ? 1 : 0);
}

// Selects one of six fixed combinations of factors and equation. Alpha uses the same factors and
// equation as colour, and the separate flag is cleared.
void F_SetBlendMode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    if (argc != 1) return VXError("gpu_set_blendmode() - should be passed a single parameter");
    // Each row is source factor, destination factor and equation. The third number is already in
    // stored numbering and must not go through BlendEquationToState: preset 4 stores 3, which
    // gpu_get_blendequation reports as 4.
    static const uint32_t presets[6][3] = {{5, 6, 0}, {5, 2, 0}, {5, 4, 0}, {1, 4, 0}, {2, 2, 3}, {5, 2, 2}};
    int preset = VXGetInt32(args, 0);
    // An unknown preset is no error: -1 or 6 falls back to row 0, and this also keeps the index
    // inside the table.
    if (preset < 0 || preset > 5) preset = 0;
    const uint32_t* p = presets[preset];
    SetBlend(p[0], p[1], p[0], p[1], false);
    // The equation is written for every preset, so going from preset 4 to preset 0 puts it back
    // from 3 to 0.
    g_States.SetRenderState(eRS_BlendOp, p[2]);
    g_States.SetRenderState(eRS_BlendOpAlpha, p[2]);
}

// Uses the same two factors for colour and alpha and leaves the equations alone. The array form
// accepts two or more elements and reads the first two, so the four-value array of
// gpu_get_blendmode_ext_sepalpha also passes.
void F_SetBlendModeExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    int v[2];
    if (!MultiArgs(argc, args, 2, true, "gpu_set_blendmode_ext() - should be passed two parameters",
                   "gpu_set_blendmode_ext() - invalid array (must be 2 values)", v))
        return;
    SetBlend(uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[0]), uint32_t(v[1]), false);
}

// Order is source, destination, source alpha, destination alpha, as returned by
// gpu_get_blendmode_ext_sepalpha, so its array can be handed straight back. Here the array must
// hold exactly four values.
void F_SetBlendModeExtSepalpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    int v[4];
    if (!MultiArgs(argc, args, 4, false, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                   "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)", v))
        return;
    SetBlend(uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]), uint32_t(v[3]), true);
}

// Sets one equation for both colour and alpha. The separate flag it clears is the one SetBlend
// writes too, so whichever blend setter ran last decides it.
void F_SetBlendEquation(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    if (argc != 1) return VXError("gpu_set_blendequation() - should be passed a single parameter");
    const uint32_t e = BlendEquationToState(VXGetInt32(args, 0));
    g_States.SetRenderState(eRS_BlendOp, e);
    g_States.SetRenderState(eRS_BlendOpAlpha, e);
    g_States.SetRenderState(eRS_SeparateAlphaBlendEnable, 0);
}

// Converts each equation on its own and raises the separate flag. For arguments (1, 3) the stored
// pair is 0 and 1.
void F_SetBlendEquationSepalpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    if (argc != 2) return VXError("gpu_set_blendequation() - should be passed two parameters");
    g_States.SetRenderState(eRS_BlendOp, BlendEquationToState(VXGetInt32(args, 0)));
    g_States.SetRenderState(eRS_BlendOpAlpha, BlendEquationToState(VXGetInt32(args, 1)));
    g_States.SetRenderState(eRS_SeparateAlphaBlendEnable, 1);
}

void F_SetColourWriteEnable(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    int v[4];
    if (!MultiArgs(argc, args, 4, false, "gpu_set_colourwriteenable() - should be passed four parameters",
                   "gpu_set_colourwriteenable() - invalid array (must be 4 values)", v))
        return;
    // Packs the four switches into bits 0 to 3 in argument order, any non-zero value counting as
    // on: (1, 1, 1, 0) gives 7. F_GetColourWriteEnable unpacks the same layout.
    g_States.SetRenderState(eRS_ColorWriteEnable, (v[0] != 0 ? 1u : 0u) | (v[1] != 0 ? 2u : 0u) | (v[2] != 0 ? 4u : 0u) |
                                                      (v[3] != 0 ? 8u : 0u));
}

// ---- sampler setters ---------------------------------------------------------------

enum eSamplerRead { kLinear, kRepeat, kSamplerInt, kSamplerFloat, kAniso };
// One row serves two script functions, the one for all stages and the one for a single stage, each
// with its own count message.
struct SSamplerSetter {
    uint32_t state, second;  // second: a second state set alike, or eSamp_MAX
    eSamplerRead read;
    const char* allMessage;
    const char* stageMessage;
};
// InitGpuStateFunctions refers to these rows by plain number, 0 for the filter up to 7 for mip
// enable. kSamplerGetters follows the same order, so insert a new row at the end of both tables or
// renumber every registration.
constexpr SSamplerSetter kSamplerSetters[] = {
    {eSamp_MagFilter, eSamp_MinFilter, kLinear, "gpu_set_texfilter() - should be passed a single parameter",
     "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
    {eSamp_AddressU, eSamp_AddressV, kRepeat, "gpu_set_texrepeat() - should be passed a single parameter",
     "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
    {eSamp_MipFilter, eSamp_MAX, kSamplerInt, "gpu_set_texmipfilter() - should be passed a single parameter",
     "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"},
    {eSamp_MipMapLODBias, eSamp_MAX, kSamplerFloat, "gpu_set_texmipbias() - should be passed a single parameter",
     "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
    {eSamp_MinMip, eSamp_MAX, kSamplerFloat, "gpu_set_texminmip() - should be passed a single parameter",
     "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"},
    {eSamp_MaxMip, eSamp_MAX, kSamplerFloat, "gpu_set_texmaxmip() - should be passed a single parameter",
     "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"},
    {eSamp_MaxAniso, eSamp_MAX, kAniso, "gpu_set_texmaxaniso() - should be passed a single parameter",
     "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
    {eSamp_MipEnable, eSamp_MAX, kSamplerInt, "gpu_set_texmipenable() - should be passed a single parameter",
     "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"},
};

// With Stage the arguments are (stage, value) and one stage changes; without it the single value
// goes to every stage. The value is decoded once and then written in the loop below.
template <int Row, bool Stage>
void F_SetSampler(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const SSamplerSetter& row = kSamplerSetters[Row];
    VXSetReal(&result, -1);
    if (argc != (Stage ? 2 : 1)) return VXError("%s", Stage ? row.stageMessage : row.allMessage);
    const int stage = Stage ? VXGetInt32(args, 0) : 0;
    const int at = Stage ? 1 : 0;
    uint32_t value = 0;
    switch (row.read) {
    case kLinear: value = VXGetBool(args, at) ? 1 : 0; break;
    // The address state is inverted with respect to the script: repeat true is stored as 0 and
    // false as 1. F_GetSampler tests for 0 to match.
    case kRepeat: value = VXGetBool(args, at) ? 0 : 1; break;
    case kSamplerFloat: value = FloatBits(VXGetFloat(args, at)); break;
    case kSamplerInt:
    case kAniso: value = uint32_t(VXGetInt32(args, at)); break;
    }
    // An out-of-range level is reported on the console instead of through VXError, and the old
    // setting stays. The comparison is made on the signed value so that 0 and negative numbers
    // fail the lower bound. It precedes the stage test, so a bad level is reported even for a
    // stage that does not exist.
    if (row.read == kAniso && (int(value) < 1 || int(value) > 16)) {
        dbg_csol->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16");
        return;
    }
    // A stage outside the range is ignored without an error; the call still returns -1.
    if (Stage && (stage < 0 || stage >= kMaxTextureStages)) return;
    // Both forms share this loop. Stage 3 runs it for s = 3 only; the form for all stages runs
    // from 0 up to kMaxTextureStages - 1.
    for (int s = Stage ? stage : 0; s < (Stage ? stage + 1 : kMaxTextureStages); ++s) {
        g_States.SetSamplerState(s, row.state, value);
        // The filter writes magnification and minification alike and repeat writes both address
        // axes, which is why the getters need to read only one of each pair.
        if (row.second != eSamp_MAX) g_States.SetSamplerState(s, row.second, value);
    }
}

// ---- getters -----------------------------------------------------------------------

enum eShow { kBool, kValue, kFloat, kSpriteCull, kDepth, kEquation };
// Tells F_GetRender which state to read and how to present the word. Rows shown as kSpriteCull or
// kDepth take their answer from a global, so their state is a placeholder 0.
struct SRenderGetter {
    uint32_t state;
    eShow show;
    const char* message;
};
// Row order must match the kGet enum below. It is not the order of kRenderSetters: the separate
// blend factors and the equation sit between cull mode and alpha test, so the kSet and kGet
// indices are not interchangeable.
constexpr SRenderGetter kRenderGetters[] = {
    {0, kSpriteCull, "gpu_get_sprite_cull() - shouldn't take any arguments"},
    {eRS_StencilEnable, kBool, "gpu_get_stencil_enable() - shouldn't take any arguments"},
    {eRS_StencilFunc, kValue, "gpu_get_stencil_func() - shouldn't take any arguments"},
    {eRS_StencilRef, kValue, "gpu_get_stencil_ref() - shouldn't take any arguments"},
    {eRS_StencilMask, kValue, "gpu_get_stencil_read_mask() - shouldn't take any arguments"},
    {eRS_StencilWriteMask, kValue, "gpu_get_stencil_write_mask() - shouldn't take any arguments"},
    {eRS_StencilFail, kValue, "gpu_get_stencil_fail() - shouldn't take any arguments"},
    {eRS_StencilZFail, kValue, "gpu_get_stencil_depth_fail() - shouldn't take any arguments"},
    {eRS_StencilPass, kValue, "gpu_get_stencil_pass() - shouldn't take any arguments"},
    {eRS_AlphaBlendEnable, kBool, "gpu_get_blendenable() - shouldn't take any arguments"},
    {0, kDepth, "gpu_get_depth() - shouldn't take any arguments"},
    {eRS_ZEnable, kBool, "gpu_get_ztestenable() - shouldn't take any arguments"},
    {eRS_ZFunc, kValue, "gpu_get_zfunc() - shouldn't take any arguments"},
    {eRS_ZWriteEnable, kBool, "gpu_get_zwriteenable() - shouldn't take any arguments"},
    {eRS_CullMode, kValue, "gpu_get_cullmode() - shouldn't take any arguments"},
    {eRS_SrcBlend, kValue, "gpu_get_blendmode_src() - shouldn't take any arguments"},
    {eRS_DestBlend, kValue, "gpu_get_blendmode_dest() - shouldn't take any arguments"},
    {eRS_SrcBlendAlpha, kValue, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"},
    {eRS_DestBlendAlpha, kValue, "gpu_get_blendmode_destalpha() - shouldn't take any arguments"},
    {eRS_BlendOp, kEquation, "gpu_get_blendequation() - shouldn't take any arguments"},
    {eRS_AlphaTestEnable, kBool, "gpu_get_alphatestenable() - shouldn't take any arguments"},
    {eRS_AlphaRef, kValue, "gpu_get_alphatestref() - shouldn't take any arguments"},
};
// Names for the rows of kRenderGetters, counted from 0: kGetDepth is 10 and kGetSrc is 15.
enum { kGetSpriteCull, kGetStencilEnable, kGetStencilFunc, kGetStencilRef, kGetStencilReadMask, kGetStencilWriteMask,
       kGetStencilFail, kGetStencilDepthFail, kGetStencilPass, kGetBlendEnable, kGetDepth, kGetZTest, kGetZFunc,
       kGetZWrite, kGetCullMode, kGetSrc, kGetDest, kGetSrcAlpha, kGetDestAlpha, kGetEquation, kGetAlphaTest,
       kGetAlphaRef };

// Counterpart of F_SetRender. It answers from the words held by g_States and makes no OpenGL query
// here, so a script sees a value as soon as it has been set.
template <int Row>
void F_GetRender(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    const SRenderGetter& row = kRenderGetters[Row];
    // A wrong argument count leaves 0, where the setters leave -1.
    VXSetReal(&result, 0);
    if (argc != 0) return VXError("%s", row.message);
    // Read for every row; the kSpriteCull and kDepth cases below ignore the word.
    const uint32_t v = g_States.GetRenderState(row.state);
    switch (row.show) {
    case kBool: return VXSetReal(&result, v != 0 ? 1 : 0);
    // The word is shown unsigned: a stencil mask set to -1 reads back as 4294967295. A double
    // holds every 32-bit integer exactly.
    case kValue: return VXSetReal(&result, double(v));
    case kFloat: return VXSetReal(&result, double(BitsFloat(v)));
    case kSpriteCull: return VXSetReal(&result, g_SpriteIgnoreCull ? 0 : 1);
    case kDepth: return VXSetReal(&result, double(GR_Depth));
    case kEquation: return VXSetReal(&result, BlendEquationFromState(v));
    }
}

// Returns [enable, colour, start, end], the order gpu_set_fog takes. It does not look at its
// argument count, and it gives all four values even while fog is off.
void F_GetFog(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const double v[4] = {g_States.GetRenderState(eRS_FogEnable) != 0 ? 1.0 : 0.0,
                         double(g_States.GetRenderState(eRS_FogColor)),
                         double(BitsFloat(g_States.GetRenderState(eRS_FogStart))),
                         double(BitsFloat(g_States.GetRenderState(eRS_FogEnd)))};
    NewArray(result, v, 4);
}

// Recovers a preset number from the stored factors alone; the equation is not consulted. The
// answer is -1 when colour and alpha factors differ or when the pair matches none of the four
// tested below.
void F_GetBlendMode(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    VXSetReal(&result, -1);
    if (argc != 0) return VXError("gpu_get_blendmode() - shouldn't take any arguments");
    const uint32_t src = g_States.GetRenderState(eRS_SrcBlend), dest = g_States.GetRenderState(eRS_DestBlend);
    if (src != g_States.GetRenderState(eRS_SrcBlendAlpha) || dest != g_States.GetRenderState(eRS_DestBlendAlpha)) return;
    int preset = -1;
    if (src == 5 && dest == 6) preset = 0;
    if (src == 5 && dest == 2) preset = 1;
    if (src == 5 && dest == 4) preset = 2;
    if (src == 1 && dest == 4) preset = 3;
    VXSetReal(&result, preset);
}

// Getters of several states as a new array.
template <int N>
void StatesArray(RValue& result, int argc, const char* message, const uint32_t (&states)[N], bool equations) {
    // N is deduced from the braced list of states at the call, so the buffer and the script array
    // always have its length. After a wrong count the result is the number -1 and not an array.
    // With equations set, each word is turned back into script numbering.
    VXSetReal(&result, -1);
    if (argc != 0) return VXError("%s", message);
    double v[N];
    for (int i = 0; i < N; ++i) {
        const uint32_t s = g_States.GetRenderState(states[i]);
        v[i] = equations ? BlendEquationFromState(s) : double(s);
    }
    NewArray(result, v, N);
}

void F_GetBlendModeExt(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    StatesArray(result, argc, "gpu_get_blendmode_ext() - shouldn't take any arguments", {eRS_SrcBlend, eRS_DestBlend}, false);
}
void F_GetBlendModeExtSepalpha(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    StatesArray(result, argc, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments",
                {eRS_SrcBlend, eRS_DestBlend, eRS_SrcBlendAlpha, eRS_DestBlendAlpha}, false);
}
// Reports both equations in script numbering: stored 0 and 1 come back as [1, 3], the form the
// matching setter accepts as two arguments.
void F_GetBlendEquationSepalpha(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    StatesArray(result, argc, "gpu_get_blendequation_sepalpha() - shouldn't take any arguments",
                {eRS_BlendOp, eRS_BlendOpAlpha}, true);
}

void F_GetColourWriteEnable(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    VXSetReal(&result, 0);
    if (argc != 0) return VXError("gpu_get_colorwriteenable_r() - shouldn't take any arguments");
    const uint32_t mask = g_States.GetRenderState(eRS_ColorWriteEnable);
    // Splits the mask into four numbers of 0 or 1, lowest bit first: 7 gives [1, 1, 1, 0], which
    // the setter accepts as an array.
    const double v[4] = {double(mask & 1), double((mask >> 1) & 1), double((mask >> 2) & 1), double((mask >> 3) & 1)};
    NewArray(result, v, 4);
}

// The fallback is the answer for a wrong count or a stage out of range: 0 for the two yes-or-no
// rows, -1 for the others.
struct SSamplerGetter {
    uint32_t state;
    eSamplerRead read;  // kLinear: 1 when 1; kRepeat: 1 when 0
    double fallback;
    const char* message;
    const char* stageMessage;
};
// Same row order as kSamplerSetters, since the registrations use the same numbers for both.
// Anisotropy is read as a plain integer here; its range matters only when setting.
constexpr SSamplerGetter kSamplerGetters[] = {
    {eSamp_MagFilter, kLinear, 0, "gpu_get_texfilter() - shouldn't take any arguments",
     "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
    {eSamp_AddressU, kRepeat, 0, "gpu_get_texrepeat() - shouldn't take any arguments",
     "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
    {eSamp_MipFilter, kSamplerInt, -1, "gpu_get_texmipfilter() - shouldn't take any arguments",
     "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"},
    {eSamp_MipMapLODBias, kSamplerFloat, -1, "gpu_get_texmipbias() - shouldn't take any parameters",
     "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"},
    {eSamp_MinMip, kSamplerFloat, -1, "gpu_get_texminmip() - shouldn't take any parameters",
     "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
    {eSamp_MaxMip, kSamplerFloat, -1, "gpu_get_texmaxmip() - shouldn't take any parameters",
     "gpu_get_texmaxmip_ext() - should take stage index"},
    {eSamp_MaxAniso, kSamplerInt, -1, "gpu_get_texmaxaniso() - shouldn't take any parameters",
     "gpu_get_texmaxaniso_ext() - should take stage index"},
    {eSamp_MipEnable, kSamplerInt, -1, "gpu_get_texmipenable() - shouldn't take any parameters",
     "gpu_get_texmipenable_ext() - should take stage index"},
};

// Without Stage the answer comes from stage 0 alone, so it does not show that other stages were
// given different values through the _ext setters.
template <int Row, bool Stage>
void F_GetSampler(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const SSamplerGetter& row = kSamplerGetters[Row];
    VXSetReal(&result, row.fallback);
    if (argc != (Stage ? 1 : 0)) return VXError("%s", Stage ? row.stageMessage : row.message);
    const int stage = Stage ? VXGetInt32(args, 0) : 0;
    if (stage < 0 || stage >= kMaxTextureStages) return;
    const uint32_t v = g_States.GetSamplerState(stage, row.state);
    switch (row.read) {
    // Only the exact value 1 counts as linear; any other stored filter value gives 0.
    case kLinear: return VXSetReal(&result, v == 1 ? 1 : 0);
    case kRepeat: return VXSetReal(&result, v == 0 ? 1 : 0);
    case kSamplerFloat: return VXSetReal(&result, double(BitsFloat(v)));
    default: return VXSetReal(&result, double(v));
    }
}

// ---- whole state, scissor ----------------------------------------------------------

void F_PushState(RValue&, CInstance*, CInstance*, int, RValue*) { g_States.SaveStates(); }
void F_PopState(RValue&, CInstance*, CInstance*, int, RValue*) { g_States.RestoreStates(false); }

// Shows a stored word as a script number. Without the float case a state of 1.0 would appear as
// 1065353216. StateWord is the inverse.
double StateNumber(uint32_t word, bool isFloat) { return isFloat ? double(BitsFloat(word)) : double(word); }

// Copies the named states into a new ds_map that gpu_set_state can read back. Every call creates
// another map and nothing here destroys it; the script gets the index and with it the duty to free
// the map.
void F_GetState(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, -1);
    // Held until return, so the map found by index cannot be changed under the map lock while it
    // is being filled.
    DS_AutoMutex lock;
    const int index = CreateDsMap(0);
    CDS_Map* map = GetDsMap(index);
    if (map == nullptr) return;
    for (const SStateName& s : g_SaveRenderStates)
        map->Add(s.key, StateNumber(g_States.GetRenderState(s.state), s.isFloat), nullptr);
    for (const SStateName& s : g_SaveSamplerStates) {
        for (int stage = 0; stage < kMaxTextureStages; ++stage) {
            // Sampler entries are keyed by name plus stage number, so a name "abc" gives "abc0",
            // "abc1" and so on. The text must fit in 31 characters: snprintf would cut a longer
            // one, losing the stage digit and making the stages share a key.
            char key[32];
            std::snprintf(key, sizeof key, "%s%d", s.key, stage);
            map->Add(key, StateNumber(g_States.GetSamplerState(stage, s.state), s.isFloat), nullptr);
        }
    }
    VXSetReal(&result, index);
}

// Turns a map value into the word to store, by the same isFloat flag that StateNumber used on the
// way out; the two must agree for a saved state to return unchanged.
uint32_t StateWord(const RValue* value, bool isFloat) {
    return isFloat ? FloatBits(float(REAL_RValue_Ex(value))) : uint32_t(INT32_RValue(value));
}

// Applies whatever states the map names and leaves the rest as they are, so a script may pass a
// small map of its own. Unknown names are passed over without an error.
void F_SetState(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    if (argc != 1) return VXError("gpu_set_state() - wrong number of arguments - should take ds_map");
    DS_AutoMutex lock;
    CDS_Map* map = GetDsMap(VXGetInt32(args, 0));
    if (map == nullptr) return VXError("gpu_set_state() - ds_map index is invalid");
    // The walk works with pointers into the map, so the lock taken above has to cover the whole
    // loop.
    for (const RValue* key = map->FindFirst(); key != nullptr; key = map->FindNext(key)) {
        const char* text = (key->kind & KIND_MASK) == VALUE_STRING ? RValueText(key) : nullptr;
        const MapStore* entry = map->Find(key);
        // Entries whose key is not a string cannot name a state and are skipped.
        if (text == nullptr || entry == nullptr) continue;
        bool done = false;
        for (const SStateName& s : g_SaveRenderStates) {
            // Render names must match in full, and they are tried before the sampler names, which
            // match by prefix only.
            if (std::strcmp(text, s.key) != 0) continue;
            g_States.SetRenderState(s.state, StateWord(&entry->m_value, s.isFloat));
            done = true;
            break;
        }
        if (done) continue;
        for (const SStateName& s : g_SaveSamplerStates) {
            const size_t n = std::strlen(s.key);
            // Compares only the length of the name, since a stage number may follow. The first
            // matching row wins, so no sampler name should be the beginning of a later one; the
            // later one would never be reached.
            if (std::strncmp(text, s.key, n) != 0) continue;
            // The stage is the run of digits after the key (none: stage 0; a
            // sign or a space is no digit). Past 7 the manager ignores it.
            int stage = 0;
            // The bound on stage ends the loop once the number is past the limit, so a long run of
            // digits cannot overflow the int: with a limit of 8, "99999" stops at 9. Text after
            // the digits is ignored.
            for (const char* d = text + n; *d >= '0' && *d <= '9' && stage <= kMaxTextureStages; ++d)
                stage = stage * 10 + (*d - '0');
            g_States.SetSamplerState(stage, s.state, StateWord(&entry->m_value, s.isFloat));
            break;
        }
    }
}

// Accepts a struct with x, y, w and h, as gpu_get_scissor returns, or four separate numbers. The
// result is left untouched.
void F_SetScissor(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // Must come before the rectangle changes, so that drawing still waiting in the batch is
    // clipped by the old one. It runs even if the arguments turn out to be unusable.
    Graphics::Flush();
    int r[4];
    if (argc >= 1 && (args[0].kind & KIND_MASK) == VALUE_OBJECT && args[0].pObj != nullptr) {
        static const char* const names[4] = {"x", "y", "w", "h"};
        const RValue* members[4];
        // All four members are looked up before any is used, so a struct lacking one of them
        // leaves the scissor as it was.
        for (int i = 0; i < 4; ++i)
            if ((members[i] = args[0].pObj->FindValue(names[i])) == nullptr) return;
        for (int i = 0; i < 4; ++i) r[i] = INT32_RValue(members[i]);
    } else if (argc == 4) {
        for (int i = 0; i < 4; ++i) r[i] = VXGetInt32(args, i);
    } else {
        return;  // neither a struct nor four values: nothing to read
    }
    Graphics::ScissorRect(r[0], r[1], r[2], r[3]);
}

// Builds a new struct whose member names are the ones gpu_set_scissor looks for, so a script can
// save the rectangle and hand it back later.
void F_GetScissor(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // The result's former content is released before it is turned into an object; the constructor
    // then gives it the pObj that the members are added to.
    FREE_RValue(&result);
    VXSetInstance(&result);
    JS_GenericObjectConstructor(result, nullptr, nullptr, 0, nullptr);
    static const char* const names[4] = {"x", "y", "w", "h"};
    for (int i = 0; i < 4; ++i) result.pObj->Add(names[i], double(g_scissorRect[i]), 0);
}

}  // namespace

// Binds each script name to its routine. Several names share one routine, such as the color and
// colour spellings or texfilter and tex_filter, so a change to a row affects all of its names.
void InitGpuStateFunctions() {
    auto add = [](const char* name, TRoutine fn, int argc) { Function_Add(name, fn, argc, false); };
    add("gpu_set_sprite_cull", F_SetRender<kSetSpriteCull>, 1);
    add("gpu_set_stencil_enable", F_SetRender<kSetStencilEnable>, 1);
    add("gpu_set_stencil_func", F_SetRender<kSetStencilFunc>, 1);
    add("gpu_set_stencil_ref", F_SetRender<kSetStencilRef>, 1);
    add("gpu_set_stencil_read_mask", F_SetRender<kSetStencilReadMask>, 1);
    add("gpu_set_stencil_write_mask", F_SetRender<kSetStencilWriteMask>, 1);
    add("gpu_set_stencil_fail", F_SetRender<kSetStencilFail>, 1);
    add("gpu_set_stencil_depth_fail", F_SetRender<kSetStencilDepthFail>, 1);
    add("gpu_set_stencil_pass", F_SetRender<kSetStencilPass>, 1);
    add("gpu_set_blendenable", F_SetRender<kSetBlendEnable>, 1);
    add("gpu_set_depth", F_SetRender<kSetDepth>, 1);
    add("gpu_set_ztestenable", F_SetRender<kSetZTest>, 1);
    add("gpu_set_zfunc", F_SetRender<kSetZFunc>, 1);
    add("gpu_set_zwriteenable", F_SetRender<kSetZWrite>, 1);
    // The count is -1 for the routines that take either one array or struct or several separate
    // values; they check the count themselves.
    add("gpu_set_fog", F_SetFog, -1);
    add("gpu_set_cullmode", F_SetRender<kSetCullMode>, 1);
    add("gpu_set_blendmode", F_SetBlendMode, 1);
    add("gpu_set_blendmode_ext", F_SetBlendModeExt, -1);
    add("gpu_set_blendmode_ext_sepalpha", F_SetBlendModeExtSepalpha, -1);
    add("gpu_set_blendequation", F_SetBlendEquation, 1);
    add("gpu_set_blendequation_sepalpha", F_SetBlendEquationSepalpha, 2);
    add("gpu_set_colorwriteenable", F_SetColourWriteEnable, -1);
    add("gpu_set_colourwriteenable", F_SetColourWriteEnable, -1);
    add("gpu_set_alphatestenable", F_SetRender<kSetAlphaTest>, 1);
    add("gpu_set_alphatestref", F_SetRender<kSetAlphaRef>, 1);
    // The first template argument is the row in kSamplerSetters, the second tells whether a stage
    // comes first. The registered count must agree with it: 1 for all stages, 2 for the _ext form.
    add("gpu_set_texfilter", F_SetSampler<0, false>, 1);
    add("gpu_set_texfilter_ext", F_SetSampler<0, true>, 2);
    add("gpu_set_texrepeat", F_SetSampler<1, false>, 1);
    add("gpu_set_texrepeat_ext", F_SetSampler<1, true>, 2);
    add("gpu_set_tex_filter", F_SetSampler<0, false>, 1);
    add("gpu_set_tex_filter_ext", F_SetSampler<0, true>, 2);
    add("gpu_set_tex_repeat", F_SetSampler<1, false>, 1);
    add("gpu_set_tex_repeat_ext", F_SetSampler<1, true>, 2);
    add("gpu_set_tex_mip_filter", F_SetSampler<2, false>, 1);
    add("gpu_set_tex_mip_filter_ext", F_SetSampler<2, true>, 2);
    add("gpu_set_tex_mip_bias", F_SetSampler<3, false>, 1);
    add("gpu_set_tex_mip_bias_ext", F_SetSampler<3, true>, 2);
    add("gpu_set_tex_min_mip", F_SetSampler<4, false>, 1);
    add("gpu_set_tex_min_mip_ext", F_SetSampler<4, true>, 2);
    add("gpu_set_tex_max_mip", F_SetSampler<5, false>, 1);
    add("gpu_set_tex_max_mip_ext", F_SetSampler<5, true>, 2);
    add("gpu_set_tex_max_aniso", F_SetSampler<6, false>, 1);
    add("gpu_set_tex_max_aniso_ext", F_SetSampler<6, true>, 2);
    add("gpu_set_tex_mip_enable", F_SetSampler<7, false>, 1);
    add("gpu_set_tex_mip_enable_ext", F_SetSampler<7, true>, 2);
    add("gpu_get_sprite_cull", F_GetRender<kGetSpriteCull>, 0);
    add("gpu_get_stencil_enable", F_GetRender<kGetStencilEnable>, 0);
    add("gpu_get_stencil_func", F_GetRender<kGetStencilFunc>, 0);
    add("gpu_get_stencil_ref", F_GetRender<kGetStencilRef>, 0);
    add("gpu_get_stencil_read_mask", F_GetRender<kGetStencilReadMask>, 0);
    add("gpu_get_stencil_write_mask", F_GetRender<kGetStencilWriteMask>, 0);
    add("gpu_get_stencil_fail", F_GetRender<kGetStencilFail>, 0);
    add("gpu_get_stencil_depth_fail", F_GetRender<kGetStencilDepthFail>, 0);
    add("gpu_get_stencil_pass", F_GetRender<kGetStencilPass>, 0);
    add("gpu_get_blendenable", F_GetRender<kGetBlendEnable>, 0);
    add("gpu_get_depth", F_GetRender<kGetDepth>, 0);
    add("gpu_get_ztestenable", F_GetRender<kGetZTest>, 0);
    add("gpu_get_zfunc", F_GetRender<kGetZFunc>, 0);
    add("gpu_get_zwriteenable", F_GetRender<kGetZWrite>, 0);
    add("gpu_get_fog", F_GetFog, 0);
    add("gpu_get_cullmode", F_GetRender<kGetCullMode>, 0);
    add("gpu_get_blendmode", F_GetBlendMode, 0);
    add("gpu_get_blendmode_ext", F_GetBlendModeExt, 0);
    add("gpu_get_blendmode_ext_sepalpha", F_GetBlendModeExtSepalpha, 0);
    add("gpu_get_blendmode_src", F_GetRender<kGetSrc>, 0);
    add("gpu_get_blendmode_dest", F_GetRender<kGetDest>, 0);
    add("gpu_get_blendmode_srcalpha", F_GetRender<kGetSrcAlpha>, 0);
    add("gpu_get_blendmode_destalpha", F_GetRender<kGetDestAlpha>, 0);
    add("gpu_get_blendequation", F_GetRender<kGetEquation>, 0);
    add("gpu_get_blendequation_sepalpha", F_GetBlendEquationSepalpha, 0);
    add("gpu_get_colorwriteenable", F_GetColourWriteEnable, 0);
    add("gpu_get_colourwriteenable", F_GetColourWriteEnable, 0);
    add("gpu_get_alphatestenable", F_GetRender<kGetAlphaTest>, 0);
    add("gpu_get_alphatestref", F_GetRender<kGetAlphaRef>, 0);
    // Row numbers here index kSamplerGetters. The _ext forms take one argument, the stage; the
    // others take none.
    add("gpu_get_texfilter", F_GetSampler<0, false>, 0);
    add("gpu_get_texfilter_ext", F_GetSampler<0, true>, 1);
    add("gpu_get_texrepeat", F_GetSampler<1, false>, 0);
    add("gpu_get_texrepeat_ext", F_GetSampler<1, true>, 1);
    add("gpu_get_tex_filter", F_GetSampler<0, false>, 0);
    add("gpu_get_tex_filter_ext", F_GetSampler<0, true>, 1);
    add("gpu_get_tex_repeat", F_GetSampler<1, false>, 0);
    add("gpu_get_tex_repeat_ext", F_GetSampler<1, true>, 1);
    add("gpu_get_tex_mip_filter", F_GetSampler<2, false>, 0);
    add("gpu_get_tex_mip_filter_ext", F_GetSampler<2, true>, 1);
    add("gpu_get_tex_mip_bias", F_GetSampler<3, false>, 0);
    add("gpu_get_tex_mip_bias_ext", F_GetSampler<3, true>, 1);
    add("gpu_get_tex_min_mip", F_GetSampler<4, false>, 0);
    add("gpu_get_tex_min_mip_ext", F_GetSampler<4, true>, 1);
    add("gpu_get_tex_max_mip", F_GetSampler<5, false>, 0);
    add("gpu_get_tex_max_mip_ext", F_GetSampler<5, true>, 1);
    add("gpu_get_tex_max_aniso", F_GetSampler<6, false>, 0);
    add("gpu_get_tex_max_aniso_ext", F_GetSampler<6, true>, 1);
    add("gpu_get_tex_mip_enable", F_GetSampler<7, false>, 0);
    add("gpu_get_tex_mip_enable_ext", F_GetSampler<7, true>, 1);
    add("gpu_push_state", F_PushState, 0);
    add("gpu_pop_state", F_PopState, 0);
    add("gpu_get_state", F_GetState, 0);
    add("gpu_set_state", F_SetState, 1);
    add("gpu_set_scissor", F_SetScissor, -1);
    add("gpu_get_scissor", F_GetScissor, 0);
}
