// Layer and element records, their pools, effect info, the collector proxy,
// the manager's state and its life (Init / Close).
#include "runtime/room/layers.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "runtime/core/memory_manager.h"
#include "runtime/draw/camera.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/room/room_services.h"
#include "runtime/room/room_table.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/value/string.h"

namespace rooms {

// ---------------------------------------------------------------------------
// Manager state
// ---------------------------------------------------------------------------

ObjectPool<CLayer> CLayerManager::m_LayerPool(32);
ObjectPool<CLayerBackgroundElement> CLayerManager::m_BackgroundElementPool(32);
ObjectPool<CLayerInstanceElement> CLayerManager::m_InstanceElementPool(256);
ObjectPool<CLayerOldTilemapElement> CLayerManager::m_OldTilemapElementPool(32);
ObjectPool<CLayerSpriteElement> CLayerManager::m_SpriteElementPool(64);
ObjectPool<CLayerTilemapElement> CLayerManager::m_TilemapElementPool(32);
ObjectPool<CLayerParticleElement> CLayerManager::m_ParticleElementPool(32);
// The argument is both the number of records Fill creates and the first growth step: after Init,
// this pool adds 1024 more when it first runs dry, then 2048.
ObjectPool<CLayerTileElement> CLayerManager::m_TileElementPool(1024);
ObjectPool<CLayerSequenceElement> CLayerManager::m_SequenceElementPool(32);
ObjectPool<CLayerTextElement> CLayerManager::m_TextElementPool(32);
ObjectPool<CTileSlab> CLayerManager::m_TilePool(32);
int32_t CLayerManager::m_CurrentLayerID = 0;
int32_t CLayerManager::m_LayerIDWatermark = 0;
int32_t CLayerManager::m_CurrentElementID = 0;
bool CLayerManager::m_bInitialised = false;
bool CLayerManager::m_ForceDepth = false;
float CLayerManager::m_ForcedDepth = 0;
int32_t CLayerManager::m_nTargetRoom = -1;
uint32_t CLayerManager::m_TiledataMask = 0x7FFFFFFF;
CInstance* CLayerManager::m_pScriptInstance = nullptr;

LinkedList<CLayer> g_TransitioningUILayers;
std::vector<CLayerElementBase*> g_LayerElementDeletedList;

// ---------------------------------------------------------------------------
// Pools
// ---------------------------------------------------------------------------

template <class T>
T* ObjectPool<T>::GetFromPool() {
    if (m_free.empty()) {
        // The grow count must stay above zero: with an empty batch, back() below would read an
        // empty vector. It doubles only after the batch is made, so a pool of 32 grows by 32, then
        // 64, then 128.
        for (int32_t i = 0; i < m_growCount; ++i) m_free.push_back(new T());
        m_growCount *= 2;
    }
    T* record = m_free.back();
    m_free.pop_back();
    return record;
}

// Adds to whatever is already free instead of replacing it, and sets the growth step back to the
// initial count, so a pool refilled after Close starts doubling from the beginning again.
template <class T>
void ObjectPool<T>::Fill() {
    for (int32_t i = 0; i < m_initialCount; ++i) m_free.push_back(new T());
    m_growCount = m_initialCount;
}

// Reaches only the records on the free stack. Those in use on a layer are untouched and stay the
// duty of whoever holds them.
template <class T>
void ObjectPool<T>::Drain() {
    for (T* record : m_free) {
        // The choice must be made at compile time, since layers and slabs do not convert to an
        // element pointer. Elements go through DeleteElement, which also frees the parts they own.
        if constexpr (std::is_base_of_v<CLayerElementBase, T>)
            DeleteElement(record);
        else
            delete record;
    }
    // The pool's destructor drains again after Close has done so; without the clear it would
    // delete the same records twice.
    m_free.clear();
}

// The member bodies live in this source file, so these lines emit the whole of both pools for
// other files that see only the declarations.
template class ObjectPool<CLayer>;
template class ObjectPool<CTileSlab>;

namespace {

// The pointer is cleared even when the text lies in the data file and is not freed, so a second
// call does nothing.
void FreeOwnedText(const char*& text) {
    if (text && !MemoryInWad(text)) VXStrFree(const_cast<char*>(text));
    text = nullptr;
}

// Slabs are deleted outright, not pushed back on m_TilePool. PopFront unlinks each one first, so
// the list never points at a freed slab.
void FreeSlabs(LinkedList<CTileSlab>& slabs) {
    while (CTileSlab* s = slabs.PopFront()) delete s;
}

// What an element owns beyond its record, freed.
void FreeElementParts(CLayerElementBase* e) {
    delete[] e->m_pClipRect;
    // Pointers are cleared after freeing because this can run twice on one element: the default
    // branch of ReturnElementToPool goes on to DeleteElement, which calls it again.
    e->m_pClipRect = nullptr;
    // The mask drops the removal mark, which sits above the low 16 bits: a queued text element has
    // type 0x10009, and 0x10009 & 0xFFFF is 9, the text kind.
    switch (e->m_type & 0xFFFF) {
    case eLayerElementType_Background: {
        auto* b = static_cast<CLayerBackgroundElement*>(e);
        delete b->m_pBackground;
        b->m_pBackground = nullptr;
        break;
    }
    case eLayerElementType_OldTilemap: {
        auto* t = static_cast<CLayerOldTilemapElement*>(e);
        KV_FREE(t->m_pTiles);
        t->m_pTiles = nullptr;
        FreeSlabs(t->m_slabs);
        break;
    }
    case eLayerElementType_Tilemap: {
        auto* t = static_cast<CLayerTilemapElement*>(e);
        if (t->m_pTiles && !MemoryInWad(t->m_pTiles)) KV_FREE(t->m_pTiles);
        t->m_pTiles = nullptr;
        break;
    }
    case eLayerElementType_Text:
        FreeOwnedText(static_cast<CLayerTextElement*>(e)->m_pText);
        break;
    // The other kinds have nothing more to free here. An instance element merely points at its
    // CInstance, which is left alone.
    default:
        break;
    }
}

// Overwrites every member with that of a new record: the id returns to -1, the links to null, and
// the type loses its removal mark. Owned parts must be freed beforehand, since the assignment
// would drop their pointers without releasing them.
template <class T>
void ResetAndReturn(ObjectPool<T>& pool, CLayerElementBase* e) {
    auto* t = static_cast<T*>(e);
    *t = T();
    pool.Push(t);
}

}  // namespace

// CLayerElementBase has no virtual destructor, so the type decides which concrete record is
// deleted. The element must already be off its list, because its neighbours' links are not mended
// here.
void DeleteElement(CLayerElementBase* e) {
    FreeElementParts(e);
    switch (e->m_type & 0xFFFF) {
    case eLayerElementType_Background:
        delete static_cast<CLayerBackgroundElement*>(e);
        break;
    case eLayerElementType_Instance:
        delete static_cast<CLayerInstanceElement*>(e);
        break;
    case eLayerElementType_OldTilemap:
        delete static_cast<CLayerOldTilemapElement*>(e);
        break;
    case eLayerElementType_Sprite:
        delete static_cast<CLayerSpriteElement*>(e);
        break;
    case eLayerElementType_Tilemap:
        delete static_cast<CLayerTilemapElement*>(e);
        break;
    case eLayerElementType_ParticleSystem:
        delete static_cast<CLayerParticleElement*>(e);
        break;
    case eLayerElementType_Tile:
        delete static_cast<CLayerTileElement*>(e);
        break;
    case eLayerElementType_Sequence:
        delete static_cast<CLayerSequenceElement*>(e);
        break;
    case eLayerElementType_Text:
        delete static_cast<CLayerTextElement*>(e);
        break;
    default:
        delete e;
        break;
    }
}

// Takes the element out of neither its layer's list nor the room's maps. Both must be done first,
// as the reset wipes the id and links and the record may soon be handed out again.
void CLayerManager::ReturnElementToPool(CLayerElementBase* e) {
    FreeElementParts(e);
    switch (e->m_type & 0xFFFF) {
    case eLayerElementType_Background:
        ResetAndReturn(m_BackgroundElementPool, e);
        break;
    case eLayerElementType_Instance:
        ResetAndReturn(m_InstanceElementPool, e);
        break;
    case eLayerElementType_OldTilemap:
        ResetAndReturn(m_OldTilemapElementPool, e);
        break;
    case eLayerElementType_Sprite:
        ResetAndReturn(m_SpriteElementPool, e);
        break;
    case eLayerElementType_Tilemap:
        ResetAndReturn(m_TilemapElementPool, e);
        break;
    case eLayerElementType_ParticleSystem:
        ResetAndReturn(m_ParticleElementPool, e);
        break;
    case eLayerElementType_Tile:
        ResetAndReturn(m_TileElementPool, e);
        break;
    case eLayerElementType_Sequence:
        ResetAndReturn(m_SequenceElementPool, e);
        break;
    case eLayerElementType_Text:
        ResetAndReturn(m_TextElementPool, e);
        break;
    // A type with no pool of its own cannot be kept for reuse, so the record is deleted.
    default:
        DeleteElement(e);
        break;
    }
}

// These getters also work before Init, since an empty pool grows on demand. A new record has id -1
// and belongs to no layer; giving it both is up to the caller.
CLayer* CLayerManager::GetNewLayer() { return m_LayerPool.GetFromPool(); }
CLayerBackgroundElement* CLayerManager::GetNewBackgroundElement() { return m_BackgroundElementPool.GetFromPool(); }
CLayerInstanceElement* CLayerManager::GetNewInstanceElement() { return m_InstanceElementPool.GetFromPool(); }
CLayerOldTilemapElement* CLayerManager::GetNewOldTilemapElement() { return m_OldTilemapElementPool.GetFromPool(); }
CLayerSpriteElement* CLayerManager::GetNewSpriteElement() { return m_SpriteElementPool.GetFromPool(); }
CLayerTilemapElement* CLayerManager::GetNewTilemapElement() { return m_TilemapElementPool.GetFromPool(); }
CLayerParticleElement* CLayerManager::GetNewParticleElement() { return m_ParticleElementPool.GetFromPool(); }
CLayerTileElement* CLayerManager::GetNewTileElement() { return m_TileElementPool.GetFromPool(); }
CLayerSequenceElement* CLayerManager::GetNewSequenceElement() { return m_SequenceElementPool.GetFromPool(); }
CLayerTextElement* CLayerManager::GetNewTextElement() { return m_TextElementPool.GetFromPool(); }

LinkedList<CTileSlab> CLayerManager::GetTilesFromPool(int32_t n) {
    LinkedList<CTileSlab> out;
    // Rounds up to whole slabs: 32 tiles give 63 / 32 = 1 slab, 33 give 64 / 32 = 2.
    for (int32_t i = 0; n > 0 && i < (n + 31) / 32; ++i) {
        // Slabs are reset as they leave the pool, so one pushed back with old tiles, links or a
        // used count still starts out empty.
        CTileSlab* s = m_TilePool.GetFromPool();
        *s = CTileSlab();
        out.Append(s);
    }
    // Copying a list copies just its end pointers and counts, not the slabs. One list must be
    // treated as the owner, or the same slabs would be freed twice.
    return out;
}

// CLayer cannot be assigned, so it is reset by running its destructor and building a new layer in
// the same memory. Elements still on it are deleted, not pooled, so any that should be reused must
// be returned beforehand. The layer must also be out of its room's list and map by now.
void CLayerManager::ReturnLayerToPool(CLayer* layer) {
    layer->~CLayer();
    new (layer) CLayer();
    m_LayerPool.Push(layer);
}

int32_t CLayerManager::NextLayerID() {
    // With a current id of 5 and a watermark of 12 the result is 13, and the next call gives 14.
    // Taking the larger of the two keeps new ids clear of those the file layers use.
    m_CurrentLayerID = std::max(m_CurrentLayerID, m_LayerIDWatermark) + 1;
    return m_CurrentLayerID;
}

void CLayerManager::ReleaseScriptInstance() {
    if (!m_pScriptInstance) return;
    if (g_fGarbageCollection)
        RemoveGlobalObject(m_pScriptInstance);  // the collector frees it
    else
        delete m_pScriptInstance;
    // Cleared on both paths, because Init and Close each call this and a leftover pointer would be
    // released a second time.
    m_pScriptInstance = nullptr;
}

// The pools are filled once per Init / Close cycle, while the tile data mask goes back to its
// default on every call, even when the manager is already initialised.
void CLayerManager::Init() {
    if (!m_bInitialised) {
        m_LayerPool.Fill();
        m_BackgroundElementPool.Fill();
        m_InstanceElementPool.Fill();
        m_OldTilemapElementPool.Fill();
        m_SpriteElementPool.Fill();
        m_TilemapElementPool.Fill();
        m_ParticleElementPool.Fill();
        m_TileElementPool.Fill();
        m_SequenceElementPool.Fill();
        m_TextElementPool.Fill();
        m_TilePool.Fill();
        ReleaseScriptInstance();
        m_bInitialised = true;
    }
    m_TiledataMask = 0x7FFFFFFF;
}

void CLayerManager::Close() {
    if (!m_bInitialised) return;
    m_LayerPool.Drain();
    m_BackgroundElementPool.Drain();
    m_InstanceElementPool.Drain();
    m_OldTilemapElementPool.Drain();
    m_SpriteElementPool.Drain();
    m_TilemapElementPool.Drain();
    m_ParticleElementPool.Drain();
    m_TileElementPool.Drain();
    m_SequenceElementPool.Drain();
    m_TextElementPool.Drain();
    m_TilePool.Drain();
    ReleaseScriptInstance();
    // Lets a later Init fill the pools again.
    m_bInitialised = false;
}

// ---------------------------------------------------------------------------
// Effect info
// ---------------------------------------------------------------------------

namespace {

int32_t ParamElementSize(int32_t type) {
    switch (type) {
    case 1:
    case 2:
        return 4;
    case 3:
        return 1;
    case 4:
        return int32_t(sizeof(char*));
    // A size of 0 for an unknown type makes the copy constructor leave that parameter's values
    // out.
    default:
        return 0;
    }
}

}  // namespace

CLayerEffectInfo::CLayerEffectInfo(const CLayerEffectInfo& o) : m_numParams(o.m_numParams) {
    m_pEffectName = o.m_pEffectName ? VXStrDup(o.m_pEffectName) : nullptr;
    // A count of zero or less still allocates an empty array, which keeps m_pParams non-null. The
    // parentheses zero the entries, so a skipped one has a null value pointer.
    m_pParams = new SParam[size_t(m_numParams > 0 ? m_numParams : 0)]();
    for (int32_t i = 0; i < m_numParams; ++i) {
        const SParam& from = o.m_pParams[i];
        SParam& to = m_pParams[i];
        to.m_pName = from.m_pName ? VXStrDup(from.m_pName) : nullptr;
        to.m_type = from.m_type;
        to.m_count = from.m_count;
        // Three 32-bit values take 3 * 4 = 12 bytes; a negative count is treated as 0.
        const size_t bytes = size_t(from.m_count > 0 ? from.m_count : 0) * size_t(ParamElementSize(from.m_type));
        // The name, type and count have been copied by now, so a count above zero does not promise
        // values: m_pValues may still be null.
        if (bytes == 0 || !from.m_pValues) continue;
        to.m_pValues = KV_ALLOC(bytes);
        // Copying the bytes alone would leave both objects holding the same texts, and each
        // destructor would free them. Every text is duplicated instead, and null entries stay
        // null.
        if (from.m_type == 4) {
            auto* src = static_cast<char* const*>(from.m_pValues);
            auto* dst = static_cast<char**>(to.m_pValues);
            for (int32_t k = 0; k < from.m_count; ++k) dst[k] = src[k] ? VXStrDup(src[k]) : nullptr;
        } else {
            std::memcpy(to.m_pValues, from.m_pValues, bytes);
        }
    }
    m_bSingleLayerOnly = o.m_bSingleLayerOnly;
}

// Nothing here tests for memory inside the data file, so the names, texts and value blocks must
// all be separately allocated copies.
CLayerEffectInfo::~CLayerEffectInfo() {
    VXStrFree(m_pEffectName);
    for (int32_t i = m_numParams - 1; i >= 0 && m_pParams; --i) {
        SParam& p = m_pParams[i];
        VXStrFree(p.m_pName);
        // The texts have to go before the block that holds their pointers.
        if (p.m_type == 4 && p.m_pValues)
            for (int32_t k = 0; k < p.m_count; ++k) VXStrFree(static_cast<char**>(p.m_pValues)[k]);
        KV_FREE(p.m_pValues);
    }
    delete[] m_pParams;
}

// ---------------------------------------------------------------------------
// The collector proxy
// ---------------------------------------------------------------------------

Layer_GCProxy::Layer_GCProxy(CLayer* layer) : VXObjectBase(0, int(VALUE_UNSET)), m_pLayer(layer) {
    RegisterNew();
    m_kind = OBJECT_KIND_GCPROXY;
    // As a root the proxy stays alive without any script value referring to it, so the collector
    // keeps coming to Mark4GC and through it to the layer's values.
    AddGlobalObject(this);
}

void Layer_GCProxy::Detach() {
    // The proxy can outlive its layer until the collector frees it. With a null pointer, a mark in
    // that interval does not read the dead layer.
    m_pLayer = nullptr;
    RemoveGlobalObject(this);
}

bool Layer_GCProxy::Mark4GC(uint32_t* marks, int count) {
    if (!VXObjectBase::Mark4GC(marks, count)) return false;
    if (m_pLayer) {
        // These cells sit in a plain C++ object, so the proxy has to report them. A further RValue
        // in CLayer that may hold an object needs a line here too, or its object could be
        // collected while the layer still uses it.
        AddGCRefRValue(&m_pLayer->m_beginScript, this);
        AddGCRefRValue(&m_pLayer->m_endScript, this);
        AddGCRefRValue(&m_pLayer->m_effect, this);
    }
    return true;
}

// The layer's m_pGCProxy is not cleared here; that relies on Detach having run, since the proxy is
// a root until then.
void Layer_GCProxy::Free(bool keepMap) {
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void Layer_GCProxy::ThreadFree(bool keepMap, GCContext* batch) {
    FreeVars(this, keepMap, batch);
    delete this;
}

// ---------------------------------------------------------------------------
// Layers
// ---------------------------------------------------------------------------

CLayer::CLayer() {
    m_beginScript = RealRValue(-1);
    m_endScript = RealRValue(-1);
    SetUndefined(&m_effect);
}

CLayer::~CLayer() {
    if (m_pName && !MemoryInWad(m_pName)) VXStrFree(m_pName);
    m_pName = nullptr;
    delete m_pEffectInfo;
    m_pEffectInfo = nullptr;
    // The proxy is let go before the three script values are released, so that marking no longer
    // reaches them through it. It is not deleted here, because it belongs to the collector.
    if (m_pGCProxy) {
        m_pGCProxy->Detach();
        m_pGCProxy = nullptr;
    }
    FREE_RValue(&m_beginScript);
    FREE_RValue(&m_endScript);
    FREE_RValue(&m_effect);
    while (CLayerElementBase* e = m_elements.PopFront()) DeleteElement(e);
}

// A proxy is made only when the first object is stored; plain numbers and undefined need none.
// Once made, it serves all three cells and stays until the layer is destroyed. It is pushed as the
// context just for the copy, so push and pop must remain paired.
void CLayer::StoreScriptValue(RValue& cell, const RValue& value) {
    if ((value.kind & KIND_MASK) == VALUE_OBJECT && !m_pGCProxy) m_pGCProxy = new Layer_GCProxy(this);
    PushContextStack(m_pGCProxy);
    COPY_RValue(&cell, &value);
    PopContextStack(1);
}

void CLayer::SetEffect(const RValue& value) { StoreScriptValue(m_effect, value); }

namespace {

// Numbers, callable methods and script references (ValidateValidScriptValue).
bool IsScriptValue(const RValue& v) {
    // A number passes whatever its value, with no check that such a script exists. Undefined is
    // refused, so a script is removed by storing -1.
    switch (v.kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        return true;
    case VALUE_OBJECT:
        return RValue_IsCallable(&v);
    default:
        return false;
    }
}

}  // namespace

void CLayer::SetBeginScript(const RValue& value) {
    // Checking before storing means a refused value leaves the previous script in place.
    if (!IsScriptValue(value)) {
        VXError("%s :: invalid script reference", "layer_script_begin");
        return;
    }
    StoreScriptValue(m_beginScript, value);
}

void CLayer::SetEndScript(const RValue& value) {
    if (!IsScriptValue(value)) {
        VXError("%s :: invalid script reference", "layer_script_end");
        return;
    }
    StoreScriptValue(m_endScript, value);
}

// The layer draws in the current view's port, its coordinates starting at
// the port's top-left corner; the device's viewport and the active camera's
// view are saved and put back afterwards.
void CLayer::SetView() {
    if (m_passKind != kPassUIView) return;
    m_savedViewport[0] = ::g_ViewPortX;
    m_savedViewport[1] = ::g_ViewPortY;
    m_savedViewport[2] = ::g_ViewPortW;
    m_savedViewport[3] = ::g_ViewPortH;
    CCamera* camera = g_CM.GetActiveCamera();
    if (camera) {
        camera->Begin();
        camera->ApplyMatrices();
        // The view is read after Begin and ApplyMatrices, so the saved figures are the ones in
        // force once both have run.
        m_savedCamera[0] = camera->GetViewX();
        m_savedCamera[1] = camera->GetViewY();
        m_savedCamera[2] = camera->GetViewWidth();
        m_savedCamera[3] = camera->GetViewHeight();
    }
    // With views off or the view index out of range, the port and camera position stay as they
    // are. The values above are already saved by then, so RestoreView can still run. The range
    // test also guards the array access below.
    if (!Run_Room || !Run_Room->m_enableViews || Current_View < 0 || Current_View >= int(kRoomViewCount)) return;
    const CViewKV& v = *Run_Room->m_views[Current_View];
    // Port figures are scaled and then cut to whole pixels: a width of 333 at a scale of 1.5 is
    // 499.5 and becomes 499.
    const float sx = g_GuiDisplay.displayScaleX, sy = g_GuiDisplay.displayScaleY;
    ::GR_D3D_Set_View_Port(int32_t(float(v.portX) * sx), int32_t(float(v.portY) * sy),
                           int32_t(float(v.portWidth) * sx), int32_t(float(v.portHeight) * sy));
    // Only the origin moves; the camera keeps the width and height just saved.
    if (camera) ::UpdateCamera(0, 0, m_savedCamera[2], m_savedCamera[3], 0);
}

// Must follow a SetView on the same layer, with the same camera still active: the saved figures do
// not record which camera they came from.
void CLayer::RestoreView() {
    if (m_passKind != kPassUIView) return;
    if (Run_Room && Run_Room->m_enableViews)
        ::GR_D3D_Set_View_Port(m_savedViewport[0], m_savedViewport[1], m_savedViewport[2], m_savedViewport[3]);
    if (CCamera* camera = g_CM.GetActiveCamera()) {
        camera->End();
        ::UpdateCamera(m_savedCamera[0], m_savedCamera[1], float(int32_t(m_savedCamera[2])),
                       float(int32_t(m_savedCamera[3])), 0);
    }
}

// ---------------------------------------------------------------------------
// Per-room state and consistency checks
// ---------------------------------------------------------------------------

SRoomLayerState::SRoomLayerState() { NewMaps(); }

// Frees the maps only. The layer list has no destructor of its own, so its layers must be released
// before the state goes.
SRoomLayerState::~SRoomLayerState() { FreeMaps(); }

// May be called again to start over: the old maps are freed first. They hold plain pointers, so
// the layers and elements themselves survive.
void SRoomLayerState::NewMaps() {
    FreeMaps();
    m_LayerLookup = new CHashMap<int, CLayer*, 3>();
    m_ElementLookup = new CHashMap<int, CLayerElementBase*, 3>();
    m_InstanceElementLookup = new CHashMap<int, CLayerInstanceElement*, 3>();
}

void SRoomLayerState::FreeMaps() {
    delete m_LayerLookup;
    delete m_ElementLookup;
    delete m_InstanceElementLookup;
    m_LayerLookup = nullptr;
    m_ElementLookup = nullptr;
    m_InstanceElementLookup = nullptr;
    // The remembered element is a shortcut past the element map, so it is dropped together with
    // the map; otherwise a lookup could still return an element that is gone.
    m_pLastElementLookedUp = nullptr;
}

// Two pointers walk the m_pNext links, one a step and the other two steps at a time; in a loop the
// faster one catches up. For A, B, A it starts at A and B, then both stand on B and the result is
// true. An element linked to itself is found at once.
bool ElementsHaveLoop(const LinkedList<CLayerElementBase>& list) {
    const CLayerElementBase* slow = list.m_pFirst;
    const CLayerElementBase* fast = slow ? slow->m_pNext : nullptr;
    while (slow && fast) {
        if (slow == fast) return true;
        slow = slow->m_pNext;
        fast = fast->m_pNext;
        if (!fast) return false;
        fast = fast->m_pNext;
    }
    return false;
}

// Compares each layer's depth with the next one's, without looking at pass kinds. Depths 100, 100,
// 200 pass, 200, 100 fail, and an empty or single-layer list is in order.
bool IsLayerListInOrder(const CRoom* room) {
    for (const CLayer* l = room->m_Layers.m_Layers.m_pFirst; l && l->m_pNext; l = l->m_pNext)
        if (l->m_pNext->m_depth < l->m_depth) return false;
    return true;
}

}  // namespace rooms
