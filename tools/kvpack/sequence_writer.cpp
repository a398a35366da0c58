// The ACRV and SEQN chunks, the sequence record of sprite entries, and
// their dump lines.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tools/kvpack/dump_view.h"
#include "tools/kvpack/image_writer.h"
#include "tools/kvpack/sequence_model.h"

namespace kvpack {

namespace {

struct TypeName {
    int32_t type;
    const char* name;
};
constexpr TypeName kTypeNames[] = {
    {1, "KVGraphicTrack"},   {2, "KVAudioTrack"},        {3, "KVRealTrack"},      {4, "KVColourTrack"},
    {5, "KVBoolTrack"},      {6, "KVStringTrack"},       {7, "KVSequenceTrack"},  {8, "KVClipMaskTrack"},
    {9, "KVClipMask_Mask"},  {10, "KVClipMask_Subject"}, {11, "KVGroupTrack"},    {13, "KVSpriteFramesTrack"},
    {14, "KVInstanceTrack"}, {17, "KVTextTrack"},        {18, "KVParticleTrack"}, {19, "KVAudioEffectTrack"},
};

void WriteCurveBody(ImageWriter& w, const CurveRecord& c) {
    w.U32(uint32_t(c.channels.size()));
    for (const CurveChannelRecord& ch : c.channels) {
        w.Str(ch.name);
        w.I32(ch.type);
        w.I32(ch.iterations);
        w.U32(uint32_t(ch.points.size()));
        for (const CurvePointRecord& p : ch.points)
            for (float f : {p.x, p.value, p.inX, p.inValue, p.outX, p.outValue}) w.F32(f);
    }
}

void WriteEmbeddedCurve(ImageWriter& w, const CurveRecord& c) {
    w.U32(0);  // not read
    WriteCurveBody(w, c);
}

void WriteKeyframe(ImageWriter& w, const KeyframeRecord& k) {
    w.F32(k.frame);
    w.F32(k.length);
    w.I32(k.stretch);
    w.I32(k.disabled);
    w.U32(uint32_t(k.channels.size()));
    for (const ChannelRecord& c : k.channels) {
        for (const RecordWord& word : c.words) {
            if (word.kind == RecordWord::kReal)
                w.F32(word.f);
            else if (word.kind == RecordWord::kText)
                w.Str(word.text);
            else
                w.U32(uint32_t(word.i));
        }
        if (c.embedded) WriteEmbeddedCurve(w, *c.embedded);
    }
}

void WriteTrack(ImageWriter& w, const TrackRecord& t) {
    w.Str(TrackTypeName(t.type));
    w.Str(t.name);
    w.I32(t.builtin);
    w.I32(t.traits);
    w.I32(t.evaluateOnce);
    w.U32(uint32_t(t.tags.size()));
    w.U32(uint32_t(t.curves.size()));
    w.U32(uint32_t(t.tracks.size()));
    for (auto [kind, link] : t.tags) {
        w.I32(kind);
        if (kind == 0) w.I32(link);
    }
    for (const CurveRecord& c : t.curves) {
        w.Str("KVAnimCurve");
        WriteEmbeddedCurve(w, c);
    }
    for (const TrackRecord& sub : t.tracks) WriteTrack(w, sub);
    if (t.type >= 8 && t.type <= 11) return;
    w.Align4();
    if (TrackHasInterpolation(t.type)) w.I32(t.interpolation);
    w.U32(uint32_t(t.keyframes.size()));
    for (const KeyframeRecord& k : t.keyframes) WriteKeyframe(w, k);
}

}  // namespace

const char* TrackTypeName(int32_t type) {
    for (const TypeName& t : kTypeNames)
        if (t.type == type) return t.name;
    return nullptr;
}

bool TrackHasInterpolation(int32_t type) { return type == 3 || type == 4 || type == 19; }

void WriteSequenceRecord(ImageWriter& w, const SequenceRecord& s) {
    w.Str(s.name);
    w.I32(s.loop);
    w.F32(s.speed);
    w.I32(s.speedType);
    w.F32(s.length);
    w.I32(s.xOrigin);
    w.I32(s.yOrigin);
    w.F32(s.volume);
    w.F32(s.width);
    w.F32(s.height);
    w.U32(uint32_t(s.messages.size()));
    for (const KeyframeRecord& k : s.messages) WriteKeyframe(w, k);
    w.U32(uint32_t(s.tracks.size()));
    for (const TrackRecord& t : s.tracks) WriteTrack(w, t);
    w.U32(uint32_t(s.events.size()));
    for (const auto& [kind, function] : s.events) {
        w.I32(kind);
        w.Str(function);
    }
    w.U32(uint32_t(s.moments.size()));
    for (const KeyframeRecord& k : s.moments) WriteKeyframe(w, k);
}

void WriteCurves(ImageWriter& w, const std::vector<std::optional<CurveRecord>>& curves) {
    w.BeginChunk("ACRV");
    w.U32(1);  // not read
    const uint32_t slots = w.AssetList(uint32_t(curves.size()));
    for (size_t i = 0; i < curves.size(); ++i) {
        if (!curves[i]) continue;
        w.Patch(slots + uint32_t(4 * i), w.Here());
        w.Str(curves[i]->name);
        w.U32(0);  // not read
        WriteCurveBody(w, *curves[i]);
    }
    w.EndChunk();
}

void WriteSequences(ImageWriter& w, const std::vector<std::optional<SequenceRecord>>& sequences) {
    w.BeginChunk("SEQN");
    w.U32(1);  // not read
    const uint32_t slots = w.AssetList(uint32_t(sequences.size()));
    for (size_t i = 0; i < sequences.size(); ++i) {
        if (!sequences[i]) continue;
        w.Patch(slots + uint32_t(4 * i), w.Here());
        WriteSequenceRecord(w, *sequences[i]);
    }
    w.EndChunk();
}

// ---- the dump ----

namespace {

const char* TypeOfName(const std::string& name) {
    for (const TypeName& t : kTypeNames)
        if (name == t.name) return t.name + 2;
    return nullptr;
}
int32_t TypeNumber(const std::string& name) {
    for (const TypeName& t : kTypeNames)
        if (name == t.name) return t.type;
    return 0;
}

struct Walk {
    const View v;
    std::string out;
    uint64_t at;

    uint32_t Word() {
        const uint32_t w = v.U32(at);
        at += 4;
        return w;
    }
    float Real() {
        const uint32_t w = Word();
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    std::string Text() {
        const std::string t = v.Text(at);
        at += 4;
        return t;
    }
    void Line(const std::string& indent, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        char line[400];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        out += indent + line + "\n";
    }
    void CurveBody(const std::string& indent) {
        const uint32_t channels = Word();
        for (uint32_t c = 0; c < channels; ++c) {
            const std::string name = Text();
            const int32_t type = int32_t(Word()), iterations = int32_t(Word());
            const uint32_t points = Word();
            Line(indent, "channel %s type %d iterations %d points %u", name.c_str(), type, iterations, points);
            for (uint32_t p = 0; p < points; ++p) {
                float f[6];
                for (float& x : f) x = Real();
                Line(indent + "  ", "point %g %g in %g %g out %g %g", f[0], f[1], f[2], f[3], f[4], f[5]);
            }
        }
    }
    // `words`: the record's words after the channel; `curve`: the third word
    // flags an embedded curve.
    void Keyframes(const std::string& indent, int kind, int32_t type) {
        const uint32_t count = Word();
        for (uint32_t i = 0; i < count; ++i) {
            const float frame = Real(), length = Real();
            const uint32_t stretch = Word(), disabled = Word(), channels = Word();
            Line(indent, "keyframe %g length %g stretch %u disabled %u channels %u", frame, length, stretch, disabled,
                 channels);
            for (uint32_t c = 0; c < channels; ++c) Channel(indent + "  ", kind, type);
        }
    }
    // kind 1: messages, 2: moments, 0: a track of `type`.
    void Channel(const std::string& indent, int kind, int32_t type) {
        const int32_t channel = int32_t(Word());
        std::string s = "channel " + std::to_string(channel);
        if (kind == 1) {
            const uint32_t n = Word();
            for (uint32_t m = 0; m < n; ++m) s += " \"" + Text() + "\"";
        } else if (kind == 2) {
            if (Word() > 0) s += " event " + Text();
        } else if (type == 3 || type == 19 || type == 4) {
            char b[96];
            if (type == 4)
                std::snprintf(b, sizeof b, " colour %08X", Word());
            else
                std::snprintf(b, sizeof b, " value %g", Real());
            s += b;
            const uint32_t embedded = Word();
            s += " curve " + std::to_string(int32_t(Word()));
            if (embedded) {
                Line(indent, "%s embedded", s.c_str());
                Word();
                CurveBody(indent + "  ");
                return;
            }
        } else if (type == 6) {
            s += " \"" + Text() + "\"";
        } else if (type == 17) {
            s += " \"" + Text() + "\"";
            for (const char* f : {" wrap ", " align ", " font ", " wrap_mode ", " origin "})
                s += f + std::to_string(int32_t(Word()));
        } else {
            const int n = type == 2 ? 3 : 1;
            for (int k = 0; k < n; ++k) s += " " + std::to_string(int32_t(Word()));
        }
        Line(indent, "%s", s.c_str());
    }
    void Track(const std::string& indent) {
        const std::string typeName = Text();
        const char* shown = TypeOfName(typeName);
        const int32_t type = TypeNumber(typeName);
        const std::string name = Text();
        const int32_t builtin = int32_t(Word()), traits = int32_t(Word());
        const uint32_t once = Word(), tags = Word(), resources = Word(), subs = Word();
        std::string tagText;
        for (uint32_t i = 0; i < tags; ++i) {
            const int32_t kind = int32_t(Word());
            tagText += kind == 0   ? " link " + std::to_string(int32_t(Word()))
                       : kind == 1 ? " hidden"
                       : kind == 2 ? " disabled"
                                   : "";
        }
        Line(indent, "track %s %s builtin %d traits %d once %u%s", shown ? shown : typeName.c_str(), name.c_str(),
             builtin, traits, once, tagText.c_str());
        if (type == 0) throw std::runtime_error("track type " + typeName + " names no track class");
        for (uint32_t i = 0; i < resources; ++i)
            if (Text() == "KVAnimCurve") {
                Line(indent + "  ", "curve");
                Word();
                CurveBody(indent + "    ");
            }
        for (uint32_t i = 0; i < subs; ++i) Track(indent + "  ");
        if (type >= 8 && type <= 11) return;
        at = (at + 3) & ~uint64_t(3);
        if (TrackHasInterpolation(type)) Line(indent + "  ", "interpolation %d", int32_t(Word()));
        Keyframes(indent + "  ", 0, type);
    }
    void Sequence(const std::string& indent) {
        const std::string name = Text();
        const int32_t loop = int32_t(Word());
        const float speed = Real();
        const int32_t speedType = int32_t(Word());
        const float length = Real();
        const int32_t x = int32_t(Word()), y = int32_t(Word());
        const float volume = Real(), width = Real(), height = Real();
        Line(indent, "sequence %s loop %d speed %g type %d length %g origin (%d,%d) volume %g size %gx%g", name.c_str(),
             loop, speed, speedType, length, x, y, volume, width, height);
        Line(indent + "  ", "messages");
        Keyframes(indent + "    ", 1, 0);
        const uint32_t tracks = Word();
        for (uint32_t i = 0; i < tracks; ++i) Track(indent + "  ");
        const uint32_t pairs = Word();
        for (uint32_t i = 0; i < pairs; ++i) {
            const int32_t kind = int32_t(Word());
            Line(indent + "  ", "event %d %s", kind, Text().c_str());
        }
        Line(indent + "  ", "moments");
        Keyframes(indent + "    ", 2, 0);
    }
};

}  // namespace

std::string DumpSequenceRecord(const std::vector<uint8_t>& image, uint64_t r, const std::string& indent) {
    Walk walk{View{image}, {}, r};
    walk.Sequence(indent);
    return walk.out;
}

std::string DumpCurves(const std::vector<uint8_t>& image, uint64_t p) {
    Walk walk{View{image}, {}, p};
    const uint32_t n = walk.v.U32(p + 4);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t r = walk.v.U32(p + 8 + 4ull * i);
        if (!r) {
            walk.Line("  ", "ACRV[%u] (empty)", i);
            continue;
        }
        walk.at = r;
        const std::string name = walk.Text();
        walk.Word();
        walk.Line("  ", "ACRV[%u] %s", i, name.c_str());
        walk.CurveBody("    ");
    }
    return walk.out;
}

std::string DumpSequences(const std::vector<uint8_t>& image, uint64_t p) {
    Walk walk{View{image}, {}, p};
    const uint32_t n = walk.v.U32(p + 4);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t r = walk.v.U32(p + 8 + 4ull * i);
        walk.Line("  ", "SEQN[%u]%s", i, r ? "" : " (empty)");
        if (!r) continue;
        walk.at = r;
        walk.Sequence("    ");
    }
    return walk.out;
}

}  // namespace kvpack
