#pragma once
// Skeleton sprites: the atlas, reader and skeleton data one sprite loaded,
// shared by every instance that shows it (skeleton_instance.h), with the
// texture of each atlas page, drawing and the lists scripts read.
//
//  S1. A CSkeletonSprite is owned by its CSprite. HasData() is true when the
//      reader, the skeleton data and the atlas all exist; the sprite loaders
//      destroy one without data.
//  S2. A page's texture is its game-data page entry's texture page, else its
//      own texture id (freed with the sprite unless borrowed), else none.
//  S3. Page files are read through the file layer only: a page name that is
//      absolute or climbs ("..") gives the page no texture.
//  S4. What the skeleton code needs of instances, sprites and the game timer
//      comes through g_SkeletonServices, installed at start-up.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/skeleton/sk_runtime.h"
#include "runtime/skeleton/skeleton_scramble.h"

class CInstance;
class CSprite;
class CDS_List;
class CSkeletonInstance;
struct VXTPageEntry;

// The texture record of an atlas page (its rendererObject).
struct SkeletonPageTexture {
    const VXTPageEntry* pageEntry = nullptr;
    int32_t textureId = -1;
    bool borrowed = false;
};

struct SkeletonServices {
    // Other event `subtype` (58 animation update, 59 animation event) on an
    // instance object; nothing for anything else.
    void (*performOtherEvent)(CInstance* instance, int subtype) = nullptr;
    float (*gameFps)() = nullptr;
    float (*imageSpeed)(CInstance* instance) = nullptr;
    // A sprite's playback speed in frames per second, or -1 when it counts
    // frames per game frame (the game's rate applies).
    float (*spriteFps)(CSprite* sprite) = nullptr;
    CSprite* (*instanceSprite)(CInstance* instance) = nullptr;
    // The instance's skeleton instance (made on first use), or null.
    CSkeletonInstance* (*instanceSkeleton)(CInstance* instance) = nullptr;
    // The instance's image_angle and position.
    void (*instancePlacement)(CInstance* instance, float* angle, float* x, float* y) = nullptr;
    // The generic event-data map index scripts read during an event.
    int* eventDataMap = nullptr;
};
extern SkeletonServices g_SkeletonServices;

// The game-data page table, filled right before a game-data skeleton makes
// its atlas and read by the page hook while it does; it only grows.
extern std::vector<const uint8_t*> g_pSpineTextureData;
extern std::vector<int32_t> g_SpineTextureSize, g_SpineTextureWidth, g_SpineTextureHeight;
extern std::vector<const VXTPageEntry*> g_SpineTPageEntries;
extern int32_t g_MaxSpineTextures, g_NumSpineTextures, g_CurrSpineTexture;
extern bool g_bFreeingSpineSprite;
// The reader's last error text, "" when none.
extern std::string g_pLastSpineError;

class CSkeletonSprite {
public:
    // Game data, one page of raw pixels (size bytes, width x height).
    CSkeletonSprite(const char* text, unsigned jsonLength, unsigned atlasLength, unsigned size, unsigned width,
                    unsigned height);
    // Game data, pages from the sprite's frames (entries[i] for page i).
    CSkeletonSprite(const char* text, unsigned jsonLength, unsigned atlasLength, unsigned pageCount,
                    VXTPageEntry* const* entries, int entryCount);
    // A .json file with its .atlas beside it: read now for a negative request
    // id, else through that sprite load request (LoadFromFileAsync).
    CSkeletonSprite(const char* path, int requestId);
    ~CSkeletonSprite();
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    bool HasData() const { return m_json && m_skeletonData && m_atlas; }
    static void SimpleDecode(unsigned char* buffer, int length);
    bool LoadFromFile(const char* name, const char* directory);
    // Starts reading the pair for the request, which then names this
    // skeleton; false when there is no such request.
    bool LoadFromFileAsync(const char* name, const char* directory, int requestId);
    // On the main thread, the finished request's page files become the
    // pages' textures; false unless the request loaded this skeleton.
    bool FixupTexturesFromAsyncRequest(int requestId);
    int GetNumAtlasTextures() const;
    int GetAtlasTextureID(int page) const;
    void SetPremultiplied(bool value) { m_premultiplied = value; }
    bool GetPremultiplied() const { return m_premultiplied; }
    void GetAnimationList(CDS_List* list) const;
    void GetSkinList(CDS_List* list) const;
    void GetBoneList(CDS_List* list) const;
    void GetSlotList(CDS_List* list) const;
    void GetSlotData(CDS_List* list) const;
    std::vector<std::string> GetAttachmentsForSlot(const char* slot) const;

    // Drawing (colour 0xBBGGRR, alpha 0-1, angle degrees counter-clockwise).
    void Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha,
              CSprite* sprite);
    void Draw(const char* animation, const char* skin, float frame, float x, float y, float xscale, float yscale,
              float angle, uint32_t colour, float alpha, CInstance* instance, CSprite* sprite);
    void DrawTime(const char* animation, const char* skin, uint32_t colour, float seconds, float x, float y,
                  float xscale, float yscale, float angle, float alpha);
    void DrawFrame(CSkeletonInstance* source, const char* animation, const char* skin, uint32_t colour, float frame,
                   float x, float y, float xscale, float yscale, float angle, float alpha);
    void DrawCollision(const char* animation, uint32_t colour, CSprite* sprite, float frame, float x, float y,
                       float xscale, float yscale, float angle);
    void DrawSkeleton(spSkeleton* skeleton, float x, float y, uint32_t colour, float alpha, float angle);
    static void DrawCollisionBounds(const spSkeletonBounds* bounds, float x, float y);
    static void DrawCollisionLine(float x1, float y1, float x2, float y2);
    // One slot's region or mesh as posed, without position or rotation, in
    // one vertex colour (red in the low byte, alpha in the high one).
    static void DrawRegion(spSlot* slot, uint32_t colour);
    static void DrawMesh(spSlot* slot, uint32_t colour);
    // Whether a point in skeleton space lies inside the slot's attachment.
    static bool PointInRegion(spSlot* slot, float px, float py);
    static bool PointInMesh(spSlot* slot, float px, float py);
    static bool PointInBoundingBox(spSlot* slot, float px, float py);
    // Names of the slots under (px, py) (relative to the instance), topmost first.
    void GetSlotsAtSpritePos(CInstance* instance, const char* animation, const char* skin, float frame, float xscale,
                             float yscale, float angle, float px, float py, CDS_List* list);

    // The instance being drawn, whose skeleton state a draw uses.
    static CInstance* ms_drawInstance;

    spSkeletonJson* m_json = nullptr;
    spSkeletonData* m_skeletonData = nullptr;
    spAtlas* m_atlas = nullptr;
    spSkeletonClipping* m_clipper = nullptr;
    bool m_premultiplied = false;

private:
    void Build(const char* text, unsigned jsonLength, unsigned atlasLength);
};

// Texture of an attachment's region page (S2), -1 without one.
int Skeleton_AttachmentTexture(const spAttachment* attachment);
// Blend switches and the tint-black cache of skeleton drawing.
// The transformed-vertex buffer every skeleton shares: room for
// g_numSpineTransVerts x, y pairs, grown to the next power of two of
// `count` when it holds fewer.
extern int g_numSpineTransVerts;
float* GetSpineTransVerts(int count);
extern bool g_SpinePerSlotBlendmodes;
extern bool g_SpineOverrideDefaultBlendmode;
