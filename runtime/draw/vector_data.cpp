/*
 * Releases what the vector and SWF records own and builds the matrix of a six-value transform.
 * Ownership runs downwards: a shape deletes its style groups, a group its sub-shapes and fill
 * styles, and a record holding a texture id gives that texture back. The sprite's two clear
 * methods start such chains, then null the pointers and zero the counts, so a second call finds
 * nothing to do.
 */
#include "runtime/draw/vector_data.h"

#include "runtime/draw/sprite.h"
#include "runtime/gfx/texture_table.h"

const float g_SWF_twipscale = 0.05f;
// The inverse of g_SWF_twipscale, to be changed together with it: 100 * 0.05 = 5 and 5 * 20 = 100.
const float g_inv_SWF_twipscale = 20.0f;

void (*g_pVectorShapeCacheGroupFree)(VectorShapeCacheGroup* group) = nullptr;

// ---- the records -------------------------------------------------------------------------

Vector_GradientFillStyleData::~Vector_GradientFillStyleData() {
    delete[] m_pStops;
    // Id 0 counts as a held texture; only a negative id means there is none.
    if (m_textureID >= 0) GR_Texture_Free(m_textureID);
}

Vector_SubShape::~Vector_SubShape() {
    delete[] m_pVertices;
    delete[] m_pVertexColours;
    delete[] m_pIndexPairs;
    delete[] m_pTriangles;
    delete[] m_pLineVertices;
    delete[] m_pLineTriangles;
    delete[] m_pFeatherEdges;
    delete[] m_pFeatherOffsets;
    delete[] m_pLineFeatherEdges;
    delete[] m_pLineFeatherOffsets;
}

Vector_StyleGroup::~Vector_StyleGroup() {
    delete[] m_pSubShapes;
    // The table holds pointers, so delete[] on it alone would not run the fill styles'
    // destructors.
    for (uint32_t i = 0; i < m_numFillStyles; ++i) delete m_ppFillStyles[i];
    delete[] m_ppFillStyles;
    delete[] m_pLineColours;
}

Vector_Shape::~Vector_Shape() {
    FreeCache();
    delete[] m_pStyleGroups;
}

void Vector_Shape::FreeCache() {
    if (!m_pCacheTable) return;
    if (g_pVectorShapeCacheGroupFree)
        for (auto& element : *m_pCacheTable) g_pVectorShapeCacheGroupFree(element.v);
    delete m_pCacheTable;
    // The null makes a later call, such as the one from the destructor, return at once.
    m_pCacheTable = nullptr;
}

SWF_Bitmap::~SWF_Bitmap() {
    if (m_textureID >= 0) GR_Texture_Free(m_textureID);
}

SWF_TimelineFrame::~SWF_TimelineFrame() { delete[] m_pObjects; }

SWF_Timeline::~SWF_Timeline() { delete[] m_pFrames; }

vxMatrix Vector_MatrixFrom6(const float six[6]) {
    const float a = six[0], b = six[1], tx = six[2], c = six[3], d = six[4], ty = six[5];
    // The input runs row by row, the translation third in each row. {1, 0, 5, 0, 1, 7} gives the
    // identity with 5 and 7 in elements 12 and 13.
    return vxMatrix{{a, c, 0, 0, b, d, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1}};
}

// ---- the sprite side ---------------------------------------------------------------------

void CSprite::ClearSWFData() {
    for (int i = 0; i < m_numSWFItems; ++i) delete m_ppSWFItems[i];
    delete[] m_ppSWFItems;
    m_ppSWFItems = nullptr;
    delete m_pSWFTimeline;
    m_pSWFTimeline = nullptr;
    m_numSWFItems = 0;
}

void CSprite::ClearVectorData() {
    for (int i = 0; i < m_numShapes; ++i) delete m_ppShapes[i];
    delete[] m_ppShapes;
    m_ppShapes = nullptr;
    m_numShapes = 0;
    delete[] m_pFrameShapes;
    m_pFrameShapes = nullptr;
}

bool CSprite::BuildSWFData(const uint8_t*, uint64_t, int, int, VectorStreamFault*) { return false; }
bool CSprite::BuildVectorData(const uint8_t*, uint64_t, int, int, int, VectorStreamFault*) { return false; }
bool CSprite::LoadFromVXSFile(const char*, int, int) { return false; }
void CSprite::SetupGradientTexture(Vector_GradientFillStyleData*) {}
uint32_t CSprite::SampleGradient(const Vector_GradientFillStyleData*, int) { return 0; }
void CSprite::SetupBitmapTexture(SWF_Bitmap*, int, int, int, uint32_t, uint32_t, uint32_t, const uint8_t*,
                                 const uint8_t*, const uint8_t*, const uint8_t*, uint32_t) {}
void CSprite::SetupSWFCollisionMasks(const uint8_t* const*, const uint32_t*, int) {}
bool CSprite::CalculateVectorShapeNumVerts(Vector_Shape*) { return false; }
bool GetValFromRLE(const uint8_t*&, bool& value, int&, const uint8_t*, int) { return value = false; }
