// Reads the manifest's curves and sequences (sequence_model.h); the names
// they refer to are already indices (manifest_names.cpp).
#include <cstring>

#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest_entry.h"
#include "tools/kvpack/manifest_json.h"
#include "tools/kvpack/sequence_manifest.h"

namespace kvpack {

namespace {

// An entry with the numbers and list entries these readers take.
class In : public ManifestEntry {
public:
    using ManifestEntry::ManifestEntry;
    In(const ManifestEntry& e) : ManifestEntry(e) {}  // NOLINT: implicit on purpose
    int64_t Int(const char* key, int64_t fallback) const { return int64_t(Number(key, double(fallback))); }
    float Real(const char* key, float fallback) const { return float(Number(key, fallback)); }
    In At(const char* key, size_t i, json_object* item) const {
        return Sub(item, std::string(".") + key + "[" + std::to_string(i) + "]");
    }
};

struct NamedType {
    const char* name;
    int32_t type;
};
constexpr NamedType kTrackTypes[] = {
    {"graphic", 1},       {"audio", 2},          {"real", 3},      {"colour", 4},         {"bool", 5},
    {"string", 6},        {"sequence", 7},       {"clip_mask", 8}, {"clip_mask_mask", 9}, {"clip_mask_subject", 10},
    {"group", 11},        {"sprite_frames", 13}, {"instance", 14}, {"text", 17},          {"particle", 18},
    {"audio_effect", 19},
};
constexpr const char* kEventKinds[] = {"create",     "destroy",  "clean_up",    "step",
                                       "step_begin", "step_end", "async_system"};

int32_t CurveType(const In& in) {
    json_object* v = in.Get("type");
    if (!v) return 0;
    if (json_object_is_type(v, json_type_string)) {
        const std::string t = json_object_get_string(v);
        if (t == "linear") return 0;
        if (t == "catmull_rom") return 1;
        if (t == "bezier") return 2;
        in.Problem("\"type\" is \"linear\", \"catmull_rom\" or \"bezier\"");
        return 0;
    }
    return int32_t(in.Int("type", 0));
}

CurveRecord ReadCurveBody(const In& in) {
    CurveRecord c;
    const auto channels = in.List("channels");
    for (size_t i = 0; i < channels.size(); ++i) {
        const In ch = in.At("channels", i, channels[i]);
        CurveChannelRecord r;
        r.name = ch.Text("name");
        r.type = CurveType(ch);
        r.iterations = int32_t(ch.Int("iterations", 16));
        for (json_object* p : ch.List("points")) {
            const size_t n = json_object_is_type(p, json_type_array) ? json_object_array_length(p) : 0;
            if (n != 2 && n != 6) {
                ch.Problem("a point is [x, value] or [x, value, in_x, in_value, out_x, out_value]");
                continue;
            }
            float f[6] = {};
            for (size_t k = 0; k < n; ++k) f[k] = float(json_object_get_double(json_object_array_get_idx(p, k)));
            r.points.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
        }
        c.channels.push_back(std::move(r));
    }
    return c;
}

RecordWord Int(int64_t v) { return RecordWord{RecordWord::kInt, v, 0, std::nullopt}; }
RecordWord Real(float v) { return RecordWord{RecordWord::kReal, 0, v, std::nullopt}; }
RecordWord Text(std::optional<std::string> v) { return RecordWord{RecordWord::kText, 0, 0, std::move(v)}; }

// The words of a track channel after its number, by track type.
void ReadChannel(const In& c, int32_t type, ChannelRecord& out) {
    auto& w = out.words;
    auto curve = [&](RecordWord value) {
        w.push_back(value);
        if (json_object* e = c.Get("embedded_curve")) {
            out.embedded = ReadCurveBody(c.Sub(e, ".embedded_curve"));
            w.push_back(Int(1));
        } else {
            w.push_back(Int(0));
        }
        w.push_back(Int(c.Int("curve", -1)));
    };
    switch (type) {
    case 1:
        w.push_back(Int(c.Int("sprite", -1)));
        break;
    case 2:
        w.push_back(Int(c.Int("sound", -1)));
        w.push_back(Int(c.Int("emitter", -1)));
        w.push_back(Int(c.Int("mode", 0)));
        break;
    case 3:
    case 19:
        curve(Real(c.Real("value", 0)));
        break;
    case 4:
        curve(Int(uint32_t(c.Int("colour", 0xFFFFFFFF))));
        break;
    case 5:
        w.push_back(Int(c.Int("value", 0)));
        break;
    case 6:
        w.push_back(Text(c.Text("value")));
        break;
    case 7:
        w.push_back(Int(c.Int("sequence", -1)));
        break;
    case 13:
        w.push_back(Int(c.Int("image", 0)));
        break;
    case 14:
        w.push_back(Int(c.Int("object", -1)));
        break;
    case 17:
        w.push_back(Text(c.Text("text")));
        w.push_back(Int(c.Int("wrap", 0)));
        w.push_back(Int((c.Int("align_h", 0) & 0xFF) | (c.Int("align_v", 0) << 8)));
        w.push_back(Int(c.Int("font", -1)));
        w.push_back(Int(c.Int("wrap_mode", 0)));
        w.push_back(Int(c.Int("origin", 0)));
        break;
    case 18:
        w.push_back(Int(c.Int("particle_system", -1)));
        break;
    default:
        break;
    }
}

// kind 0: a track of `type`; 1 messages; 2 moments.
std::vector<KeyframeRecord> ReadKeyframes(const In& in, const char* key, int kind, int32_t type) {
    std::vector<KeyframeRecord> out;
    const auto items = in.List(key);
    for (size_t i = 0; i < items.size(); ++i) {
        const In k = in.At(key, i, items[i]);
        KeyframeRecord r;
        r.frame = k.Real("frame", 0);
        r.length = kind == 0 ? k.Real("length", 1) : 0;
        r.stretch = int32_t(k.Int("stretch", 0));
        r.disabled = int32_t(k.Int("disabled", 0));
        const auto channels = k.List("channels");
        for (size_t j = 0; j < channels.size(); ++j) {
            const In c = k.At("channels", j, channels[j]);
            ChannelRecord ch;
            ch.words.push_back(Int(c.Int("channel", int64_t(j))));
            if (kind == 1) {
                const auto messages = c.List("messages");
                ch.words.push_back(Int(int64_t(messages.size())));
                for (json_object* m : messages)
                    ch.words.push_back(Text(json_object_is_type(m, json_type_string)
                                                ? std::optional<std::string>(json_object_get_string(m))
                                                : std::nullopt));
            } else if (kind == 2) {
                const std::optional<std::string> event = c.Text("event");
                ch.words.push_back(Int(event ? 1 : 0));
                if (event) ch.words.push_back(Text(event));
            } else {
                ReadChannel(c, type, ch);
            }
            r.channels.push_back(std::move(ch));
        }
        out.push_back(std::move(r));
    }
    return out;
}

TrackRecord ReadTrack(const In& in) {
    TrackRecord t;
    const std::optional<std::string> type = in.Text("type");
    for (const NamedType& n : kTrackTypes)
        if (type && *type == n.name) t.type = n.type;
    if (t.type == 0) in.Problem("\"type\" names no track type");
    t.name = in.Text("name");
    t.builtin = int32_t(in.Int("builtin", 0));
    t.traits = int32_t(in.Int("traits", 0));
    t.evaluateOnce = int32_t(in.Int("evaluate_once", 0));
    if (json_object* link = in.Get("link")) {
        (void)link;
        t.tags.push_back({0, int32_t(in.Int("link", -1))});
    }
    if (!in.Int("visible", 1)) t.tags.push_back({1, 0});
    if (!in.Int("enabled", 1)) t.tags.push_back({2, 0});
    const auto curves = in.List("curves");
    for (size_t i = 0; i < curves.size(); ++i) t.curves.push_back(ReadCurveBody(in.At("curves", i, curves[i])));
    const auto tracks = in.List("tracks");
    for (size_t i = 0; i < tracks.size(); ++i) t.tracks.push_back(ReadTrack(in.At("tracks", i, tracks[i])));
    t.interpolation = int32_t(in.Int("interpolation", 0));
    t.keyframes = ReadKeyframes(in, "keyframes", 0, t.type);
    return t;
}

}  // namespace

void ReadSequence(json_object* o, const std::string& where, SequenceRecord& s, std::vector<std::string>& problems) {
    const In in(o, where, problems);
    if (auto name = in.Text("name")) s.name = *name;
    s.loop = int32_t(in.Int("loop", s.loop));
    s.speed = in.Real("speed", s.speed);
    s.speedType = int32_t(in.Int("speed_type", s.speedType));
    s.length = in.Real("length", s.length);
    for (const char* key : {"origin", "size"}) {
        json_object* v = in.Get(key);
        if (!v) continue;
        if (!json_object_is_type(v, json_type_array) || json_object_array_length(v) != 2) {
            in.Problem(std::string("\"") + key + "\" needs 2 numbers");
            continue;
        }
        const double a = json_object_get_double(json_object_array_get_idx(v, 0));
        const double b = json_object_get_double(json_object_array_get_idx(v, 1));
        if (std::strcmp(key, "origin") == 0) {
            s.xOrigin = int32_t(a);
            s.yOrigin = int32_t(b);
        } else {
            s.width = float(a);
            s.height = float(b);
        }
    }
    s.volume = in.Real("volume", s.volume);
    s.messages = ReadKeyframes(in, "messages", 1, 0);
    s.moments = ReadKeyframes(in, "moments", 2, 0);
    if (json_object* events = in.Get("events")) {
        const In e = in.Sub(events, ".events");
        for (int32_t kind = 0; kind < 7; ++kind)
            if (auto function = e.Text(kEventKinds[kind])) s.events.push_back({kind, *function});
    }
    const auto tracks = in.List("tracks");
    for (size_t i = 0; i < tracks.size(); ++i) s.tracks.push_back(ReadTrack(in.At("tracks", i, tracks[i])));
}

void ReadSequencesAndCurves(json_object* root, Game& game, std::vector<std::string>& problems) {
    auto each = [&](const char* list, auto fill) {
        json_object* v = Field(root, list);
        if (!v || !json_object_is_type(v, json_type_array)) return;
        const auto& names = game.assetNames[list];
        for (size_t i = 0; i < json_object_array_length(v); ++i) {
            json_object* item = json_object_array_get_idx(v, i);
            if (i >= names.size() || !names[i]) {
                fill(nullptr, "", i);
                continue;
            }
            fill(item, std::string(list) + "[" + std::to_string(i) + "] \"" + *names[i] + "\"", i);
        }
    };
    each("curves", [&](json_object* item, const std::string& where, size_t i) {
        if (!item) return game.curves.push_back(std::nullopt);
        Field(item, "name");
        CurveRecord c = ReadCurveBody(In(item, where, problems));
        c.name = *game.assetNames["curves"][i];
        game.curves.push_back(std::move(c));
    });
    each("sequences", [&](json_object* item, const std::string& where, size_t i) {
        if (!item) return game.sequences.push_back(std::nullopt);
        SequenceRecord s;
        s.name = *game.assetNames["sequences"][i];
        ReadSequence(item, where, s, problems);
        game.sequences.push_back(std::move(s));
    });
}

}  // namespace kvpack
