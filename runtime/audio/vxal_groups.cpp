/*
 * Manages audio groups, sets of sounds that are loaded, unloaded and given a gain together. A load
 * starts a thread that prepares the sounds; CAudioGroupMan::Update sees its done flag, moves the
 * group to LOADED and queues the id. An unload stops the group's voices, and Update frees the
 * buffers and queues the data block once they have stopped. Update must therefore keep being
 * called, while the host drains both queues through the pop functions. Group 0 counts as
 * permanently loaded, and Update leaves its state alone.
 */
#include "runtime/audio/vxal_groups.h"

#include <algorithm>

#include "runtime/audio/vxal_main.h"

namespace {
const char* StateText(vxal_agrp_state_t state) {
    switch (state) {
    case VXAL_AGRP_LOADING:
        return "Loading...";
    case VXAL_AGRP_LOADED:
        return "Loaded";
    case VXAL_AGRP_UNLOADING:
        return "Unloading...";
    default:
        return "Unloaded";
    }
}
vxal_result_t NullParam() { return vxal::error::set(VXAL_ERR_NULL_PARAM, "A given parameter was nullptr\n"); }
vxal_result_t NoGroup() {
    return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Index did not map to an existing audio group\n");
}
}  // namespace

CAudioGroupMan g_AudioGroups;
int CAudioGroupMan::s_groupHandleSrc = 0;
CAudioGroup* const CAudioGroupMan::s_invalidGroup = nullptr;
const char* const CAudioGroupMan::s_undefinedGroupName = "<undefined>";

CAudioGroup::CAudioGroup(int id, std::string name, std::string path)
    : m_id(id), m_name(std::move(name)), m_path(std::move(path)) {}

// The join comes first because the loader thread works on this object and its sounds. Buffers are
// freed before the data block is queued, since the host may release the block once it has popped
// it.
CAudioGroup::~CAudioGroup() {
    m_loader.join();
    if (m_data != nullptr) {
        FreeBuffers();
        g_AudioGroups.PushUnloadQueue(m_data);
        m_data = nullptr;
    }
}

void CAudioGroup::AddSound(cAudio_Sound* sound) {
    if (sound == nullptr) return;
    // The loader works from a copy of the list made when loading began, so a sound that joins
    // during or after the load has to be prepared here.
    if (m_state == VXAL_AGRP_LOADING || m_state == VXAL_AGRP_LOADED) sound->Prepare();
    m_sounds.push_back(sound);
}

void CAudioGroup::RemoveSound(cAudio_Sound* sound) {
    auto it = std::find(m_sounds.begin(), m_sounds.end(), sound);
    if (it != m_sounds.end()) m_sounds.erase(it);
}

void CAudioGroup::FreeBuffers() {
    for (cAudio_Sound* sound : m_sounds) sound->FreeALBuffer();
}

// Runs on the loader thread and ends by raising m_done. The state change and the load queue are
// left to Update, which keeps them off this thread.
void* CAudioGroup::AudioGroupLoadThreadFn(void* self) {
    auto* group = static_cast<CAudioGroup*>(self);
    for (cAudio_Sound* sound : group->m_loadingSounds) sound->Prepare();
    group->m_done.store(true);
    return nullptr;
}

void CAudioGroup::AsyncDecode() {
    m_loading = false;
    m_done = false;
    m_loader.join();
    // A copy, so that AddSound and RemoveSound can change m_sounds while the thread runs. It is
    // made after the join because the previous thread would be reading the same vector.
    m_loadingSounds = m_sounds;
    m_loader.start(AudioGroupLoadThreadFn, this);
    m_loading = true;
}

void CAudioGroup::WaitForLoader() { m_loader.join(); }

// Setting the current state again does nothing, so an id isn't queued twice for one load. Entering
// LOADED also joins the finished thread before the id is queued.
void CAudioGroup::SetLoadState(vxal_agrp_state_t state) {
    if (state == m_state) return;
    m_state = state;
    vxal::log::_prelog(vxal::kLogTrace, "Audio group %d -> %s\n", m_id, StateText(state));
    if (state == VXAL_AGRP_LOADED) {
        m_loader.join();
        m_loading = false;
        g_AudioGroups.PushLoadQueue(m_id);
    }
}

int CAudioGroup::GetLoadProgress() const {
    if (m_state == VXAL_AGRP_LOADED) return 100;
    if (m_state == VXAL_AGRP_LOADING) return m_progress.load();
    return 0;
}

void CAudioGroup::IncLoadCount() {
    ++m_loadCount;
    // Integer percent, rounded down: with 3 sounds the counts give 33, 66 and 100. The emptiness
    // test prevents a division by zero.
    if (!m_sounds.empty()) m_progress = m_loadCount * 100 / int(m_sounds.size());
}

// Negative gains become 0, and so does NaN, because NaN >= 0 is false.
void CAudioGroup::SetGain(float gain, int milliseconds) { m_gain.Set(gain >= 0.0f ? gain : 0.0f, milliseconds); }

CAudioGroup* CAudioGroupMan::CreateGroup(const char* name, const char* path) {
    // The counter moves on only after a successful insert, and ids of destroyed groups aren't
    // reused before DestroyAll: after making 0, 1 and 2 and destroying 1, the next group is 3.
    const int id = s_groupHandleSrc;
    auto group = std::make_unique<CAudioGroup>(id, name != nullptr ? name : "", path != nullptr ? path : "");
    CAudioGroup* made = group.get();
    if (!m_groups.emplace(id, std::move(group)).second) return s_invalidGroup;
    ++s_groupHandleSrc;
    return made;
}

bool CAudioGroupMan::DestroyGroup(int id) {
    auto it = m_groups.find(id);
    if (it == m_groups.end()) return false;
    // Taken out of the map before it is destroyed, so lookups made during the destructor no longer
    // find the group.
    std::unique_ptr<CAudioGroup> group = std::move(it->second);
    m_groups.erase(it);
    group.reset();
    return true;
}

// The unload queue isn't cleared, as the destructors have just put data blocks there for the host
// to collect.
void CAudioGroupMan::DestroyAll() {
    while (!m_groups.empty()) DestroyGroup(m_groups.begin()->first);
    // The next run of the library numbers its groups from 0 again, as the
    // data file does; no group it ended is reported loaded there.
    s_groupHandleSrc = 0;
    m_loadQueue.clear();
}

CAudioGroup* CAudioGroupMan::GetGroup(int id) {
    auto it = m_groups.find(id);
    return it != m_groups.end() ? it->second.get() : s_invalidGroup;
}

const char* CAudioGroupMan::GetGroupName(int id) {
    CAudioGroup* g = GetGroup(id);
    return g != nullptr ? g->Name().c_str() : s_undefinedGroupName;
}

const char* CAudioGroupMan::GetGroupPath(int id) {
    CAudioGroup* g = GetGroup(id);
    return g != nullptr ? g->Path().c_str() : s_undefinedGroupName;
}

// Refuses a group that is missing, has no sounds or isn't UNLOADED. State, data and progress are
// set before AsyncDecode, so the thread starts with the new load's values in place.
bool CAudioGroupMan::LoadGroup(int id, void* data) {
    CAudioGroup* g = GetGroup(id);
    if (g == nullptr || g->Sounds().empty() || g->GetLoadState() != VXAL_AGRP_UNLOADED) return false;
    g->SetLoadState(VXAL_AGRP_LOADING);
    g->SetData(data);
    g->ResetProgress();
    g->AsyncDecode();
    return true;
}

// Begins an unload that Update completes, because voices may still be using the buffers at this
// point. Group 0 is refused, and so is a group that is still LOADING.
bool CAudioGroupMan::UnloadGroup(int id) {
    CAudioGroup* g = id != 0 ? GetGroup(id) : nullptr;
    if (g == nullptr || g->GetLoadState() != VXAL_AGRP_LOADED) return false;
    g->SetLoadState(VXAL_AGRP_UNLOADING);
    VXAL_GroupStopAll(id);
    return true;
}

// Group 0 reports loaded even if it doesn't exist, and the three tests below answer false for it
// to match.
bool CAudioGroupMan::IsGroupLoaded(int id) {
    if (id == 0) return true;
    CAudioGroup* g = GetGroup(id);
    return g != nullptr && g->GetLoadState() == VXAL_AGRP_LOADED;
}

bool CAudioGroupMan::IsGroupLoading(int id) {
    CAudioGroup* g = id != 0 ? GetGroup(id) : nullptr;
    return g != nullptr && g->GetLoadState() == VXAL_AGRP_LOADING;
}

bool CAudioGroupMan::IsGroupUnloading(int id) {
    CAudioGroup* g = id != 0 ? GetGroup(id) : nullptr;
    return g != nullptr && g->GetLoadState() == VXAL_AGRP_UNLOADING;
}

bool CAudioGroupMan::IsGroupUnloaded(int id) {
    CAudioGroup* g = id != 0 ? GetGroup(id) : nullptr;
    return g != nullptr && g->GetLoadState() == VXAL_AGRP_UNLOADED;
}

int CAudioGroupMan::GetLoadProgress(int id) {
    if (id == 0) return 100;
    CAudioGroup* g = GetGroup(id);
    return g != nullptr ? g->GetLoadProgress() : 0;
}

void CAudioGroupMan::Update() {
    // A group makes at most one transition per call, since the two cases exclude each other.
    for (auto& [id, group] : m_groups) {
        group->UpdateGain();
        if (id == 0) continue;
        if (group->GetLoadState() == VXAL_AGRP_LOADING && group->IsDone()) {
            group->SetLoadState(VXAL_AGRP_LOADED);
        } else if (group->GetLoadState() == VXAL_AGRP_UNLOADING && Audio_AllGroupSoundsStopped(id)) {
            group->FreeBuffers();
            PushUnloadQueue(group->TakeData());
            group->SetLoadState(VXAL_AGRP_UNLOADED);
        }
    }
}

// The -1 for an empty queue can't be mistaken for an id, as those count up from 0.
int CAudioGroupMan::PopLoadQueue() {
    if (m_loadQueue.empty()) return -1;
    const int id = m_loadQueue.front();
    m_loadQueue.pop_front();
    return id;
}

void* CAudioGroupMan::PopUnloadQueue() {
    if (m_unloadQueue.empty()) return nullptr;
    void* block = m_unloadQueue.front();
    m_unloadQueue.pop_front();
    return block;
}

// Voices that are inactive, or whose sound no longer exists, don't hold up an unload.
bool Audio_AllGroupSoundsStopped(int id) {
    for (CNoise* voice : playingsounds) {
        if (!voice->active) continue;
        const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
        if (sound != nullptr && sound->group == id) return false;
    }
    return true;
}

vxal_result_t VXAL_GroupCreate(const char* name, const char* path, int* out) {
    if (out == nullptr) return NullParam();
    CAudioGroup* g = g_AudioGroups.CreateGroup(name, path);
    if (g == nullptr) return vxal::error::set(VXAL_ERR_FAILED, "Failed to create audio group\n");
    // Sounds may be registered before their group exists, so those already carrying the new id are
    // attached now.
    for (cAudio_Sound* sound : mSounds)
        if (sound != nullptr && sound->group == g->Id()) g->AddSound(sound);
    *out = g->Id();
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_GroupDestroy(int id) {
    if (!g_AudioGroups.DestroyGroup(id)) return NoGroup();
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_GroupLoad(int id, void* data) {
    if (!g_AudioGroups.LoadGroup(id, data))
        return vxal::error::set(VXAL_ERR_INVALID_OPERATION, "Failed to load audio group\n");
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_GroupUnload(int id) {
    if (!g_AudioGroups.UnloadGroup(id))
        return vxal::error::set(VXAL_ERR_INVALID_OPERATION, "Failed to unload audio group\n");
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_GroupGetLoadState(int id, unsigned* out) {
    if (out == nullptr) return NullParam();
    CAudioGroup* g = g_AudioGroups.GetGroup(id);
    if (g == nullptr) return NoGroup();
    *out = g->GetLoadState();
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_GroupGetLoadProgress(int id, double* out) {
    if (out == nullptr) return NullParam();
    *out = double(g_AudioGroups.GetLoadProgress(id));
    return VXAL_SUCCESS;
}

// An unknown id isn't an error here: the call succeeds and the text is "<undefined>".
vxal_result_t VXAL_GroupGetName(int id, const char** out) {
    if (out == nullptr) return NullParam();
    *out = g_AudioGroups.GetGroupName(id);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_GroupGetPath(int id, const char** out) {
    if (out == nullptr) return NullParam();
    *out = g_AudioGroups.GetGroupPath(id);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_GroupGetCount(int* out) {
    if (out == nullptr) return NullParam();
    *out = int(g_AudioGroups.Count());
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_GroupGetNumAssets(int id, int* out) {
    if (out == nullptr) return NullParam();
    CAudioGroup* g = g_AudioGroups.GetGroup(id);
    if (g == nullptr) return NoGroup();
    *out = int(g->Sounds().size());
    return VXAL_SUCCESS;
}

// Walks mSounds rather than the group's own list, so the ids come out ascending. An id that no
// sound carries writes nothing and still succeeds.
vxal_result_t VXAL_GroupGetAssetIds(int id, int* out) {
    if (out == nullptr) return NullParam();
    for (size_t i = 0; i < mSounds.size(); ++i)
        if (mSounds[i] != nullptr && mSounds[i]->group == id) *out++ = int(i);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_GroupSetGain(int id, int milliseconds, float gain) {
    CAudioGroup* g = g_AudioGroups.GetGroup(id);
    if (g == nullptr) return NoGroup();
    g->SetGain(gain, milliseconds);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_GroupGetGain(int id, float* out) {
    if (out == nullptr) return NullParam();
    CAudioGroup* g = g_AudioGroups.GetGroup(id);
    if (g == nullptr) return NoGroup();
    *out = g->GetGain();
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_GroupStopAll(int id) {
    for (CNoise* voice : playingsounds) {
        if (!voice->active) continue;
        const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
        if (sound != nullptr && sound->group == id) Audio_StopSoundNoise(voice, false);
    }
    return VXAL_SUCCESS;
}

// An empty queue returns VXAL_EMPTY and leaves the output and the error message untouched, so a
// host can call this in a loop until it sees that code.
vxal_result_t VXAL_GroupPopLoadQueue(int* out) {
    if (out == nullptr) return NullParam();
    if (g_AudioGroups.LoadQueueEmpty()) return VXAL_EMPTY;
    *out = g_AudioGroups.PopLoadQueue();
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_GroupPopUnloadQueue(void** out) {
    if (out == nullptr) return NullParam();
    if (g_AudioGroups.UnloadQueueEmpty()) return VXAL_EMPTY;
    *out = g_AudioGroups.PopUnloadQueue();
    return VXAL_SUCCESS;
}

// One number range serves two kinds of id: from BASE_SOUND_INDEX up it names a voice, which leads
// to its sound through soundId, and below that it names the asset itself.
vxal_result_t VXAL_AudioGetGroupId(int id, int* out) {
    if (out == nullptr) return NullParam();
    const cAudio_Sound* sound = nullptr;
    if (id >= BASE_SOUND_INDEX) {
        CNoise* voice = Audio_GetNoiseFromID(id);
        if (voice == nullptr)
            return vxal::error::set(VXAL_ERR_INVALID_INSTANCE, "Index did not map to an existing sound instance\n");
        sound = Audio_GetSound(voice->soundId);
        if (sound == nullptr)
            return vxal::error::set(VXAL_ERR_FAILED, "Sound instance did not map to a valid audio asset\n");
    } else {
        sound = Audio_GetSound(id);
        if (sound == nullptr)
            return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Index did not map to an existing audio asset\n");
    }
    *out = sound->group;
    return VXAL_SUCCESS;
}
