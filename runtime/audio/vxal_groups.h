#pragma once
// Audio groups: sets of assets brought into memory together on a loader
// thread of the group's own, and released together once none of their
// sounds plays; each with a gain over all its sounds. Group 0 is the
// default group: loaded from the start, never unloaded.
//
// Rules:
//  R1. A loader thread prepares only the assets it was handed when its load
//      began (a copy of the group's list), and reports through the atomic
//      done flag; the game thread joins it before the group becomes Loaded,
//      before another load, before freeing one of those assets and before
//      destroying the group.
//  R2. Play requests need the group Loaded, so a loading group's assets are
//      never played while the loader prepares them.
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/audio/gain_ramp.h"
#include "runtime/audio/vxal_core.h"

class cAudio_Sound;

typedef uint32_t vxal_agrp_state_t;
enum : vxal_agrp_state_t {
    VXAL_AGRP_UNLOADED = 0,
    VXAL_AGRP_LOADING = 1,
    VXAL_AGRP_LOADED = 2,
    VXAL_AGRP_UNLOADING = 3
};

class CAudioGroup {
public:
    CAudioGroup(int id, std::string name, std::string path);
    ~CAudioGroup();
    void SetName(std::string name) { m_name = std::move(name); }
    void AddSound(cAudio_Sound* sound);
    void RemoveSound(cAudio_Sound* sound);
    void FreeBuffers();
    void AsyncDecode();
    // Joins a running loader (the game thread, before touching its assets).
    void WaitForLoader();
    void SetLoadState(vxal_agrp_state_t state);
    vxal_agrp_state_t GetLoadState() const { return m_state; }
    int GetLoadProgress() const;
    void IncLoadCount();
    float GetGain() const { return m_gain.Get(); }
    void SetGain(float gain, int milliseconds);
    void UpdateGain() { m_gain.Update(); }
    bool IsDone() const { return m_done.load(); }
    int Id() const { return m_id; }
    const std::string& Name() const { return m_name; }
    const std::string& Path() const { return m_path; }
    const std::vector<cAudio_Sound*>& Sounds() const { return m_sounds; }
    void* TakeData() {
        void* data = m_data;
        m_data = nullptr;
        return data;
    }
    void SetData(void* data) { m_data = data; }
    // The host's block of a loaded or loading group (it stays the host's).
    void* GetData() const { return m_data; }
    void ResetProgress() {
        m_loadCount = 0;
        m_progress = 0;
    }

private:
    static void* AudioGroupLoadThreadFn(void* group);

    vxal_agrp_state_t m_state = VXAL_AGRP_UNLOADED;
    int m_id;
    int m_loadCount = 0;
    std::atomic<int> m_progress{0};
    bool m_loading = false;
    std::atomic<bool> m_done{false};
    void* m_data = nullptr;
    std::string m_name;
    std::string m_path;
    vxal::thread m_loader;
    std::vector<cAudio_Sound*> m_sounds;
    std::vector<cAudio_Sound*> m_loadingSounds;  // the loader's own copy
    TimeRampedParamLinear m_gain{1.0f};
};

class CAudioGroupMan {
public:
    CAudioGroupMan() { m_groups.max_load_factor(1.0f); }
    CAudioGroup* CreateGroup(const char* name, const char* path);
    bool DestroyGroup(int id);
    void DestroyAll();
    CAudioGroup* GetGroup(int id);
    const char* GetGroupName(int id);
    const char* GetGroupPath(int id);
    bool LoadGroup(int id, void* data);
    bool UnloadGroup(int id);
    bool IsGroupLoaded(int id);
    bool IsGroupLoading(int id);
    bool IsGroupUnloading(int id);
    bool IsGroupUnloaded(int id);
    int GetLoadProgress(int id);
    void Update();
    void PushLoadQueue(int id) { m_loadQueue.push_back(id); }
    void PushUnloadQueue(void* block) { m_unloadQueue.push_back(block); }
    int PopLoadQueue();
    void* PopUnloadQueue();
    bool LoadQueueEmpty() const { return m_loadQueue.empty(); }
    bool UnloadQueueEmpty() const { return m_unloadQueue.empty(); }
    size_t Count() const { return m_groups.size(); }

    static int s_groupHandleSrc;
    static CAudioGroup* const s_invalidGroup;
    static const char* const s_undefinedGroupName;

private:
    std::unordered_map<int, std::unique_ptr<CAudioGroup>> m_groups;
    std::deque<int> m_loadQueue;
    std::deque<void*> m_unloadQueue;
};

extern CAudioGroupMan g_AudioGroups;

bool Audio_AllGroupSoundsStopped(int id);

vxal_result_t VXAL_GroupCreate(const char* name, const char* path, int* out);
vxal_result_t VXAL_GroupDestroy(int id);
vxal_result_t VXAL_GroupLoad(int id, void* data);
vxal_result_t VXAL_GroupUnload(int id);
vxal_result_t VXAL_GroupGetLoadState(int id, unsigned* out);
vxal_result_t VXAL_GroupGetLoadProgress(int id, double* out);
vxal_result_t VXAL_GroupGetName(int id, const char** out);
vxal_result_t VXAL_GroupGetPath(int id, const char** out);
vxal_result_t VXAL_GroupGetCount(int* out);
vxal_result_t VXAL_GroupGetNumAssets(int id, int* out);
vxal_result_t VXAL_GroupGetAssetIds(int id, int* out);
vxal_result_t VXAL_GroupSetGain(int id, int milliseconds, float gain);
vxal_result_t VXAL_GroupGetGain(int id, float* out);
vxal_result_t VXAL_GroupStopAll(int id);
vxal_result_t VXAL_GroupPopLoadQueue(int* out);
vxal_result_t VXAL_GroupPopUnloadQueue(void** out);
vxal_result_t VXAL_AudioGetGroupId(int id, int* out);
