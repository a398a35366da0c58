#pragma once
// What the back end knows of each draw and clear it sends, for the platform's
// frame recording: made just before the GL call it describes, read by
// whoever intercepts that call (the frame recording uses it to redraw only
// the parts of a target that changed since the last frame).
//  N1. `hash` stands for everything the back end set for the call: the
//      vertices, their format and primitive, the shader, the applied render
//      and sampler states, the matrices and the opaque flag. Equal hashes:
//      equal calls (the platform adds the framebuffer, textures, viewport
//      and scissor it follows itself).
//  N2. `ndc` is the box the vertices cover in normalised device coordinates
//      (left, bottom, right, top) when `bounded`; unbounded, the call may
//      write anywhere inside the viewport and scissor (a clear, a vertex
//      buffer, a user format, a vertex behind the eye).
//  N3. With `mapped`, every vertex's device position follows its texture
//      coordinate along each axis: ndc x = map[0] * u + map[1], ndc y =
//      map[2] * v + map[3] (a texture drawn axis-aligned, stretched or not),
//      so a changed part of the texture changes only its image there.
//  N4. `opaque` is false while a user shader is in force: its uniforms are
//      not in the hash, so the call counts as changed in every frame.
//  N6. A list of independent primitives (triangles, lines or points) is also
//      noted piece by piece: `pieces` holds each run of primitives (a quad's
//      two triangles, one line, one point) with a hash of its vertices and
//      its box, `state` the hash of everything else (N1 without the vertices
//      and their count). Such a call draws its pieces one after another, each
//      as a call of its own would, so two calls of equal `state` change a
//      pixel differently only where a piece of one is not a piece of the
//      other. Empty when the call is not bounded or not such a list.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

struct SDrawPiece {
    uint64_t hash = 0;
    float ndc[4] = {};  // as SDrawNote::ndc
};

struct SDrawNote {
    uint64_t serial = 0;  // bumped by every note
    uint64_t hash = 0;
    bool bounded = false;
    bool mapped = false;
    bool opaque = true;
    bool clear = false;  // a clear (unbounded)
    // N5. An opaque fill: two triangles that cover the box exactly, every
    //     pixel of it written with no regard to what it held (no blending
    //     effect, opaque colours and texels).
    bool fills = false;
    int samplers = 16;  // the texture units the program samples (from the first)
    float ndc[4] = {};
    float map[4] = {};
    uint64_t state = 0;
    std::vector<SDrawPiece> pieces;
};

extern SDrawNote g_DrawNote;

// Notes a draw of `count` vertices of `vertexFormat` at `vertices` (null: a
// bound vertex buffer).
void DrawNote_Draw(int primType, int count, int first, const void* vertices, int vertexFormat, uint32_t program,
                   int samplers, bool opaqueFill = false);
// The hash the notes are made with (64-bit, multiply-folded words), `bytes`
// folded into `hash`: for whoever adds to a note's hash.
uint64_t DrawNote_Mix(uint64_t hash, const void* bytes, size_t size);
// Notes a clear of `mask` with the given colour, depth and stencil values.
void DrawNote_Clear(uint32_t mask, uint32_t colour, float depth, uint32_t stencil);
