// The vertex batch on a real context: which reservations share a draw call
// (checked with the GL call log), strip joins, growth, flushing states and
// shaders, vertex buffer draws, and the pixels that come out.
#include "runtime/gfx/vertex_batch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/core/bits.h"
#include "runtime/core/console.h"
#include "runtime/gfx/shader_manager.h"
#include "tests/support/capture_console.h"
#include "tests/support/gl_call_log.h"
#include "tests/support/gl_pixel_fixture.h"

namespace {

using kvtest::GLCallLog;
using kvtest::SImage;

// The layout of format 16: three floats and a packed colour, 16 bytes without padding. The helpers
// below step through the store by that size, so a new field here would break them.
struct V16 {
    float x, y, z;
    uint32_t colour;
};

using kvtest::kBlack;
using kvtest::kBlue;
using kvtest::kGreen;
using kvtest::kRed;

// Tests reserve vertices, write into the returned memory and call Flush. They then check the batch
// globals before the flush, the logged GL calls after it, or the finished pixels.
class VertexBatch : public kvtest::GLPixelFixture {
protected:
    // The flush matters: it closes the open batch, so the next reservation does not join what came
    // before the clear.
    static void Clear(uint32_t colour) {
        Graphics::Clear(colour, 1.0f, 0, eClear_Colour | eClear_Depth | eClear_Stencil);
        Graphics::Flush();
    }
    // A strip of `count` vertices zig-zagging over the rectangle (count 4: the rectangle).
    static void Strip(int count, float x0, float y0, float x1, float y1, uint32_t colour) {
        // AllocVerts hands out raw memory in the vertex store, to be filled before the batch is
        // flushed.
        auto* v = static_cast<V16*>(Graphics::AllocVerts(PT_TRIANGLESTRIP, nullptr, 16, count));
        for (int i = 0; i < count; ++i) {
            // Vertices go in pairs from left to right: with 4 of them t is 0, 0, 1, 1, and with 3
            // it is 0, 0, 1, which is a single triangle. Below 3 the divisor would be 0, hence the
            // guard.
            const float t = count > 2 ? float(i / 2) / float((count - 1) / 2) : 0.0f;
            v[i] = {x0 + (x1 - x0) * t, (i & 1) != 0 ? y1 : y0, 0.0f, colour};
        }
    }
    // Counts from the start of the store in steps of 16 bytes, so it is right only while the open
    // batch starts there and uses that layout. Copying avoids keeping a pointer into a store that
    // can be replaced when it grows.
    static V16 Vertex(int index) {
        V16 v;
        memcpy(&v, SrcVerts + size_t(index) * 16, sizeof v);
        return v;
    }
    static void ExpectSameVertex(int a, int b) {
        const V16 va = Vertex(a), vb = Vertex(b);
        EXPECT_EQ(memcmp(&va, &vb, sizeof va), 0) << "vertex " << a << " and " << b;
    }
};

// 4 + 2 + 4: the two joining vertices repeat the first strip's last vertex
// and the second strip's first; after an odd strip of 3 there are three. The
// joins are degenerate: nothing is drawn between the strips.
TEST_F(VertexBatch, StripsOfOneTextureAndLayoutJoinIntoOneDraw) {
    GLCallLog log;
    Strip(3, 4, 30, 20, 36, kBlue);
    Strip(4, 40, 4, 60, 20, kBlue);
    // Called by hand so the joining vertices can be inspected before a flush sends them off. The
    // order is 0 to 2 the first strip, 3 a copy of 2, 4 and 5 copies of 6, then 6 to 9 the second
    // strip. The third extra vertex makes the second strip begin at an even index, which keeps its
    // winding.
    JoinToPreviousStrip();
    EXPECT_EQ(g_CurrentVertexCount, 10);
    ExpectSameVertex(2, 3);
    ExpectSameVertex(6, 4);
    ExpectSameVertex(6, 5);
    Graphics::Flush();
    EXPECT_EQ(log.DrawCounts(), std::vector<int>({10}));
    // Wipes the blue strips, so the image check at the end sees just the red and green ones.
    Clear(kBlack);

    Strip(4, 4, 4, 20, 20, kRed);
    Strip(4, 40, 40, 60, 60, kGreen);
    JoinToPreviousStrip();
    EXPECT_EQ(g_CurrentVertexCount, 10);
    // With an even first strip two copies are enough: 4 repeats 3, 5 repeats 6, and the second
    // strip again begins at index 6.
    ExpectSameVertex(3, 4);
    ExpectSameVertex(6, 5);
    Graphics::Flush();
    // The log has run since the top of the test, so the earlier draw of 10 is still in the list.
    EXPECT_EQ(log.DrawCounts(), std::vector<int>({10, 10}));
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(4, 4, 20, 20, kRed);
    expected.FillRect(40, 40, 60, 60, kGreen);
    ExpectImage(expected, 0);
}

// Each change between two like reservations closes the batch; nothing else does.
TEST_F(VertexBatch, ChangesBetweenReservationsBreakTheBatch) {
    Texture* first = Graphics::CreateTextureFromData(nullptr, 4, 4, 6);
    Texture* second = Graphics::CreateTextureFromData(nullptr, 4, 4, 6);
    const int program = Shader_Add("attribute vec3 in_Position; uniform mat4 kv_Matrices[5];\n"
                                   "void main() { gl_Position = kv_Matrices[4] * vec4(in_Position, 1.0); }\n",
                                   "void main() { gl_FragColor = vec4(1.0); }\n");
    ASSERT_GE(program, 0);
    // Each case reserves three vertices, runs the change, reserves three more and flushes; draws
    // is the number of draw calls that must result.
    struct Case {
        const char* change;
        void (*between)(Texture* first, Texture* second, int program);
        int kind2, format2;
        bool secondTexture;
        int draws;
    } const cases[] = {
        {"nothing", [](Texture*, Texture*, int) {}, PT_TRIANGLELIST, 24, false, 1},
        {"kind", [](Texture*, Texture*, int) {}, PT_POINTLIST, 24, false, 2},
        {"texture", [](Texture*, Texture*, int) {}, PT_TRIANGLELIST, 24, true, 2},
        {"layout", [](Texture*, Texture*, int) {}, PT_TRIANGLELIST, 36, false, 2},
        {"state", [](Texture*, Texture*, int) { g_States.SetRenderState(eRS_AlphaBlendEnable, 0); },
         PT_TRIANGLELIST, 24, false, 2},
        {"state set back", [](Texture*, Texture*, int) {
             g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
             g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
         }, PT_TRIANGLELIST, 24, false, 1},
        {"shader", [](Texture*, Texture*, int id) { Shader_SetM(id); }, PT_TRIANGLELIST, 24, false, 2},
    };
    for (const Case& c : cases) {
        GLCallLog log;
        // Zeroed vertices make triangles without area. Only the number of draw calls matters here,
        // but the memory must not be sent uninitialised.
        std::memset(Graphics::AllocVerts(PT_TRIANGLELIST, first, 24, 3), 0, 3 * 24);
        c.between(first, second, program);
        const int size = c.format2;
        std::memset(Graphics::AllocVerts(c.kind2, c.secondTexture ? second : first, c.format2, 3), 0, size_t(3 * size));
        Graphics::Flush();
        EXPECT_EQ(log.DrawCalls(), c.draws) << c.change;
        if (std::strcmp(c.change, "state") == 0) {
            // The second draw comes after blending went off, the first before.
            int disable = -1, draws = 0, secondDraw = -1;
            // Notes where in the log blending was last switched off and where the second draw
            // happened, since a count alone would not show their order.
            for (int i = 0; i < int(log.Calls().size()); ++i) {
                const kvtest::SGLCall& call = log.Calls()[size_t(i)];
                if (call.name == "glDisable" && call.args[0] == GL_BLEND) disable = i;
                if (call.name == "glDrawArrays" && ++draws == 2) secondDraw = i;
            }
            EXPECT_GT(disable, 0);
            EXPECT_GT(secondDraw, disable);
            // The other cases assume blending is on, so it goes back on before the next one.
            g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
        }
        if (std::strcmp(c.change, "shader") == 0) {
            EXPECT_TRUE(log.Saw("glUseProgram", {double(Shader_Get(program)->m_Program)}));
            Shader_SetM(-1);
        }
        // Applies the restored state and shader while this case's log is still alive; left
        // pending, they would break up the next case's batch.
        Graphics::Flush();
    }
    Graphics::FreeTexture(first);
    Graphics::FreeTexture(second);
}

// Right after a reservation of a list, MoreVerts (with AllocVerts when it
// has no room to give) goes on as AllocVerts would: the same texture joins
// the batch; another texture, or a store without room, starts a new one.
TEST_F(VertexBatch, MoreVerticesRightAfterAReservationGoOnAsAllocVertsWould) {
    Texture* first = Graphics::CreateTextureFromData(nullptr, 4, 4, 6);
    Texture* second = Graphics::CreateTextureFromData(nullptr, 4, 4, 6);
    // Both ways of reserving must give the same draws; lastDraw is the size of the final one, 12
    // when the two sixes share a batch and 6 when the second starts afresh.
    const struct Case {
        const char* what;
        bool otherTexture, full;
        size_t draws;
        int lastDraw;  // vertices
    } cases[] = {
        {"same texture", false, false, 1, 12},
        {"other texture", true, false, 2, 6},
        {"no room left", false, true, 2, 6},
    };
    for (const Case& c : cases) {
        // Indexed by the bool of the inner loop: 0 holds the AllocVerts run and 1 the MoreVerts
        // run.
        std::vector<int> seen[2];
        int counts[2];
        for (const bool more : {false, true}) {
            Graphics::Flush();
            GLCallLog log;
            std::memset(Graphics::AllocVerts(PT_TRIANGLELIST, first, 24, 6), 0, 6 * 24);
            // With 6 vertices already in the batch this leaves room for 8. A reservation of 6
            // needs 9, since three places are kept free for strip joins, so it misses by one.
            const int filler = c.full ? g_maxSrcVerts - 3 - g_CurrentVertexCount - 5 : 0;
            if (c.full) std::memset(Graphics::AllocVerts(PT_TRIANGLELIST, first, 24, filler), 0, size_t(filler) * 24);
            Texture* texture = c.otherTexture ? second : first;
            // MoreVerts returns null when it cannot continue the batch, and the caller then has to
            // fall back to AllocVerts, as the next lines do.
            void* v = more ? Graphics::MoreVerts(texture, 6) : nullptr;
            EXPECT_EQ(v != nullptr, more && c.draws == 1) << c.what;
            if (v == nullptr) v = Graphics::AllocVerts(PT_TRIANGLELIST, texture, 24, 6);
            std::memset(v, 0, 6 * 24);
            // Taken before the flush, which empties the batch: 12 when the vertices joined it and
            // 6 when a new one was started.
            counts[more] = g_CurrentVertexCount;
            Graphics::Flush();
            seen[more] = log.DrawCounts();
            if (c.full) {
                EXPECT_EQ(seen[more][0], 6 + filler) << c.what;
            }
        }
        EXPECT_EQ(seen[1], seen[0]) << c.what;
        EXPECT_EQ(counts[1], counts[0]) << c.what;
        ASSERT_EQ(seen[1].size(), c.draws) << c.what;
        EXPECT_EQ(seen[1].back(), c.lastDraw) << c.what;
    }
    Graphics::FreeTexture(first);
    Graphics::FreeTexture(second);
}

TEST_F(VertexBatch, LineStripsAndFansNeverShareADraw) {
    // Joining works through triangles without area, and neither of these kinds can hide a join
    // that way, so two equal reservations stay two draws of 3.
    for (int kind : {PT_LINESTRIP, PT_TRIANGLEFAN}) {
        GLCallLog log;
        std::memset(Graphics::AllocVerts(kind, nullptr, 16, 3), 0, 48);
        std::memset(Graphics::AllocVerts(kind, nullptr, 16, 3), 0, 48);
        Graphics::Flush();
        EXPECT_EQ(log.DrawCounts(), std::vector<int>({3, 3})) << kind;
    }
}

TEST_F(VertexBatch, StoreGrowsToThePowerOfTwoOfTheReservationAndFlushesWhenFull) {
    // Starts from an empty batch, so the large reservation below begins at the front of the store.
    Graphics::Flush();
    const int before = g_sizeSrcVerts;
    // For example, a store of 65536 bytes gives 2730 + 100 = 2830 vertices, or 67920 bytes. The
    // store then grows to 131072, which has room for 5461 vertices of 24 bytes.
    const int count = before / 24 + 100;  // larger than the whole store
    Graphics::AllocVerts(PT_POINTLIST, nullptr, 24, count);
    EXPECT_EQ(g_sizeSrcVerts, int(NextPowerOfTwo(uint32_t(count * 24))));
    EXPECT_EQ(g_maxSrcVerts, g_sizeSrcVerts / 24);
    // SrcVerts is read after the reservation because growing may have replaced the store. The
    // vertices are zeroed since they are drawn further down.
    std::memset(SrcVerts, 0, size_t(count) * 24);
    GLCallLog log;
    // Room left for fewer than 3 + 10 vertices: the next 10 go to a new batch.
    const int left = g_maxSrcVerts - g_CurrentVertexCount;
    // Leaves exactly 12 places, one fewer than the 13 that the next 10 vertices need. This
    // reservation itself still fits, so nothing has been drawn yet.
    std::memset(Graphics::AllocVerts(PT_POINTLIST, nullptr, 24, left - 12), 0, size_t(left - 12) * 24);
    EXPECT_EQ(log.DrawCalls(), 0);
    std::memset(Graphics::AllocVerts(PT_POINTLIST, nullptr, 24, 10), 0, 240);
    // The full batch went out during the reservation, without a Flush call, and the 10 new
    // vertices are alone in the next one.
    EXPECT_EQ(log.DrawCounts(), std::vector<int>({count + left - 12}));
    EXPECT_EQ(g_CurrentVertexCount, 10);
    Graphics::Flush();
}

TEST_F(VertexBatch, FlushWithoutABatchStillAppliesStatesAndCommitsTheShader) {
    const int program = Shader_Add("attribute vec3 in_Position; void main() { gl_Position = vec4(in_Position, 1.0); }\n",
                                   "void main() { gl_FragColor = vec4(1.0); }\n");
    ASSERT_GE(program, 0);
    // Clears pending work before the log starts, so the calls it sees come from the two changes
    // below.
    Graphics::Flush();
    GLCallLog log;
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    Shader_SetM(program);
    Graphics::Flush();
    EXPECT_EQ(log.DrawCalls(), 0);
    EXPECT_TRUE(log.Saw("glDisable", {GL_BLEND}));
    EXPECT_TRUE(log.Saw("glUseProgram", {double(Shader_Get(program)->m_Program)}));
    // The setter only records the wanted shader; the flush makes it the active one and clears the
    // dirty flag, even with no vertices to draw.
    EXPECT_EQ(g_ActiveUserShaderM, program);
    EXPECT_FALSE(g_ShaderDirtyM);
    Shader_SetM(-1);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    // Needed for the same reason: without this flush the built-in shader would be requested but
    // not yet active.
    Graphics::Flush();
    EXPECT_EQ(g_ActiveUserShaderM, -1);
}

TEST_F(VertexBatch, VertexBufferDrawStartsAtTheOffsetsVertex) {
    VertexBuffer buffer;
    // Six vertices of 36 bytes, matching the stride in the draw call and the number of bytes
    // uploaded.
    ASSERT_TRUE(buffer.Init(36, 6, 0));
    std::vector<uint8_t> bytes(6 * 36, 0);
    buffer.UpdateFromBuffer(bytes.data(), int(bytes.size()));
    GLCallLog log;
    // The offset is in bytes: 72 / 36 = 2, so the draw starts at vertex 2 and covers 3 vertices.
    Graphics::DrawArrayFromVB(PT_TRIANGLELIST, 3, 72, 36, nullptr, &buffer);
    ASSERT_EQ(log.Count("glDrawArrays"), 1);
    EXPECT_EQ(log.Last("glDrawArrays"), std::vector<double>({GL_TRIANGLES, 2, 3}));
    // Nothing for a count of 0 or no buffer.
    Graphics::DrawArrayFromVB(PT_TRIANGLELIST, 0, 0, 36, nullptr, &buffer);
    Graphics::DrawArrayFromVB(PT_TRIANGLELIST, 3, 0, 36, nullptr, nullptr);
    EXPECT_EQ(log.Count("glDrawArrays"), 1);
}

TEST_F(VertexBatch, UserFormatIdsAndOverReturnedVerticesAreReported) {
    kvtest::CaptureConsole console;
    // The capturing console is a local, so the global pointer has to be put back before the test
    // returns. Messages stay readable in the local object afterwards.
    tagIConsole* saved = dbg_csol;
    dbg_csol = &console;
    GLCallLog log;
    // No user format 3 is known here, so the call reports it and falls back to a vertex size of 1
    // instead of stopping.
    Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, kVertexFormatUserBit | 3, 4);
    EXPECT_EQ(g_LastVertexSize, 1);
    // Returns one vertex more than the 4 reserved. The count would become -1; it is reported and
    // held at 0, so the flush has nothing to draw.
    Graphics::FreeVerts(5);
    EXPECT_EQ(g_CurrentVertexCount, 0);
    Graphics::Flush();
    dbg_csol = saved;
    EXPECT_NE(console.text.find("Invalid vertex format: 0x1000003\n"), std::string::npos) << console.text;
    EXPECT_NE(console.text.find("(g_CurrentVertexCount-_FreeCount)>=0"), std::string::npos) << console.text;
    EXPECT_EQ(log.DrawCalls(), 0);  // no program fits a format without usages
}

// Quads of three colours in one batch, a textured one in the next.
TEST_F(VertexBatch, QuadsDrawWhereTheGeometrySaysWithTheirColoursAndTexture) {
    std::vector<uint8_t> pixels(4 * 4 * 4);
    // The bytes lie in memory as red, green, blue, alpha: 0, 0x80, 0xFF, 0xFF. Read as one packed
    // colour that is 0xFFFF8000, the value expected for the textured quad.
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 0, pixels[i + 1] = 0x80, pixels[i + 2] = 0xFF, pixels[i + 3] = 0xFF;
    Texture* texture = Graphics::CreateTextureFromData(pixels.data(), 4, 4, 6);
    GLCallLog log;
    Quad(0, 0, 16, 16, kRed);
    Quad(16, 0, 32, 16, kGreen);
    Quad(0, 16, 16, 32, kBlue);
    Quad(40, 40, 60, 60, 0xFFFFFFFFu, texture);
    // Going back to no texture after the textured quad opens a third batch, although the first
    // three quads had none either.
    Quad(32, 32, 36, 36, 0xFF808080u, nullptr);  // mid grey: blank texture times colour
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(0, 0, 16, 16, kRed);
    expected.FillRect(16, 0, 32, 16, kGreen);
    expected.FillRect(0, 16, 16, 32, kBlue);
    expected.FillRect(40, 40, 60, 60, 0xFFFF8000u);
    expected.FillRect(32, 32, 36, 36, 0xFF808080u);
    ExpectImage(expected, 0);
    // Each quad is 6 vertices, so three plain ones make 18. The list is read after ExpectImage
    // because no Flush call above closes the last batch.
    EXPECT_EQ(log.DrawCounts(), std::vector<int>({18, 6, 6}));
    Graphics::FreeTexture(texture);
}

}  // namespace

namespace {

// A texture bound on a unit with GL directly (and the stage marked) is
// replaced by the stage's recorded texture before the next draw.
TEST_F(VertexBatch, StageBoundBehindTheBatchsBackIsBoundAgainBeforeTheDraw) {
    std::vector<uint8_t> blue(2 * 2 * 4, 0), red(2 * 2 * 4, 0);
    // One pass fills both images: blue sets its third and fourth byte of each pixel, red its first
    // and fourth.
    for (size_t i = 0; i < blue.size(); i += 4) blue[i + 2] = blue[i + 3] = 255, red[i] = red[i + 3] = 255;
    Texture* recorded = Graphics::CreateTextureFromData(blue.data(), 2, 2, 6);
    Texture* other = Graphics::CreateTextureFromData(red.data(), 2, 2, 6);
    // Drawing other and then recorded leaves recorded as the texture the batch believes is bound
    // on stage 0.
    Quad(0, 0, 8, 8, kvtest::kWhite, other);
    Quad(0, 0, 8, 8, kvtest::kWhite, recorded);
    Graphics::Flush();
    // glBindTexture acts on the active unit, so unit 0 has to be selected first for the bind to
    // land there.
    g_GL.glActiveTexture(GL_TEXTURE0);
    g_GL.glBindTexture(GL_TEXTURE_2D, other->texture);
    // Tells the batch that its record of stage 0 no longer matches GL. Without the mark the same
    // texture would look already bound, and the quad below would come out red.
    SetLastTextureDirty(0);
    Quad(0, 0, kWidth, kHeight, kvtest::kWhite, recorded);
    ExpectImage(SImage(kWidth, kHeight, kBlue), 0);
    Graphics::FreeTexture(recorded);
    Graphics::FreeTexture(other);
}

}  // namespace

namespace {

// A built-in value other than 16 and 24 is the 36-byte layout in vertices of
// that many bytes.
TEST_F(VertexBatch, OtherBuiltinValuesUseThe36ByteLayoutWithTheirOwnSize) {
    // The fields up to v are the 36-byte layout: 12 for position, 12 for the normal, 4 for colour
    // and 8 for texture coordinates. The padding brings the vertex to 40.
    struct V40 {
        float x, y, z, nx, ny, nz;
        uint32_t colour;
        float u, v;
        uint32_t padding;
    };
    // The array is written with the size of V40 as its step while AllocVerts is told 40, so the
    // two must agree.
    static_assert(sizeof(V40) == 40);
    auto* v = static_cast<V40*>(Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, 40, 6));
    // Two triangles cover the square from 8 to 24: the first three points run along the top and
    // down the right side, the last three back along the bottom to the start.
    const float xs[6] = {8, 24, 24, 24, 8, 8}, ys[6] = {8, 8, 24, 24, 24, 8};
    // The padding is not zero on purpose of the check: stepping by 36 bytes would read it as the x
    // of the second vertex, and the square would come out wrong.
    for (int i = 0; i < 6; ++i) v[i] = {xs[i], ys[i], 0, 0, 0, -1, kGreen, 0, 0, 0xDEADBEEFu};
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(8, 8, 24, 24, kGreen);
    ExpectImage(expected, 0);
}

}  // namespace
