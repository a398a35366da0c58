#pragma once
// Room layers and their nine kinds of element, the pools they come from, and
// CLayerManager, which builds, copies, changes and removes them. Main thread
// only (the collector may mark and free a layer's proxy on its thread).
//
//  Y1. A room's layer list holds every UI layer (pass kind other than 1)
//      before every room layer; each group is sorted by depth ascending, a
//      layer inserted at a present depth going after the layers of that
//      depth. Drawing walks the list from the end.
//  Y2. Every listed layer is in the room's layer map; every element on a
//      layer is in the element map; every instance element with an instance
//      id of 0 or more is in the instance-element map. Counts equal the list
//      lengths.
//  Y3. On a room layer: active instance elements first (newest first), then
//      the other elements (newest first), then the instance elements of
//      instances in the deactivated list. On a UI layer: by m_order
//      descending, equal orders oldest first.
//  Y4. Layers and elements come from per-type pools that grow by doubling and
//      hand out the most recently returned record first. Ids: file layers
//      keep theirs and raise the watermark; run-time layers get
//      max(current, watermark) + 1; elements get the element counter, never
//      reset. Room copies keep their template's element ids.
//  Y5. Texts, names and tile-map cells of template elements may point into
//      the loaded data file (MemoryInWad); only owned copies are freed.
#include <cstdint>
#include <vector>

#include "runtime/core/hash_map.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/value.h"

class CInstance;

namespace rooms {

class CRoom;
class CLayer;
struct SRoomLayers;

enum ELayerElementType : uint32_t {
    eLayerElementType_Undefined = 0,
    eLayerElementType_Background = 1,
    eLayerElementType_Instance = 2,
    eLayerElementType_OldTilemap = 3,
    eLayerElementType_Sprite = 4,
    eLayerElementType_Tilemap = 5,
    eLayerElementType_ParticleSystem = 6,
    eLayerElementType_Tile = 7,
    eLayerElementType_Sequence = 8,
    eLayerElementType_Text = 9,
};
constexpr uint32_t kElementMarkedForRemoval = 0x10000;  // m_type bit: queued for deferred removal

// Layer pass kinds.
enum : int32_t { kPassRoom = 1, kPassUIView = 2, kPassUIGui = 4 };

// The members a list counts apart (ListTally overloads say which): none.
template <class T>
int32_t ListTally(const T*) {
    return 0;
}

// Intrusive doubly linked list over T::m_pNext / T::m_pPrev.
template <class T>
struct LinkedList {
    T* m_pFirst = nullptr;
    T* m_pLast = nullptr;
    int32_t m_Count = 0;
    int32_t m_Tally = 0;  // members ListTally counts

    // Inserts e after `after` (null: at the front).
    void InsertAfter(T* after, T* e) {
        e->m_pPrev = after;
        e->m_pNext = after ? after->m_pNext : m_pFirst;
        if (e->m_pNext)
            e->m_pNext->m_pPrev = e;
        else
            m_pLast = e;
        if (after)
            after->m_pNext = e;
        else
            m_pFirst = e;
        ++m_Count;
        m_Tally += ListTally(e);
    }
    // Inserts e before `before` (null: at the end).
    void InsertBefore(T* before, T* e) { InsertAfter(before ? before->m_pPrev : m_pLast, e); }
    void Append(T* e) { InsertAfter(m_pLast, e); }
    void Prepend(T* e) { InsertAfter(nullptr, e); }
    void Unlink(T* e) {
        if (e->m_pPrev)
            e->m_pPrev->m_pNext = e->m_pNext;
        else
            m_pFirst = e->m_pNext;
        if (e->m_pNext)
            e->m_pNext->m_pPrev = e->m_pPrev;
        else
            m_pLast = e->m_pPrev;
        e->m_pNext = e->m_pPrev = nullptr;
        --m_Count;
        m_Tally -= ListTally(e);
    }
    // Pops the first member (null when empty).
    T* PopFront() {
        T* e = m_pFirst;
        if (e) Unlink(e);
        return e;
    }
};

// ---------------------------------------------------------------------------
// Effect info and the collector proxy
// ---------------------------------------------------------------------------

// A layer's effect as the data file describes it. Parameter types: 1 f32
// values, 2 32-bit values, 3 bytes, 4 owned texts.
class CLayerEffectInfo {
public:
    struct SParam {
        char* m_pName = nullptr;
        int32_t m_type = 0;
        int32_t m_count = 0;
        void* m_pValues = nullptr;  // m_count elements; for type 4, char* each
    };

    CLayerEffectInfo() = default;
    // Deep copy: texts, parameters and their values.
    CLayerEffectInfo(const CLayerEffectInfo& other);
    CLayerEffectInfo& operator=(const CLayerEffectInfo&) = delete;
    ~CLayerEffectInfo();

    char* m_pEffectName = nullptr;
    int32_t m_numParams = 0;
    SParam* m_pParams = nullptr;  // m_numParams entries (never null once built)
    bool m_bSingleLayerOnly = false;
};

// A script object (kind 7) that keeps a layer's script values (begin and end
// scripts, effect) alive for the collector while the layer exists.
class Layer_GCProxy : public VXObjectBase {
public:
    explicit Layer_GCProxy(CLayer* layer);
    // Forgets the layer and stops being a root; the collector frees it later.
    void Detach();
    bool Mark4GC(uint32_t* marks, int count) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* batch) override;

    CLayer* m_pLayer;  // null once detached
};

// ---------------------------------------------------------------------------
// Elements
// ---------------------------------------------------------------------------

struct CLayerElementBase {
    explicit CLayerElementBase(uint32_t type) : m_type(type) {}

    uint32_t m_type;
    int32_t m_id = -1;
    bool m_bDrawable = true;
    bool m_bRuntimeDataInitialised = false;
    int32_t m_order = 0;            // UI layers only
    const char* m_pName = nullptr;  // not owned
    CLayer* m_pLayer = nullptr;
    void* m_pUIElement = nullptr;
    float* m_pClipRect = nullptr;  // owned: left, top, right, bottom
    CLayerElementBase* m_pNext = nullptr;
    CLayerElementBase* m_pPrev = nullptr;
};

// A layer's element list counts its elements other than instances (the
// removal mark aside, an element's type never changes while it is linked).
inline int32_t ListTally(const CLayerElementBase* e) {
    return (e->m_type & ~kElementMarkedForRemoval) != eLayerElementType_Instance ? 1 : 0;
}

struct CBackKV2 {
    bool visible = false, foreground = false;
    int32_t index = 0;
    bool htiled = false, vtiled = false;
    float xscale = 1, yscale = 1;
    bool stretch = false;
    uint32_t blend = 0;
    float alpha = 0;
    float imageIndex = 0, imageSpeed = 0;
    int32_t speedType = 0;
};

struct CLayerBackgroundElement : CLayerElementBase {
    CLayerBackgroundElement() : CLayerElementBase(eLayerElementType_Background) {}
    CBackKV2* m_pBackground = nullptr;  // owned
};

struct CLayerInstanceElement : CLayerElementBase {
    CLayerInstanceElement() : CLayerElementBase(eLayerElementType_Instance) {}
    int32_t m_instanceID = -1;
    CInstance* m_pInstance = nullptr;
};

// One runtime tile of an old-style tile map.
struct STileRuntime {
    float x, y;
    int32_t index, left, top, width, height, spare28, spare32;
    float xscale, yscale;
    uint32_t blend;
    float alpha;
    int32_t visible;
};

struct CTileSlab {
    STileRuntime tiles[32] = {};
    int32_t m_used = 0;
    CTileSlab* m_pNext = nullptr;
    CTileSlab* m_pPrev = nullptr;
};

struct CLayerOldTilemapElement : CLayerElementBase {
    CLayerOldTilemapElement() : CLayerElementBase(eLayerElementType_OldTilemap) {}
    // One owned block: int32 count n, n pointers, n 48-byte tile records.
    uint8_t* m_pTiles = nullptr;
    int32_t m_numTiles = 0;
    LinkedList<CTileSlab> m_slabs;
};

struct CLayerSpriteElement : CLayerElementBase {
    CLayerSpriteElement() : CLayerElementBase(eLayerElementType_Sprite) {}
    int32_t m_spriteIndex = -1;
    float m_sequencePos = 0, m_sequenceDir = 1;  // animation position, speed factor
    float m_imageIndex = 0, m_imageSpeed = 1;
    int32_t m_playbackSpeedType = 0;
    float m_imageScaleX = 1, m_imageScaleY = 1, m_imageAngle = 0;
    uint32_t m_imageBlend = 0xFFFFFFFF;
    float m_imageAlpha = 1, m_x = 0, m_y = 0;
    uint8_t m_spare[2] = {};
    // Tiling of a UI layer's sprite over its box (x, y, width, height).
    bool m_tileH = false, m_tileV = false;
    float m_tileArea[4] = {};
};

struct CLayerTilemapElement : CLayerElementBase {
    CLayerTilemapElement() : CLayerElementBase(eLayerElementType_Tilemap) {}
    int32_t m_backgroundIndex = -1;  // tile set
    int32_t m_collisionMaskSpriteIndex = -1;
    float m_x = 0, m_y = 0;
    int32_t m_mapWidth = 0, m_mapHeight = 0;
    float m_animationFrame = 0;
    uint32_t* m_pTiles = nullptr;  // encoded cells in the file (Y5) or an owned buffer
    uint32_t m_tiledataMask = 0x7FFFFFFF;

    // New size in cells, keeping each kept cell at its place and emptying the
    // rest; nothing when both equal the current ones, a size below 1 one cell
    // (layer_functions_tilemap.cpp, raising the running built-in's error when
    // the storage cannot be had).
    void Resize(int32_t width, int32_t height);
};

struct CLayerParticleElement : CLayerElementBase {
    CLayerParticleElement() : CLayerElementBase(eLayerElementType_ParticleSystem) {}
    int32_t m_systemID = -1, m_ps = -1;
    float m_imageScaleX = 1, m_imageScaleY = 1, m_imageAngle = 0;
    uint32_t m_imageBlend = 0xFFFFFF;
    float m_imageAlpha = 1, m_x = 0, m_y = 0;
};

struct CLayerTileElement : CLayerElementBase {
    CLayerTileElement() : CLayerElementBase(eLayerElementType_Tile) {}
    bool m_visible = false;
    int32_t m_index = -1;
    float m_x = 0, m_y = 0;
    int32_t m_w = 0, m_h = 0;
    float m_imageScaleX = 1, m_imageScaleY = 1, m_spare = 0;
    uint32_t m_imageBlend = 0xFFFFFFFF;
    float m_imageAlpha = 1;
    int32_t m_xo = 0, m_yo = 0;
};

struct CLayerSequenceElement : CLayerElementBase {
    CLayerSequenceElement() : CLayerElementBase(eLayerElementType_Sequence) {}
    int32_t m_sequenceIndex = -1, m_instanceIndex = -1;
    float m_playbackSpeed = 1;
    int32_t m_playbackSpeedType = 0;
    float m_imageScaleX = 1, m_imageScaleY = 1, m_imageAngle = 0;
    uint32_t m_imageBlend = 0xFFFFFFFF;
    float m_imageAlpha = 1, m_x = 0, m_y = 0, m_headPosition = 0;
    uint32_t m_spare[2] = {};
};

struct CLayerTextElement : CLayerElementBase {
    CLayerTextElement() : CLayerElementBase(eLayerElementType_Text) {}
    float m_x = 0, m_y = 0;
    int32_t m_fontIndex = -1;
    float m_xscale = 1, m_yscale = 1, m_angle = 0;
    uint32_t m_blend = 0xFFFFFF;
    float m_alpha = 1, m_xorigin = 0, m_yorigin = 0;
    int32_t m_origin = 0;
    const char* m_pText = nullptr;  // Y5
    uint8_t m_alignH = 0, m_alignV = 0;
    uint16_t m_alignSpare = 0;
    float m_charSpacing = 0, m_lineSpacing = 0, m_paragraphSpacing = 0;
    float m_frameW = -1, m_frameH = -1;
    bool m_wrap = false;
    int32_t m_wrapMode = 0;
};

// ---------------------------------------------------------------------------
// Layers
// ---------------------------------------------------------------------------

class CLayer {
public:
    CLayer();
    ~CLayer();  // frees what it owns; the element list is cleared (delete mode 1)
    CLayer(const CLayer&) = delete;
    CLayer& operator=(const CLayer&) = delete;

    bool IsGuiLayer() const { return m_passKind != kPassRoom; }
    // Stores a script value (undefined, an FX struct, ...) as the effect.
    void SetEffect(const RValue& value);
    // Begin / end scripts: a number (script index, -1 none), a method or a
    // script reference; anything else is a script error.
    void SetBeginScript(const RValue& value);
    void SetEndScript(const RValue& value);
    // View-space UI layers (pass kind 2) only: draw in the current view's port.
    void SetView();
    void RestoreView();

    int32_t m_id = -1;
    int32_t m_depth = 0;
    float m_xoffset = 0, m_yoffset = 0;
    float m_hspeed = 0, m_vspeed = 0;
    bool m_visible = true;
    bool m_deleting = false;  // removal guard
    int32_t m_savedViewport[4] = {};
    float m_savedCamera[4] = {};
    bool m_dynamic = false;
    int32_t m_passKind = kPassRoom;
    char* m_pName = nullptr;  // owned unless in the data file (Y5)
    RValue m_beginScript;     // real -1: none
    RValue m_endScript;
    bool m_effectEnabled = true;
    bool m_effectToBeEnabled = true;
    int32_t m_effectSystemID = -1;              // the classic effects' particle system on this layer, -1 none
    RValue m_effect;                            // undefined: none
    CLayerEffectInfo* m_pEffectInfo = nullptr;  // owned
    int32_t m_shaderID = -1;
    LinkedList<CLayerElementBase> m_elements;  // delete mode 1
    CLayer* m_pNext = nullptr;
    CLayer* m_pPrev = nullptr;
    Layer_GCProxy* m_pGCProxy = nullptr;

private:
    void StoreScriptValue(RValue& cell, const RValue& value);
};

// A pool of records of one type (Y4).
template <class T>
class ObjectPool {
public:
    explicit ObjectPool(int32_t initial) : m_growCount(initial), m_initialCount(initial) {}
    // The free records go with the pool (program exit for the manager's).
    ~ObjectPool() { Drain(); }
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;
    // A record in its fresh state; grows by the grow count (then doubled)
    // when empty.
    T* GetFromPool();
    // Pushes a record (already reset) on the free stack.
    void Push(T* record) { m_free.push_back(record); }
    // Creates the initial records (Init).
    void Fill();
    // Deletes every free record (Close).
    void Drain();
    int32_t FreeCount() const { return int32_t(m_free.size()); }
    int32_t GrowCount() const { return m_growCount; }

    std::vector<T*> m_free;  // the most recently returned last
    int32_t m_growCount;
    int32_t m_initialCount;
};

// The per-room layer state held by CRoom.
struct SRoomLayerState {
    SRoomLayerState();
    ~SRoomLayerState();
    SRoomLayerState(const SRoomLayerState&) = delete;
    SRoomLayerState& operator=(const SRoomLayerState&) = delete;
    // Fresh, empty maps (null ones are made).
    void NewMaps();
    // Frees the maps; lookups find nothing until NewMaps.
    void FreeMaps();

    LinkedList<CLayer> m_Layers;  // delete mode 1
    CHashMap<int, CLayer*, 3>* m_LayerLookup = nullptr;
    CHashMap<int, CLayerElementBase*, 3>* m_ElementLookup = nullptr;
    CLayerElementBase* m_pLastElementLookedUp = nullptr;
    CHashMap<int, CLayerInstanceElement*, 3>* m_InstanceElementLookup = nullptr;
};

// ---------------------------------------------------------------------------
// The manager
// ---------------------------------------------------------------------------

class CLayerManager {
public:
    // ---- pools, ids, life (Init / Close) ----
    static void Init();
    static void Close();
    static CLayer* GetNewLayer();
    static CLayerBackgroundElement* GetNewBackgroundElement();
    static CLayerInstanceElement* GetNewInstanceElement();
    static CLayerOldTilemapElement* GetNewOldTilemapElement();
    static CLayerSpriteElement* GetNewSpriteElement();
    static CLayerTilemapElement* GetNewTilemapElement();
    static CLayerParticleElement* GetNewParticleElement();
    static CLayerTileElement* GetNewTileElement();
    static CLayerSequenceElement* GetNewSequenceElement();
    static CLayerTextElement* GetNewTextElement();
    // ceil(n / 32) zero-filled slabs (none for n <= 0).
    static LinkedList<CTileSlab> GetTilesFromPool(int32_t n);
    // Resets an element (owned parts freed) and returns it to its pool.
    static void ReturnElementToPool(CLayerElementBase* element);
    // Destroys a layer's owned parts, resets it and returns it to the pool.
    static void ReturnLayerToPool(CLayer* layer);
    static int32_t NextLayerID();
    static void SetLayerIndexWatermark(int32_t value) { m_LayerIDWatermark = value; }

    // ---- building from the data file and copying rooms ----
    static void BuildRoomLayers(CRoom* room, const SRoomLayers* part);
    static void DuplicateRoomLayers(CRoom* room, const CRoom* source);
    static void BuildRoomLayerRuntimeData(CRoom* room);
    static void BuildElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
    static void BuildInstanceElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
    static void BuildOldTilemapElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
    static void BuildParticleElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
    static void BuildSequenceElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
    // The kinds without run-time data: only the flag is set.
    static void BuildBackgroundElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
    static void BuildSpriteElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
    static void BuildTilemapElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
    static void BuildTileElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
    static void BuildTextElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
    // The last part of RemoveElement, per kind: what the element holds is
    // freed, it leaves its layer and goes back to its pool. The instance
    // kind also lets its instance go (and destroys it when asked).
    static void RemoveBackgroundElement(CLayer* layer, CLayerElementBase* element);
    static void RemoveInstanceElement(CLayer* layer, CLayerElementBase* element, bool destroyInstance);
    static void RemoveOldTilemapElement(CLayer* layer, CLayerElementBase* element);
    static void RemoveSpriteElement(CLayer* layer, CLayerElementBase* element);
    static void RemoveTilemapElement(CLayer* layer, CLayerElementBase* element);
    static void RemoveParticleElement(CLayer* layer, CLayerElementBase* element);
    static void RemoveTileElement(CLayer* layer, CLayerElementBase* element);
    static void RemoveSequenceElement(CLayer* layer, CLayerElementBase* element);
    static void RemoveTextElement(CLayer* layer, CLayerElementBase* element);
    static void CleanRoomLayerRuntimeData(CRoom* room);
    static void CleanElementRuntimeData(CRoom* room, CLayerElementBase* element);
    // Per kind (the room may be null); only instances, old-style tile maps
    // and sequences hold anything to release.
    static void CleanBackgroundElementRuntimeData(CRoom* room, CLayerElementBase* element);
    static void CleanInstanceElementRuntimeData(CRoom* room, CLayerElementBase* element);
    static void CleanOldTilemapElementRuntimeData(CRoom* room, CLayerElementBase* element);
    static void CleanSpriteElementRuntimeData(CRoom* room, CLayerElementBase* element);
    static void CleanTilemapElementRuntimeData(CRoom* room, CLayerElementBase* element);
    static void CleanParticleElementRuntimeData(CRoom* room, CLayerElementBase* element);
    static void CleanTileElementRuntimeData(CRoom* room, CLayerElementBase* element);
    static void CleanSequenceElementRuntimeData(CRoom* room, CLayerElementBase* element);
    static void CleanTextElementRuntimeData(CRoom* room, CLayerElementBase* element);
    static void CleanRoomLayers(CRoom* room);
    static void TransitionUILayers(CRoom* room);
    static void RestoreUILayers(CRoom* room);
    static void ReleaseScriptInstance();
    // Creates m_pScriptInstance, once, when a layer script value needs a self
    // to run (a method, or a number of 0 or more).
    static void NeedScriptInstanceFor(const RValue& script);
    // Registers the 253 layer built-ins in their fixed order.
    static void InitLayerFunctions();

    // ---- layers ----
    static CLayer* AddLayer(CRoom* room, int32_t depth, const char* name, int32_t passKind = kPassRoom);
    static CLayer* AddDynamicLayer(CRoom* room, int32_t depth);
    static void InsertLayerIntoActiveList(CRoom* room, CLayer* layer);
    static void RenameLayer(CLayer* layer, const char* name);
    static void RemoveLayer(CRoom* room, int32_t id, bool unused = false);
    static CLayer* GetLayerFromID(CRoom* room, int32_t id);
    static CLayer* GetLayerFromName(CRoom* room, const char* name);
    static int32_t GetLayerDepth(CRoom* room, int32_t id);
    static CLayer* GetLayerWithDepth(CRoom* room, int32_t depth, bool dynamicOnly);
    static int32_t GetNumLayersInRoom(CRoom* room);
    static CLayer* GetNthLayerInRoom(CRoom* room, int32_t n);
    static void ChangeLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
    static void ChangeLayerDepth(CRoom* room, int32_t id, int32_t depth, bool merge);
    static void SetForcedDepth(float depth);

    // ---- elements ----
    static void AddElementToLayer(CRoom* room, CLayer* layer, CLayerElementBase* element, bool atEnd);
    static int32_t AddNewElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool buildRuntimeData);
    static int32_t AddNewElementAtDepth(CRoom* room, int32_t depth, CLayerElementBase* element, bool buildRuntimeData,
                                        bool dynamicLayer);
    static void RemoveElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance,
                              bool clearMark);
    static void RemoveElement(CRoom* room, int32_t id, bool removeEmptyDynamic, bool destroyInstance, bool clearMark);
    static void RemoveElement(CRoom* room, CLayerElementBase* element, bool removeEmptyDynamic, bool destroyInstance,
                              bool clearMark);
    static void MarkElementForRemoval(CLayerElementBase* element);
    // The main loop's safe point: removes every queued element from `room`.
    static void ProcessDeletedElements(CRoom* room);
    static CLayerElementBase* GetElementFromID(CRoom* room, int32_t id, CLayer** outLayer = nullptr);
    static CLayerElementBase* GetElementFromID(CLayer* layer, int32_t id);
    static CLayerElementBase* GetElementFromName(CRoom* room, const char* name, CLayer** outLayer = nullptr);
    static CLayerElementBase* GetElementFromName(CLayer* layer, const char* name);
    static CLayerElementBase* GetFirstElementOfType(CLayer* layer, uint32_t kind);
    static void MoveElement(CRoom* room, CLayerElementBase* element, CLayer* layer);

    // ---- instances on layers ----
    static void AddInstance(CRoom* room, CInstance* inst);
    static void AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* inst, int32_t order = 0);
    // A new room's stored instance onto the layer whose element names its
    // id (as AddInstanceToLayer onto the layer of GetLayerIDForInstance);
    // nothing when no element on a layer names it.
    static void PlaceOnItsElement(CRoom* room, CInstance* inst);
    static void UpdateInstanceActivation(CRoom* room, CInstance* inst);
    static void RemoveInstance(CRoom* room, CInstance* inst);
    static void RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* inst);
    static void RemoveStorageInstanceFromLayer(CRoom* room, CLayer* layer, int32_t instanceID);
    static void ChangeInstanceDepth(CRoom* room, CInstance* inst);
    static int32_t GetLayerIDForInstance(CRoom* room, int32_t instanceID);
    static void RemoveDisconnectedInstances(CRoom* room, CLayer* layer);
    static void SortDeactivatedInstances(CLayer* layer);

    // ---- state ----
    static ObjectPool<CLayer> m_LayerPool;
    static ObjectPool<CLayerBackgroundElement> m_BackgroundElementPool;
    static ObjectPool<CLayerInstanceElement> m_InstanceElementPool;
    static ObjectPool<CLayerOldTilemapElement> m_OldTilemapElementPool;
    static ObjectPool<CLayerSpriteElement> m_SpriteElementPool;
    static ObjectPool<CLayerTilemapElement> m_TilemapElementPool;
    static ObjectPool<CLayerParticleElement> m_ParticleElementPool;
    static ObjectPool<CLayerTileElement> m_TileElementPool;
    static ObjectPool<CLayerSequenceElement> m_SequenceElementPool;
    static ObjectPool<CLayerTextElement> m_TextElementPool;
    static ObjectPool<CTileSlab> m_TilePool;
    static int32_t m_CurrentLayerID;
    static int32_t m_LayerIDWatermark;
    static int32_t m_CurrentElementID;
    static bool m_bInitialised;
    static bool m_ForceDepth;
    static float m_ForcedDepth;
    static int32_t m_nTargetRoom;
    static uint32_t m_TiledataMask;
    static CInstance* m_pScriptInstance;
};

// UI layers between two rooms (last in, first out).
extern LinkedList<CLayer> g_TransitioningUILayers;
// Elements queued for deferred removal.
extern std::vector<CLayerElementBase*> g_LayerElementDeletedList;

// The run-time type of an effect property's file type (0 real, 1 colour,
// 2 text; anything else 0 with sizes 0); the sizes are written only when
// both pointers are given.
int32_t ConvertFileEffectParamType(int32_t fileType, int32_t* elementSize, int32_t* valuesPerRecord);

// Consistency checks (no caller in normal operation).
bool ElementsHaveLoop(const LinkedList<CLayerElementBase>& list);
bool IsLayerListInOrder(const CRoom* room);

// The instance shows on `layer`: its layer id and the on-a-layer, UI-layer
// and GUI-space flags follow the layer. Detaching clears them (layer id -1).
void SetInstanceLayerFlags(CInstance* inst, const CLayer* layer);
void DetachInstanceFromLayer(CInstance* inst);

// Deletes an element of any kind with what it owns (delete mode 1).
void DeleteElement(CLayerElementBase* element);

}  // namespace rooms
