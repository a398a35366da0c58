#pragma once
// Layer filters and script effects: the effects manager (descriptions by
// name, effects put on room layers at game start, stepped once a frame,
// room start and end forwarded, a pool of temporary surfaces) and the
// effect instances scripts hold.
//
//  M1. An effect instance wraps a host: a FilterHost (a shader filter) or
//      the struct a constructor script returned (a script effect). The host
//      holds one member per description parameter and
//      "kvAffectsSingleLayerOnly"; its methods "step", "layer_begin",
//      "layer_end", "room_start", "room_end", "cleanup" are the hooks.
//  M2. An instance is stepped at most once per frame (lastStepFrame), however
//      many layers and room copies share it.
//  M3. A pooled surface released in frame F lives until the step at which
//      the frame counter exceeds F by 2; only a surface of exactly the asked
//      size is handed out again.
//  M4. The description table outlives Clean; an entry made once stays until
//      the game's data is freed.
//  M5. Main thread only; layer effect values change through CLayer::SetEffect.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/effects/effect_info.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/value.h"

class CInstance;
namespace rooms {
class CRoom;
class CLayer;
}  // namespace rooms

inline constexpr char kSingleLayerMember[] = "kvAffectsSingleLayerOnly";

class EffectInstance : public VXObjectBase {
public:
    EffectInstance(VXObjectBase* host, std::shared_ptr<const EffectInfo> info);
    ~EffectInstance() override;

    const EffectInfo& Info() const { return *m_pInfo; }
    VXObjectBase* Host() const { return m_pHost; }

    // Typed values (the element forms of the description) stored under
    // `name`: count >= 2 an array, 0 or 1 a single value. Float gives
    // reals, int and bool 32-bit integers, sampler the index of the sprite of
    // that name (-1 none). `numbers` for types 1-3, `texts` for type 4.
    void SetParam(const char* name, int type, int count, const double* numbers, const std::string* texts);
    void SetDefaultValues();
    RValue* GetVar(const char* name);
    RValue* GetParamVar(const char* name);
    VXObjectBase* GetParamVars();
    bool GetParamNames(RValue* result);
    bool SetParamVar(const char* name, const RValue* value);
    bool SetParamVars(VXObjectBase* values);

    bool Mark4GC(uint32_t* marks, int count) override;
    void PreFree() override;

    int32_t m_id;
    int32_t m_lastStepFrame = -1;

private:
    const EffectParameterInfo* Declared(const char* name) const;

    VXObjectBase* m_pHost;
    std::shared_ptr<const EffectInfo> m_pInfo;
};

struct TempSurface {
    int32_t width = 0, height = 0;
    int32_t surface = -1;
    int32_t releaseFrame = -1;
    bool inUse = false;
};

class EffectsManager {
public:
    void Init();
    void Clean();
    void StepEffectsForRoom(rooms::CRoom* room);
    void ExecuteEffectEventsForRoom(const char* method, rooms::CRoom* room, bool visibleOnly);
    EffectInstance* CreateNewEffectInstance(const char* name, bool unused);
    static bool IsRValueAnEffect(const RValue& value);
    // The EffectInstance a value holds, else null.
    static EffectInstance* InstanceFromRValue(const RValue& value);
    // The host of the EffectInstance a value holds, else null.
    static VXObjectBase* GetEffectFromRValue(const RValue& value);

    int AcquireTempSurface(int width, int height);
    void ReleaseTempSurface(int surface);
    void CleanupOldTempSurfaces();

    void SetupEffectInfo();
    void SetupLayerEffect(rooms::CRoom* room, rooms::CLayer* layer);
    void SetupRoomEffects(rooms::CRoom* room);
    void ClearEffectsFromRooms();
    void CleanRoomEffects(rooms::CRoom* room);
    void CleanLayerEffect(rooms::CRoom* room, rooms::CLayer* layer);

    // The description of a name, never null: the table, then a global
    // "<name>_info" holding JSON text, then the naming rules; what was made
    // is kept under the name.
    std::shared_ptr<const EffectInfo> GetEffectInfo(const char* name);
    // A description from JSON text under `name`, replacing an earlier one.
    void AddEffectInfo(const char* name, const char* json);

    // The game's data goes: Clean, and every description is forgotten (a
    // following game brings its own).
    void FreeGameData();

    bool Initialised() const { return m_initialised; }
    int32_t FrameCounter() const { return m_frameCounter; }
    const std::vector<TempSurface>& TempSurfaces() const { return m_tempSurfaces; }
    CInstance* OwnerInstance() const { return ownerInstance; }

private:
    std::unordered_map<std::string, std::shared_ptr<const EffectInfo>> m_infos;
    CInstance* ownerInstance = nullptr;
    int32_t m_frameCounter = 0;
    std::vector<TempSurface> m_tempSurfaces;
    bool m_initialised = false;
};

extern EffectsManager g_EffectsManager;

// The ids effect instances take: the successor of the last (0 after the
// largest 32-bit value).
int32_t GetNextEffectID();

// Calls the method member `name` of `object` with `object` as self, the
// result dropped; nothing when the member is no method.
void CallObjectFunc(VXObjectBase* object, const char* name, int argc, RValue* args);
// The member's value cell, or null.
RValue* GetObjectVar(VXObjectBase* object, const char* name, bool* found = nullptr);
// The member read as the built-ins variable_instance_exists and
// variable_instance_get read it (the effects' owner instance as self);
// undefined when absent.
void GetObjectVar(RValue* result, VXObjectBase* object, const char* name);
// The member as text, as a 32-bit integer or as a float (the default when
// it is absent), or its array (null when absent or not an array).
const char* GetObjectString(VXObjectBase* object, const char* name, const char* fallback, bool* found = nullptr);
int32_t GetObjectInt(VXObjectBase* object, const char* name, int32_t fallback, bool* found = nullptr);
float GetObjectFloat(VXObjectBase* object, const char* name, float fallback, bool* found = nullptr);
RefDynamicArrayOfRValue* GetObjectArray(VXObjectBase* object, const char* name, bool* found = nullptr);

// The FEDS chunk of the data file goes to the effects manager (start-up).
void InstallEffectDataServices();

// Reads the FEDS chunk into the manager's descriptions (see
// EffectDefs_Parse), each record's description replacing an earlier one of
// its name; returns the record count, -1 when the chunk does not fit
// (*error set).
int EffectDefs_Load(const uint8_t* chunk, size_t length, const uint8_t* base, size_t imageLength, std::string* error);
