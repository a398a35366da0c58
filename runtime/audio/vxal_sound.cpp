// Sound assets: the record, its preparation (WAVE images and Ogg Vorbis data
// decoded at load), loop points, and the asset table.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/audio/decoding.h"
#include "runtime/audio/engine.h"
#include "runtime/audio/mixer.h"
#include "runtime/audio/vxal_groups.h"
#include "runtime/audio/vxal_main.h"
#include "runtime/audio/wave_image.h"

namespace {
constexpr const char* kFile = "runtime/audio/vxal_sound.cpp";
}  // namespace

// Indexed directly by asset id. A freed asset leaves a null entry instead of being erased, so the
// other ids stay valid, and loops over the table must test for null.
std::vector<cAudio_Sound*> mSounds;
// Indexed by stream id minus 3 * kSoundIdSpace. Freed entries become null and are filled again by
// later streams.
std::vector<cAudio_Sound*> mStreamSounds;
// Runs parallel to mSounds: both grow together, and the name at a freed index is cleared to an
// empty string.
std::vector<std::string> mSoundNames;
// Reverse lookup used by VXAL_AudioGetIdFromName; entries are added on creation and erased on
// free.
std::unordered_map<std::string, int> mSoundIdByName;

// Only the mixer buffer is released here. The bytes behind audioData and decodeSource are borrowed
// pointers and are left to whoever supplied them.
cAudio_Sound::~cAudio_Sound() { FreeALBuffer(); }

// Copies the settings of the record but touches no sample data: audioData stays null until
// VXAL_WADLoadAssetAudioData supplies a block, and Prepare then acts on the flags chosen here.
bool cAudio_Sound::LoadFromChunk(const VXAL_Asset& record) {
    name = record.name != nullptr ? record.name : "";
    if (record.filePath != nullptr) filePath = record.filePath;
    gain.Set(record.gain, 0);
    pitch = 1.0f;
    // Together with group, this is the key by which VXAL_WADLoadAssetAudioData finds the sound.
    dataIndex = record.dataIndex;
    audioData = nullptr;
    buffer = 0;
    metadata.duration = double(record.duration);
    startPosition = 0.0f;
    decodeOnLoad = false;
    group = record.group;
    // The kind only picks flags. For example, 50 gives streamed and compressed, 102 compressed
    // alone, and 103 decodeOnLoad without compressed; a value such as 101 matches no branch and
    // sets no flag.
    const int kind = record.kind;
    if (kind == 104) {
        hidden = true;
    } else if (kind >= 1 && kind <= 100) {
        streamed = true;
        compressed = true;
    } else if (kind == 102) {
        compressed = true;
    } else if (kind == 103) {
        decodeOnLoad = true;
    }
    decodeSource = nullptr;
    decodeLength = 0;
    return true;
}

// Turns the attached block into something playable in one of three ways: decode it now into a
// mixer buffer, keep it encoded and remember where it is, or build a buffer from a WAVE image.
// Streamed sounds and sounds without data are left as they are.
void cAudio_Sound::Prepare() {
    if (audioData == nullptr || streamed) return;
    uint32_t n = 0;
    // The block starts with a 4-byte length in native byte order, and the payload follows it.
    // memcpy is used because the block need not be aligned for a uint32_t.
    std::memcpy(&n, audioData, 4);
    const uint8_t* bytes = audioData + 4;
    if (decodeOnLoad) {
        // DecodeMemoryStream takes no arguments and reads these two fields, so they must be set
        // before the call.
        decodeSource = bytes;
        decodeLength = n;
        FreeALBuffer();
        buffer = DecodeMemoryStream();
        __CheckAL("Flagging buffer", kFile, "Prepare", __LINE__);
    } else if (compressed) {
        // Nothing is decoded or copied here. The pointer leads into the attached block, which must
        // therefore outlive its use by this sound.
        decodeSource = bytes;
        decodeLength = n;
    } else {
        // The old buffer goes first, since assigning a new id over it would lose the only
        // reference to it.
        FreeALBuffer();
        const uint32_t made = alutCreateBufferFromFileImage(bytes, n);
        if (__CheckAL("Creating buffer from image", kFile, "Prepare", __LINE__) != 0 || made == 0) {
            vxal::log::_prelog(vxal::kLogError, "Error: Failed to create AL buffer from file image\n");
            buffer = 0;
            return;
        }
        buffer = made;
    }
}

// Decodes the whole of decodeSource into a new mixer buffer and returns its id, or 0 on failure.
// It does not store the id; Prepare assigns it to buffer.
uint32_t cAudio_Sound::DecodeMemoryStream() {
    vxal::log::_prelog(vxal::kLogNote, "Decoding %s...\n", name.c_str());
    uint32_t id = 0;
    vxalGenBuffers(1, &id);
    __CheckAL("Generating buffer", kFile, "DecodeMemoryStream", __LINE__);
    DecodingBuffer* block = VorbisMemoryStream::DecodeStream(decodeSource, decodeLength);
    if (block == nullptr) {
        // A failed decode leaves no buffer behind.
        if (id != 0) vxalDeleteBuffers(1, &id);
        vxalGetError();
        return 0;
    }
    // The buffer takes the decoded samples over (it frees them when deleted).
    vxalBufferData(id, block->GetFormat(), block->GetData(), int(block->GetUsedSize()), block->GetSampleRate());
    const bool failed = __CheckAL("Buffering data", kFile, "DecodeMemoryStream", __LINE__) != 0;
    // The buffer did not accept the samples, so they still belong to this function and are freed
    // here. The block object is deleted separately from the samples it points to.
    if (failed) {
        vxal::free(block->GetData());
        delete block;
        vxalDeleteBuffers(1, &id);
        vxalGetError();
        return 0;
    }
    // Passes ownership of the samples to the buffer. This has to come after the upload succeeded,
    // otherwise the failure path above and the buffer would both free them.
    vxalBufferMarkNeedsFreed(id);
    delete block;
    return id;
}

// Both 0 and 0xFFFFFFFF count as "no buffer". The field ends as 0xFFFFFFFF whatever happened, so a
// second call does nothing. Without a current context no mixer delete is attempted.
void cAudio_Sound::FreeALBuffer() {
    if (buffer != 0 && buffer != 0xFFFFFFFFu && vxalcGetCurrentContext() != nullptr && vxalIsBuffer(buffer)) {
        vxalDeleteBuffers(1, &buffer);
        __CheckAL("Deleting buffer", kFile, "FreeALBuffer", __LINE__);
    }
    buffer = 0xFFFFFFFFu;
}

// A metadata value not read yet is filled for later calls (from the encoded
// data, or from the mixer buffer); this call answers 0.
int cAudio_Sound::FetchMetadataValue(int32_t& field, int parameter, const char* step) {
    // Only a positive value counts as known; zero or less triggers another read.
    if (field > 0) return field;
    if (streamed) {
        if (compressed)
            VorbisFileStream::PeekMetadata(filePath.c_str(), &metadata);
        else
            WavFileStream::PeekMetadata(filePath.c_str(), &metadata);
    } else if (compressed && decodeSource != nullptr) {
        // The peek fills the whole metadata struct, and field is a reference into it, so one read
        // can serve both the sample rate and the channel count.
        VorbisMemoryStream::PeekMetadata(decodeSource, decodeLength, &metadata);
    } else if (HasBuffer()) {
        int value = 0;
        vxalGetBufferi(buffer, parameter, &value);
        // On a mixer error the field keeps its old value, so the next call tries again.
        if (__CheckAL(step, kFile, "cAudio_Sound::FetchMetadataValue", __LINE__) == 0) field = value;
    }
    return 0;
}

int cAudio_Sound::GetSampleRate() {
    return FetchMetadataValue(metadata.sampleRate, AL_FREQUENCY, "Getting buffer frequency");
}

int cAudio_Sound::GetNumChannels() {
    return FetchMetadataValue(metadata.channels, AL_CHANNELS, "Getting buffer channels");
}

void cAudio_Sound::SetLoopStart(double x) {
    // Written as a negated comparison so that NaN, which fails every comparison, is caught along
    // with negative values.
    if (!(x >= 0.0)) {
        vxal::log::_prelog(vxal::kLogWarning, "Warning: Loop start was clipped to %f as it cannot be negative (%f)\n",
                           0.0, x);
        loopStart = 0.0;
        return;
    }
    // A loop end of 0 means "not set", and the duration takes its place. With duration 10 and loop
    // end 6, a start of 8 becomes 6; with no loop end it stays 8. An unknown (negative) duration
    // gives a bound of 0.
    const double bound = metadata.duration < 0 ? 0.0 : (loopEnd > 0 ? loopEnd : metadata.duration);
    if (x > bound) {
        vxal::log::_prelog(
            vxal::kLogWarning,
            "Warning: Loop start (%f) was clipped to %f as it cannot be greater than the loop end (%f)\n", x, bound,
            bound);
        loopStart = bound;
        return;
    }
    loopStart = x;
}

void cAudio_Sound::SetLoopEnd(double x) {
    // Zero is accepted even when the loop start is later, because it clears the loop end. With
    // start 4 and duration 10, an end of 3 becomes 4, 12 becomes 10, and 0 stays 0. NaN is not
    // above 0, so it ends as 0.
    const double lower = x > 0 ? loopStart : 0.0;
    if (metadata.duration < 0)
        vxal::log::_prelog(vxal::kLogWarning, "Warning: Asset duration is not currently known - using %f\n", 0.0);
    if (x < lower || std::isnan(x)) {
        vxal::log::_prelog(vxal::kLogWarning,
                           "Warning: Loop end (%f) was clipped to %f as it cannot be less than the loop start (%f)\n",
                           x, lower, lower);
        loopEnd = lower;
        return;
    }
    const double upper = metadata.duration < 0 ? 0.0 : metadata.duration;
    if (x > upper) {
        vxal::log::_prelog(vxal::kLogWarning,
                           "Warning: Loop end (%f) was clipped to %f as it cannot be greater than the duration\n", x,
                           upper);
        loopEnd = upper;
        return;
    }
    loopEnd = x;
}

// Resolves the stored value to an actual position: an unset loop end of 0 yields the full
// duration, and an unknown duration yields 0.
double cAudio_Sound::GetTrueLoopEnd() const {
    if (metadata.duration < 0) return 0.0;
    return loopEnd > 0 ? loopEnd : metadata.duration;
}

cAudio_Sound* Audio_GetSound(int id) {
    if (id < 0) return nullptr;
    // The quotient selects the table and the remainder is the index in it: id 3 * kSoundIdSpace +
    // 2 is entry 2 of mStreamSounds. Empty entries and indexes past the end both come back as
    // null.
    const int q = id / kSoundIdSpace, r = id % kSoundIdSpace;
    const std::vector<cAudio_Sound*>& table = q == 1   ? mBufferSounds
                                              : q == 2 ? mQueueSounds
                                              : q == 3 ? mStreamSounds
                                                       : mSounds;
    return size_t(r) < table.size() ? table[size_t(r)] : nullptr;
}

// Runs Prepare on the group's sounds in mSounds; streams made by VXAL_StreamCreate live in another
// table and are not visited.
void Audio_PrepareGroup(int group) {
    if (!Audio_GroupExists(group)) return;
    for (cAudio_Sound* sound : mSounds)
        if (sound != nullptr && sound->group == group) sound->Prepare();
}

vxal_result_t VXAL_AudioCreate(const VXAL_Asset* record, int* out) {
    if (record == nullptr || out == nullptr)
        return vxal::error::set(VXAL_ERR_NULL_PARAM, "A given parameter was nullptr\n");
    // Starts as "append" and is replaced by the first null entry, if there is one. With entries A,
    // null, B the new asset gets id 1.
    size_t slot = mSounds.size();
    for (size_t i = 0; i < mSounds.size(); ++i)
        if (mSounds[i] == nullptr) {
            if (!mSoundNames[i].empty())
                return vxal::error::set(VXAL_ERR_FAILED, "Audio index already contains asset data\n");
            slot = i;
            break;
        }
    // The asset table ends where the buffer sounds' ids begin.
    if (slot >= size_t(kSoundIdSpace)) return vxal::error::set(VXAL_ERR_FAILED, "Audio asset table is full\n");
    // The refusals all come before this allocation, so none of them has anything to undo.
    auto* sound = new cAudio_Sound;
    sound->LoadFromChunk(*record);
    if (slot == mSounds.size()) {
        mSounds.push_back(sound);
        mSoundNames.push_back(sound->name);
    } else {
        mSounds[slot] = sound;
        mSoundNames[slot] = sound->name;
    }
    const int id = int(slot);
    // emplace does not overwrite: if the name is already mapped, lookups by name keep returning
    // the earlier id.
    mSoundIdByName.emplace(sound->name, id);
    if (CAudioGroup* group = g_AudioGroups.GetGroup(sound->group)) group->AddSound(sound);
    if (!sound->filePath.empty() && Engine::Get() != nullptr)
        Engine::Get()->GetFileManager()->Add(sound->filePath.c_str(), id);
    *out = id;
    return VXAL_SUCCESS;
}

// Undoes VXAL_AudioCreate. Voices, group and file manager let go of the sound before it is
// deleted, and its checks run before anything is changed.
vxal_result_t VXAL_AudioFree(int id) {
    if (mSounds.size() != mSoundNames.size())
        return vxal::error::set(VXAL_ERR_FAILED, "Number of audio assets was not as expected\n");
    if (id < 0 || size_t(id) >= mSounds.size() || mSounds[size_t(id)] == nullptr)
        return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Index did not map to an existing audio asset\n");
    cAudio_Sound* sound = mSounds[size_t(id)];
    CAudioGroup* group = g_AudioGroups.GetGroup(sound->group);
    if (group == nullptr) return vxal::error::set(VXAL_ERR_FAILED, "Audio asset's audio group could not be found\n");
    for (CNoise* voice : playingsounds)
        if (voice->active && voice->soundId == id) Audio_StopSoundNoise(voice, true);
    // A loader still preparing the group may hold the record.
    group->WaitForLoader();
    group->RemoveSound(sound);
    if (!sound->filePath.empty() && Engine::Get() != nullptr)
        Engine::Get()->GetFileManager()->Remove(sound->filePath.c_str(), false);
    auto named = mSoundIdByName.find(sound->name);
    if (named != mSoundIdByName.end()) mSoundIdByName.erase(named);
    delete sound;
    // Needed for reuse of the slot: VXAL_AudioCreate refuses a null entry whose name is not empty.
    mSoundNames[size_t(id)].clear();
    mSounds[size_t(id)] = nullptr;
    return VXAL_SUCCESS;
}

// Attaches the encoded block to the first sound matching group and index. The pointer is stored,
// not copied, so the caller must keep the block alive. The buffer made from earlier data is
// dropped, and Prepare has to run to build a new one.
vxal_result_t VXAL_WADLoadAssetAudioData(int group, int dataIndex, const void* block) {
    for (cAudio_Sound* sound : mSounds)
        if (sound != nullptr && sound->group == group && sound->dataIndex == dataIndex) {
            sound->FreeALBuffer();
            sound->audioData = static_cast<const uint8_t*>(block);
            return VXAL_SUCCESS;
        }
    return vxal::error::set(VXAL_ERR_INVALID_INDEX,
                            "An audio asset from the given audio group with the given index could not be found\n");
}

vxal_result_t VXAL_AudioGetIdFromName(const char* name, int* out) {
    if (out == nullptr) return vxal::error::set(VXAL_ERR_NULL_PARAM, "A given parameter was nullptr\n");
    // A null name is treated like an unknown one, since a std::string key cannot be built from a
    // null pointer.
    auto it = name != nullptr ? mSoundIdByName.find(name) : mSoundIdByName.end();
    if (it == mSoundIdByName.end())
        return vxal::error::set(VXAL_ERR_INVALID_VALUE, "Name did not map to an existing audio asset\n");
    *out = it->second;
    return VXAL_SUCCESS;
}

// Reports the soundId held by the voice as it is, without looking the sound up.
vxal_result_t VXAL_AudioGetIdFromVoice(int handle, int* out) {
    if (out == nullptr) return vxal::error::set(VXAL_ERR_NULL_PARAM, "A given parameter was nullptr\n");
    CNoise* voice = Audio_GetNoiseFromID(handle);
    if (voice == nullptr)
        return vxal::error::set(VXAL_ERR_INVALID_INSTANCE, "Index did not map to an existing sound instance\n");
    *out = voice->soundId;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_StreamCreate(const char* path, bool isOggVorbis, int* out) {
    if (out == nullptr || path == nullptr)
        return vxal::error::set(VXAL_ERR_NULL_PARAM, "A given parameter was nullptr\n");
    Engine* engine = Engine::Get();
    if (engine == nullptr)
        return vxal::error::set(VXAL_ERR_UNINITIALISED, "Audio engine is in an uninitialised state\n");
    // A sound the file manager already reads the path for (it keeps none, so
    // every call makes a new stream).
    if (const int existing = engine->GetFileManager()->GetFileId(path); existing != -1) {
        *out = existing;
        return VXAL_SUCCESS;
    }
    // std::find gives the end position when no entry is free, which makes slot equal to the size
    // and leads to the append below.
    size_t slot = std::find(mStreamSounds.begin(), mStreamSounds.end(), nullptr) - mStreamSounds.begin();
    // The stream table ends where the voice handles begin.
    if (slot >= size_t(kSoundIdSpace)) return vxal::error::set(VXAL_ERR_FAILED, "Audio stream table is full\n");
    auto* sound = new cAudio_Sound;
    sound->name = path;
    sound->filePath = path;
    sound->streamed = true;
    sound->compressed = isOggVorbis;
    sound->buffer = 0;
    sound->metadata.channels = 1;
    if (slot == mStreamSounds.size())
        mStreamSounds.push_back(sound);
    else
        mStreamSounds[slot] = sound;
    // The offset puts streams in the range that Audio_GetSound maps back to mStreamSounds.
    const int id = 3 * kSoundIdSpace + int(slot);
    engine->GetFileManager()->Add(path, id);
    if (isOggVorbis)
        VorbisFileStream::PeekMetadata(path, &sound->metadata);
    else
        WavFileStream::PeekMetadata(path, &sound->metadata);
    *out = id;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_StreamFree(int id) {
    if (Engine::Get() == nullptr)
        return vxal::error::set(VXAL_ERR_UNINITIALISED, "Audio engine is in an uninitialised state\n");
    // Removes the offset added at creation. Ids from the lower ranges turn negative here and are
    // rejected.
    const int index = id - 3 * kSoundIdSpace;
    if (index < 0 || size_t(index) >= mStreamSounds.size() || mStreamSounds[size_t(index)] == nullptr)
        return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Index did not map to an existing audio stream\n");
    // Playing voices refer to the stream by id, so they are stopped while the record still exists.
    for (CNoise* voice : playingsounds)
        if (voice->active && voice->soundId == id) Audio_StopSoundNoise(voice, true);
    cAudio_Sound* sound = mStreamSounds[size_t(index)];
    Engine::Get()->GetFileManager()->Remove(sound->filePath.c_str(), false);
    delete sound;
    // The entry is emptied, not erased, so the ids of later streams do not shift.
    mStreamSounds[size_t(index)] = nullptr;
    return VXAL_SUCCESS;
}
