#pragma once
// Script vertex formats: ordered lists of (type, usage) elements built
// between vertex_format_begin and vertex_format_end, kept by id (bit
// 0x1000000 set, never reused) until deleted or shut down. The batch draws
// a format through its native description. Main thread only.
#include <cstdint>

// Element type codes: 1..4 floats, 5 colour (4 normalised bytes), 6 four bytes.
enum vxVertexType : uint32_t { eVT_Float1 = 1, eVT_Float2, eVT_Float3, eVT_Float4, eVT_Colour, eVT_UByte4 };
// Usage codes the built-in attributes understand (custom ones go to 14).
enum vxVertexUsage : uint32_t { eVU_Position = 1, eVU_Colour = 2, eVU_Normal = 3, eVU_TexCoord = 4 };

inline constexpr int kVertexFormatRefTag = 0x8000003;

struct VertexElement {
    uint32_t offset;  // packed: the sizes of the earlier elements
    uint32_t type;
    uint32_t usage;
    uint32_t bit;     // 1 for the first element, doubling
};

// One attribute of a format as OpenGL takes it.
struct NativeVertexElement {
    int glType;
    int components;
    uint8_t normalised;
    int usageIndex;  // earlier elements with the same usage
};

struct VertexFormat {
    int32_t id = 0;
    int32_t elementCount = 0;
    VertexElement* elements = nullptr;  // owned (new[])
    NativeVertexElement* native = nullptr;
    uint32_t elementBits = 0;
    uint32_t stride = 0;
    uint32_t usageMask = 0;  // OR of 1 << (usage & 31)
    VertexFormat* next = nullptr;  // bucket chain
    // The debug writers' look-up of the next element in order: entry i is
    // element i's type | usage << 8 | offset << 32 while its bit is 1 << i;
    // 0 (no type) for any other element and past the last one.
    uint64_t slots[33] = {};

    static constexpr uint32_t GetTypeSize(uint32_t type) {
        switch (type) {
        case eVT_Float1: return 4;
        case eVT_Float2: return 8;
        case eVT_Float3: return 12;
        case eVT_Float4: return 16;
        case eVT_Colour:
        case eVT_UByte4: return 4;
        default: return 0;
        }
    }
    static uint32_t GetNumElementsInType(uint32_t type);
    static uint32_t GetElementSizeInType(uint32_t type);
    void Add(uint32_t type, uint32_t usage, uint32_t bit);
    bool Equals(const VertexFormat* other) const;
    // Reverses the bytes of every 4-byte component of `count` vertices at
    // `offset`; `size` < 0 unknown; with `wrap` positions are taken modulo size.
    void EndianSwapBuffer(uint8_t* data, int count, int offset, int size, bool wrap) const;
};

VertexFormat* GetVertexFormat(int id);
bool VertexFormatExists(int id);
VertexFormat* AddVertexFormat(VertexFormat* format);
void DeleteVertexFormat(VertexFormat* format);
void VertexFormat_Set(VertexFormat* format);
extern VertexFormat* g_ActiveVertexFormat;
extern int g_currVertexFormatID;

// The native description the batch binds (null format: nothing).
void CreateNativeVertexFormat(VertexFormat* format);
void FreeVertexFormat(VertexFormat* format);
// The first element of (usage, usage index), -1 none (or no native description).
int FindNativeElement(const VertexFormat* format, int usage, int usageIndex);

// Shutdown: pending drawing submitted, every format freed.
void FINALIZE_VertexFormats();
void ClearVertexFormats();
// vertex_format_begin .. vertex_format_exists.
void InitVertexFormats();
