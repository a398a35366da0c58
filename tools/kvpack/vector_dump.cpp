// Dump lines of SWF and vector streams: shapes, sub-shapes and counts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tools/kvpack/vector_writer.h"

namespace kvpack {

namespace {

// Turns the bytes of an SWF or vector stream into indented text by walking them once from front to
// back. One cursor is passed by reference from the two entry functions into DumpShape and
// DumpMasks, so fields must be read or skipped in exact stream order; one wrong size shifts all
// that follows. Text is appended to a single string as values come in. A read past the end throws,
// and the text gathered so far is lost with it.
class Walk {
public:
    // The end is clamped to the buffer, so a caller may pass a larger one. The bytes are held by
    // reference and must outlive the cursor.
    Walk(const std::vector<uint8_t>& b, uint64_t at, uint64_t end) : b(b), at(at), end(std::min<uint64_t>(end, b.size())) {}
    uint32_t U32() {
        if (at + 4 > end) throw std::runtime_error("stream read past its end at " + std::to_string(at));
        uint32_t v;
        // Copied because the position need not be aligned; the bytes are taken in the host's
        // order.
        std::memcpy(&v, &b[at], 4);
        at += 4;
        return v;
    }
    int32_t I32() { return int32_t(U32()); }
    float F32() {
        const uint32_t v = U32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    void Skip(uint64_t bytes) {
        // Compares with what is left instead of adding to the position, since a huge count could
        // wrap the sum.
        if (bytes > end - at) throw std::runtime_error("stream block past its end at " + std::to_string(at));
        at += bytes;
    }
    // `bytes` and their padding (which may be missing at the end).
    void Block(uint64_t bytes) {
        Skip(bytes);
        // The outer remainder turns a padding of 4 into 0: 5 bytes take 3 more, 8 take none.
        at += std::min<uint64_t>((4 - bytes % 4) % 4, end - at);
    }

    const std::vector<uint8_t>& b;
    uint64_t at, end;
};

void Line(std::string& out, const char* format, auto... values) {
    // Text beyond 319 characters is cut by snprintf, so a longer format needs a larger buffer.
    char line[320];
    std::snprintf(line, sizeof line, format, values...);
    out += line;
}

// `headerWords` is the length of a sub-shape's header in 32-bit words, which depends on the stream
// version; `pageEntry` says that gradient fills carry one extra word.
void DumpShape(std::string& out, Walk& w, int headerWords, bool pageEntry, const char* indent) {
    const float minX = w.F32(), maxX = w.F32(), minY = w.F32(), maxY = w.F32();
    const uint32_t groups = w.U32();
    Line(out, "%sbounds (%g,%g)-(%g,%g) groups %u\n", indent, double(minX), double(minY), double(maxX), double(maxY),
         groups);
    for (uint32_t g = 0; g < groups; ++g) {
        // Declarators are evaluated left to right, which keeps stream order; as arguments of one
        // call the reads would have no fixed order.
        const uint32_t fills = w.U32(), lines = w.U32(), subs = w.U32();
        Line(out, "%s  group %u fills %u lines %u sub-shapes %u\n", indent, g, fills, lines, subs);
        for (uint32_t f = 0; f < fills; ++f) {
            const int32_t type = w.I32();
            if (type == 1) {
                Line(out, "%s    fill %u solid %08x\n", indent, f, w.U32());
            } else if (type == 2) {
                const int32_t kind = w.I32();
                if (pageEntry) w.Skip(4);
                w.Skip(36);
                const uint32_t stops = w.U32();
                w.Skip(8ull * stops);
                Line(out, "%s    fill %u gradient kind %d stops %u\n", indent, f, kind, stops);
            } else if (type == 3) {
                const int32_t kind = w.I32(), id = w.I32();
                w.Skip(36);
                Line(out, "%s    fill %u bitmap kind %d id %d\n", indent, f, kind, id);
            } else {
                // Other types are taken to have no payload, so the next fill starts right after
                // the type word.
                Line(out, "%s    fill %u none (type %d)\n", indent, f, type);
            }
        }
        w.Skip(4ull * lines);
        for (uint32_t s = 0; s < subs; ++s) {
            w.Skip(4);
            const int32_t fill = w.I32(), line = w.I32();
            uint32_t n[10] = {};
            // Three header words are already consumed, leaving 6, 8 or 10 counts. Counts that the
            // version lacks stay 0 and add no bytes below.
            for (int i = 0; i < headerWords - 3; ++i) n[i] = w.U32();
            Line(out,
                 "%s    sub-shape %u fill %d line %d vertices %u colours %u pairs %u triangles %u line vertices %u "
                 "line triangles %u feather edges %u offsets %u line feather edges %u offsets %u\n",
                 indent, s, fill, line, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9]);
            // Widened to 64 bits before multiplying so that large counts can't wrap. With 3
            // vertices, 1 triangle, 3 feather edges and 3 offsets this is 24 + 12 + 24 + 24 = 84
            // bytes.
            const uint64_t bytes = 8ull * n[0] + 4ull * n[1] + 8ull * n[2] + 12ull * n[3] + 8ull * n[4] +
                                   12ull * n[5] + 8ull * n[6] + 8ull * n[7] + 8ull * n[8] + 8ull * n[9];
            w.Skip(bytes);
        }
    }
}

void DumpMasks(std::string& out, Walk& w, uint32_t count) {
    for (uint32_t m = 0; m < count; ++m) {
        const uint32_t length = w.U32();
        w.Block(length);
        Line(out, "  mask %u run bytes %u\n", m, length);
    }
}

}  // namespace

std::string DumpSWFStream(const std::vector<uint8_t>& bytes, uint64_t at, uint64_t end) {
    Walk w(bytes, at, end);
    std::string out;
    const uint32_t lead = w.U32();
    // The top bit of the first word announces a version word; without it the stream is version 4.
    // The other 31 bits are the table length.
    const int32_t version = (lead & 0x80000000u) ? w.I32() : 4;
    const uint32_t tables = lead & 0x7FFFFFFFu;
    w.Block(tables);
    const uint32_t items = w.U32();
    Line(out, "  swf version %d jpeg tables %u items %u\n", version, tables, items);
    const int headerWords = version >= 6 ? 13 : version == 5 ? 11 : 9;
    for (uint32_t i = 0; i < items; ++i) {
        const int32_t type = w.I32(), id = w.I32();
        if (type == 1) {
            Line(out, "  item %u shape id %d\n", i, id);
            DumpShape(out, w, headerWords, version >= 8, "    ");
        } else if (type == 2) {
            const int32_t kind = w.I32(), width = w.I32(), height = w.I32();
            if (version >= 8) {
                Line(out, "  item %u bitmap id %d page entry %d\n", i, id, w.I32());
            } else {
                const uint32_t data = w.U32(), alpha = w.U32(), palette = w.U32();
                // The three parts are padded once as a whole, not one by one.
                w.Block(uint64_t(data) + alpha + palette);
                Line(out, "  item %u bitmap id %d kind %d %dx%d data %u alpha %u palette %u\n", i, id, kind, width,
                     height, data, alpha, palette);
            }
        } else {
            Line(out, "  item %u empty (type %d)\n", i, type);
        }
    }
    w.Skip(4);
    const uint32_t frames = w.U32();
    w.Skip(16);
    // Mask count and size come before the frames, but the mask data follows them, so the count is
    // kept until the end.
    const uint32_t masks = w.U32();
    const int32_t maskWidth = w.I32(), maskHeight = w.I32();
    Line(out, "  timeline frames %u masks %u (%dx%d)\n", frames, masks, maskWidth, maskHeight);
    for (uint32_t f = 0; f < frames; ++f) {
        const uint32_t objects = w.U32();
        w.Skip(16);
        Line(out, "  frame %u objects %u\n", f, objects);
        for (uint32_t o = 0; o < objects; ++o) {
            const int32_t flag = w.I32(), index = w.I32(), depth = w.I32(), clip = w.I32();
            w.Skip(84);
            Line(out, "    object %u shape %d item %d depth %d clip depth %d\n", o, flag, index, depth, clip);
        }
    }
    DumpMasks(out, w, masks);
    return out;
}

std::string DumpVectorStream(const std::vector<uint8_t>& bytes, uint64_t at, uint64_t end, int32_t version) {
    Walk w(bytes, at, end);
    std::string out;
    uint32_t frames = 1, shapes = 1;
    std::string list = "0";
    // Older streams hold neither a frame list nor a shape count, so the defaults stand for one
    // frame showing shape 0.
    if (version >= 4) {
        frames = w.U32();
        list.clear();
        for (uint32_t f = 0; f < frames; ++f) list += (f ? "," : "") + std::to_string(w.I32());
        shapes = w.U32();
    }
    Line(out, "  vector version %d frames %u (%s) shapes %u\n", version, frames, list.c_str(), shapes);
    for (uint32_t s = 0; s < shapes; ++s) {
        w.Skip(4);
        Line(out, "  shape %u\n", s);
        DumpShape(out, w, 13, true, "    ");
    }
    const uint32_t masks = w.U32();
    // Unlike in the SWF layout, the mask size is present only when there are masks.
    if (masks) {
        const int32_t width = w.I32(), height = w.I32();
        Line(out, "  masks %u (%dx%d)\n", masks, width, height);
    }
    DumpMasks(out, w, masks);
    return out;
}

}  // namespace kvpack
