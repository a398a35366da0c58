// The SWF and vector stream writers and the run-length mask coder.
#include <cstring>
#include <stdexcept>

#include "tools/kvpack/vector_writer.h"

namespace kvpack {

namespace {

// Appends to one byte vector, least significant byte first, so the stream comes out the same on
// any host. Words stay on 4-byte boundaries only while a caller pads after raw bytes, since U32
// does no aligning itself.
class Words {
public:
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float f) {
        uint32_t v;
        // Copies the bit pattern: 1.5 must go out as 0x3FC00000, while a plain conversion to an
        // integer would store 1.
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Bytes(const std::vector<uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); }
    // Counts from the start of the whole stream, so 5 bytes gain three zeros and an aligned stream
    // gains none.
    void Pad() {
        while (out.size() % 4) out.push_back(0);
    }
    void Bounds(const VBounds& b) {
        for (float f : b) F32(f);
    }
    void Matrix(const VMatrix& m) {
        for (float f : m) F32(f);
    }
    void Points(const std::vector<VPoint>& points) {
        for (const VPoint& p : points) {
            F32(p.x);
            F32(p.y);
        }
    }
    void List(const std::vector<uint32_t>& values) {
        for (uint32_t v : values) U32(v);
    }
    std::vector<uint8_t> out;
};

void WriteFill(Words& w, const VFill& f, bool pageEntry) {
    w.I32(f.type);
    switch (f.type) {
    case 1:
        w.U32(f.colour);
        break;
    case 2:
        w.I32(f.kind);
        // This word shifts all that follows it, so the flag has to agree with the stream version.
        // With it, the stop count is word 12 of the fill, counting from 0; without it, word 11.
        if (pageEntry) w.I32(f.pageEntry);
        w.Matrix(f.matrix);
        for (int i = 0; i < 3; ++i) w.U32(0);
        w.U32(uint32_t(f.stops.size()));
        for (const auto& [ratio, colour] : f.stops) {
            w.I32(ratio);
            w.U32(colour);
        }
        break;
    case 3:
        w.I32(f.kind);
        w.I32(f.bitmapId);
        w.Matrix(f.matrix);
        for (int i = 0; i < 3; ++i) w.U32(0);
        break;
    default:
        break;
    }
}

void WriteSubShape(Words& w, const VSubShape& s, int headerWords) {
    // Nine words are three ids and six counts; each feather pair adds two more, hence 11 and 13.
    const bool fillFeather = headerWords >= 11, lineFeather = headerWords >= 13;
    // Tested before the first word is written. Feather arrays without a count would be read as the
    // start of the next sub-shape.
    if ((!fillFeather && (!s.featherEdges.empty() || !s.featherOffsets.empty())) ||
        (!lineFeather && (!s.lineFeatherEdges.empty() || !s.lineFeatherOffsets.empty())))
        throw std::invalid_argument("feathering data in a stream version without it");
    w.I32(s.word0);
    w.I32(s.fill);
    w.I32(s.line);
    w.U32(uint32_t(s.vertices.size()));
    w.U32(uint32_t(s.colours.size()));
    // Counts are in elements while List writes single values, so the arrays must hold whole pairs
    // and triples: 6 triangle values give a count of 2.
    w.U32(uint32_t(s.indexPairs.size() / 2));
    w.U32(uint32_t(s.triangles.size() / 3));
    w.U32(uint32_t(s.lineVertices.size()));
    w.U32(uint32_t(s.lineTriangles.size() / 3));
    if (fillFeather) {
        w.U32(uint32_t(s.featherEdges.size() / 2));
        w.U32(uint32_t(s.featherOffsets.size()));
    }
    if (lineFeather) {
        w.U32(uint32_t(s.lineFeatherEdges.size() / 2));
        w.U32(uint32_t(s.lineFeatherOffsets.size()));
    }
    w.Points(s.vertices);
    w.List(s.colours);
    w.List(s.indexPairs);
    w.List(s.triangles);
    w.Points(s.lineVertices);
    w.List(s.lineTriangles);
    // These need no version test: the check at the top has made sure that arrays without a count
    // are empty, and an empty array writes nothing.
    w.List(s.featherEdges);
    w.Points(s.featherOffsets);
    w.List(s.lineFeatherEdges);
    w.Points(s.lineFeatherOffsets);
}

void WriteGroups(Words& w, const VShape& shape, int headerWords, bool pageEntry) {
    w.Bounds(shape.bounds);
    w.U32(uint32_t(shape.groups.size()));
    for (const VStyleGroup& g : shape.groups) {
        w.U32(uint32_t(g.fills.size()));
        w.U32(uint32_t(g.lineColours.size()));
        w.U32(uint32_t(g.subShapes.size()));
        for (const VFill& f : g.fills) WriteFill(w, f, pageEntry);
        w.List(g.lineColours);
        for (const VSubShape& s : g.subShapes) WriteSubShape(w, s, headerWords);
    }
}

void WriteMasks(Words& w, const std::vector<std::vector<uint8_t>>& masks) {
    for (const std::vector<uint8_t>& m : masks) {
        // The size leaves out the padding: a 5-byte mask is stored as size 5, five bytes and three
        // zeros, 12 bytes in all.
        w.U32(uint32_t(m.size()));
        w.Bytes(m);
        w.Pad();
    }
}

}  // namespace

std::vector<uint8_t> WriteSWFStream(const SWFStream& s) {
    if (!s.versionWord && s.version != 4) throw std::invalid_argument("only version 4 goes without a version word");
    Words w;
    const auto tables = uint32_t(s.jpegTables.size());
    if (s.versionWord) {
        // Bit 31 announces the version word and the low 31 bits hold the table length, so 10 table
        // bytes give 0x8000000A.
        w.U32(0x80000000u | tables);
        w.I32(s.version);
    } else {
        w.U32(tables);
    }
    w.Bytes(s.jpegTables);
    w.Pad();
    const int headerWords = s.version >= 6 ? 13 : s.version == 5 ? 11 : 9;
    w.U32(uint32_t(s.items.size()));
    for (const VItem& item : s.items) {
        w.I32(item.type);
        w.I32(item.id);
        // An item of another type ends after its type and id.
        if (item.type == 1) {
            WriteGroups(w, item.shape, headerWords, s.version >= 8);
        } else if (item.type == 2) {
            const VBitmap& b = item.bitmap;
            w.I32(b.kind);
            w.I32(b.width);
            w.I32(b.height);
            if (s.version >= 8) {
                w.I32(b.pageEntry);
            } else {
                w.U32(uint32_t(b.data.size()));
                w.U32(uint32_t(b.alpha.size()));
                w.U32(uint32_t(b.palette.size()));
                // The three blocks run on without gaps and are padded once at the end; a reader
                // finds each start by adding the sizes before it.
                w.Bytes(b.data);
                w.Bytes(b.alpha);
                w.Bytes(b.palette);
                w.Pad();
            }
        }
    }
    w.I32(s.header);
    w.U32(uint32_t(s.frames.size()));
    w.Bounds(s.bounds);
    // Only the count and size of the masks stand here; their bytes come after the frames.
    w.U32(uint32_t(s.masks.size()));
    w.I32(s.maskWidth);
    w.I32(s.maskHeight);
    for (const VFrame& f : s.frames) {
        w.U32(uint32_t(f.objects.size()));
        w.Bounds(f.bounds);
        for (const VObject& o : f.objects) {
            for (int32_t v : {o.shapeFlag, o.index, o.depth, o.clipDepth}) w.I32(v);
            for (int32_t v : o.mul) w.I32(v);
            for (int32_t v : o.add) w.I32(v);
            w.Bounds(o.bounds);
            w.Matrix(o.matrix);
            for (int i = 0; i < 3; ++i) w.U32(0);
        }
    }
    WriteMasks(w, s.masks);
    return w.out;
}

std::vector<uint8_t> WriteVectorStream(const VectorStream& s) {
    Words w;
    if (s.version >= 4) {
        w.U32(uint32_t(s.frameShapes.size()));
        for (int32_t f : s.frameShapes) w.I32(f);
        w.U32(uint32_t(s.shapes.size()));
    } else if (s.shapes.size() != 1) {
        throw std::invalid_argument("a vector stream below version 4 holds exactly one shape");
    }
    for (const VShape& shape : s.shapes) {
        w.I32(shape.word0);
        WriteGroups(w, shape, 13, true);
    }
    w.U32(uint32_t(s.masks.size()));
    // The mask size is left out when there are no masks, whereas the SWF stream always carries it.
    if (!s.masks.empty()) {
        w.I32(s.maskWidth);
        w.I32(s.maskHeight);
    }
    WriteMasks(w, s.masks);
    return w.out;
}

// Runs pass over byte and row ends, as the rows are taken as one string of bits. Rows {0xF0, 0x00}
// give 0x83 (4 set bits) and 0x0B (12 clear bits); no rows give no bytes.
std::vector<uint8_t> EncodeMaskRuns(const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> out;
    const size_t bits = rows.size() * 8;
    size_t i = 0;
    while (i < bits) {
        const bool value = (rows[i / 8] >> (7 - i % 8)) & 1;
        // The bit at i is already counted, so n - 1 never drops below 0. The limit of 128 keeps it
        // within seven bits: 200 set bits become 0xFF for 128 and 0xC7 for the other 72.
        size_t n = 1;
        while (n < 128 && i + n < bits && bool((rows[(i + n) / 8] >> (7 - (i + n) % 8)) & 1) == value) ++n;
        out.push_back(uint8_t((value ? 0x80 : 0) | (n - 1)));
        i += n;
    }
    return out;
}

}  // namespace kvpack
