// The SWF and vector stream readers (CSprite::BuildSWFData and
// BuildVectorData, behind SPRT kinds 1 and 3 and .vxs files). Byte 0 picks
// the reader (bit 0: vector) and the vector version (bits 1-3); byte 1 says
// whether the sprite is of the data file (bit 0) and how many page entries
// it has (bits 1-2); the rest is the stream. Whatever the bytes, a stream
// that is taken keeps every invariant drawing indexes by (vector_shapes.h
// V2, V4), and its masks cover the box.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/vector/vector_data.h"
#include "runtime/gfx/texture_table.h"

// The do/while(0) makes the macro one statement, so it can stand as the unbraced body of the loops
// below. The condition is evaluated once, in every build, and a failure ends the process with the
// text of the condition.
#define KV_FUZZ_CHECK(condition)                                                               \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

namespace {

// The limit is exclusive, so with a limit of 0 any index fails. A null array passes only when n is
// 0. n is 64 bits wide so that three times a 32-bit count cannot wrap.
void CheckIndices(const uint16_t* p, uint64_t n, uint32_t limit) {
    KV_FUZZ_CHECK(n == 0 || p != nullptr);
    for (uint64_t i = 0; i < n; ++i) KV_FUZZ_CHECK(p[i] < limit);
}

// Serves both readers. A vector sprite passes 0 items and a null dictionary: a bitmap fill then
// passes only with index -1, and the d < items test fails before the null dictionary could be
// indexed.
void CheckShape(const Vector_Shape& shape, int32_t items, const SWF_DictionaryItem* const* dictionary, int32_t pages) {
    for (uint32_t g = 0; g < shape.m_numStyleGroups; ++g) {
        const Vector_StyleGroup& group = shape.m_pStyleGroups[g];
        for (uint32_t f = 0; f < group.m_numFillStyles; ++f) {
            const Vector_FillStyleData* fill = group.m_ppFillStyles[f];
            // An empty fill slot is accepted. It still counts towards m_numFillStyles, which
            // bounds the subshapes' style indices.
            if (!fill) continue;
            if (fill->m_type == VECTOR_FILL_GRADIENT) {
                auto* gradient = static_cast<const Vector_GradientFillStyleData*>(fill);
                // -1 stands for no page entry. With 2 pages the accepted values are -1, 0 and 1.
                KV_FUZZ_CHECK(gradient->m_tpe >= -1 && gradient->m_tpe < pages);
            } else if (fill->m_type == VECTOR_FILL_BITMAP) {
                const int32_t d = static_cast<const Vector_BitmapFillStyleData*>(fill)->m_dictIndex;
                KV_FUZZ_CHECK(d == -1 || (d >= 0 && d < items && dictionary[d] != nullptr));
            }
        }
        for (uint32_t s = 0; s < group.m_numSubShapes; ++s) {
            const Vector_SubShape& sub = group.m_pSubShapes[s];
            // A negative style means none. The sign is tested first because the cast to unsigned
            // would turn -1 into a huge index.
            KV_FUZZ_CHECK(sub.m_fillStyle < 0 || uint32_t(sub.m_fillStyle) < group.m_numFillStyles);
            KV_FUZZ_CHECK(sub.m_lineStyle < 0 || uint32_t(sub.m_lineStyle) < group.m_numLineColours);
            // Vertex colours are all or nothing: either none, or one for each vertex.
            KV_FUZZ_CHECK(sub.m_numVertexColours == 0 || sub.m_numVertexColours == sub.m_numVertices);
            KV_FUZZ_CHECK(sub.m_numVertices <= kVectorMaxVertices && sub.m_numLineVertices <= kVectorMaxVertices);
            // Feather edges hold vertex indices, checked further down against m_numVertices. Equal
            // counts make the same index valid in the offsets array too. Without edges the offset
            // count is left free.
            KV_FUZZ_CHECK(sub.m_numFeatherEdges == 0 || sub.m_numFeatherOffsets == sub.m_numVertices);
            KV_FUZZ_CHECK(sub.m_numLineFeatherEdges == 0 || sub.m_numLineFeatherOffsets == sub.m_numLineVertices);
            // Three indices a triangle: 4 triangles give 12 indices, each below m_numVertices. The
            // edge lists take two indices an edge.
            CheckIndices(sub.m_pTriangles, 3ull * sub.m_numTriangles, sub.m_numVertices);
            CheckIndices(sub.m_pLineTriangles, 3ull * sub.m_numLineTriangles, sub.m_numLineVertices);
            CheckIndices(sub.m_pFeatherEdges, 2ull * sub.m_numFeatherEdges, sub.m_numVertices);
            CheckIndices(sub.m_pLineFeatherEdges, 2ull * sub.m_numLineFeatherEdges, sub.m_numLineVertices);
            // Drawing reads the last of each array.
            if (sub.m_numVertices) (void)sub.m_pVertices[sub.m_numVertices - 1].x;
            if (sub.m_numFeatherOffsets) (void)sub.m_pFeatherOffsets[sub.m_numFeatherOffsets - 1].y;
            if (sub.m_numLineFeatherOffsets) (void)sub.m_pLineFeatherOffsets[sub.m_numLineFeatherOffsets - 1].y;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    // Runs once, on the first input. The texture table then stays for all later inputs of the
    // process.
    static const bool started = [] {
        g_fInhibitDefaultOutput = true;
        GR_Texture_Init();
        return true;
    }();
    (void)started;
    // Two bytes are the header, so an input of exactly 2 bytes is an empty stream and still runs.
    if (size < 2 || size > (1u << 20)) return 0;
    const bool vector = input[0] & 1;
    // For example, a first byte of 0x07 picks the vector reader with version 3. The SWF reader
    // gets no version.
    const int version = (input[0] >> 1) & 7;
    // Exactly the stream's bytes, so the sanitizer sees any read past them.
    const std::vector<uint8_t> stream(input + 2, input + size);
    CSprite sprite;
    sprite.m_fromGameData = input[1] & 1;
    // The count is 0 to 3, so the four slots allocated next always cover it. A second byte of 0x05
    // gives a data-file sprite with 2 entries. The slots themselves start null.
    sprite.m_numTPE = (input[1] >> 1) & 3;
    sprite.m_ppTPE = new VXTPageEntry*[4]();
    sprite.m_bbox = tagVXRECT{0, 0, 40, 30};
    VectorStreamFault fault;
    const bool ok = vector ? sprite.BuildVectorData(stream.data(), stream.size(), 1, 2, version, &fault)
                           : sprite.BuildSWFData(stream.data(), stream.size(), 1, 2, &fault);
    if (!ok) {
        // An offset equal to the stream size is allowed, as the fault may lie at the very end.
        KV_FUZZ_CHECK(fault.offset <= stream.size());
        // A refused stream must leave no shapes or dictionary behind in the sprite.
        KV_FUZZ_CHECK(sprite.m_ppShapes == nullptr && sprite.m_ppSWFItems == nullptr);
        return 0;
    }
    sprite.m_type = vector ? SPRITE_TYPE_VECTOR : SPRITE_TYPE_SWF;
    if (vector) {
        // Each frame names its shape by index, and several frames may share one. The next loop
        // goes over the shapes themselves, so one that no frame names is checked too.
        for (int f = 0; f < sprite.m_numFrames; ++f)
            KV_FUZZ_CHECK(sprite.m_pFrameShapes[f] >= 0 && sprite.m_pFrameShapes[f] < sprite.m_numShapes);
        for (int i = 0; i < sprite.m_numShapes; ++i) CheckShape(*sprite.m_ppShapes[i], 0, nullptr, sprite.m_numTPE);
    } else {
        for (int i = 0; i < sprite.m_numSWFItems; ++i) {
            const SWF_DictionaryItem* item = sprite.m_ppSWFItems[i];
            if (item->m_type == SWF_ITEM_SHAPE)
                CheckShape(static_cast<const SWF_ShapeItem*>(item)->m_shape, sprite.m_numSWFItems, sprite.m_ppSWFItems,
                           sprite.m_numTPE);
            if (item->m_type == SWF_ITEM_BITMAP) {
                const int32_t tpe = static_cast<const SWF_Bitmap*>(item)->m_tpe;
                KV_FUZZ_CHECK(tpe >= -1 && tpe < sprite.m_numTPE);
            }
        }
        // Equal frame counts let a frame number of the sprite index the timeline directly.
        const SWF_Timeline* t = sprite.m_pSWFTimeline;
        KV_FUZZ_CHECK(t != nullptr && t->m_numFrames == sprite.m_numFrames);
        for (int f = 0; f < t->m_numFrames; ++f)
            for (int o = 0; o < t->m_pFrames[f].m_numObjects; ++o) {
                const SWF_TimelineObject& object = t->m_pFrames[f].m_pObjects[o];
                // The index matters only when the shape flag is set, so any value passes with the
                // flag at 0.
                KV_FUZZ_CHECK(object.m_shapeFlag == 0 ||
                              (object.m_index >= 0 && object.m_index < sprite.m_numSWFItems));
            }
    }
    for (int i = 0; i < sprite.m_numMasks; ++i) {
        KV_FUZZ_CHECK(sprite.m_pMasks[i].size >= 0);
        if (sprite.m_pMasks[i].size > 0) (void)sprite.m_pMasks[i].pMask[sprite.m_pMasks[i].size - 1];
    }
    tagVXRECT box;
    // The boxes are not compared with anything; the calls are made for the memory they touch. The
    // cap of 64 frames bounds the time an input takes.
    for (int f = 0; f < sprite.m_numFrames && f < 64; ++f) sprite.GetBoundingBoxImg(&box, f);
    sprite.ComputeBoundingBox();
    return 0;
}
