#pragma once
// Skeleton instances: one posable copy of a skeleton sprite's skeleton, with
// its animation tracks, skin, custom attachments and the bounding polygons of
// its last pose; and the skin objects scripts make.
//
//  I1. An instance made for a sprite without skeleton data keeps every
//      field empty; every operation on it finds nothing and does nothing.
//  I2. m_frame is the image index of the last pose wrapped into track 0's
//      length in frames; a pose is made only when frame, scale, angle or
//      the dirty flag changed.
//  I3. Custom attachments and their one-page atlases are parallel lists in
//      creation order, owned by the instance; their textures are borrowed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/script/object/object.h"
#include "runtime/skeleton/sk_runtime.h"

class CInstance;
class CSprite;
class CDS_List;
class CSkeletonSprite;
struct tagVXRECT;

// A skin for scripts: the collector frees it (the base ThreadFree deletes it)
// once no skeleton instance holds it.
class CSkeletonSkin : public VXObjectBase {
public:
    CSkeletonSkin(spSkin* skin, bool ownsSkin);
    ~CSkeletonSkin() override;
    void PreFree() override;
    void AddGlobalRef();
    void RemoveGlobalRef();

    spSkin* m_skin;
    bool m_ownsSkin;
    int32_t m_globalRefcount = 0;
};

// Animation events reach scripts only while a state applies, and not for a
// pose that repeats the previous one of a draw.
extern bool g_expect_spine_events;
extern bool g_bSkipSpineEvents;

class CSkeletonInstance {
public:
    explicit CSkeletonInstance(const CSkeletonSprite* sprite);
    explicit CSkeletonInstance(const CSkeletonInstance* source);
    ~CSkeletonInstance();
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;
    void SetupSkeletonData(spSkeletonData* data);

    // Tracks.
    bool SelectAnimation(const char* name, bool loop, CInstance* instance);
    bool SelectAnimationExt(const char* name, int track, bool loop, CInstance* instance);
    const char* GetAnimation(int track) const;
    void SetAnimationMix(const char* from, const char* to, float seconds);
    void ClearAnimation(int track, bool reset, float seconds);
    float GetDuration(const char* name) const;
    int GetFrames(const char* name) const;
    // Frames (not rounded) of each key of the named event; empty with a warning when none.
    std::vector<float> GetAnimationEventFrames(const char* animation, const char* event) const;
    float FrameCount(CSprite* sprite, int track) const;
    float FrameDuration(CSprite* sprite) const;
    float ImageIndex(int track) const;
    void SetImageIndex(int track, float frame);
    bool Looping(int track) const;
    bool Finished(int track) const;

    // Posing.
    bool SetAnimationTransform(float frame, float xscale, float yscale, float angle, CInstance* instance,
                               CSprite* sprite);
    bool SetAnimationTransformTime(float seconds, float xscale, float yscale, float angle);
    // Poses for the instance's own image index (with its pending wrap), scale and angle.
    bool SetAnimationTransformInstance(CInstance* instance);
    void UpdateWorldTransformAndBounds();
    void EventCallback(int track, int type, spEvent* event);

    // Skins.
    void SelectSkin(const char* name);
    void SelectSkin(CSkeletonSkin* skin);
    const char* GetSkin() const;
    static void SetOnlySkinSlots(spSkeleton* skeleton);
    CSkeletonSkin* CreateSkinFromSkins(const char* name, const char* const* names, int count);

    // Custom attachments, slots and bones.
    void CreateAttachment(const char* name, const char* pageName, int textureId, int width, int height, float u,
                          float v, float u2, float v2, float x, float y, float xscale, float yscale, float rotation,
                          const spColor& colour, bool replace);
    void CreateAttachment(const char* name, const char* pageName, int textureId, int width, int height, float u,
                          float v, float u2, float v2, float x, float y, float xscale, float yscale, float rotation,
                          uint32_t colour, float alpha, bool replace);
    // Appends a custom attachment with its atlas; re-creates a region
    // attachment (of another instance) from its atlas region, as a custom one.
    void StoreAttachment(spAttachment* attachment, spAtlas* atlas);
    void CloneAttachment(const spAttachment* attachment, const spAtlas* atlas);
    bool DestroyAttachment(const char* name);
    void SetAttachment(const char* slot, const char* attachment, bool customOnly);
    const char* GetAttachment(const char* slot) const;
    const char* FindAttachment(const char* slot, const char* attachment, bool customOnly) const;
    void ReplaceSlotAttachments(spAttachment* oldOne, spAttachment* newOne);
    void SetSlotColour(const char* slot, uint32_t colour);
    void SetSlotAlpha(const char* slot, float alpha);
    uint32_t GetSlotColour(const char* slot) const;
    float GetSlotAlpha(const char* slot) const;
    void GetSlotData(CDS_List* list) const;
    bool GetBoneData(const char* bone, int map) const;
    bool SetBoneData(const char* bone, int map);
    bool GetBoneState(CInstance* instance, const char* bone, int map) const;
    bool SetBoneState(CInstance* instance, const char* bone, int map);

    // Bounds and collisions (coordinates relative to the skeleton's position).
    bool ComputeBoundingBox(float out[4], float frame, float x, float y, float xscale, float yscale, float angle);
    bool GetBoundingBox(float& minX, float& minY, float& maxX, float& maxY);
    int GetNumBoundingBoxAttachments();
    bool GetBoundingBoxAttachment(int index, std::string* name, int* points, std::vector<float>* out);
    bool PointCollision(float frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
    bool LineCollision(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                       float x2, float y2);
    bool RectangleCollision(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                            float x2, float y2);
    bool EllipseCollision(const float rect[4], float frame, float x, float y, float xscale, float yscale, float angle);
    bool SkeletonCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                           CSkeletonInstance* other, float oframe, float ox, float oy, float oxscale, float oyscale,
                           float oangle);
    // Against the mask of a sprite's frame (`orect` is its instance's box);
    // with the instance side, runtime/game/instance_skeleton.cpp.
    bool SpriteCollision(float frame, float x, float y, float xscale, float yscale, float angle, CSprite* sprite,
                         const tagVXRECT* orect, int oframe, float ox, float oy, float oxscale, float oyscale,
                         float oangle);
    // Turns every polygon about the pivot by `angle` degrees and recomputes the box.
    static void RotateSkeletonBounds(spSkeletonBounds* bounds, float angle, float px, float py);

    float m_frame = 0;
    int32_t m_direction = 0;
    float m_drawnFrame = 0;
    bool m_drawCollision = false;
    bool m_dirty = false;
    float m_angle = 0;
    std::vector<spAttachment*> m_customAttachments;  // I3
    std::vector<spAtlas*> m_customAtlases;
    spSkeleton* m_skeleton = nullptr;
    spSkeletonBounds* m_bounds = nullptr;
    spSkeletonBounds* m_rotatedBounds = nullptr;
    spAnimation* m_currentAnimation = nullptr;
    spAnimationState* m_state = nullptr;
    spAnimationStateData* m_stateData = nullptr;
    spSkeletonData* m_skeletonData = nullptr;
    CSkeletonSkin* m_skinObject = nullptr;

private:
    float Rate(CSprite* sprite) const;
    float TrackLength(int track, CSprite* sprite) const;
    void ReleaseSkinObject();
};

// Other-event subtypes of skeleton instances.
constexpr int kSkeletonAnimationUpdateEvent = 58;
constexpr int kSkeletonAnimationEventEvent = 59;
