#pragma once
// The skeletal-animation kit: atlases (pages cut into named regions), skeleton
// data read from its JSON export (bones, slots, skins, attachments, events,
// animations), posed skeletons, animation states with mixed tracks, bounds and
// clipping. Plain C++ on the standard library and json-c; the engine's
// skeleton sprites (skeleton_sprite.h) sit on top of it.
//
//  K1. Data read from text is checked whole before it is handed out: every
//      bone, slot, skin, attachment and timeline index names an existing
//      entry, weights name existing bones, mesh triangles index existing
//      vertices. A reader that finds a fault returns no data and sets its
//      error text.
//  K2. Skeletons are posed y-down when spBone_setYDown(1) was called: the
//      skeleton's y scale is negated for the root, so a bone's y in the data
//      (y up) points up the screen.
//  K3. Angles are degrees, counter-clockwise in the data's y-up space.
//  K4. Attachments are shared: skins hold them by shared pointer, a slot
//      shows one by plain pointer that stays valid while a skin, the skeleton
//      data or a custom list holds it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A number as a whole one, held to the int range (never an undefined cast).
inline int spToInt(float v) {
    if (!(v > -2147483520.0f)) return INT32_MIN;
    if (!(v < 2147483520.0f)) return INT32_MAX;
    return int(v);
}

struct spColor {
    float r = 1, g = 1, b = 1, a = 1;
};
void spColor_setFromFloats(spColor* c, float r, float g, float b, float a);
void spColor_setFromColor(spColor* c, const spColor* other);
void spColor_clamp(spColor* c);

// ---- atlas ----------------------------------------------------------------------------
struct spAtlas;
struct spAtlasPage {
    std::string name;
    int width = 0, height = 0;
    bool pma = false;  // premultiplied alpha
    void* rendererObject = nullptr;
    spAtlas* atlas = nullptr;
    spAtlasPage* next = nullptr;
};
struct spAtlasRegion {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;  // packed rectangle, unrotated size
    int originalWidth = 0, originalHeight = 0;
    int offsetX = 0, offsetY = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0;
    int degrees = 0;  // 0 or 90 (packed turned clockwise)
    int index = -1;
    spAtlasPage* page = nullptr;
    spAtlasRegion* next = nullptr;
};
struct spAtlas {
    spAtlasPage* pages = nullptr;
    spAtlasRegion* regions = nullptr;
    void* rendererObject = nullptr;
    std::vector<std::unique_ptr<spAtlasPage>> pageStore;
    std::vector<std::unique_ptr<spAtlasRegion>> regionStore;
};
// The texture hooks the engine provides: called once per page in page order
// while an atlas is created, and per page while it is disposed of.
extern "C" void _spAtlasPage_createTexture(spAtlasPage* page, const char* path);
extern "C" void _spAtlasPage_disposeTexture(spAtlasPage* page);

// Parses atlas text; null (and spAtlas_lastError) on a malformed atlas.
spAtlas* spAtlas_create(const char* text, int length, const char* directory, void* rendererObject);
spAtlas* spAtlas_createEmpty(void* rendererObject);  // pages and regions added by hand
spAtlasPage* spAtlasPage_create(spAtlas* atlas, const char* name);
spAtlasRegion* spAtlasRegion_create(spAtlas* atlas);
spAtlasRegion* spAtlas_findRegion(const spAtlas* atlas, const char* name);
void spAtlas_dispose(spAtlas* atlas);
const std::string& spAtlas_lastError();

// ---- data -----------------------------------------------------------------------------
enum spTransformMode {
    SP_TRANSFORMMODE_NORMAL,
    SP_TRANSFORMMODE_ONLYTRANSLATION,
    SP_TRANSFORMMODE_NOROTATIONORREFLECTION,
    SP_TRANSFORMMODE_NOSCALE,
    SP_TRANSFORMMODE_NOSCALEORREFLECTION
};
enum spBlendMode { SP_BLEND_MODE_NORMAL, SP_BLEND_MODE_ADDITIVE, SP_BLEND_MODE_MULTIPLY, SP_BLEND_MODE_SCREEN };
enum spAttachmentType {
    SP_ATTACHMENT_REGION = 0,
    SP_ATTACHMENT_BOUNDING_BOX = 1,
    SP_ATTACHMENT_MESH = 2,
    SP_ATTACHMENT_LINKED_MESH = 3,
    SP_ATTACHMENT_PATH = 4,
    SP_ATTACHMENT_POINT = 5,
    SP_ATTACHMENT_CLIPPING = 6
};

struct spBoneData {
    int index = 0;
    std::string name;
    spBoneData* parent = nullptr;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    spTransformMode transformMode = SP_TRANSFORMMODE_NORMAL;
};
struct spSlotData {
    int index = 0;
    std::string name;
    spBoneData* boneData = nullptr;
    spColor color;
    bool hasDarkColor = false;
    spColor darkColor{0, 0, 0, 1};
    std::string attachmentName;  // empty: none
    spBlendMode blendMode = SP_BLEND_MODE_NORMAL;
};

struct spAttachment {
    std::string name;
    spAttachmentType type = SP_ATTACHMENT_REGION;
    virtual ~spAttachment() = default;
};
struct spRegionAttachment : spAttachment {
    std::string path;
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
    spColor color;
    void* rendererObject = nullptr;  // its spAtlasRegion
    float regionOffsetX = 0, regionOffsetY = 0, regionWidth = 0, regionHeight = 0;
    float regionOriginalWidth = 0, regionOriginalHeight = 0;
    float offset[8] = {};  // BL, UL, UR, BR corners in bone space
    float uvs[8] = {};
};
struct spVertexAttachment : spAttachment {
    int id = 0;                   // for deform timelines
    std::vector<int> bones;       // weighted: per vertex, count then bone indices; empty: not weighted
    std::vector<float> vertices;  // unweighted: x, y pairs; weighted: x, y, weight per bone entry
    int worldVerticesLength = 0;  // floats of world vertices (2 per vertex)
    spVertexAttachment* deformAttachment = this;
};
struct spBoundingBoxAttachment : spVertexAttachment {};
struct spClippingAttachment : spVertexAttachment {
    struct spSlotData* endSlot = nullptr;
};
struct spMeshAttachment : spVertexAttachment {
    std::string path;
    spColor color;
    void* rendererObject = nullptr;
    std::vector<float> regionUVs, uvs;
    std::vector<unsigned short> triangles;
    int hullLength = 0;
    float width = 0, height = 0;
    spMeshAttachment* parentMesh = nullptr;
};
struct spPointAttachment : spAttachment {
    float x = 0, y = 0, rotation = 0;
};

struct spSkinEntry {
    int slotIndex;
    std::string name;
    spAttachment* attachment;
};
struct spSkin {
    std::string name;
    std::map<std::pair<int, std::string>, std::shared_ptr<spAttachment>> attachments;
};
spSkin* spSkin_create(const char* name);
void spSkin_dispose(spSkin* skin);
void spSkin_setAttachment(spSkin* skin, int slotIndex, const char* name, std::shared_ptr<spAttachment> attachment);
spAttachment* spSkin_getAttachment(const spSkin* skin, int slotIndex, const char* name);
std::vector<spSkinEntry> spSkin_getAttachments(const spSkin* skin);
void spSkin_copySkin(spSkin* skin, const spSkin* other);

struct spEventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    bool hasString = false;
};
struct spEvent {
    spEventData* data = nullptr;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    bool hasString = false;
};

enum spTimelineType {
    SP_TIMELINE_ROTATE,
    SP_TIMELINE_TRANSLATE,
    SP_TIMELINE_SCALE,
    SP_TIMELINE_SHEAR,
    SP_TIMELINE_ATTACHMENT,
    SP_TIMELINE_COLOR,
    SP_TIMELINE_TWOCOLOR,
    SP_TIMELINE_DEFORM,
    SP_TIMELINE_EVENT,
    SP_TIMELINE_DRAWORDER,
    SP_TIMELINE_IKCONSTRAINT
};
// A key's curve towards the next key: 0 linear, 1 stepped, 2 bezier with the
// control points (cx1, cy1), (cx2, cy2) in the unit square.
struct spCurve {
    int type = 0;
    float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
};
float spCurve_percent(const spCurve& curve, float t);

struct spTimeline {
    explicit spTimeline(spTimelineType t) : type(t) {}
    spTimelineType type;
    int index = 0;   // bone, slot or IK constraint
    int stride = 1;  // values per key
    std::vector<float> times;
    std::vector<spCurve> curves;     // one per key
    std::vector<float> values;       // stride per key
    std::vector<std::string> names;  // attachment keys ("": none)
    std::vector<bool> hasName;
    std::vector<spEvent> events;               // event keys
    std::vector<std::vector<int>> drawOrders;  // empty: setup order
    spVertexAttachment* attachment = nullptr;  // deform
    std::vector<std::vector<float>> deforms;   // deform keys, world-vertex floats each
};
struct spAnimation {
    std::string name;
    float duration = 0;
    std::vector<spTimeline> timelines;
};

struct spIkConstraintData {
    std::string name;
    int order = 0;
    std::vector<int> bones;  // 1 or 2
    int target = 0;
    int bendDirection = 1;
    float mix = 1;
};

struct spSkeletonData {
    std::string version, hash;
    float x = 0, y = 0, width = 0, height = 0;
    std::vector<std::unique_ptr<spBoneData>> bones;
    std::vector<std::unique_ptr<spSlotData>> slots;
    std::vector<std::unique_ptr<spSkin>> skins;
    spSkin* defaultSkin = nullptr;
    std::vector<std::unique_ptr<spEventData>> events;
    std::vector<std::unique_ptr<spAnimation>> animations;
    std::vector<spIkConstraintData> ikConstraints;
};
spBoneData* spSkeletonData_findBone(const spSkeletonData* d, const char* name);
spSlotData* spSkeletonData_findSlot(const spSkeletonData* d, const char* name);
spSkin* spSkeletonData_findSkin(const spSkeletonData* d, const char* name);
spEventData* spSkeletonData_findEvent(const spSkeletonData* d, const char* name);
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* d, const char* name);
void spSkeletonData_dispose(spSkeletonData* d);

// The JSON reader: attachments take their regions from the atlas.
struct spSkeletonJson {
    spAtlas* atlas = nullptr;
    float scale = 1;
    std::string error;
};
spSkeletonJson* spSkeletonJson_create(spAtlas* atlas);
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* json, const char* text);
spSkeletonData* spSkeletonJson_readSkeletonDataLength(spSkeletonJson* json, const char* text, size_t length);
void spSkeletonJson_dispose(spSkeletonJson* json);

// Region attachments made at run time from an atlas region by name.
struct spAttachmentLoader {
    spAtlas* atlas = nullptr;
};
spAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas);
spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* loader, spSkin* skin, int type, const char* name,
                                                  const char* path);
void spAttachmentLoader_dispose(spAttachmentLoader* loader);
void spRegionAttachment_updateOffset(spRegionAttachment* r);
void spRegionAttachment_setRegion(spRegionAttachment* r, const spAtlasRegion* region);
void spAttachment_dispose(spAttachment* a);

// ---- posed skeleton -----------------------------------------------------------------
struct spSkeleton;
struct spBone {
    spBoneData* data = nullptr;
    spSkeleton* skeleton = nullptr;
    spBone* parent = nullptr;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
};
struct spSlot {
    spSlotData* data = nullptr;
    spBone* bone = nullptr;
    spColor color;
    bool hasDarkColor = false;
    spColor darkColor{0, 0, 0, 1};
    spAttachment* attachment = nullptr;
    std::vector<float> deform;
};
struct spSkeleton {
    spSkeletonData* data = nullptr;
    std::vector<std::unique_ptr<spBone>> bones;
    std::vector<std::unique_ptr<spSlot>> slots;
    std::vector<spSlot*> drawOrder;
    spSkin* skin = nullptr;
    spColor color;
    float scaleX = 1, scaleY = 1, x = 0, y = 0;
};
void spBone_setYDown(int yDown);
int spBone_isYDown();
spSkeleton* spSkeleton_create(spSkeletonData* data);
void spSkeleton_dispose(spSkeleton* s);
void spSkeleton_updateWorldTransform(spSkeleton* s);
void spSkeleton_setBonesToSetupPose(spSkeleton* s);
void spSkeleton_setSlotsToSetupPose(spSkeleton* s);
spBone* spSkeleton_findBone(const spSkeleton* s, const char* name);
spSlot* spSkeleton_findSlot(const spSkeleton* s, const char* name);
void spSkeleton_setSkin(spSkeleton* s, spSkin* skin);
int spSkeleton_setSkinByName(spSkeleton* s, const char* name);  // 0 for an unknown name
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* s, int slotIndex, const char* name);
void spSlot_setAttachment(spSlot* slot, spAttachment* attachment);
void spBone_updateWorldTransform(spBone* bone);
float spBone_getWorldRotationX(const spBone* b);
float spBone_getWorldRotationY(const spBone* b);
float spBone_getWorldScaleX(const spBone* b);
float spBone_getWorldScaleY(const spBone* b);
void spBone_worldToLocal(const spBone* b, float worldX, float worldY, float* localX, float* localY);
void spRegionAttachment_computeWorldVertices(const spRegionAttachment* r, const spBone* bone, float* out, int offset,
                                             int stride);
void spVertexAttachment_computeWorldVertices(const spVertexAttachment* a, const spSlot* slot, int start, int count,
                                             float* out, int offset, int stride);

// ---- bounds ---------------------------------------------------------------------------
struct spPolygon {
    std::vector<float> vertices;
    int count = 0;  // floats in use
};
struct spSkeletonBounds {
    std::vector<spBoundingBoxAttachment*> boundingBoxes;
    std::vector<spPolygon> polygons;
    int count = 0;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};
spSkeletonBounds* spSkeletonBounds_create();
void spSkeletonBounds_dispose(spSkeletonBounds* b);
void spSkeletonBounds_update(spSkeletonBounds* b, const spSkeleton* s, int updateAabb);
void spSkeletonBounds_computeAabb(spSkeletonBounds* b);
bool spPolygon_containsPoint(const spPolygon* p, float x, float y);
bool spPolygon_intersectsSegment(const spPolygon* p, float x1, float y1, float x2, float y2);
spBoundingBoxAttachment* spSkeletonBounds_containsPoint(const spSkeletonBounds* b, float x, float y);
spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(const spSkeletonBounds* b, float x1, float y1, float x2,
                                                            float y2);

// ---- clipping -------------------------------------------------------------------------
struct spSkeletonClipping {
    spClippingAttachment* clipAttachment = nullptr;
    std::vector<float> clippingPolygon;  // world x, y pairs, counter-clockwise
    // The polygon cut into convex pieces (the polygon itself when convex).
    std::vector<std::vector<float>> convexPieces;
    std::vector<float> clippedVertices, clippedUVs;
    std::vector<unsigned short> clippedTriangles;
};
spSkeletonClipping* spSkeletonClipping_create();
void spSkeletonClipping_dispose(spSkeletonClipping* c);
int spSkeletonClipping_clipStart(spSkeletonClipping* c, spSlot* slot, spClippingAttachment* clip);
void spSkeletonClipping_clipEnd(spSkeletonClipping* c, spSlot* slot);
void spSkeletonClipping_clipEnd2(spSkeletonClipping* c);
bool spSkeletonClipping_isClipping(const spSkeletonClipping* c);
void spSkeletonClipping_clipTriangles(spSkeletonClipping* c, const float* vertices, int verticesLength,
                                      const unsigned short* triangles, int trianglesLength, const float* uvs,
                                      int stride);

// ---- animation state ------------------------------------------------------------------
enum spEventType {
    SP_ANIMATION_START,
    SP_ANIMATION_INTERRUPT,
    SP_ANIMATION_END,
    SP_ANIMATION_COMPLETE,
    SP_ANIMATION_DISPOSE,
    SP_ANIMATION_EVENT
};
struct spAnimationState;
struct spTrackEntry {
    spAnimation* animation = nullptr;
    spTrackEntry* next = nullptr;        // never queued here
    spTrackEntry* mixingFrom = nullptr;  // owned
    bool loop = false;
    int trackIndex = 0;
    float delay = 0, trackTime = 0, lastApplied = -1, timeScale = 1, alpha = 1;
    float mixTime = 0, mixDuration = 0;
    ~spTrackEntry() { delete mixingFrom; }
};
using spAnimationStateListener = void (*)(spAnimationState* state, spEventType type, spTrackEntry* entry,
                                          spEvent* event);
struct spAnimationStateData {
    spSkeletonData* skeletonData = nullptr;
    float defaultMix = 0;
    std::map<std::pair<const spAnimation*, const spAnimation*>, float> mixes;
};
struct spAnimationState {
    spAnimationStateData* data = nullptr;
    std::vector<spTrackEntry*> tracks;  // owned; null: empty track
    spAnimationStateListener listener = nullptr;
    void* rendererObject = nullptr;
    float timeScale = 1;
};
spAnimationStateData* spAnimationStateData_create(spSkeletonData* data);
void spAnimationStateData_dispose(spAnimationStateData* d);
void spAnimationStateData_setMixByName(spAnimationStateData* d, const char* from, const char* to, float duration);
void spAnimationStateData_setMix(spAnimationStateData* d, const spAnimation* from, const spAnimation* to,
                                 float duration);
float spAnimationStateData_getMix(const spAnimationStateData* d, const spAnimation* from, const spAnimation* to);
spAnimationState* spAnimationState_create(spAnimationStateData* data);
void spAnimationState_dispose(spAnimationState* s);
spTrackEntry* spAnimationState_setAnimation(spAnimationState* s, int track, spAnimation* animation, bool loop);
spTrackEntry* spAnimationState_setEmptyAnimation(spAnimationState* s, int track, float mixDuration);
void spAnimationState_clearTrack(spAnimationState* s, int track);
spTrackEntry* spAnimationState_getCurrent(const spAnimationState* s, int track);
void spAnimationState_update(spAnimationState* s, float delta);
void spAnimationState_apply(spAnimationState* s, spSkeleton* skeleton);
// The animation's own time of an entry: wrapped when looping, else held at the end.
float spTrackEntry_getAnimationTime(const spTrackEntry* e);
// Poses the skeleton's local transforms from one animation at a time (alpha 1).
void spAnimation_apply(const spAnimation* a, spSkeleton* skeleton, float time, float alpha, bool fromSetup);
