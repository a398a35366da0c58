// The readers of the data file's sound, audio group and audio data chunks
// (SOND, AGRP, AUDO, as the game data loader hands them over) and of an
// audio group's file: the input is a whole image whose chunks are read in
// file order, and then the same bytes as a group file. Every reader stays
// inside its image; each sound slot makes exactly one asset and each group
// slot one group, whatever the records hold.
#include "runtime/audio/runner_audio.h"
#include "runtime/audio/vxal_groups.h"
#include "runtime/audio/vxal_main.h"
#include "tests/fuzz/sequence_fuzz_support.h"

namespace {

void Forget() {
    for (cAudio_Sound* s : mSounds) delete s;
    mSounds.clear();
    mSoundNames.clear();
    mSoundIdByName.clear();
    g_AudioGroups.DestroyAll();
}

uint32_t SlotCount(const std::vector<uint8_t>& image, uint32_t p, uint32_t n) {
    uint32_t count = 0;
    if (n >= 4) std::memcpy(&count, &image[p], 4);
    return n >= 4 && uint64_t(count) * 4 <= uint64_t(n) - 4 ? count : 0;
}

void Run(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    const std::vector<uint8_t> image(data, data + size);
    const AudioImage view{image.data(), image.size()};
    size_t sounds = 0, groups = 0;
    kvfuzz::EachChunk(image, "SOND", [&](uint32_t p, uint32_t n) {
        sounds += SlotCount(image, p, n);
        Audio_WADLoadAssets(view, p, n);
    });
    kvfuzz::EachChunk(image, "AGRP", [&](uint32_t p, uint32_t n) {
        groups += SlotCount(image, p, n);
        Audio_WADLoadGroups(view, p, n);
    });
    kvfuzz::EachChunk(image, "AUDO", [&](uint32_t p, uint32_t n) { Audio_WADLoadAudioDataForGroup(view, p, n, 0); });
    KV_FUZZ_CHECK(mSounds.size() == sounds);
    int count = -1;
    VXAL_GroupGetCount(&count);
    KV_FUZZ_CHECK(size_t(count) == groups);
    Audio_LoadGroupFile("fuzz.dat", image.data(), image.size(), 1);
    Forget();
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
