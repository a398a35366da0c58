/*
 * Builds vertex layouts one element at a time from script calls, gives each finished one an id and
 * keeps it in a table of 128 hash chains until it is deleted or everything is shut down. A single
 * pending format collects the elements; ending it moves it into the table, describes it for OpenGL
 * and returns a reference to script. Look-ups by id remember their last result. That cache, the
 * active format and vertex buffers hold plain pointers to a record, so deletion clears them before
 * the memory goes.
 */
#include "runtime/gfx/vertex_formats.h"

#include <cstring>

#include "runtime/core/console.h"
#include "runtime/core/hash.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/gfx/vertex_buffers.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array_ops.h"

namespace {

// A power of two, so that id & (kBuckets - 1) picks the chain.
constexpr int kBuckets = 128;
VertexFormat* g_vertexformats[kBuckets] = {};
// Formats linked into the table; the pending one is not counted. Shutdown checks that it comes
// back to 0.
int g_liveFormats = 0;
// Last result of GetVertexFormat, null after a miss. Must be cleared before the record it points
// to is freed.
VertexFormat* g_lastVF = nullptr;
// The format between begin and end, null otherwise. It is owned here and has no id until
// vertex_format_end hands it to the table.
VertexFormat* g_NewFormat = nullptr;
// Bit for the next element: 1 after begin, doubled by each add. The 32nd element takes 1 << 31 and
// the next shift gives 0, which CanAdd reads as full.
uint32_t g_FormatBit = 0;

// The fixed adds: not-started and too-many messages in the built-in's name.
bool CanAdd(const char* name) {
    if (g_NewFormat == nullptr) {
        VXError("%s(): haven't started a new format.", name);
        return false;
    }
    if (g_FormatBit == 0) {
        VXError("%s(): Too many elements", name);
        return false;
    }
    return true;
}

void AddElement(const char* name, uint32_t type, uint32_t usage) {
    if (!CanAdd(name)) return;
    g_NewFormat->Add(type, usage, g_FormatBit);
    g_FormatBit <<= 1;
}

void F_VertexFormatBegin(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    // Set before the checks, so a refused begin returns -1.
    VXSetReal(&result, -1);
    if (argc != 0) return VXError("vertex_format_begin(): Illegal argument count");
    if (g_NewFormat != nullptr)
        return VXError("vertex_format_begin(): Can't start a new format, still creating another one.");
    g_NewFormat = new VertexFormat();
    g_FormatBit = 1;
}

void F_AddPosition(RValue&, CInstance*, CInstance*, int, RValue*) {
    AddElement("vertex_format_add_position", eVT_Float2, eVU_Position);
}
void F_AddPosition3d(RValue&, CInstance*, CInstance*, int, RValue*) {
    AddElement("vertex_format_add_position_3d", eVT_Float3, eVU_Position);
}
void F_AddColour(RValue&, CInstance*, CInstance*, int, RValue*) {
    AddElement("vertex_format_add_colour", eVT_Colour, eVU_Colour);
}
void F_AddNormal(RValue&, CInstance*, CInstance*, int, RValue*) {
    AddElement("vertex_format_add_normal", eVT_Float3, eVU_Normal);
}
void F_AddTexcoord(RValue&, CInstance*, CInstance*, int, RValue*) {
    AddElement("vertex_format_add_textcoord", eVT_Float2, eVU_TexCoord);
}

void F_AddCustom(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const int type = VXGetInt32(args, 0);
    int usage = VXGetInt32(args, 1);
    // Both codes are checked before AddElement, so a bad argument leaves the pending format and
    // its next bit unchanged. An illegal type is reported ahead of a missing begin.
    if (type < 1 || type > 6) return VXError("vertex_format_add_custom(): illegal types");
    if (usage < 1 || usage > 14) return VXError("vertex_format_add_custom(): illegal usage");
    // Custom usages 5 and 6 are stored as texture coordinates and so share their usage index
    // count: a custom 5 added after one texcoord becomes texcoord index 1.
    if (usage == 5 || usage == 6) usage = eVU_TexCoord;
    AddElement("vertex_format_add_custom", uint32_t(type), uint32_t(usage));
}

void F_VertexFormatEnd(RValue& result, CInstance*, CInstance*, int, RValue*) {
    if (g_NewFormat == nullptr) return VXError("vertex_format_end(): Can't end format, you haven't started one yet.");
    // The id is assigned here, before the reference is made from it. From this point the table
    // owns the record, so g_NewFormat is only reset below, not deleted. A format with no elements
    // is accepted and has stride 0.
    VertexFormat* format = AddVertexFormat(g_NewFormat);
    CreateNativeVertexFormat(format);
    g_NewFormat = nullptr;
    g_FormatBit = 0;
    VXSetRef(&result, kVertexFormatRefTag, format->id);
}

void F_VertexFormatDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Drawing still pending in the batch is submitted while the format's record and native
    // description exist.
    Graphics::Flush();
    VertexFormat* format = GetVertexFormat(int(VXGetUint32(args, 0)));
    if (format == nullptr) return;
    // Must come first: DeleteVertexFormat frees the elements and the record but not the native
    // description.
    FreeVertexFormat(format);
    DeleteVertexFormat(format);
}

void F_VertexFormatExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetBool(&result, VertexFormatExists(int(VXGetUint32(args, 0))));
}

void F_VertexFormatGetInfo(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int id = VXGetRef(args, 0, kVertexFormatRefTag, nullptr, true, true);
    const VertexFormat* format = GetVertexFormat(id);
    if (format == nullptr) return;
    // Releases what the result held before it is turned into an object. An unknown id returns
    // above with the result left as it was.
    FREE_RValue(&result);
    VXSetInstance(&result);
    JS_GenericObjectConstructor(result, nullptr, nullptr, 0, nullptr);
    VXObjectBase* info = result.pObj;
    info->Add("stride", double(format->stride), 0);
    info->Add("num_elements", double(format->elementCount), 0);
    RValue elements;
    elements.pRefArray = NewScriptArray(format->elementCount);
    elements.flags = 0;
    elements.kind = VALUE_ARRAY;
    for (int i = 0; i < format->elementCount; ++i) {
        // Each element becomes its own object, with size and offset in bytes. For position_3d
        // followed by colour, the second reports usage 2, type 5, size 4 and offset 12.
        const VertexElement& e = format->elements[i];
        RValue item;
        SetUndefined(&item);
        VXSetInstance(&item);
        JS_GenericObjectConstructor(item, nullptr, nullptr, 0, nullptr);
        item.pObj->Add("usage", double(e.usage), 0);
        item.pObj->Add("type", double(e.type), 0);
        item.pObj->Add("size", double(VertexFormat::GetTypeSize(e.type)), 0);
        item.pObj->Add("offset", double(e.offset), 0);
        ArrayWrite(elements.pRefArray, i, &item);
        FREE_RValue(&item);
    }
    info->Add("elements", elements, 0);
    FREE_RValue(&elements);
}

}  // namespace

VertexFormat* g_ActiveVertexFormat = nullptr;
int g_currVertexFormatID = 0;

// Counts 4-byte components, not bytes: Float3 gives 3, while a colour or UByte4 gives 1 because
// its four bytes are one word. An unknown type gives 0.
uint32_t VertexFormat::GetNumElementsInType(uint32_t type) { return GetTypeSize(type) / 4; }

uint32_t VertexFormat::GetElementSizeInType(uint32_t type) { return type >= 1 && type <= 6 ? 4 : 0; }

// Appends an element and keeps stride, masks and slots in step with the array. Position_3d,
// colour, texcoord get offsets 0, 12 and 16, ending with stride 24, elementBits 7 and usageMask
// 0x16.
void VertexFormat::Add(uint32_t type, uint32_t usage, uint32_t bit) {
    uint32_t offset = 0;
    for (int i = 0; i < elementCount; ++i) offset += GetTypeSize(elements[i].type);
    // The array grows by exactly one each time, so a pointer into elements is invalid after the
    // next Add.
    auto* grown = new VertexElement[size_t(elementCount) + 1];
    if (elementCount > 0) std::memcpy(grown, elements, sizeof(VertexElement) * size_t(elementCount));
    delete[] elements;
    elements = grown;
    // A slot is filled only if the bit matches the position and both codes fit a byte; otherwise
    // it stays 0. A colour second after position_3d gives 0x0000000C00000205: offset 12, usage 2,
    // type 5.
    if (elementCount < 32 && bit == 1u << elementCount && type <= 0xFF && usage <= 0xFF)
        slots[elementCount] = type | usage << 8 | uint64_t(offset) << 32;
    elements[elementCount++] = {offset, type, usage, bit};
    elementBits |= bit;
    stride = offset + GetTypeSize(type);
    usageMask |= 1u << (usage & 31);
}

// Compares layouts only: id, native description and table links play no part. The same elements in
// another order are not equal.
bool VertexFormat::Equals(const VertexFormat* other) const {
    if (other == nullptr || other->elementCount != elementCount) return false;
    for (int i = 0; i < elementCount; ++i) {
        const VertexElement &a = elements[i], &b = other->elements[i];
        if (a.offset != b.offset || a.type != b.type || a.usage != b.usage || a.bit != b.bit) return false;
    }
    return true;
}

void VertexFormat::EndianSwapBuffer(uint8_t* data, int count, int offset, int size, bool wrap) const {
    // A negative size means no known limit, which wrapping cannot work with as it needs a modulus.
    // An empty format has stride 0 and is stopped here, before the divisions by stride.
    if (data == nullptr || (wrap && size < 0) || stride == 0 || count <= 0) return;
    if (wrap && size == 0) return;
    const int64_t s = stride;
    if (!wrap && size >= 0) {
        // Cuts count to the whole vertices left after the offset: stride 12, offset 4, size 30 and
        // count 5 leave 26 / 12 = 2. An offset past the end gives no positive count, so the loop
        // does nothing.
        if (int64_t(count) * s + offset > size) count = int((size - int64_t(offset)) / s);
    } else if (wrap && int64_t(count) * s > size) {
        // With wrapping, no more vertices than fit in the buffer once; going round again would
        // swap the same bytes back.
        count = int(size / s);
    }
    // C++ remainders keep the sign of the dividend, hence the second modulo: offset -4 in a buffer
    // of 32 starts at 28.
    int64_t start = wrap ? ((int64_t(offset) % size) + size) % size : offset;
    for (int v = 0; v < count; ++v) {
        for (int e = 0; e < elementCount; ++e) {
            const uint32_t components = GetNumElementsInType(elements[e].type);
            for (uint32_t c = 0; c < components; ++c) {
                const int64_t at = start + elements[e].offset + 4 * int64_t(c);
                uint8_t* p[4];
                // Each byte is wrapped by itself, so a component may straddle the end of the
                // buffer and continue at its start.
                for (int b = 0; b < 4; ++b) p[b] = data + (wrap ? (at + b) % size : at + b);
                std::swap(*p[0], *p[3]);
                std::swap(*p[1], *p[2]);
            }
        }
        start = wrap ? (start + s) % size : start + s;
    }
}

// Returns null for an unknown id. Ids 128 apart share a chain, such as 0x1000001 and 0x1000081, so
// the full id is compared along it.
VertexFormat* GetVertexFormat(int id) {
    if (g_lastVF != nullptr && g_lastVF->id == id) return g_lastVF;
    VertexFormat* f = g_vertexformats[id & (kBuckets - 1)];
    while (f != nullptr && f->id != id) f = f->next;
    // A miss stores null, so the next look-up walks its chain again.
    g_lastVF = f;
    return f;
}

bool VertexFormatExists(int id) { return GetVertexFormat(id) != nullptr; }

// Takes ownership of the format and links it at the tail of its chain. The id comes from a counter
// that deletion does not turn back, so a stale id does not find a newer format.
VertexFormat* AddVertexFormat(VertexFormat* format) {
    if (format == nullptr) return nullptr;
    format->id = kVertexFormatUserBit | g_currVertexFormatID++;
    format->next = nullptr;
    VertexFormat** link = &g_vertexformats[format->id & (kBuckets - 1)];
    while (*link != nullptr) link = &(*link)->next;
    *link = format;
    ++g_liveFormats;
    return format;
}

// Clears the cache, the active format and the vertex buffers' pointers before freeing the record.
// The native description must already have been released through FreeVertexFormat.
void DeleteVertexFormat(VertexFormat* format) {
    if (format == nullptr) return;
    if (g_lastVF == format) g_lastVF = nullptr;
    if (g_ActiveVertexFormat == format) g_ActiveVertexFormat = nullptr;
    VertexBuffers_ForgetFormat(format);
    for (VertexFormat** link = &g_vertexformats[format->id & (kBuckets - 1)]; *link != nullptr; link = &(*link)->next) {
        if (*link == format) {
            *link = format->next;
            --g_liveFormats;
            break;
        }
    }
    delete[] format->elements;
    delete format;
}

void VertexFormat_Set(VertexFormat* format) { g_ActiveVertexFormat = format; }

// Rebuilds the description from the elements, replacing an earlier one. It has to be called again
// if elements are added later, since FindNativeElement indexes native by elementCount.
void CreateNativeVertexFormat(VertexFormat* format) {
    if (format == nullptr) return;
    delete[] format->native;
    format->native = new NativeVertexElement[size_t(format->elementCount) + 1];
    for (int i = 0; i < format->elementCount; ++i) {
        const VertexElement& e = format->elements[i];
        NativeVertexElement& n = format->native[i];
        // The fallback of four floats stays only for a type outside 1..6.
        n = {GL_FLOAT, 4, 0, 0};
        // The float type codes equal their component counts, Float1 = 1 to Float4 = 4.
        if (e.type >= eVT_Float1 && e.type <= eVT_Float4) n.components = int(e.type);
        // Both are four unsigned bytes, but only a colour is normalised: byte 255 reads as 1.0 in
        // a colour and as 255 in a UByte4.
        if (e.type == eVT_Colour || e.type == eVT_UByte4) n = {GL_UNSIGNED_BYTE, 4, uint8_t(e.type == eVT_Colour), 0};
        // Two texcoords in one format get usage index 0 and 1, and FindNativeElement tells them
        // apart by that.
        for (int j = 0; j < i; ++j) n.usageIndex += format->elements[j].usage == e.usage ? 1 : 0;
    }
}

void FreeVertexFormat(VertexFormat* format) {
    if (format == nullptr) return;
    delete[] format->native;
    format->native = nullptr;
}

int FindNativeElement(const VertexFormat* format, int usage, int usageIndex) {
    if (format == nullptr || format->native == nullptr) return -1;
    for (int e = 0; e < format->elementCount; ++e)
        if (int(format->elements[e].usage) == usage && format->native[e].usageIndex == usageIndex) return e;
    return -1;
}

// Frees every format in the table, with pending drawing submitted first if graphics are up. It
// leaves g_ActiveVertexFormat and the pending format alone; ClearVertexFormats handles those.
void FINALIZE_VertexFormats() {
    if (g_GraphicsInitialised) Graphics::Flush();
    for (VertexFormat*& head : g_vertexformats) {
        while (head != nullptr) {
            VertexFormat* f = head;
            // head refers to the bucket itself, so the chain is unlinked as it is freed and the
            // bucket ends up null.
            head = f->next;
            VertexBuffers_ForgetFormat(f);
            FreeVertexFormat(f);
            delete[] f->elements;
            delete f;
            --g_liveFormats;
        }
    }
    if (g_liveFormats != 0) Hash_ReportAssert("m_Count == 0", __FILE__, __LINE__);
    g_liveFormats = 0;
    g_lastVF = nullptr;
}

void ClearVertexFormats() {
    FINALIZE_VertexFormats();
    g_ActiveVertexFormat = nullptr;
    // A format begun but not ended is in no chain, so the call above did not reach it. It has no
    // native description yet, as that is made in vertex_format_end.
    if (g_NewFormat != nullptr) {
        delete[] g_NewFormat->elements;
        delete g_NewFormat;
    }
    g_NewFormat = nullptr;
    g_FormatBit = 0;
}

void InitVertexFormats() {
    Function_Add("vertex_format_begin", F_VertexFormatBegin, 0, false);
    Function_Add("vertex_format_add_position", F_AddPosition, 0, false);
    Function_Add("vertex_format_add_position_3d", F_AddPosition3d, 0, false);
    // Both spellings of colour, and below of texcoord, share one function.
    Function_Add("vertex_format_add_colour", F_AddColour, 0, false);
    Function_Add("vertex_format_add_color", F_AddColour, 0, false);
    Function_Add("vertex_format_add_normal", F_AddNormal, 0, false);
    Function_Add("vertex_format_add_textcoord", F_AddTexcoord, 0, false);
    Function_Add("vertex_format_add_texcoord", F_AddTexcoord, 0, false);
    Function_Add("vertex_format_add_custom", F_AddCustom, 2, false);
    Function_Add("vertex_format_end", F_VertexFormatEnd, 0, false);
    Function_Add("vertex_format_delete", F_VertexFormatDelete, 1, false);
    Function_Add("vertex_format_get_info", F_VertexFormatGetInfo, 1, false);
    Function_Add("vertex_format_exists", F_VertexFormatExists, 1, false);
}
