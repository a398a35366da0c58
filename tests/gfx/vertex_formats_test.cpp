// Script vertex formats and the writing and converting side of vertex
// buffers (drawing is in vertex_buffers_gl_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_graphics.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/gfx/vertex_batch.h"
#include "tests/support/gfx_builtin_support.h"
#include "tests/support/loaded_game.h"

using namespace gfxtest;

namespace {

constexpr int kBufferTag = kVertexBufferRefTag, kFormatTag = kVertexFormatRefTag;

using FormatTest = FormatBuiltins;

// Follows formats from construction to deletion: byte layout, the script's view of it, and the
// ids. Offsets are the running sum of the element sizes, and the stride is the total.
TEST_F(FormatTest, LayoutIdsAndInfo) {
    const V format =
        MakeFormat({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord"});
    // The counter already points at the next id, so the format just made has the counter less one,
    // on top of the base 0x1000000.
    EXPECT_EQ(RefIndex(format), 0x1000000 + g_currVertexFormatID - 1);
    const VertexFormat* f = GetVertexFormat(RefIndex(format));
    ASSERT_NE(f, nullptr);
    // 8 bytes of position, 4 of colour and 8 of texture coordinate make 20, which puts the colour
    // at 8 and the texture coordinate at 12.
    EXPECT_EQ(f->stride, 20u);
    // One bit for each element: three elements give binary 111.
    EXPECT_EQ(f->elementBits, 7u);
    EXPECT_EQ(f->elements[1].offset, 8u);
    EXPECT_EQ(f->elements[2].offset, 12u);
    const V info = Call("vertex_format_get_info", {format});
    EXPECT_EQ(Member(info, "stride"), 20);
    EXPECT_EQ(Member(info, "num_elements"), 3);
    // The struct holds an array of structs, one for each element in declaration order, so the
    // sizes below are read by position.
    const RValue* elements = info.v.pObj->FindValue("elements");
    ASSERT_NE(elements, nullptr);
    const double sizes[3] = {8, 4, 8};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(elements->pRefArray->m_Array[i].pObj->FindValue("size")->val, sizes[i]);

    const V full = MakeFormat({"vertex_format_add_position_3d", "vertex_format_add_normal", "vertex_format_add_colour",
                               "vertex_format_add_texcoord"});
    const VertexFormat* g = GetVertexFormat(RefIndex(full));
    // 12 + 12 + 4 + 8 = 36, and the texture coordinate starts after the first three at 28.
    EXPECT_EQ(g->stride, 36u);
    EXPECT_EQ(g->elements[3].offset, 28u);

    // Ids are never reused; a deleted id names nothing.
    const int deleted = RefIndex(full);
    // The delete takes the bare id number, where the info call below takes a reference.
    Call("vertex_format_delete", {double(deleted)});
    EXPECT_EQ(Call("vertex_format_exists", {double(deleted)}).Real(), 0);
    EXPECT_EQ(Call("vertex_format_get_info", {Ref(kFormatTag, deleted)}).Kind(), uint32_t(VALUE_UNDEFINED));
    // The new format gets the id after the deleted one, not the freed id itself. A stale reference
    // to the old format therefore can't come to mean the new one.
    EXPECT_EQ(RefIndex(MakeFormat({"vertex_format_add_position"})), deleted + 1);
}

// Mixes refused calls with good ones in a single construction. The finished format has to hold the
// good elements alone, which shows that a refused call leaves the construction as it was.
TEST_F(FormatTest, ConstructionErrorsChangeNothing) {
    EXPECT_EQ(ErrorOf([] { Call("vertex_format_begin", {1}); }), "vertex_format_begin(): Illegal argument count");
    EXPECT_EQ(ErrorOf([] { Call("vertex_format_end"); }),
              "vertex_format_end(): Can't end format, you haven't started one yet.");
    // Custom adds outside construction raise the fixed adds' messages in their own name.
    EXPECT_EQ(ErrorOf([] {
                  Call("vertex_format_add_custom", {1, 1});
              }),
              "vertex_format_add_custom(): haven't started a new format.");
    Call("vertex_format_begin");
    // The refused second begin neither ends nor restarts the open construction: the adds below go
    // on in it.
    EXPECT_EQ(ErrorOf([] { Call("vertex_format_begin"); }),
              "vertex_format_begin(): Can't start a new format, still creating another one.");
    // A bad type and a bad usage are refused separately, and neither may use up an element. The
    // next add, with usage 5, therefore has to become element 0, as the usage check on elements[0]
    // confirms.
    EXPECT_EQ(ErrorOf([] { Call("vertex_format_add_custom", {7, 1}); }), "vertex_format_add_custom(): illegal types");
    EXPECT_EQ(ErrorOf([] { Call("vertex_format_add_custom", {1, 15}); }), "vertex_format_add_custom(): illegal usage");
    Call("vertex_format_add_custom", {2, 5});
    // Counts from 1 because the custom element is already in: 31 normals bring the format to 32
    // elements, and the next add of either kind is refused.
    for (int i = 1; i < 32; ++i) Call("vertex_format_add_normal");
    EXPECT_EQ(ErrorOf([] { Call("vertex_format_add_normal"); }), "vertex_format_add_normal(): Too many elements");
    EXPECT_EQ(ErrorOf([] {
                  Call("vertex_format_add_custom", {1, 1});
              }),
              "vertex_format_add_custom(): Too many elements");
    const VertexFormat* f = GetVertexFormat(RefIndex(Call("vertex_format_end")));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->elementCount, 32);
    EXPECT_EQ(f->elements[0].usage, uint32_t(eVU_TexCoord));
    // elementBits is a 32-bit word with one bit for each element, so 32 elements fill it
    // completely. A larger limit would need a wider mask here and in the written bits of a buffer.
    EXPECT_EQ(f->elementBits, 0xFFFFFFFFu);
}

// A format deleted while a buffer is being written with it: the debug
// writers report it invalid, the release writers store nothing, and the
// buffer can still be ended and deleted.
TEST_F(FormatTest, AFormatDeletedWhileWritingIsReportedInvalid) {
    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    Call("vertex_format_add_colour");
    const V format = Call("vertex_format_end");
    const V buffer = Call("vertex_create_buffer");
    Call("vertex_begin", {buffer, format});
    // One whole vertex goes in before the format is deleted. That gives a count of 1 to compare
    // with later, and leaves no half-written vertex that would make vertex_end refuse.
    Call("vertex_position", {buffer, 1, 2});
    Call("vertex_colour", {buffer, 0xFF, 1});
    Call("vertex_format_delete", {double(RefIndex(format))});
    EXPECT_EQ(ErrorOf([&] { Call("vertex_position", {buffer, 3, 4}); }), "VERTEX BUILDER: vertex format invalid\n\n");
    // The missing vertex_end is reported here, not the deleted format: the buffer still counts as
    // being written.
    EXPECT_EQ(ErrorOf([&] { Call("vertex_freeze", {buffer}); }), "vertex_freeze: must end the vertex builder first");
    Setup_VertexBufferFunctions(false);
    // Same call as the one that raised the error above, now through the release writer. It returns
    // quietly, and the count read next must not have moved.
    Call("vertex_position", {buffer, 3, 4});
    Setup_VertexBufferFunctions(true);
    EXPECT_EQ(Call("vertex_get_number", {buffer}).Real(), 1);
    Call("vertex_end", {buffer});
    Call("vertex_delete_buffer", {buffer});
}

// a and b have the same elements under different ids and are equal. c has the same elements in the
// other order, so its offsets differ and its bytes mean something else, although the stride is 12
// for all three.
TEST_F(FormatTest, EqualsComparesElementsNotIds) {
    const VertexFormat* a =
        GetVertexFormat(RefIndex(MakeFormat({"vertex_format_add_position", "vertex_format_add_colour"})));
    const VertexFormat* b =
        GetVertexFormat(RefIndex(MakeFormat({"vertex_format_add_position", "vertex_format_add_colour"})));
    const VertexFormat* c =
        GetVertexFormat(RefIndex(MakeFormat({"vertex_format_add_colour", "vertex_format_add_position"})));
    EXPECT_NE(a->id, b->id);
    EXPECT_TRUE(a->Equals(b));
    EXPECT_FALSE(a->Equals(c));
}

TEST_F(FormatTest, EndianSwapWrapsAroundTheRing) {
    const VertexFormat* f =
        GetVertexFormat(RefIndex(MakeFormat({"vertex_format_add_position", "vertex_format_add_colour"})));
    // Two 12-byte vertices in a 24-byte ring starting at byte 16.
    uint8_t ring[24];
    // Each byte holds its own index, so a byte moved to the wrong place can be recognised by its
    // value.
    for (int i = 0; i < 24; ++i) ring[i] = uint8_t(i);
    // The first vertex takes bytes 16..23 and goes on at 0..3, the second takes 4..15. One vertex
    // straddles the end of the ring, and together they cover its 24 bytes exactly once.
    f->EndianSwapBuffer(ring, 2, 16, 24, true);
    uint8_t expected[24];
    // Two floats and a colour are three 4-byte words, each reversed in place. Word 1, bytes 4 5 6
    // 7, becomes 7 6 5 4.
    for (int word = 0; word < 6; ++word)
        for (int b = 0; b < 4; ++b) expected[4 * word + b] = uint8_t(4 * word + 3 - b);
    EXPECT_EQ(std::memcmp(ring, expected, 24), 0);
    // Without wrap the count is cut to what fits.
    uint8_t block[20] = {1, 2, 3, 4};
    // From byte 8 of 20 there are 12 bytes left, room for one vertex of the five asked for.
    f->EndianSwapBuffer(block, 5, 8, 20, false);
    // Byte 0 lies before the start. Had the swap wrapped around, 1 2 3 4 would have become 4 3 2 1
    // and this byte would be 4.
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[8 + 3], 0);
}

// ---- vertex buffers: writing and converting ----------------------------------------

class BufferTest : public FormatBuiltins {
protected:
    // Two floats at offset 0 and a colour word at 8, 12 bytes a vertex. The raw reads in the tests
    // below count on these numbers.
    V PosColour() { return MakeFormat({"vertex_format_add_position", "vertex_format_add_colour"}); }
    // Looks the buffer up at each call, so the pointer is the current one even when writes in
    // between have grown the data.
    static const uint8_t* Data(const V& buffer) { return GetBufferVertex(RefIndex(buffer))->data; }
};

TEST_F(BufferTest, SizesAndSlots) {
    // A requested size of 0 is raised to 256, the same as asking for 256 outright; without a size
    // a buffer starts at 32768.
    EXPECT_EQ(Call("vertex_get_buffer_size", {Call("vertex_create_buffer_ext", {0})}).Real(), 256);
    EXPECT_EQ(Call("vertex_get_buffer_size", {Call("vertex_create_buffer_ext", {256})}).Real(), 256);
    const V big = Call("vertex_create_buffer");
    EXPECT_EQ(Call("vertex_get_buffer_size", {big}).Real(), 32768);
    // Slot 0 belongs to the first buffer made above. The next create has to take this hole instead
    // of adding a slot after the two still in use.
    Call("vertex_delete_buffer", {Ref(kBufferTag, 0)});
    EXPECT_EQ(RefIndex(Call("vertex_create_buffer")), 0);
    EXPECT_EQ(ErrorOf([] { Call("vertex_delete_buffer", {Ref(kBufferTag, 40)}); }),
              "vertex_delete_buffer: Invalid vertex buffer specified");
}

// Writes three vertices with the checking writers, two of them partly out of order and with
// refused calls in between. The bytes read at the end show that an element goes to its own offset,
// whatever the order of the calls, and that a refused call stores nothing.
TEST_F(BufferTest, DebugWritersPlaceElementsAtTheirOffsets) {
    const V format = PosColour();
    const V buffer = Call("vertex_create_buffer");
    Call("vertex_begin", {buffer, format});
    Call("vertex_colour", {buffer, 0x0000FF, 1});  // before the position: one warning
    Call("vertex_position", {buffer, 3, 4});
    // The whole log is compared, so the position that followed the early colour may not have added
    // a warning of its own.
    EXPECT_EQ(rel.text,
              "warning - vertex_colour - vertex buffer is being filled out of order, should be filled in same order as "
              "format declaration\n");
    // Opens the second vertex with its colour. The second colour below is refused because this
    // vertex has one already; it doesn't start a new vertex, and 0x00FF00 stays stored.
    Call("vertex_colour", {buffer, 0x00FF00, 0.5});
    EXPECT_EQ(ErrorOf([&] {
                  Call("vertex_colour", {buffer, 0, 1});
              }),
              "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    EXPECT_EQ(ErrorOf([&] {
                  Call("vertex_ubyte4", {buffer, 1, 2, 3, 4});
              }),
              "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    // The second vertex still lacks its position. The refused end keeps the buffer open, so the
    // position that follows completes this vertex.
    EXPECT_EQ(ErrorOf([&] { Call("vertex_end", {buffer}); }), "Must finish writing vertex before end.");
    Call("vertex_position", {buffer, 5, 6});
    Call("vertex_argb", {buffer, double(0x80112233u)});
    Call("vertex_position", {buffer, 7, 8});
    Call("vertex_end", {buffer});
    EXPECT_EQ(Call("vertex_get_number", {buffer}).Real(), 3);
    float xy[2];
    uint32_t colour;
    std::memcpy(xy, Data(buffer), 8);
    // Vertex n starts at 12 x n and its colour lies 8 bytes further, so the three colours are read
    // at 8, 20 and 32.
    std::memcpy(&colour, Data(buffer) + 8, 4);
    EXPECT_EQ(xy[0], 3);
    EXPECT_EQ(xy[1], 4);
    EXPECT_EQ(colour, 0xFF0000FFu);
    std::memcpy(&colour, Data(buffer) + 12 + 8, 4);
    EXPECT_EQ(colour, 0x7F00FF00u);  // alpha 0.5 x 255 truncated
    std::memcpy(&colour, Data(buffer) + 24 + 8, 4);
    EXPECT_EQ(colour, 0x80332211u);  // argb: red and blue exchanged
}

TEST_F(BufferTest, WritersAndBeginCheckTheirBuffer) {
    const V format = PosColour();
    const V buffer = Call("vertex_create_buffer");
    EXPECT_EQ(ErrorOf([&] {
                  Call("vertex_position", {buffer, 1, 2});
              }),
              "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    // The buffer still hasn't begun, yet the message is about the count: the number of arguments
    // is checked before the state of the buffer.
    EXPECT_EQ(ErrorOf([&] { Call("vertex_position", {buffer, 1}); }), "VERTEX BUILDER: Illegal argument count");
    EXPECT_EQ(ErrorOf([&] {
                  Call("vertex_begin", {buffer, Ref(kFormatTag, 0x1000000 + 999)});
              }),
              "Illegal vertex format specified");
    EXPECT_EQ(ErrorOf([&] { Call("vertex_begin", {Ref(kBufferTag, 77), format}); }), "Illegal vertex buffer specified");
}

// The call gives the debug writers the caller's argument pointers (taken by
// their common case inline); a direct call of the registered routine gives
// them a block (always the full checks). Both ways agree, call for call, on
// results, errors, warnings and the bytes written, for values of every kind,
// wrong counts, other buffers and null arguments, on two formats, over
// enough vertices to grow the buffers.
TEST_F(BufferTest, DebugWritersAgreeOnPointersAndBlocks) {
    // Three first arguments that must be refused: no value, a buffer reference to an empty slot,
    // and a reference of the wrong kind whose index 0 could pass for a buffer slot if the kind
    // were ignored.
    const V undefined, nobody = Ref(kBufferTag, 77), aFormat = Ref(kFormatTag, 0);
    const double nan = std::nan("");
    // One call of a writer. The cases of a list run in order on the same buffer, so what a case
    // does depends on the elements already written for the current vertex. Moving or inserting a
    // case changes the meaning of those after it.
    struct Case {
        const char* name;
        std::vector<V> rest;        // the arguments after the buffer
        const V* buffer = nullptr;  // another first argument
        int nullAt = -1;            // an argument passed as a null pointer
    };
    std::vector<Case> firstCases = {
        {"vertex_position", {1.5, 2}},
        {"vertex_colour", {0xFF00FF, 0.5}},
        {"vertex_texcoord", {0.25, 0.75}},
        {"vertex_texcoord", {0.5, 0.5}},  // before the position: searched, warned
        {"vertex_position", {"3", V::Bool(true)}},
        {"vertex_colour", {5e9, -2}},
        {"vertex_position", {-1e40, 7}},
        {"vertex_colour", {"12", "0.25"}},
        {"vertex_float2", {9, 10}},
        {"vertex_argb", {double(0x80112233u)}},
        {"vertex_float2", {11, 12}},
        {"vertex_position", {1}},         // wrong count
        {"vertex_colour", {1, 2, 3}},     // wrong count
        {"vertex_ubyte4", {1, 2, 3, 4}},  // not in the format
        {"vertex_normal", {1, 2, 3}},     // not in the format
        {"vertex_position", {undefined, 2}},
        {"vertex_position", {1, 2}, &nobody},
        {"vertex_position", {1, 2}, &aFormat},
        {"vertex_position", {1, 2}, &undefined},
        {"vertex_position", {4, 5}, nullptr, 2},
        {"vertex_position", {4, 5}, nullptr, 0},
        {"vertex_position", {4, 5}},
        {"vertex_colour", {0x123456, 1}},
        {"vertex_colour", {0x123456, 1}},  // written already
        {"vertex_texcoord", {1, 0}},
        {"vertex_position", {nan, -0.0}},
        {"vertex_colour", {-2147483648.0, nan}},
        {"vertex_texcoord", {1e300, 1e-300}},
        {"vertex_position", {2147483648.0, 3}},
        {"vertex_colour", {2147483648.0, 300}},
        {"vertex_colour", {-7.9, 0.999}},
        {"vertex_texcoord", {V::Bool(false), 1}},
    };
    // Type-only writers on elements of their type whatever the usage, and
    // the other fixed-usage writers.
    std::vector<Case> secondCases = {
        {"vertex_float3", {1, 2, 3}},  // the 3D position
        {"vertex_normal", {4, 5, 6}},
        {"vertex_float1", {7}},
        {"vertex_float4", {8, 9, 10, 11}},
        {"vertex_ubyte4", {300, -1, 2.9, 255}},
        {"vertex_argb", {double(0x11223344u)}},
        {"vertex_position_3d", {1, 2, 3}},
        {"vertex_float3", {4, 5, 6}},     // the normal
        {"vertex_ubyte4", {1, 2, 3, 4}},  // before the floats: searched, warned
        {"vertex_float1", {nan}},
        {"vertex_float4", {1, 2, 3}},  // wrong count
        {"vertex_float4", {1, 2, 3, "4"}},
        {"vertex_normal", {1, 2, 3}},  // written already
        {"vertex_colour", {0xABCDEF, 0.5}},
        {"vertex_position_3d", {1, 2, 3}, nullptr, 3},
        {"vertex_position_3d", {1, 2, 3}},
        {"vertex_normal", {0, 0, 1}},
        {"vertex_float1", {0.5}},
        {"vertex_float4", {1, 2, 3, 4}},
        {"vertex_ubyte4", {5e9, 1, 1, 1}},
        {"vertex_ubyte4", {-5e9, 1, 1, 1}},
        {"vertex_colour", {1, 1}},
    };
    // Whole vertices whose colour or byte element converts an edge value.
    for (const std::vector<V>& colour : std::vector<std::vector<V>>{
             {2147483647.0, 1}, {-2147483647.9, 0.5}, {-2147483648.0, 1}, {2147483648.0, 1}, {nan, 1}, {-0.0, 1e300}}) {
        // One edge colour for each vertex: a second colour in the same vertex would be refused as
        // already written, and its value would not reach the buffer.
        firstCases.push_back({"vertex_position", {0, 1}});
        firstCases.push_back({"vertex_colour", colour});
        firstCases.push_back({"vertex_texcoord", {2, 3}});
    }
    // These stand around the limits of the conversion: negative, not a number, below 1, beyond 32
    // bits and at 2 to the 63rd. 4278190335 is 0xFF0000FF, which fits an unsigned 32-bit word but
    // not a signed one.
    for (const double argb : {-1.0, nan, 1e30, 6e18, 4278190335.0, 0.5, 9223372036854775808.0}) {
        firstCases.push_back({"vertex_position", {0, 1}});
        firstCases.push_back({"vertex_argb", {argb}});
        firstCases.push_back({"vertex_texcoord", {2, 3}});
    }
    for (const std::vector<V>& bytes : std::vector<std::vector<V>>{
             {-2147483648.0, 2147483647.0, -2147483647.9, nan}, {-0.0, 0.9, -0.9, 1e-310}, {256, 257, -256, 3e9}}) {
        // The second format has six elements, so the five around the byte element are written too,
        // to finish the vertex before the next edge value comes.
        secondCases.push_back({"vertex_position_3d", {1, 2, 3}});
        secondCases.push_back({"vertex_normal", {0, 1, 0}});
        secondCases.push_back({"vertex_float1", {2}});
        secondCases.push_back({"vertex_float4", {1, 2, 3, 4}});
        secondCases.push_back({"vertex_ubyte4", bytes});
        secondCases.push_back({"vertex_colour", {0xFF, 1}});
    }
    // Collects the errors and warnings met on the way. Two paths could agree simply because no
    // case ever failed; the checks at the end of the test use this text to rule that out.
    std::string notes;
    auto compare = [&](const V& format, std::vector<Case> cases, int rounds) {
        // Two buffers with the same history, one for each way of calling. They start at the
        // smallest size so that the rounds force growth: at 20 bytes a vertex, 256 bytes are full
        // after 12 vertices.
        const V viaPointers = Call("vertex_create_buffer_ext", {256}),
                viaBlock = Call("vertex_create_buffer_ext", {256});
        Call("vertex_begin", {viaPointers, format});
        Call("vertex_begin", {viaBlock, format});
        for (int round = 0; round < rounds; ++round) {
            for (size_t c = 0; c < cases.size(); ++c) {
                const Case& k = cases[c];
                SCOPED_TRACE(testing::Message() << "round " << round << ", case " << c << ": " << k.name);
                int index = -1;
                ASSERT_TRUE(Code_Function_Find(k.name, &index));
                auto run = [&](const V& buffer, bool pointers) {
                    std::vector<V> args = {k.buffer ? *k.buffer : buffer};
                    args.insert(args.end(), k.rest.begin(), k.rest.end());
                    // These point into args, which must not be resized from here on, or the
                    // pointers would dangle during the call.
                    std::vector<RValue*> given;
                    for (V& a : args) given.push_back(&a.v);
                    // Replaces the pointer after the list is built, so nullAt counts from the
                    // buffer: 0 is the buffer itself, 2 the second number of a position.
                    if (k.nullAt >= 0) given[size_t(k.nullAt)] = nullptr;
                    V result;
                    // The log keeps growing over the cases, so the length before the call marks
                    // where this call's own warnings begin.
                    const size_t warned = rel.text.size();
                    const std::string error = ErrorOf([&] {
                        if (pointers)
                            return VXKVL_CallLegacyFunction(nullptr, nullptr, result.v, int(args.size()), index,
                                                            given.data());
                        std::vector<RValue> block;
                        // A block holds values and can't hold a null pointer, so a null argument
                        // turns into an undefined value here. The pointer way has to treat its
                        // null the same for the results to agree.
                        for (RValue* g : given) block.push_back(g ? *g : g_undefinedRV);
                        vxcall::RunningBuiltin running(&the_functions[index]);  // as the call does
                        the_functions[index].f_routine(result.v, nullptr, nullptr, int(block.size()), block.data());
                    });
                    return std::make_tuple(error, rel.text.substr(warned), result.Kind(), result.Real());
                };
                // Runs the case on both buffers before going on, which keeps their states in step
                // for the next case.
                const auto a = run(viaPointers, true), b = run(viaBlock, false);
                EXPECT_EQ(a, b);
                notes += std::get<0>(a) + std::get<1>(a);
            }
        }
        const Buffer_Vertex *p = GetBufferVertex(RefIndex(viaPointers)), *q = GetBufferVertex(RefIndex(viaBlock));
        EXPECT_EQ(p->vertexCount, q->vertexCount);
        // At least three whole vertices a round. This guards against lists in which most cases
        // fail and the byte comparison has little to look at.
        EXPECT_GE(p->vertexCount, 3 * rounds);
        EXPECT_GT(p->capacity, 256u);  // grown on the way
        EXPECT_EQ(p->writtenBits, q->writtenBits);
        // These two stop the comparison on a mismatch, because memcmp reads p->capacity bytes from
        // both blocks.
        ASSERT_EQ(p->writePos, q->writePos);
        ASSERT_EQ(p->capacity, q->capacity);
        // Compares up to the capacity and not just to writePos, so a stray write behind the last
        // vertex shows as well.
        EXPECT_EQ(std::memcmp(p->data, q->data, p->capacity), 0);
    };
    compare(MakeFormat({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord"}),
            firstCases, 8);
    Call("vertex_format_begin");
    Call("vertex_format_add_position_3d");
    Call("vertex_format_add_normal");
    // Gives the second format elements of one float, four floats and four bytes, for the writers
    // that choose by type. The stride becomes 12 + 12 + 4 + 16 + 4 + 4 = 52.
    Call("vertex_format_add_custom", {double(eVT_Float1), double(eVU_TexCoord)});
    Call("vertex_format_add_custom", {double(eVT_Float4), 7});
    Call("vertex_format_add_custom", {double(eVT_UByte4), 8});
    Call("vertex_format_add_colour");
    compare(Call("vertex_format_end"), secondCases, 6);
    // A format made in code whose bits are not in element order: the
    // writers' common case leaves it to the full checks.
    auto* odd = new VertexFormat();
    // The last argument is the element's bit. The position comes first with bit 2 and the colour
    // second with bit 1, while formats built by the script calls count their bits up in element
    // order.
    odd->Add(eVT_Float2, eVU_Position, 2);
    odd->Add(eVT_Colour, eVU_Colour, 1);
    odd->Add(eVT_Float2, eVU_TexCoord, 4);
    // The format must be in the table before compare() runs, since vertex_begin finds it through
    // the id in the reference and refuses an id it doesn't know.
    AddVertexFormat(odd);
    compare(Ref(kFormatTag, odd->id), firstCases, 8);
    EXPECT_NE(notes.find("out of order"), std::string::npos);  // the tables reach the search
    EXPECT_NE(notes.find("Illegal argument count"), std::string::npos);
    EXPECT_NE(notes.find("Illegal vertex buffer"), std::string::npos);
    EXPECT_NE(notes.find("element already written"), std::string::npos);
}

// The writers read their numbers as the argument readers do: the stored
// bytes of colour, argb and ubyte4 writes equal those of VXGetInt32,
// VXGetUint32 and VXGetReal on the same values, in range and at every edge.
TEST_F(BufferTest, DebugWritersConvertAsTheArgumentReaders) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    // The values lie on both sides of the signed 32-bit, unsigned 32-bit and 64-bit limits, with
    // strings and booleans added. 9223372036854775807.0 has no exact double and rounds up to 2 to
    // the 63rd, the same value as the entry after it.
    const std::vector<V> values = {0.0,
                                   -0.0,
                                   0.9,
                                   -0.9,
                                   255,
                                   256,
                                   -1,
                                   1e-310,
                                   2147483647.0,
                                   2147483647.9,
                                   -2147483647.9,
                                   -2147483648.0,
                                   -2147483648.5,
                                   2147483648.0,
                                   4294967295.0,
                                   4294967296.0,
                                   6e18,
                                   9223372036854775807.0,
                                   9223372036854775808.0,
                                   1e30,
                                   -1e30,
                                   nan,
                                   inf,
                                   -inf,
                                   double(0x80112233u),
                                   "12",
                                   V::Bool(true)};
    Call("vertex_format_begin");
    // A single colour makes a 4-byte vertex, so each write completes one and the next write may
    // follow at once. With a position in the format, the second colour would be refused.
    Call("vertex_format_add_colour");
    const V colours = Call("vertex_format_end");
    Call("vertex_format_begin");
    Call("vertex_format_add_custom", {double(eVT_UByte4), 8});
    const V bytes = Call("vertex_format_end");
    const V buffer = Call("vertex_create_buffer_ext", {256});
    auto last = [&] {
        uint32_t word;
        const Buffer_Vertex* b = GetBufferVertex(RefIndex(buffer));
        // Steps back one 4-byte vertex from the write position, which is the word just stored in
        // both formats.
        std::memcpy(&word, b->data + b->writePos - 4, 4);
        return word;
    };
    for (const V& v : values) {
        SCOPED_TRACE(testing::Message() << "kind " << v.Kind() << " value " << v.Real());
        // The expected numbers come from the argument readers on the same value, not from
        // constants, so the test states agreement and leaves the conversion rule to the readers.
        const int32_t asInt = VXGetInt32(&v.v, 0);
        const uint32_t asUint = VXGetUint32(&v.v, 0);
        const double asReal = VXGetReal(&v.v, 0);
        Call("vertex_begin", {buffer, colours});
        Call("vertex_colour", {buffer, v, 1});
        EXPECT_EQ(last(), vxvertex::ColourWord(asInt, 1));
        // Here the value under test is the alpha, with a constant colour beside it.
        Call("vertex_colour", {buffer, 0x123456, v});
        EXPECT_EQ(last(), vxvertex::ColourWord(0x123456, asReal));
        Call("vertex_argb", {buffer, v});
        EXPECT_EQ(last(), vxvertex::ArgbWord(asUint));
        Call("vertex_end", {buffer});
        Call("vertex_begin", {buffer, bytes});
        // The value goes in as first and third byte with 1 and 2 between them, so bytes stored in
        // another order give a different word.
        Call("vertex_ubyte4", {buffer, v, 1, v, 2});
        EXPECT_EQ(last(), vxvertex::UByte4Word(asInt, 1, asInt, 2));
        Call("vertex_end", {buffer});
    }
}

// The writers' common case remembers the buffer it wrote last: a slot freed
// and filled again, a buffer frozen or no longer being written, never gets
// bytes through what was remembered.
TEST_F(BufferTest, DebugWritersFollowTheBufferTable) {
    const V format = PosColour();
    const V first = Call("vertex_create_buffer_ext", {256});
    Call("vertex_begin", {first, format});
    Call("vertex_position", {first, 1, 2});
    Call("vertex_colour", {first, 0xFF, 1});
    // Deletes the buffer while it is still open for writing, right after a write to it: that is
    // when the remembered buffer is freshest.
    Call("vertex_delete_buffer", {first});
    EXPECT_EQ(ErrorOf([&] {
                  Call("vertex_position", {first, 3, 4});
              }),
              "VERTEX BUILDER: Illegal vertex buffer specified.");
    const V second = Call("vertex_create_buffer_ext", {256});
    // The rest depends on this: only when the slot is used again does the old reference name a
    // different buffer, and a writer going by the index alone could take one for the other.
    ASSERT_EQ(RefIndex(second), RefIndex(first));  // the same reference again
    EXPECT_EQ(ErrorOf([&] {
                  Call("vertex_position", {second, 3, 4});
              }),
              "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    Call("vertex_begin", {second, format});
    Call("vertex_position", {second, 5, 6});
    Call("vertex_colour", {second, 0x00FF00, 1});
    const Buffer_Vertex* b = GetBufferVertex(RefIndex(second));
    // One vertex, and 5, 6 at the very start of the data: the new buffer counts and stores from
    // zero, with nothing carried over from the first.
    EXPECT_EQ(b->vertexCount, 1);
    float xy[2];
    std::memcpy(xy, Data(second), 8);
    EXPECT_EQ(xy[0], 5);
    EXPECT_EQ(xy[1], 6);
    Call("vertex_end", {second});
    EXPECT_EQ(ErrorOf([&] {
                  Call("vertex_position", {second, 7, 8});
              }),
              "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    // Still one vertex of 12 bytes: the refused position didn't move the write position.
    EXPECT_EQ(b->writePos, 12u);
}

// The colour writers' alpha: times 255, clamped to 0..255 and truncated,
// NaN as 0, exactly as the comparisons it replaced wrote it.
TEST(ColourWords, AlphaClampsAndTruncates) {
    // Computes the expected word by plain comparisons. A scaled alpha from 256 up gives 255, one
    // from 0 up is truncated, and the rest, NaN included because it fails both comparisons, gives
    // 0. Values between 255 and 256 need no case of their own, as truncation makes them 255.
    auto reference = [](int colour, double alpha) {
        const double scaled = alpha * 255.0;
        const int a = scaled >= 256.0 ? 255 : scaled >= 0.0 ? int(scaled) : 0;
        return (uint32_t(colour) & 0xFFFFFF) | uint32_t(a) << 24;
    };
    const double inf = HUGE_VAL, nan = std::nan("");
    // Beside the infinities and signed zeros, this takes the doubles at and just below the steps
    // to 1 and to 256, where a different rounding would change the result.
    std::vector<double> alphas = {nan,
                                  -nan,
                                  -inf,
                                  inf,
                                  -1,
                                  -0.0,
                                  0,
                                  1e-300,
                                  -1e-300,
                                  0.5,
                                  254.999 / 255,
                                  1,
                                  255.5 / 255,
                                  256 / 255.0,
                                  std::nextafter(256 / 255.0, 0.0),
                                  2,
                                  1e300,
                                  -1e300,
                                  1 / 255.0,
                                  std::nextafter(1 / 255.0, 0.0)};
    // A sweep from -0.1 to 1.2 in steps of 0.0001, well past both ends of the valid range.
    for (int i = -1000; i <= 12000; ++i) alphas.push_back(i / 10000.0);
    for (const double alpha : alphas) {
        SCOPED_TRACE(alpha);
        // -1 and 0x80FFFFFF have bits set in the top byte, which must not leak into the alpha:
        // 0xFFFFFF is what remains of both.
        for (const int colour : {0, 0x123456, -1, int(0x80FFFFFF)})
            EXPECT_EQ(vxvertex::ColourWord(colour, alpha), reference(colour, alpha));
    }
}

// These writers append at the write position instead of looking up the element's offset, so the
// caller's order has to match the format: position, then colour.
TEST_F(BufferTest, ReleaseWritersAppendInCallOrderAndGrow) {
    Setup_VertexBufferFunctions(false);
    const V format = PosColour();
    // Starts at 256 bytes, and 100 vertices of 12 need 1200, so the data has to grow while a
    // vertex stream is under way.
    const V buffer = Call("vertex_create_buffer_ext", {0});
    Call("vertex_begin", {buffer, format});
    for (int i = 0; i < 100; ++i) {
        Call("vertex_position", {buffer, i, -i});
        Call("vertex_colour", {buffer, 0xFFFFFF, 1});
    }
    Call("vertex_end", {buffer});
    EXPECT_EQ(Call("vertex_get_number", {buffer}).Real(), 100);
    EXPECT_GE(Call("vertex_get_buffer_size", {buffer}).Real(), 1200);
    float xy[2];
    // Vertex 99 starts at byte 1188. Its y is -99 only if nothing was lost or shifted when the
    // data grew.
    std::memcpy(xy, Data(buffer) + 99 * 12, 8);
    EXPECT_EQ(xy[1], -99);
    // Release writers ignore buffers that are not being written, or are gone.
    Call("vertex_position", {buffer, 1, 1});
    // An empty slot, a negative index and, through the direct call, an index of about a million:
    // none may be used to reach into the table.
    Call("vertex_position", {Ref(kBufferTag, 31), 1, 1});
    Call("vertex_position", {Ref(kBufferTag, -5), 1, 1});
    VXKVL_vertex_float4(1 << 20, 1, 2, 3, 4);
    EXPECT_EQ(Call("vertex_get_number", {buffer}).Real(), 100);
    Setup_VertexBufferFunctions(true);
}

TEST_F(BufferTest, ConversionsFromBinaryBuffers) {
    const V format = PosColour();
    const int source = CreateBuffer(64, eBuffer_Format_Grow, 1);
    IBuffer* bytes = GetIBuffer(source);
    // Writes 1 to 26, so the byte at offset k holds k + 1. A copied byte then tells which source
    // offset it came from.
    for (int i = 0; i < 26; ++i) {
        V b(i + 1);
        bytes->Write(eBuffer_U8, &b.v);
    }
    const V made = Call("vertex_create_buffer_from_buffer", {Ref(BUFFER_REF_TAG, source), format});
    EXPECT_EQ(Call("vertex_get_number", {made}).Real(), 2);  // 26 bytes: two vertices and a part
    // The two bytes beyond the second vertex are copied as well: the write position is 26,
    // although just 24 bytes count as vertices.
    EXPECT_EQ(GetBufferVertex(RefIndex(made))->writePos, 26u);
    EXPECT_EQ(Data(made)[25], 26);
    // The seam the buffer built-ins read.
    SBufferVertexBuffer seen;
    ASSERT_TRUE(g_BufferGraphics.vertexBufferGet(RefIndex(made), &seen));
    EXPECT_EQ(seen.vertexCount, 2);
    EXPECT_EQ(g_BufferGraphics.vertexFormatStride(RefIndex(format)), 12);

    // Byte offset 12 and one vertex: the copy starts with source byte 12, whose value is 13.
    const V ext = Call("vertex_create_buffer_from_buffer_ext", {Ref(BUFFER_REF_TAG, source), format, 12, 1});
    EXPECT_EQ(Call("vertex_get_number", {ext}).Real(), 1);
    EXPECT_EQ(Data(ext)[0], 13);

    // Updates: aligned to element components, growing with zero bytes.
    EXPECT_EQ(ErrorOf([&] {
                  Call("vertex_update_buffer_from_buffer", {made, 2, Ref(BUFFER_REF_TAG, source)});
              }),
              "vertex_update_buffer_from_buffer: destination offset must be aligned to a vertex element");
    // The destination offset is in bytes. ext holds 12 bytes, so writing 12 more at 48 makes it
    // 60, which is five vertices, and bytes 12..47 have no source and must be zero.
    Call("vertex_update_buffer_from_buffer", {ext, 48, Ref(BUFFER_REF_TAG, source), 0, 12});
    const Buffer_Vertex* b = GetBufferVertex(RefIndex(ext));
    EXPECT_EQ(b->capacity, 60u);
    EXPECT_EQ(b->vertexCount, 5);
    for (int i = 12; i < 48; ++i) ASSERT_EQ(b->data[i], 0) << i;
    EXPECT_EQ(b->data[48], 1);

    EXPECT_EQ(ErrorOf([&] {
                  Call("vertex_update_buffer_from_vertex", {made, 0, made});
              }),
              "vertex_update_buffer_from_vertex: source and destination cannot be the same vertex buffer");
    // The same elements in the other order: the stride is 12 again, so a check of the stride alone
    // would let this copy through.
    const V other = MakeFormat({"vertex_format_add_colour", "vertex_format_add_position"});
    const V wrong = Call("vertex_create_buffer_from_buffer", {Ref(BUFFER_REF_TAG, source), other});
    EXPECT_EQ(
        ErrorOf([&] {
            Call("vertex_update_buffer_from_vertex", {wrong, 0, made});
        }),
        "vertex_update_buffer_from_vertex: source and destination vertex buffers must use the same vertex format");
    const V fresh = Call("vertex_create_buffer");
    // Offsets and count are in vertices here, unlike the update from a binary buffer. made has two
    // vertices, so from vertex 1 on one is left of the five asked for. It lands at vertex 1 of
    // fresh, byte 12, and brings source byte 12, which is 13.
    Call("vertex_update_buffer_from_vertex", {fresh, 1, made, 1, 5});
    EXPECT_EQ(Call("vertex_get_number", {fresh}).Real(), 2);
    EXPECT_EQ(GetBufferVertex(RefIndex(fresh))->data[12], 13);
    FreeIBuffer(source);
}

// Release writers count a vertex per element written, whatever its size: a
// submit copies only the bytes the data holds.
TEST_F(BufferTest, ReleaseCountsNeverMakeSubmitReadPastTheData) {
    Call("vertex_format_begin");
    Call("vertex_format_add_custom", {4, 1});  // one four-float element: stride 16
    const V wide = Call("vertex_format_end");
    const V buffer = Call("vertex_create_buffer_ext", {0});
    Setup_VertexBufferFunctions(false);
    Call("vertex_begin", {buffer, wide});
    // 1000 floats are 4000 bytes, while 1000 vertices of stride 16 would be 16000. Going by the
    // count alone, a submit would read far behind the data.
    for (int i = 0; i < 1000; ++i) Call("vertex_float1", {buffer, i});  // 4 bytes, one "vertex" each
    Call("vertex_end", {buffer});
    EXPECT_EQ(Call("vertex_get_number", {buffer}).Real(), 1000);
    // The limit is the number of whole vertices that fit the capacity, not the number written.
    const int held = int(GetBufferVertex(RefIndex(buffer))->capacity / 16);
    Call("vertex_submit", {buffer, PT_POINTLIST, -1});
    EXPECT_EQ(g_CurrentVertexCount, held);
    // Drops the vertices reserved above, so that they can't be taken for output of the next
    // submit.
    Graphics::ResetVBuffers();
    // An element-less format counts vertices too, but draws nothing.
    const V empty = MakeFormat({});
    Call("vertex_begin", {buffer, empty});
    Call("vertex_float1", {buffer, 1});
    Call("vertex_end", {buffer});
    Call("vertex_submit", {buffer, PT_POINTLIST, -1});
    // No primitive was reserved, although the buffer counts a vertex: with a stride of 0 there are
    // no bytes to copy.
    EXPECT_EQ(g_LastPrimType, -1);
    Setup_VertexBufferFunctions(true);
}

// A conversion works out its vertex count from bytes and stride, as 26 bytes over 12 gave two
// above. A stride of 0 gives no such count, so both conversions here refuse the format.
TEST_F(BufferTest, FormatsWithoutElementsAreRefused) {
    const V empty = MakeFormat({});
    EXPECT_EQ(GetVertexFormat(RefIndex(empty))->stride, 0u);
    const int source = CreateBuffer(16, eBuffer_Format_Grow, 1);
    EXPECT_EQ(ErrorOf([&] {
                  Call("vertex_create_buffer_from_buffer", {Ref(BUFFER_REF_TAG, source), empty});
              }),
              "vertex_create_buffer_from_buffer: vertex format has no elements");
    const V buffer = Call("vertex_create_buffer");
    // Beginning and ending with an empty format is allowed. This is how the buffer comes to have
    // that format for the update below.
    Call("vertex_begin", {buffer, empty});
    Call("vertex_end", {buffer});
    EXPECT_EQ(ErrorOf([&] {
                  Call("vertex_update_buffer_from_buffer", {buffer, 0, Ref(BUFFER_REF_TAG, source)});
              }),
              "vertex_update_buffer_from_buffer: vertex format has no elements");
    FreeIBuffer(source);
}

}  // namespace
