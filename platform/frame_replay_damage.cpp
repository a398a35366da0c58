#include "platform/frame_replay_parts.h"

namespace kvplatform::replay {

//  D1. Every write of a frame into a framebuffer (a draw, a clear, a copy) is
//      kept as a hash of what made it (the back end's note, the framebuffer,
//      the textures bound, viewport, scissor and masks) and the box of
//      pixels it may change; a write the back end left no note for makes its
//      framebuffer unknown for the frame.
//  D2. Each texture's changed box is the union of the writes into it, or the
//      whole texture for an upload.
//  D3. A framebuffer whose frame begins by setting all of it, as the last
//      frame's did (a clear or fill of all its colour, after any clears of
//      all of its depth or stencil; the depth and stencil cleared there too
//      when a write tests them), and whose writes are known in both frames, changes
//      only inside its damage: the boxes of writes that differ between the
//      two frames (past their common start and end; paired one to one when
//      the middle counts agree) and, for writes alike in both, the part of
//      their box that shows a texture's changed box of either frame. Every
//      pixel outside it is written by the same writes in the same order from
//      the same texels, so the frame executes with its writes into that
//      framebuffer cut to the damage (scissored) and keeps the rest as the
//      last frame left it. The window's own buffer is not kept between
//      presents: it is always drawn whole.

SDamage s_damage;

SFewMap<SDrawnOver> s_drawnOver;

namespace {

std::vector<GLuint> s_drawnOverCut;  // this frame's framebuffers whose writes are left out

}  // namespace

void ForgetDrawnOverTexture(GLuint texture) {
    for (const auto& entry : s_drawnOver)
        if (ColourTarget(entry.first) == texture) s_drawnOver[entry.first] = {};
}

uint64_t MixHash(uint64_t h, const void* bytes, size_t size) { return DrawNote_Mix(h, bytes, size); }

void DirtyBoundTexture() {
    GLint texture = 0;
    s_real.glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    if (texture != 0) s_damage.dirtyNow[GLuint(texture)] = kAll;
    if (texture != 0) ForgetDrawnOverTexture(GLuint(texture));
}

void NoteWrite(bool clear, GLbitfield clearBits) {
    SFrame& f = s_frame;
    SDamage& d = s_damage;
    const GLuint framebuffer = f.framebuffer;
    STargetWrites& t = d.now[framebuffer];
    const GLuint colour = ColourTarget(framebuffer);
    if (!TargetSize(colour, &t.width, &t.height)) t.unknown = true;
    const SDrawNote& n = g_DrawNote;
    const bool fresh = n.serial != d.noteSeen && n.clear == clear;
    d.noteSeen = n.serial;
    SBox cut{0, 0, t.width, t.height};
    if (f.scissor)
        cut = cut.Cut(
            {f.scissorBox[0], f.scissorBox[1], f.scissorBox[0] + f.scissorBox[2], f.scissorBox[1] + f.scissorBox[3]});
    SWrite w;
    w.clear = clear;
    w.clearBits = clearBits;
    if (f.depthTest || f.stencilTest) t.depthUsed = true;
    uint64_t h = fresh ? n.hash : MixHashOf(0x9E3779B97F4A7C15ull, ++d.unique);
    if (!fresh) t.unknown = true;
    if (fresh && !n.opaque) h = MixHashOf(h, ++d.unique);
    const int samplers = fresh ? std::clamp(n.samplers, 0, kUnits) : kUnits;
    // What the write's state and bindings add to a hash.
    const auto bindings = [&](uint64_t k) {
        k = MixHashOf(k, framebuffer);
        k = MixHashOf(k, colour);
        k = MixHash(k, f.units, sizeof(GLuint) * size_t(samplers));
        k = MixHashOf(k, f.scissor);
        if (f.scissor) k = MixHash(k, f.scissorBox, sizeof f.scissorBox);
        k = MixHash(k, f.viewport, sizeof f.viewport);
        k = MixHash(k, f.colourMask, sizeof f.colourMask);
        k = MixHashOf(k, f.depthMask);
        k = MixHashOf(k, f.depthTest);
        k = MixHashOf(k, f.stencilTest);
        return MixHashOf(k, f.stencilMask);
    };
    w.hash = bindings(h);
    const GLint* v = f.viewport;
    SBox box = clear ? cut : SBox{v[0], v[1], v[0] + v[2], v[1] + v[3]};
    if (fresh && !clear && n.bounded) {
        // Device coordinates to pixels, two pixels of margin for lines,
        // points and rounding.
        const float sx = float(v[2]) * 0.5f, sy = float(v[3]) * 0.5f;
        const SBox drawn{int(std::floor(float(v[0]) + (n.ndc[0] + 1) * sx)) - 2,
                         int(std::floor(float(v[1]) + (n.ndc[1] + 1) * sy)) - 2,
                         int(std::ceil(float(v[0]) + (n.ndc[2] + 1) * sx)) + 2,
                         int(std::ceil(float(v[1]) + (n.ndc[3] + 1) * sy)) + 2};
        box = box.Cut(drawn);
        const GLboolean* m = f.colourMask;
        w.fills = n.fills && m[0] && m[1] && m[2] && m[3] && !f.depthTest && !f.stencilTest &&
                  float(v[0]) + (n.ndc[0] + 1) * sx <= 0 && float(v[1]) + (n.ndc[1] + 1) * sy <= 0 &&
                  float(v[0]) + (n.ndc[2] + 1) * sx >= float(t.width) &&
                  float(v[1]) + (n.ndc[3] + 1) * sy >= float(t.height);
        w.texture = samplers > 0 ? f.units[0] : 0;
        for (int u = 1; u < samplers; ++u) w.sampledOthers |= f.units[u] != 0;
        int tw = 0, th = 0;
        if (n.mapped && w.texture != 0 && TargetSize(w.texture, &tw, &th) && tw > 0 && th > 0) {
            w.mapped = true;
            w.map[0] = n.map[0] * sx / float(tw);
            w.map[1] = float(v[0]) + (n.map[1] + 1) * sx;
            w.map[2] = n.map[2] * sy / float(th);
            w.map[3] = float(v[1]) + (n.map[3] + 1) * sy;
        }
    } else if (!clear) {
        for (int u = 0; u < samplers; ++u) w.sampledOthers |= f.units[u] != 0;
    }
    w.box = box.Cut(cut);
    if (fresh && !clear && n.bounded && n.opaque && !n.pieces.empty()) {
        const uint64_t state = bindings(n.state);
        const float sx = float(v[2]) * 0.5f, sy = float(v[3]) * 0.5f;
        w.piecesBegin = uint32_t(t.pieces.size());
        for (const SDrawPiece& p : n.pieces) {
            const SBox drawn{int(std::floor(float(v[0]) + (p.ndc[0] + 1) * sx)) - 2,
                             int(std::floor(float(v[1]) + (p.ndc[1] + 1) * sy)) - 2,
                             int(std::ceil(float(v[0]) + (p.ndc[2] + 1) * sx)) + 2,
                             int(std::ceil(float(v[1]) + (p.ndc[3] + 1) * sy)) + 2};
            t.pieces.push_back({MixHashOf(state, p.hash), w.box.Cut(drawn)});
        }
        w.piecesEnd = uint32_t(t.pieces.size());
    }
    t.writes.push_back(w);
    if (colour != 0 && colour != kWindow) d.dirtyNow[colour].Add(w.box.Empty() ? SBox{} : w.box);
}

void NoteBlit(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1,
              GLbitfield mask) {
    SFrame& f = s_frame;
    SDamage& d = s_damage;
    STargetWrites& t = d.now[f.framebuffer];
    const GLuint colour = ColourTarget(f.framebuffer);
    if (!TargetSize(colour, &t.width, &t.height)) t.unknown = true;
    const GLuint source = ColourTarget(f.readFramebuffer);
    if (source == 0 || source == kWindow || (mask & ~GLbitfield(GL_COLOR_BUFFER_BIT)) != 0) t.unknown = true;
    SBox cut{0, 0, t.width, t.height};
    if (f.scissor)
        cut = cut.Cut(
            {f.scissorBox[0], f.scissorBox[1], f.scissorBox[0] + f.scissorBox[2], f.scissorBox[1] + f.scissorBox[3]});
    SWrite w;
    const GLint args[9] = {srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, GLint(mask)};
    uint64_t h = MixHash(0x3C6EF372FE94F82Bull, args, sizeof args);
    h = MixHashOf(h, f.framebuffer);
    h = MixHashOf(h, colour);
    h = MixHashOf(h, source);
    h = MixHashOf(h, f.scissor);
    if (f.scissor) h = MixHash(h, f.scissorBox, sizeof f.scissorBox);
    h = MixHash(h, f.colourMask, sizeof f.colourMask);
    w.hash = h;
    w.box =
        SBox{std::min(dstX0, dstX1), std::min(dstY0, dstY1), std::max(dstX0, dstX1), std::max(dstY0, dstY1)}.Cut(cut);
    w.texture = source == kWindow ? 0 : source;
    if (srcX1 != srcX0 && srcY1 != srcY0 && source != 0 && source != kWindow) {
        w.mapped = true;
        w.map[0] = float(dstX1 - dstX0) / float(srcX1 - srcX0);
        w.map[1] = float(dstX0) - w.map[0] * float(srcX0);
        w.map[2] = float(dstY1 - dstY0) / float(srcY1 - srcY0);
        w.map[3] = float(dstY0) - w.map[2] * float(srcY0);
    }
    t.writes.push_back(w);
    if (colour != 0 && colour != kWindow) d.dirtyNow[colour].Add(w.box);
}

namespace {

// What texture `texture` changed by in this frame and the last (empty: not).
SBox TextureChange(GLuint texture) {
    SBox b;
    if (const SBox* now = s_damage.dirtyNow.Find(texture)) b.Add(*now);
    if (const SBox* last = s_damage.dirtyLast.Find(texture)) b.Add(*last);
    return b;
}

// Where a write alike in both frames may show something else (D3).
SBox AlikeDamage(const SWrite& w) {
    if (w.clear || w.fills || w.box.Empty()) return {};
    if (w.sampledOthers) return w.box;
    if (w.texture == 0) return {};
    const SBox changed = TextureChange(w.texture);
    if (changed.Empty()) return {};
    if (!w.mapped) return w.box;
    const float ax = w.map[0] * float(changed.x0) + w.map[1], bx = w.map[0] * float(changed.x1) + w.map[1];
    const float ay = w.map[2] * float(changed.y0) + w.map[3], by = w.map[2] * float(changed.y1) + w.map[3];
    const SBox shown{int(std::floor(std::min(ax, bx))) - 2, int(std::floor(std::min(ay, by))) - 2,
                     int(std::ceil(std::max(ax, bx))) + 2, int(std::ceil(std::max(ay, by))) + 2};
    return w.box.Cut(shown);
}

// Marks in keptA and keptB the elements of a longest common subsequence
// of a (n of them) and b (m), found by the greedy walk of the edit graph
// that stops after the fewest insertions and deletions; false when more than
// `limit` would be needed.
bool CommonSubsequence(const uint64_t* a, int n, const uint64_t* b, int m, int limit, std::vector<uint8_t>& keptA,
                       std::vector<uint8_t>& keptB) {
    keptA.assign(size_t(n), 0);
    keptB.assign(size_t(m), 0);
    const int most = std::min(limit, n + m);
    const int offset = most + 1;
    static std::vector<int> v, trace;  // the furthest x of each diagonal; v after each step d
    v.assign(size_t(2 * most + 3), 0);
    trace.clear();
    int steps = -1;
    for (int d = 0; d <= most && steps < 0; ++d) {
        for (int k = -d; k <= d; k += 2) {
            int x = k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)])
                        ? v[size_t(offset + k + 1)]
                        : v[size_t(offset + k - 1)] + 1;
            int y = x - k;
            while (x < n && y < m && a[x] == b[y]) ++x, ++y;
            v[size_t(offset + k)] = x;
            if (x >= n && y >= m) steps = d;
        }
        trace.insert(trace.end(), v.begin() + (offset - d), v.begin() + (offset + d + 1));
    }
    if (steps < 0) return false;
    // Back from the end: each step's diagonal run is common to both.
    int x = n, y = m;
    for (int d = steps; d >= 0; --d) {
        int px = 0, py = 0;
        if (d > 0) {
            const int* prev = trace.data() + size_t((d - 1) * (d - 1)) + size_t(d - 1);  // k = 0 of step d - 1
            const int k = x - y;
            const int pk = k == -d || (k != d && prev[k - 1] < prev[k + 1]) ? k + 1 : k - 1;
            px = prev[pk];
            py = px - pk;
            // The run after the step starts at the step's end.
            const int sx = pk == k + 1 ? px : px + 1, sy = sx - k;
            while (x > sx && y > sy) {
                --x, --y;
                keptA[size_t(x)] = keptB[size_t(y)] = 1;
            }
        } else {
            while (x > 0 && y > 0) {
                --x, --y;
                keptA[size_t(x)] = keptB[size_t(y)] = 1;
            }
        }
        x = px;
        y = py;
    }
    return true;
}

// Writes [beginA, endA) of the last frame's and [beginB, endB) of this
// frame's into a framebuffer, taken as the sequences of what they draw one
// after another (a write noted piece by piece: its pieces; any other write:
// itself). A pixel outside every element that is not common to both
// sequences is drawn by the same elements in the same order in both frames:
// the damage is the boxes of the others, and where a common one shows a
// changed texture (D3). False when the sequences differ too much to say.
bool PieceDamage(const STargetWrites& last, size_t beginA, size_t endA, const STargetWrites& now, size_t beginB,
                 size_t endB, SBoxes* damage) {
    struct SElement {
        uint64_t hash;
        SBox box;
        uint32_t write;
    };
    static std::vector<SElement> elementsA, elementsB;
    static std::vector<uint64_t> hashesA, hashesB;
    static std::vector<uint8_t> keptA, keptB;
    const auto gather = [](const STargetWrites& t, size_t begin, size_t end, std::vector<SElement>& elements,
                           std::vector<uint64_t>& hashes) {
        elements.clear();
        hashes.clear();
        for (size_t i = begin; i < end; ++i) {
            const SWrite& w = t.writes[i];
            if (w.piecesEnd == w.piecesBegin) {
                elements.push_back({w.hash, w.box, uint32_t(i)});
                continue;
            }
            for (uint32_t p = w.piecesBegin; p < w.piecesEnd; ++p)
                elements.push_back({t.pieces[p].hash, t.pieces[p].box, uint32_t(i)});
        }
        for (const SElement& e : elements) hashes.push_back(e.hash);
    };
    gather(last, beginA, endA, elementsA, hashesA);
    gather(now, beginB, endB, elementsB, hashesB);
    // A few hundred edits: a walk of a few hundred diagonals.
    constexpr int kEditLimit = 256;
    if (!CommonSubsequence(hashesA.data(), int(hashesA.size()), hashesB.data(), int(hashesB.size()), kEditLimit, keptA,
                           keptB))
        return false;
    for (size_t i = 0; i < elementsA.size(); ++i)
        if (!keptA[i]) damage->Add(elementsA[i].box);
    for (size_t i = 0; i < elementsB.size(); ++i) {
        const SElement& e = elementsB[i];
        damage->Add(keptB[i] ? AlikeDamage(now.writes[e.write]).Cut(e.box) : e.box);
    }
    return true;
}

// The writes that a framebuffer's frame begins with to set all of it (D3):
// clears of all of its depth or stencil, then a clear or fill of all its
// colour; their count (0: the frame does not begin so), and in *cleared the
// buffers those clears set.
size_t WholeStart(const STargetWrites& t, GLbitfield* cleared) {
    const SBox whole{0, 0, t.width, t.height};
    GLbitfield bits = 0;
    for (size_t i = 0; i < t.writes.size(); ++i) {
        const SWrite& w = t.writes[i];
        if (w.box != whole) return 0;
        if (w.clear) bits |= w.clearBits;
        if (w.clear ? (w.clearBits & GL_COLOR_BUFFER_BIT) != 0 : w.fills) {
            *cleared = bits;
            return i + 1;
        }
        if (!w.clear) return 0;
    }
    return 0;
}

// D3 for one framebuffer; false when it must be drawn whole.
bool TargetDamage(const STargetWrites& t, const STargetWrites& l, SBoxes* damage) {
    if (t.unknown || l.unknown || t.width != l.width || t.height != l.height || t.writes.empty() || l.writes.empty())
        return false;
    const SBox whole{0, 0, t.width, t.height};
    GLbitfield cleared = 0;
    const size_t start = WholeStart(t, &cleared);
    if (start == 0 || start > l.writes.size()) return false;
    for (size_t i = 0; i < start; ++i)
        if (t.writes[i].hash != l.writes[i].hash) return false;
    constexpr GLbitfield kDepthStencil = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    if ((t.depthUsed || l.depthUsed) && (cleared & kDepthStencil) != kDepthStencil) return false;
    const std::vector<SWrite>& a = l.writes;
    const std::vector<SWrite>& b = t.writes;
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head].hash == b[head].hash) ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail].hash == b[b.size() - 1 - tail].hash)
        ++tail;
    SBoxes& d = *damage;
    d.boxes.clear();
    for (size_t i = 0; i < head; ++i) d.Add(AlikeDamage(b[i]));
    for (size_t i = 0; i < tail; ++i) d.Add(AlikeDamage(b[b.size() - 1 - i]));
    const size_t midA = a.size() - head - tail, midB = b.size() - head - tail;
    if (midA + midB != 0 && PieceDamage(l, head, head + midA, t, head, head + midB, &d)) {
        d.CutTo(whole);
        return d.Area() * 10 < whole.Area() * 9;
    }
    for (size_t i = 0; i < midB; ++i) {
        const SWrite& now = b[head + i];
        if (midA == midB && a[head + i].hash == now.hash) {
            d.Add(AlikeDamage(now));
        } else {
            d.Add(now.box);
            if (midA == midB) d.Add(a[head + i].box);
        }
    }
    if (midA != midB)
        for (size_t i = 0; i < midA; ++i) d.Add(a[head + i].box);
    d.CutTo(whole);
    // A cut that spares little is not worth its scissor changes.
    return d.Area() * 10 < whole.Area() * 9;
}

//  D4. A framebuffer that frames draw into without clearing it first (a
//      surface that widgets stamp themselves into every frame) keeps its
//      pixels when the writes of a frame, executed from them, left them as
//      they were (a digest of its pixels after each executed frame, the one
//      before it taken with nothing else writing it between). While the next
//      frames make the same writes, from textures that do not change in
//      them, executing the writes again would change nothing: they are left
//      out, the framebuffer cut to nothing. An upload into its texture, a
//      disturbance or a frame not cut to its damage forgets what is known.

uint64_t WritesHash(const STargetWrites& t) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (const SWrite& w : t.writes) h = MixHashOf(h, w.hash);
    return h;
}

// Whether the writes of `t` are known well enough to stand for what they do
// to the framebuffer from its pixels: every one noted, no depth or stencil
// test, each sampling at most the first unit, from a texture this frame
// does not change.
bool WritesRepeatable(const STargetWrites& t) {
    if (t.unknown || t.depthUsed || t.writes.empty()) return false;
    for (const SWrite& w : t.writes) {
        if (w.sampledOthers) return false;
        if (w.texture == 0) continue;
        const SBox* changed = s_damage.dirtyNow.Find(w.texture);
        if (changed != nullptr && !changed->Empty()) return false;
    }
    return true;
}

}  // namespace

void FollowDrawnOver(bool cut) {
    if (!cut) {
        s_drawnOver.clear();
        return;
    }
    static std::vector<GLuint> framebuffers, textures;
    static std::vector<uint64_t> digests;
    framebuffers.clear();
    textures.clear();
    for (const auto& [framebuffer, t] : s_damage.now) {
        if (framebuffer == s_windowFramebuffer) continue;
        if (s_damage.clips.Find(framebuffer) != nullptr) {
            // Cut to its damage, it was drawn again in part: only a
            // framebuffer whose writes were left out stays as it was.
            if (std::find(s_drawnOverCut.begin(), s_drawnOverCut.end(), framebuffer) == s_drawnOverCut.end())
                s_drawnOver.erase(framebuffer);
            continue;
        }
        const GLuint colour = ColourTarget(framebuffer);
        if (colour == 0 || colour == kWindow) continue;
        GLbitfield cleared = 0;
        if (WholeStart(t, &cleared) != 0 || !WritesRepeatable(t)) {
            s_drawnOver.erase(framebuffer);
            continue;
        }
        if (const SDrawnOver* known = s_drawnOver.Find(framebuffer); known != nullptr && known->rest > 0) {
            SDrawnOver& resting = s_drawnOver[framebuffer];
            --resting.rest;
            resting.digested = resting.kept = false;
            continue;
        }
        framebuffers.push_back(framebuffer);
        textures.push_back(colour);
    }
    if (framebuffers.empty()) return;
    if (!DigestTargets(textures, &digests)) {
        for (GLuint framebuffer : framebuffers) s_drawnOver.erase(framebuffer);
        return;
    }
    for (size_t i = 0; i < framebuffers.size(); ++i) {
        SDrawnOver& state = s_drawnOver[framebuffers[i]];
        state.kept = state.digested && state.digest == digests[i];
        if (state.kept) {
            state.misses = 0;
        } else if (state.digested && ++state.misses >= kDigestMissesBeforeRest) {
            state.rest = std::min(state.misses - kDigestMissesBeforeRest + 1, kLongestDigestRest);
        }
        state.writes = WritesHash(*s_damage.now.Find(framebuffers[i]));
        state.digest = digests[i];
        state.digested = true;
    }
}

namespace {

// D4 for one framebuffer in FindClips: its writes left out.
bool DrawnOverKept(GLuint framebuffer, const STargetWrites& t) {
    const SDrawnOver* state = s_drawnOver.Find(framebuffer);
    if (state == nullptr || !state->kept || !WritesRepeatable(t) || state->writes != WritesHash(t)) return false;
    // Nothing else writes its texture in the frame.
    const GLuint colour = ColourTarget(framebuffer);
    for (const auto& entry : s_damage.now)
        if (entry.first != framebuffer && ColourTarget(entry.first) == colour) return false;
    if (std::find(s_drawnOverCut.begin(), s_drawnOverCut.end(), framebuffer) == s_drawnOverCut.end())
        s_drawnOverCut.push_back(framebuffer);
    return true;
}

}  // namespace

void FindClips() {
    SDamage& d = s_damage;
    d.clips.clear();
    s_drawnOverCut.clear();
    // A cut target changes only inside its cut: the textures drawn from it
    // change by that much. Targets drawn from others are cut again with
    // what those cuts left changed (a few rounds: chains are short).
    for (int round = 0; round < 3; ++round) {
        bool changed = false;
        for (const auto& [framebuffer, t] : d.now) {
            if (framebuffer == s_windowFramebuffer) continue;
            const STargetWrites* l = d.last.Find(framebuffer);
            SBoxes boxes;
            if (l == nullptr || !TargetDamage(t, *l, &boxes)) {
                if (!DrawnOverKept(framebuffer, t)) continue;
                boxes.boxes.clear();
            }
            const SBox damage = boxes.Bound();
            if (d.clips.Find(framebuffer) == nullptr) changed = true;
            SBox& clip = d.clips[framebuffer];
            if (!(clip == damage)) changed = true;
            clip = damage;
            d.clipBoxes[framebuffer] = std::move(boxes.boxes);
            const GLuint colour = ColourTarget(framebuffer);
            if (colour != 0 && colour != kWindow) d.dirtyNow[colour] = damage;
        }
        if (!changed) break;
    }
}

void EndDamageFrame(bool executed) {
    SDamage& d = s_damage;
    std::swap(d.now, d.last);
    d.now.clear();
    if (executed) std::swap(d.dirtyNow, d.dirtyLast);
    d.dirtyNow.clear();
    d.clips.clear();
    d.clipBoxes.clear();
}

}  // namespace kvplatform::replay
