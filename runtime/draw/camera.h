#pragma once
// Cameras: a room rectangle (position, size, angle) turned into view and
// projection matrices, following an instance or running script code on each
// update. Every camera lives in the manager g_CM; a camera's id is its slot.
//
//  C1. Matrices are row-major and apply to row vectors (core/matrix.h), so
//      view x projection applies the view first. The inverses and the
//      product are kept with the camera.
//  C2. A camera is 2D when projection elements (2,3), (1,0), (2,0), (0,1),
//      (2,1), (0,2), (1,2) and view elements (0,2), (1,2) are all 0 (a NaN
//      counts as non-zero); a projection with (2,3) = 0 is orthographic.
//  C3. Dirty cameras are rebuilt from their rectangle and angle before use;
//      matrices set directly stay until the next rebuild.
//  C4. Script fields hold a number (script index, -1 none) or a method; a
//      method value keeps the camera's collector proxy (a global root).
//  C5. Ids are slots: the table grows from one slot by doubling and freed
//      slots at or above the search start are reused first.
//  C6. Rooms, instances and scripts belong to lower layers; they reach the
//      cameras through g_CameraHooks, filled at start-up. Without hooks there
//      is no running room and no target is found.
// Main thread only.
#include <cstdint>

#include "runtime/core/matrix.h"
#include "runtime/draw/rect.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/value.h"

class CCamera;
class CInstance;
class IBuffer;

// What the cameras ask of rooms, instances and scripts (C6).
struct SCameraHooks {
    // The running room's size; false when no room runs.
    bool (*runningRoomSize)(float* width, float* height) = nullptr;
    // Camera id of the running room's view 0-7, -1 when none.
    int32_t (*roomViewCamera)(int view) = nullptr;
    // Position of a follow target (object index below 100000, else instance
    // id) that is active; the bounding box is brought up to date. False when
    // there is none.
    bool (*targetPosition)(int32_t target, float* x, float* y) = nullptr;
    // The dummy instance used as self and other by camera scripts.
    CInstance* (*createDummyInstance)() = nullptr;
    void (*deleteDummyInstance)(CInstance* instance) = nullptr;
    // Runs script `index` (100000 + script number) with self and other.
    void (*runScript)(int32_t index, CInstance* self) = nullptr;
    // Calls a method value with self and other.
    void (*callMethod)(RValue* method, CInstance* self) = nullptr;
    // The runtime's current-object marker, set while a camera script runs.
    int* currentObject = nullptr;
};
extern SCameraHooks g_CameraHooks;

// Keeps a camera's method values alive for the collector (object kind 7).
class Camera_GCProxy : public VXObjectBase {
public:
    explicit Camera_GCProxy(CCamera* camera);
    // Forgets the camera and stops being a root; the collector frees it later.
    void Detach();
    bool Mark4GC(uint32_t* marks, int count) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* batch) override;

    CCamera* m_pCamera;  // null once detached
};

class CCamera {
public:
    CCamera();
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    int32_t GetID() const { return m_id; }
    float GetViewX() const { return m_viewX; }
    float GetViewY() const { return m_viewY; }
    float GetViewWidth() const { return m_viewWidth; }
    float GetViewHeight() const { return m_viewHeight; }
    float GetViewSpeedX() const { return m_viewSpeedX; }
    float GetViewSpeedY() const { return m_viewSpeedY; }
    float GetViewBorderX() const { return m_viewBorderX; }
    float GetViewBorderY() const { return m_viewBorderY; }
    float GetViewAngle() const { return m_viewAngle; }
    int32_t GetTargetInstance() const { return m_targetInstance; }
    void SetViewX(float v) { m_viewX = v; }
    void SetViewY(float v) { m_viewY = v; }
    void SetViewWidth(float v) { m_viewWidth = v; }
    void SetViewHeight(float v) { m_viewHeight = v; }
    void SetViewSpeedX(float v) { m_viewSpeedX = v; }
    void SetViewSpeedY(float v) { m_viewSpeedY = v; }
    void SetViewBorderX(float v) { m_viewBorderX = v; }
    void SetViewBorderY(float v) { m_viewBorderY = v; }
    void SetViewAngle(float v) { m_viewAngle = v; }
    void SetTargetInstance(int32_t t) { m_targetInstance = t; }

    // Validity (raises "%s :: invalid script reference" and keeps the old
    // value), proxy, then a counted copy under the proxy's write barrier.
    void SetBeginScript(const RValue& v);
    void SetEndScript(const RValue& v);
    void SetUpdateScript(const RValue& v);
    const RValue& GetBeginScript() const { return m_beginScript; }
    const RValue& GetEndScript() const { return m_endScript; }
    const RValue& GetUpdateScript() const { return m_updateScript; }

    void SetViewMat(const vxMatrix& m);
    void SetProjMat(const vxMatrix& m);
    vxMatrix GetViewMat() const { return m_viewMat; }
    vxMatrix GetProjMat() const { return m_projMat; }
    vxMatrix GetViewProjMat() const { return m_viewProjMat; }
    vxMatrix GetInvProjMat() const { return m_invProjMat; }
    vxMatrix GetInvViewMat() const { return m_invViewMat; }
    vxMatrix GetInvViewProjMat() const { return m_invViewProjMat; }
    // Elements (3,0), (3,1), (3,2) of the inverse view.
    vxVector3 GetCamPos() const;

    void SetViewDirty() { m_viewDirty = true; }
    bool IsViewDirty() const { return m_viewDirty; }
    bool Is2D() const { return m_is2D; }
    bool IsOrthoProj() const;
    void Update2D();

    // 3D when projection (2,3) is non-zero (or NaN), else 2D, about the
    // rectangle's centre.
    void BuildView();
    void Build2DView(float cx, float cy);
    void Build3DView(float cx, float cy);
    // BuildView when dirty.
    void RebuildIfDirty() {
        if (m_viewDirty) BuildView();
    }
    // Rebuilds if dirty, updates the view extents and sends the matrices
    // (projection y mirrored while a surface is the target).
    void ApplyMatrices();
    // The projection as ApplyMatrices sends it now.
    vxMatrix GetProjMatForTarget() const;
    // The update script, else the follow logic; rebuilds a dirty camera.
    void CameraUpdate();
    void Begin() { ExecuteScript(&m_beginScript); }
    void End() { ExecuteScript(&m_endScript); }
    // True when a script ran (or was due but no room runs).
    bool ExecuteScript(RValue* value);

    // Matrices, view rectangle and angle.
    void CopyFrom(const CCamera* other);
    // Reports the three script values as reachable with the proxy as owner.
    void Mark4GC(uint32_t* marks, int count);

    void Serialize(IBuffer* buffer) const;
    // False when the buffer ends inside the record; the camera is then
    // left as far as it was read.
    bool DeSerialize(IBuffer* buffer);

    Camera_GCProxy* m_pProxy = nullptr;
    bool m_roomClone = false;
    bool m_roomPersistent = false;

private:
    friend class CCameraManager;
    void StoreScript(RValue& cell, const RValue& value, const char* name);
    void StoreMatrices();
    bool SameAsDerived(const vxMatrix& m, const vxMatrix& current, uint8_t exact) const;

    // Which derived matrices are exactly what the setters compute from the
    // view and projection now (inverse view, inverse projection, the product
    // and its inverse); a deserialised camera carries whatever it read.
    enum : uint8_t { kInvViewExact = 1, kInvProjExact = 2, kViewProjExact = 4, kAllExact = 7 };

    vxMatrix m_projMat, m_viewMat, m_viewProjMat, m_invProjMat, m_invViewMat, m_invViewProjMat;
    float m_viewX = 0, m_viewY = 0, m_viewWidth = 0, m_viewHeight = 0;
    float m_viewSpeedX = 0, m_viewSpeedY = 0, m_viewBorderX = 0, m_viewBorderY = 0;
    float m_viewAngle = 0;
    int32_t m_targetInstance = -1;
    int32_t m_id = -1;
    RValue m_beginScript, m_endScript, m_updateScript;
    bool m_is2D = true;
    bool m_viewDirty = false;
    uint8_t m_derivedExact = kAllExact;  // identity throughout at construction
};

// A view record of the game data as cameras read it.
struct SCameraViewRecord {
    int32_t x, y, width, height;
    int32_t borderX, borderY, speedX, speedY;
    int32_t objectFollow;
};

class CCameraManager {
public:
    CCameraManager();
    ~CCameraManager();
    CCameraManager(const CCameraManager&) = delete;
    CCameraManager& operator=(const CCameraManager&) = delete;

    CCamera* CreateCamera();
    void DestroyCamera(int32_t id);
    CCamera* GetCamera(int32_t id);
    CCamera* GetActiveCamera() const { return m_pActiveCamera; }
    void SetActiveCamera(int32_t id) { m_pActiveCamera = GetCamera(id); }
    void SetActiveCamera(CCamera* camera) { m_pActiveCamera = camera; }
    CCamera* CloneCamera(int32_t id);
    CCamera* CreateCameraFromView(const SCameraViewRecord* record);
    void AddCameraToList(CCamera* camera, int32_t id);
    int32_t FindCameraInList(int32_t id);
    void BuildRoomCameraList();
    CCamera* GetTempCamera();
    void StartRoom();
    void EndRoom();
    void Clean();
    // Cameras made while the rooms load are kept by EndRoom; the search for
    // a free slot starts at the last of them.
    void SetSearchStart(int32_t slot) { m_searchStart = slot < 0 ? 0 : slot; }
    int32_t GetSearchStart() const { return m_searchStart; }
    int32_t GetCapacity() const { return m_cameraCapacity; }
    int32_t CountCameras() const;
    // The highest occupied slot, 0 when the table is empty.
    int32_t HighestSlot() const;
    CInstance* GetCameraInstance() const { return m_pCameraInstance; }

    void Serialize(IBuffer* buffer) const;
    // Reads the whole section before changing anything: a capacity, count
    // or id that does not fit the bytes left or the saved capacity fails
    // with the cameras unchanged.
    bool DeSerialize(IBuffer* buffer);

    // Registers the camera and view built-ins (defined with their bodies in
    // the scene layer).
    static void SetupKVLFunctions();

private:
    void Grow(int32_t capacity);
    int32_t FreeSlot();
    void DestroySlot(int32_t slot);

    CCamera* m_pActiveCamera = nullptr;
    CInstance* m_pCameraInstance = nullptr;
    CCamera* m_pTempCamera = nullptr;
    CCamera** m_pCameras = nullptr;
    int32_t m_cameraCapacity = 0;
    int32_t m_searchStart = 0;
    int32_t m_lastFoundIndex = -1;
    CCamera* m_pRoomCameras[9] = {};
};
extern CCameraManager g_CM;

// Creates the default camera and stores its id in g_DefaultCameraID.
void CreateDefaultCamera();

void SerializeMatrix(const vxMatrix* m, IBuffer* buffer);
bool DeSerializeMatrix(vxMatrix* m, IBuffer* buffer);

tagVXRECT RotateRectAroundOrigin(tagVXRECT rect, float angle, float ox, float oy);

// Numbers, callable methods and script references (tag 0x1000005); raises
// "%s :: invalid script reference" and returns false otherwise.
bool ValidateValidScriptValue(const RValue* value, const char* name);
