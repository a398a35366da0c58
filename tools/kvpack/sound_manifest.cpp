/*
 * Turns the manifest's sound and group lists into assets held in Game, then writes them out as
 * chunks. ReadSounds loads the bytes of the sounds, measures them through SoundDuration and
 * numbers the unstreamed ones within their group; streamed sounds and the tables of groups 1 and
 * up leave through game.sideFiles. WriteSounds expects the Game that ReadSounds filled and puts
 * only group 0's blocks in the data file. Index and table both follow the order of game.sounds, so
 * both sides must skip the same entries: nulls and streams.
 */
#include "tools/kvpack/sound_manifest.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/kvpack/game_model.h"
#include "tools/kvpack/image_writer.h"
#include "tools/kvpack/manifest_entry.h"

namespace kvpack {

namespace {

// Little-endian word at `at`, or 0 when fewer than four bytes remain there: bytes 44 AC 00 00 give
// 44100.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return at + 4 <= b.size()
               ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24
               : 0;
}

// Walks the RIFF chunks from byte 12, accepting "fmt " and "data" in either order. At 44100 Hz, 4
// bytes a sample frame and 176400 data bytes, the result is 176400 / 4 / 44100 = 1 second; a
// missing or zero rate or frame size gives -1.
float WaveDuration(const std::vector<uint8_t>& b) {
    uint32_t rate = 0, frameBytes = 0, data = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = Le32(b, at + 4);
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && at + 24 <= b.size()) {
            rate = Le32(b, at + 12);
            frameBytes = uint32_t(b[at + 20]) | uint32_t(b[at + 21]) << 8;
        } else if (std::memcmp(&b[at], "data", 4) == 0) {
            // The size field may claim more than the file holds, so only bytes that are present
            // count.
            data = std::min<uint64_t>(size, b.size() - at - 8);
        }
        // An odd chunk is followed by a pad byte its size leaves out: size 5 moves on by 14. The
        // 64-bit sum keeps a size near 4 GiB from wrapping to a small step.
        at += 8 + uint64_t(size) + (size & 1);
    }
    return rate > 0 && frameBytes > 0 ? float(double(data / frameBytes) / rate) : -1.0f;
}

struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

size_t MemRead(void* out, size_t size, size_t count, void* source) {
    auto* m = static_cast<Memory*>(source);
    // MemSeek refuses targets past the end, so `at` never exceeds the size and this subtraction
    // cannot wrap.
    const size_t n = std::min(size * count, m->bytes->size() - m->at);
    std::memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
    return size == 0 ? 0 : n / size;
}
int MemSeek(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<Memory*>(source);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->at) : int64_t(m->bytes->size());
    const int64_t to = base + offset;
    if (to < 0 || to > int64_t(m->bytes->size())) return -1;
    m->at = size_t(to);
    return 0;
}
long MemTell(void* source) { return long(static_cast<Memory*>(source)->at); }

float OggDuration(const std::vector<uint8_t>& b) {
    Memory m{&b, 0};
    OggVorbis_File file;
    // There is no close callback because the bytes stay with the caller. Seek and tell must be
    // given: vorbisfile reports a total time only for a seekable source.
    const ov_callbacks callbacks = {MemRead, MemSeek, nullptr, MemTell};
    if (ov_open_callbacks(&m, &file, nullptr, 0, callbacks) != 0) return -1.0f;
    const double seconds = ov_time_total(&file, -1);
    ov_clear(&file);
    return seconds >= 0 ? float(seconds) : -1.0f;
}

// The name a packaged file is stored under: lower case, spaces as "_" (the
// runtime's bundle lookup maps a name to it).
std::string PackagedName(std::string s) {
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast.
    for (char& c : s) c = c == ' ' ? '_' : char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

float SoundDuration(const std::vector<uint8_t>& bytes) {
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(&bytes[8], "WAVE", 4) == 0)
        return WaveDuration(bytes);
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) return OggDuration(bytes);
    return -1.0f;
}

// "sounds": [{"name", "file", "kind" (101), "gain" (1), "group" (0)} | null];
// "audio_groups": [{"name", "file"}]: group 0 keeps its blocks in the data
// file; each other group's go to its file ("<name>.dat" when none is given).
void ReadSounds(json_object* root, const std::string& folder, Game& game, std::vector<std::string>& problems) {
    ManifestEntry top(root, "", problems);
    const std::vector<json_object*> groups = top.List("audio_groups");
    for (size_t i = 0; i < groups.size(); ++i) {
        ManifestEntry g = top.Sub(groups[i], "audio_groups[" + std::to_string(i) + "]");
        AudioGroupAsset a;
        a.name = g.Text("name").value_or("audiogroup" + std::to_string(i));
        a.file = g.Text("file");
        // Groups from 1 up must have a file name by now, because the last loop of this function
        // dereferences it without a test.
        if (i > 0 && !a.file) a.file = a.name + ".dat";
        if (a.file && (a.file->find('/') != std::string::npos || a.file->find("..") != std::string::npos))
            g.Problem("a group's file is a plain name beside the data file");
        game.audioGroups.push_back(std::move(a));
    }
    const std::vector<json_object*> sounds = top.List("sounds");
    if (!sounds.empty() && game.audioGroups.empty()) game.audioGroups.push_back({"audiogroup_default", std::nullopt});
    // One counter per group, advanced by unstreamed sounds only. For group 0 holding A, a stream,
    // a null and C, A gets 0 and C gets 1.
    std::vector<int32_t> nextIndex(game.audioGroups.size(), 0);
    for (size_t i = 0; i < sounds.size(); ++i) {
        if (sounds[i] == nullptr || json_object_is_type(sounds[i], json_type_null)) {
            game.sounds.emplace_back(std::nullopt);
            continue;
        }
        SoundAsset s;
        ManifestEntry e = top.Sub(sounds[i], "sounds[" + std::to_string(i) + "]");
        e.Set("name", s.name);
        e.Set("kind", s.kind);
        e.Set("gain", s.gain);
        e.Set("group", s.group);
        if (s.kind < 100 || s.kind > 104) e.Problem("\"kind\" is 100 to 104");
        if (s.group < 0 || size_t(s.group) >= game.audioGroups.size()) {
            e.Problem("\"group\" names no audio group");
            // With any sound listed group 0 exists, so falling back to it keeps the nextIndex
            // lookup in range while reading goes on.
            s.group = 0;
        }
        const std::optional<std::string> file = e.Text("file");
        if (!file) {
            e.Problem("a sound needs its \"file\"");
        } else {
            std::ifstream in(folder + "/" + *file, std::ios::binary);
            if (!in) e.Problem("cannot read " + *file);
            s.bytes.assign(std::istreambuf_iterator<char>(in), {});
            s.duration = SoundDuration(s.bytes);
            if (s.duration < 0) e.Problem(*file + " is neither a WAVE nor an Ogg Vorbis file");
        }
        if (s.kind == 100) {
            // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole name is
            // kept. "music/Main Theme.ogg" becomes the stream name "Main Theme.ogg" and the side
            // file "main_theme.ogg".
            const std::string base = file ? file->substr(file->find_last_of('/') + 1) : s.name;
            s.streamName = base;
            game.sideFiles.push_back({PackagedName(base), s.bytes});
        } else {
            s.dataIndex = nextIndex[size_t(s.group)]++;
        }
        game.sounds.emplace_back(std::move(s));
    }
    // Must follow the reading loop: the block pointers lead into game.sounds, whose elements would
    // move if it still grew.
    for (size_t g = 1; g < game.audioGroups.size(); ++g) {
        std::vector<const std::vector<uint8_t>*> blocks;
        for (const std::optional<SoundAsset>& s : game.sounds)
            if (s && s->group == int32_t(g) && s->dataIndex >= 0) blocks.push_back(&s->bytes);
        game.sideFiles.push_back({*game.audioGroups[g].file, AudioGroupFile(blocks)});
    }
}

// Offsets and sizes are unknown at first, so zeros are written and patched later. One block of 5
// bytes: the table is at 20, its entry says 24, where the block's length word (5, without padding)
// stands; the bytes end at 33 and are padded to 36. The sizes patched in at 4 and 12 are then 28
// and 20.
std::vector<uint8_t> AudioGroupFile(const std::vector<const std::vector<uint8_t>*>& blocks) {
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
    };
    auto patch = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) out[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    out.insert(out.end(), {'F', 'O', 'R', 'M'});
    u32(0);
    out.insert(out.end(), {'A', 'U', 'D', 'O'});
    u32(0);
    u32(uint32_t(blocks.size()));
    const size_t table = out.size();
    for (size_t i = 0; i < blocks.size(); ++i) u32(0);
    for (size_t i = 0; i < blocks.size(); ++i) {
        patch(table + 4 * i, uint32_t(out.size()));
        u32(uint32_t(blocks[i]->size()));
        out.insert(out.end(), blocks[i]->begin(), blocks[i]->end());
        while (out.size() % 4 != 0) out.push_back(0);
    }
    patch(4, uint32_t(out.size() - 8));
    patch(12, uint32_t(out.size() - 16));
    return out;
}

void WriteSounds(ImageWriter& w, const Game& g) {
    if (g.audioGroups.empty() && g.sounds.empty()) return;
    w.BeginChunk("SOND");
    const uint32_t slots = w.AssetList(uint32_t(g.sounds.size()));
    for (size_t i = 0; i < g.sounds.size(); ++i) {
        if (!g.sounds[i]) continue;
        const SoundAsset& s = *g.sounds[i];
        // Records follow the slot list, and each slot is patched with its record's position just
        // before the record is written; a null sound's slot is not patched.
        w.Patch(slots + uint32_t(4 * i), w.Here());
        w.Str(s.name);
        w.I32(s.kind);
        w.U32(0);
        w.Str(s.kind == 100 ? std::optional<std::string>(s.streamName) : std::nullopt);
        w.U32(0);
        w.F32(s.gain);
        w.U32(0);
        w.I32(s.group);
        w.I32(s.dataIndex);
        w.F32(s.duration);
    }
    w.EndChunk();
    w.BeginChunk("AGRP");
    const uint32_t groups = w.AssetList(uint32_t(g.audioGroups.size()));
    for (size_t i = 0; i < g.audioGroups.size(); ++i) {
        w.Patch(groups + uint32_t(4 * i), w.Here());
        w.Str(g.audioGroups[i].name);
        w.Str(g.audioGroups[i].file);
    }
    w.EndChunk();
    // Streams kept dataIndex -1 and drop out here. The rest come in the order in which ReadSounds
    // numbered them, so a sound's place in this table equals its dataIndex.
    std::vector<const SoundAsset*> local;
    for (const std::optional<SoundAsset>& s : g.sounds)
        if (s && s->group == 0 && s->dataIndex >= 0) local.push_back(&*s);
    w.BeginChunk("AUDO");
    const uint32_t table = w.AssetList(uint32_t(local.size()));
    for (size_t i = 0; i < local.size(); ++i) {
        w.Patch(table + uint32_t(4 * i), w.Here());
        w.U32(uint32_t(local[i]->bytes.size()));
        w.Bytes(local[i]->bytes.data(), local[i]->bytes.size());
        w.Align4();
    }
    w.EndChunk();
}

}  // namespace kvpack
