/*
 * Turns shader records of the game data into GL programs and lets scripts choose one and set its
 * uniforms. Loading parses the chunk into a table, then builds each record's program and looks up
 * its built-in uniforms. Choosing a shader only stores a request and a dirty flag; applying it
 * submits the batch, makes the shader the one in force and fills its matrix and lighting uniforms.
 * Uniform writers address the shader in force, not the requested one, so the script built-ins
 * apply a pending request before they write. The table owns the records, while the two shader
 * pointers merely borrow from it.
 */
#include "runtime/gfx/user_shaders.h"

#include <algorithm>
#include <cstring>

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/matrix_functions.h"
#include "runtime/gfx/shader_manager.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_refs.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"

// Owned table of owned records, indexed by shader id. A slot may be null, so a valid index does
// not promise a shader.
Shader** g_ShaderArray = nullptr;
int g_ShaderTotal = 0;
Shader* g_NextActiveUserShader = nullptr;
Shader* g_ActiveUserShader = nullptr;
// The functions here keep this equal to "requested differs from in force", and clear it when a
// request is applied or the table is freed.
bool g_ShaderDirty = false;

namespace {

// Indexed by eShaderHandle, so the order must match that enum and the count must fit
// Shader::handles. A swapped pair would send one uniform's values to another.
const char* const kHandleNames[SH_Count] = {
    "kv_Matrices",        "kv_Lights_Direction", "kv_Lights_PosRange", "kv_Lights_Colour", "kv_AmbientColour",
    "kv_LightingEnabled", "kv_VS_FogEnabled",    "kv_PS_FogEnabled",   "kv_FogStart",      "kv_RcpFogRange",
    "kv_FogColour",       "kv_AlphaTestEnabled", "kv_AlphaRefValue"};

// Reads of the image, every one checked (offsets count from the image start).
struct SImage {
    const uint8_t* base;
    size_t length;

    bool U32(uint64_t at, uint32_t* out) const {
        // Offsets are 64-bit, so a 32-bit record offset near the top of its range plus a field
        // offset cannot wrap round and pass the test. The copy by memcpy also allows unaligned
        // offsets.
        if (at + 4 > length) return false;
        std::memcpy(out, base + at, 4);
        return true;
    }
    // A zero-terminated text at `at`; 0 gives none.
    bool Text(uint32_t at, const char** out) const {
        *out = nullptr;
        if (at == 0) return true;
        if (at >= length) return false;
        // The terminator must lie inside the image; otherwise a later strcmp or the shader build
        // could read past its end.
        const void* end = std::memchr(base + at, 0, length - at);
        if (end == nullptr) return false;
        *out = reinterpret_cast<const char*>(base + at);
        return true;
    }
    bool TextAt(uint64_t slot, const char** out) const {
        uint32_t at;
        return U32(slot, &at) && Text(at, out);
    }
};

// Fills `s` from the record at `r`: name at +0, kind at +4, eight text offsets from +8, attribute
// count at +40 and the attribute name offsets from +44. With two attributes, the optional part
// starts at +52 with its version, and its four offset and size pairs start at +56. On false, `s`
// may be half filled, and the caller deletes it.
bool ParseRecord(const SImage& im, uint32_t r, int index, Shader* s) {
    uint32_t kind, count;
    s->id = index;
    if (!im.TextAt(r, &s->name) || !im.U32(uint64_t(r) + 4, &kind)) return false;
    s->kind = int32_t(kind & 0x7FFFFFFFu);
    for (int t = 0; t < 8; ++t)
        if (!im.TextAt(uint64_t(r) + 8 + 4 * t, &s->texts[t])) return false;
    if (!im.U32(uint64_t(r) + 40, &count) || int32_t(count) < 0) return false;
    const uint64_t list = uint64_t(r) + 44;
    // Checked before the allocation, so a corrupt count cannot ask for more names than the image
    // could hold.
    if (list + 4 * uint64_t(count) > im.length) return false;
    s->attributeCount = int32_t(count);
    s->attributeNames = new const char*[count + 1];
    // Text accepts offset 0 as "no text", but an attribute must have a name, so a null one fails
    // the whole record.
    for (uint32_t a = 0; a < count; ++a)
        if (!im.TextAt(list + 4 * uint64_t(a), &s->attributeNames[a]) || s->attributeNames[a] == nullptr) return false;
    // Bit 31 of the stored kind says that the optional part follows. It was masked out of s->kind
    // above, so it has to be tested on the raw value.
    if ((kind & 0x80000000u) == 0) return true;
    const uint64_t extra = list + 4 * uint64_t(count);
    uint32_t version;
    if (!im.U32(extra, &version)) return false;
    // A version of zero or less means no blobs follow. The record is still valid, and its blob
    // fields keep their null and zero defaults.
    if (int32_t(version) <= 0) return true;
    for (int b = 0; b < 4; ++b) {
        uint32_t at, size;
        if (!im.U32(extra + 4 + 8 * b, &at) || !im.U32(extra + 8 + 8 * b, &size) || int32_t(size) < 0) return false;
        if (at != 0 && (at >= im.length || uint64_t(at) + size > im.length)) return false;
        s->blobs[b] = at != 0 ? im.base + at : nullptr;
        s->blobSizes[b] = int32_t(size);
    }
    return true;
}

// The shader of an argument, or null (an index outside the table raises the
// invalid-reference error; an empty slot is accepted silently).
Shader* ShaderArg(RValue* args, int i) {
    const int index = VXGetRef(args, i, kShaderRefTag, g_ShaderTotal, nullptr);
    return GetShader(index);
}

// The result may be null even for an existing record, so the callers test it before they use the
// native tables.
GLSLShader* NativeOf(const Shader* s) { return s != nullptr ? Shader_Get(s->nativeId) : nullptr; }

// The uniform entry of a handle in the shader in force, with its program
// bound for the write; null when the write must do nothing.
const ShaderUniform* InForce(int handle) {
    // The handle is an index into the uniform table of the shader in force, whichever shader it
    // was obtained from. A handle kept from another shader may therefore be rejected by the range
    // test or name a different uniform. The value -1, given for a uniform that was not found, ends
    // here without a write.
    if (handle < 0 || g_ActiveUserShader == nullptr) return nullptr;
    GLSLShader* native = NativeOf(g_ActiveUserShader);
    if (native == nullptr || native->m_Uniforms == nullptr || handle >= native->m_UniformCount) return nullptr;
    // GL uniform calls write to the program currently bound, so it must be bound before any caller
    // sends values.
    BindShader(native->m_Program);
    return &native->m_Uniforms[handle];
}

// Writes one scalar or vector. Components beyond the uniform's width are dropped: three values for
// a two-column uniform send two. The integer form truncates toward zero, so 2.9 becomes 2. The
// calls below take a GL location, unlike the overloads of the same name further down, which take a
// handle.
bool ValueList(int handle, int count, const double (&v)[4], bool integer) {
    const ShaderUniform* u = InForce(handle);
    if (u == nullptr) return false;
    const int components = std::min(u->columns, count);
    if (integer) {
        int values[4] = {};
        for (int i = 0; i < components && i < 4; ++i) values[i] = int(v[i]);
        Shader_Set_Uniform_I(u->location, components, 1, values);
    } else {
        float values[4] = {};
        for (int i = 0; i < components && i < 4; ++i) values[i] = float(v[i]);
        Shader_Set_Uniform_F(u->location, components, 1, values);
    }
    return true;
}

// The array writers' rule; `values` holds `count` numbers of type T. A last
// element rounded up takes zeros for its missing components.
template <class T>
bool ArrayWrite(int handle, int count, const T* values) {
    const ShaderUniform* u = InForce(handle);
    if (u == nullptr || count <= 0 || values == nullptr) return false;
    // Fewer than two rows means scalars or vectors; anything else goes to the matrix path below.
    if (u->rows < 2) {
        const int columns = std::max(u->columns, 1);
        int elements = count / columns;
        // A partial last element is kept only while the uniform has room for it. For one row, four
        // columns and an array of two, 6 values give 2 elements with two zeros added, whereas 9
        // values also give 2 and the ninth is dropped.
        if (count < columns * u->rows * u->arraySize && count % columns != 0) ++elements;
        if (elements == 0) return true;
        std::vector<T> padded(size_t(elements) * size_t(columns), T(0));
        std::copy_n(values, std::min<size_t>(size_t(count), padded.size()), padded.begin());
        if constexpr (std::is_same_v<T, int>) {
            Shader_Set_Uniform_I(u->location, columns, elements, padded.data());
        } else {
            Shader_Set_Uniform_F(u->location, columns, elements, padded.data());
        }
        return true;
    }
    // Only whole matrices are sent: with 16 components, 20 values give one matrix and the last
    // four are ignored. Values are converted to float whatever T is, since GL has no integer
    // matrix uniforms.
    const int matrices = u->components > 0 ? count / u->components : 0;
    if (matrices == 0) return true;
    std::vector<float> floats(size_t(matrices) * size_t(u->components));
    for (size_t i = 0; i < floats.size(); ++i) floats[i] = float(values[i]);
    Shader_Set_Uniform_Matrix(u->location, u->rows, matrices, floats.data());
    return true;
}

// Submits the batch and applies a pending request: uniforms then go to the
// shader that draws the next vertices.
void PrepareUniformWrite() {
    Graphics::Flush();
    if (g_ShaderDirty) FlushShader();
}

// Makes the requested shader the one in force. The batch goes first, because its queued vertices
// belong to the previous shader. g_ActiveUserShader must be set before the uniform calls, as
// InForce writes through it. With no shader requested, SetShader gets null, the default texture
// stage returns to 0 and no uniforms are sent.
void ApplyRequest() {
    Graphics::Flush();
    g_ShaderDirty = false;
    g_ActiveUserShader = g_NextActiveUserShader;
    SetShader(g_ActiveUserShader);
    if (g_ActiveUserShader == nullptr) {
        g_DefaultTextureStage = 0;
        return;
    }
    g_DefaultTextureStage = g_ActiveUserShader->baseTextureStage;
    float matrices[5 * 16];
    for (int i = 0; i < 5; ++i) Graphics::GetMatrix(eMatrix(i), matrices + 16 * i);
    Shader_Set_Uniform_Matrix_N(g_ActiveUserShader->handles[SH_Matrices], 5, matrices);
    SetShaderUniforms_Lighting();
}

// Withdraws the request without touching GL. The flag is set only if a shader is in force; a
// request that was never applied simply disappears.
void ClearRequest() {
    if (g_NextActiveUserShader == nullptr) return;
    g_NextActiveUserShader = nullptr;
    g_ShaderDirty = g_ActiveUserShader != nullptr;
}

// ---- built-ins ---------------------------------------------------------------------

void F_ShaderSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
    VXKVL_shader_set(VXGetRef(args, 0, kShaderRefTag, 0, nullptr, true));
}

void F_ShaderGetName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const Shader* s = ShaderArg(args, 0);
    if (s != nullptr) VXCreateString(&result, s->name != nullptr ? s->name : "");
}

void F_ShaderReset(RValue&, CInstance*, CInstance*, int, RValue*) { VXKVL_shader_reset(); }

// Reports the requested shader, which may not be in force yet.
void F_ShaderCurrent(RValue& result, CInstance*, CInstance*, int, RValue*) {
    if (g_NextActiveUserShader == nullptr) return VXSetReal(&result, -1);
    VXSetRef(&result, kShaderRefTag, g_NextActiveUserShader->id);
}

void F_ShaderGetUniform(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const Shader* s = ShaderArg(args, 0);
    const char* name = VXGetString(args, 1);
    VXSetReal(&result, Shader_Get_Uniform_Handle(s, name));
}

void F_ShaderGetSamplerIndex(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const Shader* s = ShaderArg(args, 0);
    const char* name = VXGetString(args, 1);
    VXSetReal(&result, Shader_Get_Sampler_Index(s, name));
}

void F_ShaderSetUniformI(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    VXKVL_shader_set_uniform_i(argc, args);
}
void F_ShaderSetUniformF(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    VXKVL_shader_set_uniform_f(argc, args);
}

// The array argument of an array writer, checked before and after the
// batch is submitted; null after an error.
RefDynamicArrayOfRValue* ArrayArg(RValue* args, int minimum) {
    if ((args[1].kind & KIND_MASK) != VALUE_ARRAY) {
        VXError("Illegal argument type");
        return nullptr;
    }
    PrepareUniformWrite();
    RefDynamicArrayOfRValue* a = args[1].pRefArray;
    // Tested after the batch went out, so an array of the wrong length still submits it and
    // applies a pending request, whereas a value that is no array does neither.
    if (a == nullptr || a->length < minimum || a->length == 0) {
        VXError("Illegal array count");
        return nullptr;
    }
    return a;
}

void F_ShaderSetUniformIArray(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const int handle = VXGetInt32(args, 0);
    RefDynamicArrayOfRValue* a = ArrayArg(args, 1);
    if (a == nullptr) return;
    std::vector<int> values(size_t(a->length));
    for (int i = 0; i < a->length; ++i) values[size_t(i)] = INT32_RValue(&a->m_Array[i]);
    Shader_Set_Uniform_IA(handle, a->length, values.data());
}

void F_ShaderSetUniformFArray(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const int handle = VXGetInt32(args, 0);
    RefDynamicArrayOfRValue* a = ArrayArg(args, 1);
    if (a == nullptr) return;
    std::vector<float> values(size_t(a->length) + 4, 0.0f);  // four zeros follow for the rounding-up rule
    for (int i = 0; i < a->length; ++i) values[size_t(i)] = float(REAL_RValue_Ex(&a->m_Array[i]));
    Shader_Set_Uniform_FA(handle, a->length, values.data());
}

void F_ShaderSetUniformFBuffer(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const int handle = VXGetInt32(args, 0);
    const int index = VXGetRef(args, 1, BUFFER_REF_TAG, 0, nullptr, true);
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) return VXError("Illegal Buffer Index %d", index);
    const int offset = VXGetInt32(args, 2);
    if (offset < 0) return VXError("Illegal Buffer Offset %d", offset);
    const int count = VXGetInt32(args, 3);
    // The offset counts bytes and the count counts floats. In a 16-byte buffer, offset 8 with
    // count 2 ends exactly at 16 and passes, while count 3 would end at 20 and is refused. The
    // 64-bit sum cannot overflow for large script values. All these checks come before the batch
    // is submitted.
    if (count < 1 || int64_t(offset) + 4 * int64_t(count) > int64_t(buffer->m_size))
        return VXError("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
    PrepareUniformWrite();
    std::vector<float> values(size_t(count) + 4, 0.0f);
    for (int i = 0; i < count; ++i) {
        RValue v;
        v.val = 0;
        v.flags = 0;
        v.kind = VALUE_REAL;
        buffer->Peek(offset + 4 * i, eBuffer_F32, &v);
        values[size_t(i)] = float(REAL_RValue_Ex(&v));
        FREE_RValue(&v);
    }
    Shader_Set_Uniform_FA(handle, count, values.data());
}

// The script passes only the handle; the matrix sent is the current world matrix.
void F_ShaderSetUniformMatrix(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const int handle = VXGetInt32(args, 0);
    PrepareUniformWrite();
    float world[16];
    Graphics::GetMatrix(eMT_World, world);
    Shader_Set_Uniform_Matrix_N(handle, 1, world);
}

void F_ShaderSetUniformMatrixArray(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const int handle = VXGetInt32(args, 0);
    RefDynamicArrayOfRValue* a = ArrayArg(args, 16);
    if (a == nullptr) return;
    // Elements after the last whole matrix are ignored: 40 elements give 2 matrices and leave 8
    // unread.
    const int matrices = a->length / 16;
    std::vector<float> values(size_t(matrices) * 16);
    for (size_t i = 0; i < values.size(); ++i) values[i] = float(REAL_RValue_Ex(&a->m_Array[i]));
    Shader_Set_Uniform_Matrix_N(handle, matrices, values.data());
}

void F_ShaderIsCompiled(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const Shader* s = ShaderArg(args, 0);
    // An error text is the sole mark of failure, which is why the loader gives one to each record
    // it could not build. An empty slot counts as not compiled.
    VXSetReal(&result, s != nullptr && s->error == nullptr ? 1 : 0);
}

void F_ShadersAreSupported(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, 1); }

// The texture argument of the texture built-ins; false after the type error.
bool TextureValue(RValue* args, int i, int64_t* out) {
    const uint32_t kind = args[i].kind & KIND_MASK;
    if (kind == VALUE_REF || kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_OBJECT ||
        kind == VALUE_UNDEFINED) {
        VXError("texture_set_stage argument 2 incorrect type (ref) expecting a Number or Pointer");
        return false;
    }
    *out = VXGetPtrOrInt(args, i);
    return true;
}

void F_TextureSetStage(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const int stage = VXGetInt32(args, 0);
    int64_t value;
    if (!TextureValue(args, 1, &value)) return;
    // Vertices already queued must be drawn with the old texture, so the batch goes out before the
    // stage changes.
    Graphics::Flush();
    eTextureArg kind;
    Texture* texture = TextureFromArg(value, &kind);
    // A stage out of range is ignored without an error. This covers the -1 that
    // shader_get_sampler_index returns for an unknown sampler.
    if (stage < 0 || stage >= kTextureStages || kind == eTextureArg::Missing) return;
    Graphics::SetTexture(stage, texture);
}

template <bool Width>
void F_TextureGetTexel(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    int64_t value;
    if (!TextureValue(args, 0, &value)) return;
    eTextureArg kind;
    const Texture* texture = TextureFromArg(value, &kind);
    const int size = texture == nullptr ? 0 : Width ? texture->width : texture->height;
    // The division is done in float and then widened, so a size of 3 gives about 0.33333334, not
    // the double nearest to one third. Without a texture the answer is 1.
    VXSetReal(&result, size > 0 ? double(1.0f / float(size)) : 1.0);
}

// Values 1..4 of a value-list built-in: count given, the rest 0.
int ListValues(int argc, RValue* args, double (&v)[4]) {
    // The first argument is the handle, so argc 3 gives a count of 2 and v = {a, b, 0, 0}.
    // Arguments after the fourth value are ignored.
    const int count = std::min(argc - 1, 4);
    for (int i = 0; i < 4; ++i) v[i] = i < count ? VXGetReal(args, i + 1) : 0.0;
    return count;
}

}  // namespace

// Frees only what the record owns. The name, texts, attribute strings and blobs are borrowed, so
// the memory they point into must outlive the record.
Shader::~Shader() {
    delete[] error;
    delete[] attributeNames;
}

bool Shader_Parse(const uint8_t* chunk, size_t length, const uint8_t* base, size_t imageLength,
                  std::vector<Shader*>* out) {
    out->clear();
    const SImage im{base, imageLength};
    // The length is compared with the image first, so that the subtraction after it cannot wrap
    // below zero.
    if (chunk < base || length > imageLength || size_t(chunk - base) > imageLength - length || length < 4) return false;
    uint32_t count;
    std::memcpy(&count, chunk, 4);
    if (uint64_t(count) * 4 + 4 > length) return false;
    out->assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t r;
        std::memcpy(&r, chunk + 4 + 4 * size_t(i), 4);
        // A zero offset leaves a null slot, so later records keep their index, which is also their
        // id.
        if (r == 0) continue;
        auto* s = new Shader();
        (*out)[i] = s;
        if (!ParseRecord(im, r, int(i), s)) {
            // The failing record is already in the list, so this loop frees it together with the
            // earlier ones; deleting the null slots does nothing.
            for (Shader* made : *out) delete made;
            out->clear();
            return false;
        }
    }
    return true;
}

bool Shader_Load(const uint8_t* chunk, size_t length, const uint8_t* base, size_t imageLength) {
    std::vector<Shader*> records;
    if (!Shader_Parse(chunk, length, base, imageLength, &records)) return false;
    // The old table goes only after the new chunk has parsed completely, which is what leaves it
    // intact on failure.
    Shader_FreeAll();
    g_ShaderTotal = int(records.size());
    g_ShaderArray = g_ShaderTotal > 0 ? new Shader*[records.size()] : nullptr;
    std::copy(records.begin(), records.end(), g_ShaderArray);
    for (Shader* s : records) {
        // A record that failed with its own error text keeps it. The generic text below is for
        // failures that produced none, such as missing source or no GL context.
        if (s == nullptr || Shader_Setup(s) || s->error != nullptr) continue;
        dbg_csol->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                         s->name != nullptr ? s->name : "");
        const char text[] = "Invalid shader";
        // Allocated with new[] because the destructor uses delete[]. The size includes the
        // terminator.
        s->error = new char[sizeof text];
        std::memcpy(s->error, text, sizeof text);
    }
    return true;
}

void Shader_FreeAll() {
    for (int i = 0; i < g_ShaderTotal; ++i) delete g_ShaderArray[i];
    delete[] g_ShaderArray;
    g_ShaderArray = nullptr;
    g_ShaderTotal = 0;
    // Both pointers borrow from the table just deleted, so they must be cleared with it.
    g_NextActiveUserShader = g_ActiveUserShader = nullptr;
    g_ShaderDirty = false;
}

// Builds the program from the record's own GLSL sources. Missing or empty source, or no GL
// context, returns false with nativeId -1 and no error text.
bool Shader_Load(Shader* shader) {
    const char* vertex = shader->texts[2];
    const char* fragment = shader->texts[3];
    shader->nativeId = -1;
    if (vertex == nullptr || fragment == nullptr || *vertex == '\0' || *fragment == '\0') return false;
    if (g_GL.glCreateShader == nullptr) return false;  // no context: nothing can be built
    shader->nativeId = Shader_Add(vertex, fragment, &shader->error, shader->attributeCount, shader->attributeNames);
    return shader->nativeId >= 0;
}

bool Shader_Setup(Shader* shader) {
    if (!Shader_Load(shader)) return false;
    shader->baseTextureStage = Shader_Get_Sampler_Index(shader, "kv_BaseTexture");
    // Uniforms the program lacks get handle -1, and the writers skip those, so a shader need not
    // use all the built-in names.
    for (int i = 0; i < SH_Count; ++i) shader->handles[i] = Shader_Get_Uniform_Handle(shader, kHandleNames[i]);
    return true;
}

// Null stands both for an index outside the table and for an empty slot.
Shader* GetShader(int index) { return index >= 0 && index < g_ShaderTotal ? g_ShaderArray[index] : nullptr; }
bool ShaderExists(int index) { return GetShader(index) != nullptr; }

// Returns the first exact, case-sensitive match, or -1 for a null or unknown name.
int Shader_Find(const char* name) {
    for (int i = 0; i < g_ShaderTotal && name != nullptr; ++i)
        if (g_ShaderArray[i] != nullptr && g_ShaderArray[i]->name != nullptr &&
            std::strcmp(g_ShaderArray[i]->name, name) == 0)
            return i;
    return -1;
}

// Appends to `out` without clearing it, and leaves out empty slots.
void Shader_List(std::vector<int>& out) {
    for (int i = 0; i < g_ShaderTotal; ++i)
        if (g_ShaderArray[i] != nullptr) out.push_back(i);
}

const char* Shader_Name(int index) {
    const Shader* s = GetShader(index);
    return s != nullptr && s->name != nullptr ? s->name : "<undefined>";
}

// Puts a record at `index`, replacing the one there and growing the table if needed. Only the
// attribute name array is copied; the strings, texts and blobs stay the caller's and must outlive
// the record. No program is built here: nativeId stays -1 until Shader_Setup runs.
void AddShader(const char* name, int kind, const char* const texts[8], const uint8_t* const blobs[4],
               const int blobSizes[4], int attributeCount, const char* const* attributeNames, int index) {
    if (index < 0) return;
    if (index >= g_ShaderTotal) {
        // The trailing parentheses null every new slot. Growing from 3 slots to reach index 5
        // gives 6, with slots 3 and 4 empty.
        auto** grown = new Shader*[size_t(index) + 1]();
        if (g_ShaderTotal > 0) std::copy(g_ShaderArray, g_ShaderArray + g_ShaderTotal, grown);
        delete[] g_ShaderArray;
        g_ShaderArray = grown;
        g_ShaderTotal = index + 1;
    }
    delete g_ShaderArray[index];
    auto* s = new Shader();
    s->id = index;
    s->name = name;
    s->kind = kind & 0x7FFFFFFF;
    for (int i = 0; i < 8; ++i) s->texts[i] = texts != nullptr ? texts[i] : nullptr;
    for (int i = 0; i < 4; ++i) {
        s->blobs[i] = blobs != nullptr ? blobs[i] : nullptr;
        s->blobSizes[i] = blobSizes != nullptr ? blobSizes[i] : 0;
    }
    s->attributeCount = std::max(attributeCount, 0);
    s->attributeNames = new const char*[size_t(s->attributeCount) + 1];
    for (int i = 0; i < s->attributeCount; ++i) s->attributeNames[i] = attributeNames[i];
    g_ShaderArray[index] = s;
}

// GL finds the location, and the table is then searched for it, so the result is a table index and
// not a GL location. Matching by location also lets "name" and "name[0]" find the same array
// entry.
int Shader_Get_Uniform_Handle(const Shader* shader, const char* name) {
    const GLSLShader* native = NativeOf(shader);
    if (native == nullptr || native->m_Uniforms == nullptr || name == nullptr) return -1;
    const int location = g_GL.glGetUniformLocation(native->m_Program, name);
    if (location < 0) return -1;
    for (int i = 0; i < native->m_UniformCount; ++i)
        if (native->m_Uniforms[i].location == location) return i;
    return -1;
}

int Shader_Get_Sampler_Index(const Shader* shader, const char* name) {
    const GLSLShader* native = NativeOf(shader);
    if (native == nullptr || native->m_Samplers == nullptr || name == nullptr) return -1;
    // Returns the texture stage bound to the sampler, not its position in this list.
    for (int i = 0; i < native->m_SamplerCount; ++i)
        if (native->m_Samplers[i].name != nullptr && std::strcmp(native->m_Samplers[i].name, name) == 0)
            return native->m_Samplers[i].stage;
    return -1;
}

void Shader_Set(Shader* shader) {
    if (shader == g_NextActiveUserShader) return;
    g_NextActiveUserShader = shader;
    // Asking again for the shader in force cancels a pending change: with A in force, requesting B
    // and then A leaves nothing to apply.
    g_ShaderDirty = shader != g_ActiveUserShader;
}

void FlushShader() { ApplyRequest(); }

void SetShader(Shader* shader) { Shader_SetM(shader != nullptr ? shader->nativeId : -1); }

void SetShaderUniforms_Lighting() {
    if (g_ActiveUserShader == nullptr) return;
    const int* h = g_ActiveUserShader->handles;
    // The lowest byte comes first: 0x00804020 gives about 0.125, 0.251, 0.502 and 0.
    const float ambient[4] = {float(g_AmbientColour & 0xFF) / 255.0f, float((g_AmbientColour >> 8) & 0xFF) / 255.0f,
                              float((g_AmbientColour >> 16) & 0xFF) / 255.0f, float(g_AmbientColour >> 24) / 255.0f};
    float directions[32], colours[32], points[32];
    for (int i = 0; i < 8; ++i) {
        for (int c = 0; c < 4; ++c) {
            directions[4 * i + c] = g_Light_Direction[i][c];
            colours[4 * i + c] = g_Light_Colours[i][c];
            points[4 * i + c] = g_Light_Point[i][c];
        }
        // A light whose enable factor is 0 keeps its direction, position and colour but gets 0 in
        // the fourth component of direction and position, which is how the shader can tell that it
        // is off.
        directions[4 * i + 3] *= g_Light_Enable[i];
        points[4 * i + 3] *= g_Light_Enable[i];
    }
    Shader_Set_Uniform_FA(h[SH_AmbientColour], 4, ambient);
    Shader_Set_Uniform_FA(h[SH_LightsDirection], 32, directions);
    Shader_Set_Uniform_FA(h[SH_LightsColour], 32, colours);
    Shader_Set_Uniform_FA(h[SH_LightsPosRange], 32, points);
    Shader_Set_Uniform_B(h[SH_LightingEnabled], 1, g_LightingEnabled ? 1 : 0, 0, 0, 0);
}

// Sends the same five matrices as ApplyRequest, for the shader already in force. It does not
// submit the batch itself.
void SetShaderUniforms_Matrices() {
    if (g_ActiveUserShader == nullptr) return;
    float matrices[5 * 16];
    for (int i = 0; i < 5; ++i) Graphics::GetMatrix(eMatrix(i), matrices + 16 * i);
    Shader_Set_Uniform_Matrix_N(g_ActiveUserShader->handles[SH_Matrices], 5, matrices);
}

void SetShaderUniforms_Fog() {}
void SetShaderUniforms_AlphaTest() {}

bool Shader_Set_Uniform_I(int handle, int count, double a, double b, double c, double d) {
    return ValueList(handle, count, {a, b, c, d}, true);
}
bool Shader_Set_Uniform_B(int handle, int count, double a, double b, double c, double d) {
    return ValueList(handle, count, {a, b, c, d}, true);
}
bool Shader_Set_Uniform_F(int handle, int count, double a, double b, double c, double d) {
    return ValueList(handle, count, {a, b, c, d}, false);
}
bool Shader_Set_Uniform_IA(int handle, int count, const int* values) { return ArrayWrite(handle, count, values); }
bool Shader_Set_Uniform_FA(int handle, int count, const float* values) { return ArrayWrite(handle, count, values); }

bool Shader_Set_Uniform_Matrix_N(int handle, int matrices, const float* values) {
    const ShaderUniform* u = InForce(handle);
    // Accepts only four-column uniforms, and `values` must hold 16 floats for each matrix.
    if (u == nullptr || u->columns != 4 || matrices <= 0) return false;
    Shader_Set_Uniform_Matrix(u->location, 4, matrices, values);
    return true;
}

// An index outside the table raises an error and changes nothing. An empty slot raises none and
// keeps the current request. A request still pending is applied at the end, so no separate flush
// is needed.
void VXKVL_shader_set(int index) {
    if (index == -1) {
        ClearRequest();
    } else if (index < 0 || index >= g_ShaderTotal) {
        return VXError("Illegal shader handle");
    } else if (Shader* s = g_ShaderArray[index]) {
        Shader_Set(s);
    }
    if (g_ShaderDirty) ApplyRequest();
}

void VXKVL_shader_reset() {
    Graphics::Flush();
    if (g_NextActiveUserShader != nullptr) {
        ClearRequest();
        // The request was never applied, so dropping it is enough and there is no program to
        // leave.
        if (g_ActiveUserShader == nullptr) return;
    } else if (!g_ShaderDirty) {
        return;
    }
    ApplyRequest();
}

int VXKVL_shader_current() { return g_NextActiveUserShader != nullptr ? g_NextActiveUserShader->id : -1; }

void VXKVL_shader_set_uniform_i(int argc, RValue* args) {
    if (argc < 1) return;
    const int handle = VXGetInt32(args, 0);
    double v[4];
    const int count = ListValues(argc, args, v);
    // The batch is submitted even when only a handle was given; the write alone is skipped.
    PrepareUniformWrite();
    if (count > 0) Shader_Set_Uniform_I(handle, count, v[0], v[1], v[2], v[3]);
}

void VXKVL_shader_set_uniform_f(int argc, RValue* args) {
    if (argc < 1) return;
    const int handle = VXGetInt32(args, 0);
    double v[4];
    const int count = ListValues(argc, args, v);
    PrepareUniformWrite();
    if (count > 0) Shader_Set_Uniform_F(handle, count, v[0], v[1], v[2], v[3]);
}

// Bodies for shader built-ins a platform leaves out (not registered here).
void F_Dummy_Shader_Func(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, -1); }

void F_Function_Not_Supported(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, -1);
    VXError("Function not supported on this platform");
}

// Most bodies index `args` without testing argc, so a count here must cover the highest index its
// body reads. The two value-list writers are registered with -1 and work from argc themselves.
void InitShaderFunctions() {
    auto add = [](const char* name, TRoutine fn, int argc) { Function_Add(name, fn, argc, false); };
    add("shader_set", F_ShaderSet, 1);
    add("shader_get_name", F_ShaderGetName, 1);
    add("shader_reset", F_ShaderReset, 1);
    add("shader_current", F_ShaderCurrent, 0);
    add("shader_get_uniform", F_ShaderGetUniform, 2);
    add("shader_get_sampler_index", F_ShaderGetSamplerIndex, 2);
    add("shader_set_uniform_i", F_ShaderSetUniformI, -1);
    add("shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2);
    add("shader_set_uniform_f", F_ShaderSetUniformF, -1);
    add("shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2);
    add("shader_set_uniform_f_buffer", F_ShaderSetUniformFBuffer, 4);
    add("shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1);
    add("shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2);
    add("shader_is_compiled", F_ShaderIsCompiled, 1);
    add("shaders_are_supported", F_ShadersAreSupported, 0);
    add("texture_set_stage", F_TextureSetStage, 2);
    add("texture_get_texel_width", F_TextureGetTexel<true>, 1);
    add("texture_get_texel_height", F_TextureGetTexel<false>, 1);
}
