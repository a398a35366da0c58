#pragma once
// CSprite: one sprite asset, its frames, box, masks and kinds.
//
//  S1. Frames live in one of three forms: game-data frames (m_ppTPE points
//      into the data file, m_ownTPE false, no bitmaps, no own textures);
//      bitmap frames (one CBitmap32, one own texture and one own page entry
//      per frame, m_ownTPE true); texture-only own frames (own entries over
//      own textures, no bitmaps).
//  S2. Every "own" pointer is freed by Clear; the others point into the data
//      file (page entries, game masks) or the sprite table (m_pName). The
//      m_ppTPE array itself is always the sprite's (m_numTPE long).
//  S3. The box holds inclusive pixel coordinates of the frame; masks cover
//      exactly the box, one bit a pixel, rows padded to whole bytes, the
//      leftmost pixel in the most significant bit.
//  S4. A skeleton sprite keeps m_numFrames at 0x7FFFFFFF; its animation
//      decides the frames.
// Main thread only.
#include <cstddef>
#include <cstdint>

#include "runtime/draw/rect.h"

class CBitmap32;
class IBitmap;
class IBitmapLoader;
class CDS_List;
class VXObjectBase;
struct VXTPageEntry;
struct spSkeleton;
struct SSpriteLoadRequest;
class CNineSliceData;
class CSkeletonSprite;
class Sprite_GCProxy;
namespace sequences {
class CSequence;
}
struct SWF_DictionaryItem;
struct SWF_Timeline;
struct SWF_Bitmap;
struct Vector_Shape;
struct Vector_GradientFillStyleData;
struct VectorStreamFault;
class CInstance;
// What vector shape drawing takes.
struct SWF_DictionaryItem;
struct SWF_TimelineObject;
struct Texture;
struct VertexBuffer;
struct vxMatrix;


// One run-time collision mask: `size` bytes at `pMask` (layout S3).
struct CMask {
    int32_t size = 0;
    uint8_t* pMask = nullptr;
};

// A tile's four room corners and the matching texture coordinates in its
// tileset image (flip, mirror and rotate already applied), in the order
// top-left, top-right, bottom-right, bottom-left.
struct ColVertPos {
    float x[4], y[4];
};
struct ColVertTex {
    float u[4], v[4];
};

// Kinds of a sprite.
enum : int32_t { SPRITE_TYPE_BITMAP = 0, SPRITE_TYPE_SWF = 1, SPRITE_TYPE_SKELETON = 2, SPRITE_TYPE_VECTOR = 3 };
// Collision kinds (m_colCheck).
enum : int32_t {
    SPRITE_MASK_BOX = 0,
    SPRITE_MASK_PRECISE = 1,
    SPRITE_MASK_ROTATED_RECT = 2,
    SPRITE_MASK_SKELETON = 3,
};
// Bounding box modes.
enum : int32_t { SPRITE_BBOX_AUTOMATIC = 0, SPRITE_BBOX_FULL = 1, SPRITE_BBOX_MANUAL = 2 };
// Mask kinds requested by ComputeMask.
enum : int32_t { SPRITE_MASKKIND_PRECISE = 0, SPRITE_MASKKIND_RECTANGLE = 1, SPRITE_MASKKIND_ELLIPSE = 2,
                 SPRITE_MASKKIND_DIAMOND = 3 };
constexpr int32_t SPRITE_SKELETON_FRAMES = 0x7FFFFFFF;

// The collision compatibility switch (a game option): legacy whole-pixel
// collision tests, scaled boxes inclusive.
extern bool g_Collision_Compatibility_Mode;

class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // ---- asset, box and lifetime ----
    // Deletes `sprite` (nothing for null).
    static void Free(CSprite* sprite);
    // Releases everything own and resets the fields; keeps the playback
    // speed and type, cull radius, texture format, own-entry count,
    // m_fromGameData, m_maskPerFrame and the game masks.
    void Clear();
    // Takes a skeleton with data: skeleton kind, its size, the full-image box.
    void BecomeSkeleton(CSkeletonSprite* skeleton);
    // Fills the sprite from its SPRT entry at `entry`; `base` is the data
    // file's start (offsets in the entry count from it). Offsets and counts
    // were checked by the table's reader (sprite_table.h).
    bool LoadFromChunk(const uint8_t* entry, const uint8_t* base);
    // The same, every offset, count and size checked against the image of
    // `baseLength` bytes: throws SpriteChunkError (sprite_table.h) at the
    // first that does not fit, the sprite then cleared.
    bool LoadFromChunk(const uint8_t* entry, const uint8_t* base, uint32_t baseLength);
    // A copy of a bitmap-kind source (textures and bitmaps copied, game-data
    // page entries shared); nothing for other kinds.
    void Assign(const CSprite* source);
    // Attaches (or with null detaches) the nine-slice object.
    void Set_NineSliceData(CNineSliceData* data);
    // Makes `sequence` (or none) the sprite's sequence, kept as a root of the
    // collector; the one it held before is let go.
    void SetSequence(sequences::CSequence* sequence);
    // Manual mode only; rebuilds the masks when the box changed. Both
    // setters drop the data file's masks once the box differs from the one
    // they were stored over.
    void SetBoundingBox(const tagVXRECT& box);
    // Modes 0 to 2; a change recomputes the box.
    void SetBoundingBoxMode(int mode);
    void ComputeBoundingBox();
    void UpdateAutomaticBoundingBoxForNewFrame();
    void ComputeCullRadius();
    // The image box of one frame; all zero outside [0, frame count).
    void GetBoundingBoxImg(tagVXRECT* out, int frame);
    bool GetSkeletonSpriteSize(spSkeleton* skeleton, int* width, int* height) const;
    bool GetSkeletonBounds(spSkeleton* skeleton, tagVXRECT* out) const;
    bool GetSkeletonSpriteBounds(spSkeleton* skeleton, tagVXRECT* out) const;
    // A new platform bitmap of the frame (the caller owns it), or null.
    IBitmap* GetBitmap32(int frame);
    void ClearSWFData();
    void ClearVectorData();
    // `value` wrapped into [0, period); unchanged when period <= 0.
    static float fwrap(float value, float period);
    // Loads nothing: false.
    static bool LoadSpriteFromGNF(CSprite* sprite, const void* data, int size, int frames, bool a, bool b, bool c,
                                  int xOrigin, int yOrigin, bool d);
    // ---- SWF and vector data (vector_data.cpp; records in vector_shapes.h) ----
    // Read one stream of `length` bytes at `data` (the SWF stream, or the
    // vector stream of that version). False for a null stream and for a
    // stream that breaks its layout or the invariants V2/V4 of
    // vector_shapes.h: the sprite is then untouched and `fault`, when given,
    // names the offset in the stream and the fault.
    bool BuildSWFData(const uint8_t* data, uint64_t length, int xOrigin, int yOrigin,
                      VectorStreamFault* fault = nullptr);
    bool BuildVectorData(const uint8_t* data, uint64_t length, int xOrigin, int yOrigin, int version,
                         VectorStreamFault* fault = nullptr);
    // A whole file holding one SWF stream: from the save area when it is
    // there, else from the bundle; the kind becomes SWF on success.
    bool LoadFromVXSFile(const char* path, int xOrigin, int yOrigin);
    // A texture for a linear (256 x 1) or radial (64 x 64) gradient; other
    // kinds get none.
    void SetupGradientTexture(Vector_GradientFillStyleData* fill);
    // The colour at `position` (clamped to 0..255); 0 without stops.
    static uint32_t SampleGradient(const Vector_GradientFillStyleData* fill, int position);
    // Decodes an inline bitmap of `kind` into a texture on `bitmap`; shorter
    // data than the kind needs gives no texture. Palette indices at or beyond
    // `paletteLength` / 4 colours are transparent.
    void SetupBitmapTexture(SWF_Bitmap* bitmap, int kind, int width, int height, uint32_t dataLength,
                            uint32_t alphaLength, uint32_t paletteLength, const uint8_t* data, const uint8_t* alpha,
                            const uint8_t* palette, const uint8_t* jpegTables, uint32_t jpegTablesLength);
    // Decodes `count` run-length masks (`masks[i]` of `lengths[i]` bytes)
    // over the box as it stands; precise collision kind only.
    void SetupSWFCollisionMasks(const uint8_t* const* masks, const uint32_t* lengths, int count);
    // Fills the shape's vertex counts and textured-fill flag; false for null.
    static bool CalculateVectorShapeNumVerts(Vector_Shape* shape);

    // ---- collision masks ----
    void CreateMask();
    void ComputeMask(bool separate, int bboxMode, const tagVXRECT& manualBox, int kind, uint32_t tolerance);
    // Fills `out` (its size already set) from `bitmap`, then ORs in `earlier`.
    void TMaskCreate(const CMask* earlier, CMask* out, CBitmap32* bitmap, int kind, uint32_t tolerance);
    // The mask bytes of a frame, or null (the whole box counts as solid).
    uint8_t* GetMaskData(int frame);
    // Whether the bit at the sprite-local point is set (true for a null mask).
    bool ColMaskSet(float x, float y, const uint8_t* mask, float xscale, float yscale, bool floor);
    // A new bitmap read back from the frame's texture page, or null.
    CBitmap32* GenerateBitmapDataForFrame(int frame);
    bool GenerateBitmapData();
    void FreeBitmapData();
    void FreeMask();
    static void SetColMaskBit(int x, int y, int stride, uint8_t* bytes, int size);

    // ---- precise collision ----
    bool PreciseCollision(int frame, const tagVXRECT& box, float x, float y, float xscale, float yscale, float angle,
                          CSprite* other, int otherFrame, const tagVXRECT& otherBox, float otherX, float otherY,
                          float otherXscale, float otherYscale, float otherAngle);
    // `box` is not read (callers pass null).
    bool PreciseCollisionPoint(int frame, const tagVXRECT* box, int x, int y, float xscale, float yscale, float angle,
                               float px, float py);
    bool PreciseCollisionRectangle(int frame, const tagVXRECT& box, float x, float y, float xscale, float yscale,
                                   float angle, const tagVXRECT& rect);
    bool PreciseCollisionEllipse(int frame, const tagVXRECT& box, int x, int y, float xscale, float yscale,
                                 float angle, const tagVXRECT& rect);
    bool PreciseCollisionLine(int frame, const tagVXRECT& box, float x, float y, float xscale, float yscale,
                              float angle, float x1, float y1, float x2, float y2);
    bool OrigPreciseCollision(int frame, const tagVXRECT& box, int x, int y, float xscale, float yscale, float angle,
                              CSprite* other, int otherFrame, const tagVXRECT& otherBox, int otherX, int otherY,
                              float otherXscale, float otherYscale, float otherAngle);
    bool OrigPreciseCollisionPoint(int frame, const tagVXRECT* box, int x, int y, float xscale, float yscale,
                                   float angle, int px, int py);
    bool OrigPreciseCollisionRectangle(int frame, const tagVXRECT& box, int x, int y, const tagVXRECT& rect,
                                       float xscale, float yscale, float angle);
    bool OrigPreciseCollisionLine(int frame, const tagVXRECT& box, int x, int y, float xscale, float yscale,
                                  float angle, int x1, int y1, int x2, int y2);
    bool PreciseCollisionTilemap(int frame, const tagVXRECT& box, float x, float y, float xscale, float yscale,
                                 float angle, const ColVertPos& pos, const ColVertTex& tex, const uint8_t* tileMask,
                                 CSprite* tileset);
    // Called on the tileset sprite.
    bool PreciseCollisionTilemapRect(const uint8_t* tileMask, const ColVertPos& pos, const ColVertTex& tex,
                                     float left, float top, float right, float bottom);
    static bool CollisionTilemapEllipse(const ColVertPos& pos, float left, float top, float right, float bottom);
    bool PreciseCollisionTilemapEllipse(const uint8_t* tileMask, const ColVertPos& pos, const ColVertTex& tex,
                                        float left, float top, float right, float bottom);
    static bool CollisionTilemapLine(const ColVertPos& pos, float x1, float y1, float x2, float y2);
    bool PreciseCollisionTilemapLine(const uint8_t* tileMask, const ColVertPos& pos, const ColVertTex& tex, float x1,
                                     float y1, float x2, float y2);
    // The box relative to the origin after scaling.
    void GetScaledBoundingBox(float xscale, float yscale, float& left, float& top, float& right, float& bottom) const;
    bool GetSkeletonSlotsAtPoint(CInstance* instance, float px, float py, CDS_List* list);

    // ---- images from files and bitmaps ----
    bool LoadFromFile(const char* path, int frames, bool precise, bool transparent, bool smooth, bool unused,
                      int xOrigin, int yOrigin, bool asIs);
    bool LoadFromBuffer(const void* data, int size, int frames, bool precise, bool transparent, bool smooth,
                        int xOrigin, int yOrigin, bool asIs);
    bool LoadFromPNGData(const void* data, int size, int frames, bool precise, bool transparent, bool smooth,
                         int xOrigin, int yOrigin, bool asIs);
    bool LoadFromJPEGData(const void* data, int size, int frames, bool precise, bool transparent, bool smooth,
                          int xOrigin, int yOrigin, bool asIs);
    bool LoadFromGIFData(const void* data, int size, int frames, bool precise, bool transparent, bool smooth,
                         int xOrigin, int yOrigin, bool asIs);
    bool LoadFromDDSData(const void* data, int size, int frames, bool precise, bool transparent, bool smooth,
                         int xOrigin, int yOrigin, bool asIs);
    bool LoadFromASTCData(const void* data, int size, int frames, bool precise, bool transparent, bool smooth,
                          int xOrigin, int yOrigin, bool asIs);
    // `pixels`: width x height words, 0xAABBGGRR.
    bool LoadFromData(const void* pixels, int width, int height, int frames, bool precise, bool transparent,
                      bool smooth, int xOrigin, int yOrigin, bool asIs);
    void LoadFromAnimation(IBitmapLoader* loader, bool transparent, bool smooth);
    void LoadStrip(IBitmapLoader* loader, bool transparent, bool smooth, int frames, bool asIs);
    // `frames` equal frames cut left to right from width x height RGBA pixels
    // (null: frames without pixels).
    void CutStrip(const void* pixels, int width, int height, int frames);
    bool LoadFromFileAsync(const char* path, int frames, int xOrigin, int yOrigin, bool prefetch, bool fromBundle);
    bool SetupFromRequest(SSpriteLoadRequest* request);
    void CreateFromBitmap(IBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload, int xOrigin,
                          int yOrigin, bool variant);
    void AddFromBitmap(IBitmap* bitmap, bool transparent, bool smooth, bool variant);
    void AddFromSprite(CSprite* source);
    void SetAlphaFromSprite(CSprite* source);
    void InitTexture(bool raw, bool extra);
    void InitLocalTPE();
    void AppendTexture(bool raw);
    void FreeTexture();
    // The frame's texture value (page entry address or texture id), -1 none.
    intptr_t GetTexture(int frame);

    // ---- drawing ----
    void Draw(float subimage, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
              float alpha);
    void Draw(CInstance* instance);
    void DrawSimple(float subimage, float x, float y);
    void DrawSimple(CInstance* instance);
    void DrawPos(float subimage, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha);
    void DrawStretched(float subimage, float x, float y, float width, float height, uint32_t colour, float alpha);
    void DrawPart(float subimage, float left, float top, float width, float height, float x, float y,
                  float xscale, float yscale, uint32_t colour, float alpha);
    void DrawGeneral(float subimage, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                     uint32_t colour4, float alpha);
    void DrawTiled(float subimage, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                   float areaX, float areaY, float areaWidth, float areaHeight, uint32_t colour, float alpha);
    void DrawSWF(int frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale, float angle,
                 uint32_t colour, float alpha);
    void DrawVector(int frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha);
    void DrawSWFTiled(int frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV, float areaX,
                      float areaY, float areaWidth, float areaHeight, uint32_t colour, float alpha);
    void DrawVectorTiled(int frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                         float areaX, float areaY, float areaWidth, float areaHeight, uint32_t colour, float alpha);
    // ---- vector shapes (vector_draw.cpp, vector_cache.cpp) ----
    // One shape under `matrix` with the draw's colour transform; the
    // triangles submitted.
    int DrawVectorShape(Vector_Shape* shape, const vxMatrix& matrix, float featherWidth, bool feathering,
                        bool texCoords, const vxMatrix* fillMatrix, uint32_t colour, const int32_t mult[4],
                        const int32_t add[4], Texture* texture, float baseU, float baseV);
    // A vector frame's shape: identity colour transform, feather width from
    // the matrix, texture from the first page entry.
    int DrawVectorShape(Vector_Shape* shape, const vxMatrix* matrix, const vxMatrix* fillMatrix, uint32_t colour,
                        bool feathering);
    // 0 for an item that is not a shape.
    int DrawDictionaryItem(SWF_DictionaryItem* item, const vxMatrix& matrix, float featherWidth, bool feathering,
                           bool texCoords, const vxMatrix* fillMatrix, uint32_t colour, const int32_t mult[4],
                           const int32_t add[4], Texture* texture, float baseU, float baseV);
    int DrawSWFObject(SWF_TimelineObject* object, const vxMatrix* spriteMatrix, const vxMatrix* fillMatrix,
                      uint32_t colour, bool feathering);
    // Whether the point hits a fill of the dictionary shape `id` placed at
    // (x, y) with that scale (SWF units) and angle.
    bool Collision(int id, float x, float y, float angle, float xscale, float yscale, float px, float py);
    // Single SWF shapes across calls: id -1 begins (saves the stencil
    // states), -2 ends (closes the open clip masks, restores them).
    void DrawShape(int id, int depth, int clipDepth, float x, float y, float xscale, float yscale, float angle,
                   uint32_t colour, uint32_t addColour, float alpha);
    void DrawShapeString(int id, const char* text, float x, float y, float xscale, float yscale, float angle,
                         uint32_t colour, uint32_t addColour, float alpha);
    // The cache's static buffer of the shape in shape space; always true.
    static bool ConstructVectorShapeVB(VertexBuffer** out, int numVerts, Vector_Shape* shape, float featherWidth,
                                       bool feathering, bool texCoords, const vxMatrix* unused, const int32_t mult[4],
                                       const int32_t add[4], Texture* unusedTexture, float baseU, float baseV);

    // When true no sprite is culled. The graphics back end's flag
    // (g_SpriteIgnoreCull), which its projections and targets set.
    static bool& ms_ignoreCull;

    // ---- fields, in declaration order ----
    int32_t m_numMasks = 0;
    CMask* m_pMasks = nullptr;             // own when m_ownMasks
    int32_t m_numBitmaps = 0;
    CBitmap32** m_ppBitmaps = nullptr;     // own, with each bitmap
    int32_t m_numTextures = 0;
    int32_t* m_pTextures = nullptr;        // texture id per own frame, -1 none; own, with the textures
    VXTPageEntry** m_ppTPE = nullptr;      // one entry per frame (S1)
    CSkeletonSprite* m_pSkeleton = nullptr;  // own
    const uint8_t* m_pGameMasks = nullptr;   // first mask in the data file
    const char* m_pName = nullptr;           // the table's copy
    SWF_DictionaryItem** m_ppSWFItems = nullptr;  // own
    SWF_Timeline* m_pSWFTimeline = nullptr;       // own
    Vector_Shape** m_ppShapes = nullptr;         // own
    int32_t m_numShapes = 0;
    int32_t* m_pFrameShapes = nullptr;           // own: shape index of each frame
    // The sequence the sprite plays (its entry's, or one made for its
    // frame timing and messages): a root of the collector while the sprite
    // holds it (kept out of the sequence table). Set through SetSequence.
    sequences::CSequence* m_pSequence = nullptr;
    CNineSliceData* m_pNineSlice = nullptr;
    Sprite_GCProxy* m_pGCProxy = nullptr;  // while a nine-slice object is attached and collection is on
    int32_t m_numSWFItems = 0;
    int32_t m_bboxMode = SPRITE_BBOX_AUTOMATIC;
    tagVXRECT m_bbox{0, 0, 0, 0};
    int32_t m_numFrames = 0;
    int32_t m_width = 1, m_height = 1;
    int32_t m_xOrigin = 0, m_yOrigin = 0;
    int32_t m_cullRadius = 0;     // largest distance from the origin to a frame corner, rounded up
    int32_t m_textureFormat = 0;  // of raw compressed frame data
    int32_t m_numOwnTPE = 0;
    int32_t m_index = 0;          // slot in the sprite table
    int32_t m_numGameMasks = 0;
    float m_playbackSpeed = 30;
    int32_t m_playbackSpeedType = 0;  // 0 frames per second, 1 frames per game frame
    int32_t m_type = SPRITE_TYPE_BITMAP;
    bool m_fromGameData = false;      // loaded from the SPRT chunk: cannot be merged into
    int32_t m_colCheck = SPRITE_MASK_PRECISE;
    bool m_ownMasks = false;
    bool m_transparent = true;  // remove loaded images' background; gates run-time precise masks
    bool m_smooth = false;
    bool m_preload = true;
    bool m_maskPerFrame = true;
    bool m_ownTPE = false;
    // Length of the m_ppTPE array (always the sprite's own; the entries are
    // own only with m_ownTPE). Below the frame count for skeleton sprites.
    int32_t m_numTPE = 0;

    // Whether a nine-slice object is attached and enabled.
    bool NineSliceEnabled() const;

private:
    // A new texture holding a copy of texture `id`'s pixels; -1 when it
    // cannot be read back.
    static int32_t CopyTexture(int32_t id);
    // Frees the own page entries and their array (nothing when not own).
    void FreeOwnPageEntries();
    // Clear keeping the name and index, then forget the data file's masks:
    // they cover the old box.
    void ClearForNewFrames();
    // One frame of raw compressed data of that size and texture format.
    void LoadRawFrame(const void* data, int size, int width, int height, int format, bool extra, bool precise,
                      int xOrigin, int yOrigin);
};

// ---- the nine-slice object as the sprite side needs it ----
// A nine-slice block of the data file: left, top, right, bottom, enabled,
// then the tile modes of left, top, right, bottom and centre.
struct SNineSliceSettings {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = false;
    int32_t tileModes[5] = {0, 0, 0, 0, 0};
};
// A new object holding the settings, its cache dirty.
CNineSliceData* NineSlice_Create(const SNineSliceSettings& settings);
SNineSliceSettings NineSlice_Settings(const CNineSliceData* data);
// The collector object behind it (its proxy's child reference).
VXObjectBase* NineSlice_Object(CNineSliceData* data);
// Deletes it (only when collection is off; the collector frees it otherwise).
void NineSlice_Delete(CNineSliceData* data);
// Whether a path names a skeleton file pair: longer than 4 characters and
// ending in ".json" in any case.
bool IsSkeletonPath(const char* path);
