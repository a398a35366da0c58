// Vertex buffers drawn: through the batch (split for long lists) and frozen
// into GPU buffers, on a real context.
#include <gtest/gtest.h>

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_table.h"
#include "tests/support/gfx_builtin_support.h"
#include "tests/support/gl_pixel_fixture.h"
#include "tests/support/loaded_game.h"

using namespace gfxtest;

namespace {

// Joins a real context with the script built-ins. Start() runs once the context exists and Stop()
// before it goes, so the built-ins work inside the context's lifetime. m_format is a position of
// two floats and a colour, 12 bytes a vertex.
class VertexBufferDrawTest : public kvtest::GLPixelFixture, public GfxBuiltins {
protected:
    void SetUp() override {
        GLPixelFixture::SetUp();
        Start();
        m_format = MakeFormat({"vertex_format_add_position", "vertex_format_add_colour"});
    }
    void TearDown() override {
        Stop();
        GLPixelFixture::TearDown();
    }
    // Two triangles of x0..x1 by 8..56, written with the built-ins.
    void WriteQuad(const V& buffer, float x0, float x1, uint32_t colour) {
        // The corners run (x0,8), (x1,8), (x1,56), then (x1,56), (x0,56), (x0,8): the two
        // triangles share a diagonal and leave no gap.
        const float xs[6] = {x0, x1, x1, x1, x0, x0}, ys[6] = {8, 8, 56, 56, 56, 8};
        for (int i = 0; i < 6; ++i) {
            Call("vertex_position", {buffer, xs[i], ys[i]});
            // The mask drops the top byte of the constant, because vertex_colour takes alpha as
            // its own argument, here 1.
            Call("vertex_colour", {buffer, double(colour & 0xFFFFFF), 1});
        }
    }
    // Returns twelve vertices already ended, as vertex_submit and vertex_freeze require. The quads
    // meet at x = 32, so together they cover 8..56 as Expected() paints it.
    V TwoQuads() {
        const V buffer = Call("vertex_create_buffer");
        Call("vertex_begin", {buffer, m_format});
        WriteQuad(buffer, 8, 32, kvtest::kRed);
        WriteQuad(buffer, 32, 56, kvtest::kGreen);
        Call("vertex_end", {buffer});
        return buffer;
    }
    static kvtest::SImage Expected() {
        kvtest::SImage image(kWidth, kHeight, kvtest::kBlack);
        image.FillRect(8, 8, 32, 56, kvtest::kRed);
        image.FillRect(32, 8, 56, 56, kvtest::kGreen);
        return image;
    }

    V m_format;
};

TEST_F(VertexBufferDrawTest, FrozenAndUnfrozenDrawTheSamePixels) {
    const V buffer = TwoQuads();
    Call("vertex_submit", {buffer, PT_TRIANGLELIST, -1});
    ExpectImage(Expected());
    // Without this clear the second comparison could pass on pixels left from the first draw.
    Graphics::Clear(kvtest::kBlack, 1, 0, eClear_Colour);
    EXPECT_EQ(Call("vertex_freeze", {buffer}).Real(), 0);
    // Freezing gives up the copy in main memory, so the next submit has to draw from the GPU
    // buffer.
    EXPECT_EQ(GetBufferVertex(RefIndex(buffer))->data, nullptr);
    Call("vertex_submit", {buffer, PT_TRIANGLELIST, -1});
    ExpectImage(Expected());

    EXPECT_EQ(ErrorOf([&] { Call("vertex_freeze", {buffer}); }), "vertex_freeze: Illegal vertex buffer specified.");
    EXPECT_EQ(ErrorOf([&] { Call("vertex_submit", {buffer, PT_TRIANGLEFAN, -1}); }), "vertex_submit: Primitive type error.");
    EXPECT_EQ(ErrorOf([&] { Call("vertex_begin", {buffer, m_format}); }), "Illegal vertex buffer specified");
    // Buffers lost with the context are frozen again (empty) at their next submit.
    InvalidateFrozenVBs();
    // No image is compared: the vertex bytes left main memory at the freeze, so the submit and the
    // flush just have to get through.
    Call("vertex_submit", {buffer, PT_TRIANGLELIST, -1});
    Graphics::Flush();
}

TEST_F(VertexBufferDrawTest, SubmitRangesAndErrors) {
    const V buffer = Call("vertex_create_buffer");
    EXPECT_EQ(ErrorOf([&] { Call("vertex_submit", {buffer, PT_TRIANGLELIST, -1}); }),
              "vertex_submit: Must finish with vertex_end() before submitting.");
    Call("vertex_begin", {buffer, m_format});
    for (int i = 0; i < 50; ++i) {
        Call("vertex_position", {buffer, 0, 0});
        Call("vertex_colour", {buffer, 0, 1});
    }
    Call("vertex_end", {buffer});
    // Empties the batch, so that g_CurrentVertexCount below counts the next submit alone.
    Graphics::Flush();
    // Start 10, count 100: 50 - 10 = 40 vertices remain, and the count is cut to that instead of
    // being refused.
    Call("vertex_submit_ext", {buffer, PT_POINTLIST, -1, 10, 100});
    EXPECT_EQ(g_CurrentVertexCount, 40);
    Graphics::Flush();
    // A start of 60 lies past the 50 vertices held: nothing is left to draw, and no error is
    // raised. A negative start, below, is an error.
    Call("vertex_submit_ext", {buffer, PT_POINTLIST, -1, 60, 5});
    EXPECT_EQ(g_LastPrimType, -1);  // nothing reserved
    EXPECT_EQ(ErrorOf([&] { Call("vertex_submit_ext", {buffer, PT_POINTLIST, -1, -1, 5}); }),
              "vertex_submit_ext: offset cannot be a negative number!");
    EXPECT_EQ(ErrorOf([&] { Call("vertex_submit", {buffer, PT_POINTLIST, 4000}); }),
              "vertex_submit: trying to use a texture that does not exist");
    // A deleted format leaves its buffers undrawable, never misread.
    Call("vertex_format_delete", {double(RefIndex(m_format))});
    EXPECT_EQ(ErrorOf([&] { Call("vertex_submit", {buffer, PT_POINTLIST, -1}); }), "vertex_submit: vertex format invalid");
    // The release submit ignores a free slot.
    Setup_VertexBufferFunctions(false);
    Call("vertex_submit", {Ref(kVertexBufferRefTag, 30), PT_POINTLIST, -1});
    Setup_VertexBufferFunctions(true);
}

TEST_F(VertexBufferDrawTest, LongListsAreSplitAndLongStripsRefused) {
    const V wide = MakeFormat({"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_texcoord"});
    // 12 bytes of 3D position, 4 of colour and 8 of texture coordinate.
    ASSERT_EQ(GetVertexFormat(RefIndex(wide))->stride, 24u);
    const V buffer = Call("vertex_create_buffer");
    Setup_VertexBufferFunctions(false);  // bulk filling
    Call("vertex_begin", {buffer, wide});
    auto vertex = [&](float x, float y, uint32_t colour) {
        VXKVL_vertex_position_3d(RefIndex(buffer), x, y, 0);
        VXKVL_vertex_colour(RefIndex(buffer), int(colour & 0xFFFFFF), 1);
        VXKVL_vertex_texcoord(RefIndex(buffer), 0, 0);
    };
    // The corners of WriteQuad() for 8..32. With 24 added they become 32..56, so Expected() serves
    // this test too.
    const float xs[6] = {8, 32, 32, 32, 8, 8}, ys[6] = {8, 8, 56, 56, 56, 8};
    for (int i = 0; i < 6; ++i) vertex(xs[i], ys[i], kvtest::kRed);
    // 19986 vertices make 6662 triangles without area. They keep the red quad at the very start
    // and the green one in the last six vertices, so losing either part of the split shows in the
    // image.
    for (int i = 6; i < 19998 - 6; ++i) vertex(0, 0, 0);  // whole degenerate triangles
    for (int i = 0; i < 6; ++i) vertex(xs[i] + 24, ys[i], kvtest::kGreen);
    Setup_VertexBufferFunctions(true);
    Call("vertex_end", {buffer});
    EXPECT_EQ(Call("vertex_get_number", {buffer}).Real(), 19998);
    Graphics::Flush();
    const int batches = g_numVertexBatches;
    // 16383 is 5461 x 3, so the cut falls between two triangles, and 16383 + 3615 gives back
    // 19998.
    Call("vertex_submit", {buffer, PT_TRIANGLELIST, -1});
    // Reserved as 16383 and 3615 vertices; both parts reach the target.
    EXPECT_EQ(g_CurrentVertexCount, 19998);
    ExpectImage(Expected());
    EXPECT_GE(g_numVertexBatches - batches, 1);
    // Neighbouring triangles of a strip share vertices, so it is not cut like a list: the submit
    // logs a message and reserves nothing.
    Call("vertex_submit", {buffer, PT_TRIANGLESTRIP, -1});
    EXPECT_NE(dbg.text.find("vertex_submit()::size exceeds maximum allowable size\n"), std::string::npos);
    EXPECT_EQ(g_LastPrimType, -1);
}

// The release writers' store-at-once limit follows every change that ends
// writing: a freeze in mid-vertex (the release freeze checks nothing), an
// update from a binary buffer, a vertex_end. Writes after those touch
// nothing (ASan sees a write into the freed data), and a new begin writes again.
TEST_F(VertexBufferDrawTest, ReleaseWritesStopWhereWritingEnds) {
    const V buffer = Call("vertex_create_buffer_ext", {0});
    const int index = RefIndex(buffer);
    // This pointer serves the whole test: updates and the freeze change the object's data, while
    // the object stays in its slot.
    Buffer_Vertex* b = GetBufferVertex(index);
    Setup_VertexBufferFunctions(false);
    Call("vertex_begin", {buffer, m_format});
    // 40 vertices of 12 bytes need 480, more than the 256 that a requested size of 0 gives, so
    // these writes also pass through growth.
    for (int i = 0; i < 40; ++i) VXKVL_vertex_position(index, float(i), 0), VXKVL_vertex_argb(index, 0xFF000000u);
    Call("vertex_end", {buffer});
    EXPECT_EQ(b->vertexCount, 40);
    EXPECT_GE(b->capacity, 40u * 12);

    Call("vertex_begin", {buffer, m_format});
    VXKVL_vertex_position(index, 1, 1);
    const int source = CreateBuffer(24, eBuffer_Format_Grow, 1);
    // The update copies the bytes the source counts as used, so the size is set by hand instead of
    // by 24 writes.
    GetIBuffer(source)->m_usedSize = 24;
    Call("vertex_update_buffer_from_buffer", {buffer, 0, Ref(BUFFER_REF_TAG, source)});
    EXPECT_EQ(b->writePos, 24u);
    VXKVL_vertex_float2(index, 1, 2);
    EXPECT_EQ(b->writePos, 24u);

    Call("vertex_begin", {buffer, m_format});
    VXKVL_vertex_position(index, 5, 6);
    EXPECT_EQ(b->writePos, 8u);
    // The refused end leaves the buffer open: the colour after it still lands and takes writePos
    // from 8 to 12, one whole vertex.
    EXPECT_EQ(ErrorOf([&] { Call("vertex_end", {buffer}); }), "Must finish writing vertex before end.");
    VXKVL_vertex_argb(index, 0xFF0000FFu);
    Call("vertex_end", {buffer});
    VXKVL_vertex_position(index, 7, 8);
    EXPECT_EQ(b->writePos, 12u);
    EXPECT_EQ(b->vertexCount, 1);

    Call("vertex_begin", {buffer, m_format});
    VXKVL_vertex_position(index, 1, 1);
    EXPECT_EQ(Call("vertex_freeze", {buffer}).Real(), 0);
    ASSERT_EQ(b->data, nullptr);
    VXKVL_vertex_argb(index, 0xFF0000FFu);
    VXKVL_vertex_float4(index, 1, 2, 3, 4);
    // Still the 8 bytes of the position: both writes were dropped before they could reach data,
    // which is null by now.
    EXPECT_EQ(b->writePos, 8u);
    Setup_VertexBufferFunctions(true);
    FreeIBuffer(source);
}

}  // namespace
