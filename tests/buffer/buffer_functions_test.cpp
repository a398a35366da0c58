// The buffer table and the buffer built-ins, called through the registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/buffer/buffer_functions.h"
#include "runtime/buffer/buffer_graphics.h"
#include "runtime/buffer/buffer_table.h"
#include "tests/support/buffer_test_support.h"
#include "tests/support/loaded_game.h"

using buftest::Call;
using buftest::ErrorOf;
using buftest::Value;

namespace {

// Fixture for tests that drive the built-ins by name and then check the result through the C++
// side of the table. The tests write slot numbers as plain constants: the first buffer created is
// expected at index 0, the next at 1, and an unused table is expected to hold 32 slots. Any state
// left over from one test would therefore shift the numbers in the next.
class BufferFunctions : public buftest::BufferBuiltinsTest {
protected:
    // Puts back the global state the tests change before handing over to the base class. Assigning
    // a fresh services struct drops callbacks such as the FakeVertices ones, which would otherwise
    // stay installed for later tests.
    void TearDown() override {
        buftest::EmptyBufferTable();
        g_BufferGraphics = SBufferGraphicsServices();
        buftest::BufferBuiltinsTest::TearDown();
    }
    // Goes through the registry rather than calling the table directly, so bad arguments raise the
    // same script errors a game would see. The defaults give a growing, byte-aligned buffer.
    static Value Create(int size, int type = eBuffer_Format_Grow, int alignment = 1) {
        return Call("buffer_create", {size, type, alignment});
    }
    // Looks the slot up afresh on each use, so a handle whose buffer is gone gives nullptr instead
    // of a stale pointer.
    static IBuffer* Of(const Value& handle) { return GetIBuffer(buftest::IndexOf(handle)); }
};

TEST_F(BufferFunctions, Registration_OrderAndCounts) {
    // This array and counts are parallel: entry i of one belongs to entry i of the other. The
    // order matters too, because the loop expects the built-ins to sit next to each other in
    // the_functions in exactly this sequence.
    const char* names[] = {"buffer_create",
                           "buffer_delete",
                           "buffer_write",
                           "buffer_read",
                           "buffer_poke",
                           "buffer_peek",
                           "buffer_seek",
                           "buffer_save",
                           "buffer_save_ext",
                           "buffer_load",
                           "buffer_load_ext",
                           "buffer_load_partial",
                           "buffer_save_async",
                           "buffer_load_async",
                           "buffer_async_group_begin",
                           "buffer_async_group_end",
                           "buffer_async_group_option",
                           "buffer_copy",
                           "buffer_copy_stride",
                           "buffer_exists",
                           "buffer_get_type",
                           "buffer_get_alignment",
                           "buffer_fill",
                           "buffer_get_size",
                           "buffer_tell",
                           "buffer_resize",
                           "buffer_md5",
                           "buffer_sha1",
                           "buffer_crc32",
                           "buffer_base64_encode",
                           "buffer_base64_decode",
                           "buffer_base64_decode_ext",
                           "buffer_sizeof",
                           "buffer_get_address",
                           "buffer_get_surface",
                           "buffer_get_surface_depth",
                           "buffer_set_surface",
                           "buffer_set_surface_depth",
                           "buffer_get_used_size",
                           "buffer_set_used_size",
                           "buffer_create_from_vertex_buffer",
                           "buffer_create_from_vertex_buffer_ext",
                           "buffer_copy_from_vertex_buffer",
                           "buffer_compress",
                           "buffer_decompress"};
    // The values are the registered argument counts, for example 8 for buffer_copy_stride and 0
    // for buffer_async_group_end.
    const int counts[] = {3, 1, 3, 2, 4, 3, 3, 2, 4, 1, 3, 5, 4, 4, 1, 0, 2, 5, 8, 1, 1, 1, 5,
                          1, 1, 2, 3, 3, 3, 3, 1, 3, 1, 1, 3, 3, 3, 3, 1, 2, 3, 5, 5, 3, 1};
    int first = -1;
    // An assertion rather than an expectation, because a failed lookup could leave first at -1 and
    // the loop would then index in front of the function table.
    ASSERT_TRUE(Code_Function_Find(names[0], &first));
    // The bound is written out by hand and must equal the length of both arrays. A built-in added
    // to the arrays alone would go unchecked.
    for (int i = 0; i < 45; ++i) {
        EXPECT_STREQ(the_functions[first + i].f_name, names[i]);
        EXPECT_EQ(the_functions[first + i].f_argnumb, counts[i]) << names[i];
    }
}

TEST_F(BufferFunctions, Table_GrowsByDoublingAndReusesTheLowestSlot) {
    // Fills slots 0 to 31, which is the whole initial table, so the next creation has to grow it.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(buftest::IndexOf(Create(1)), i);
    EXPECT_EQ(g_BufferCount, 32);
    Value handle = Create(1);
    EXPECT_EQ(handle.Kind(), VALUE_REF);
    // A handle packs two things into 64 bits: the upper half carries the type tag, and the slot
    // index is read separately through IndexOf.
    EXPECT_EQ(uint32_t(uint64_t(handle.v.v64) >> 32), BUFFER_REF_TAG);
    EXPECT_EQ(buftest::IndexOf(handle), 32);
    // g_BufferCount is the capacity, not the number of live buffers: 33 buffers exist here, yet it
    // reads 64.
    EXPECT_EQ(g_BufferCount, 64);
    // Slots 33 to 63 are free as well at this point, so getting 5 back shows that the search takes
    // the lowest free slot and not the one after the last used.
    Call("buffer_delete", {buftest::Ref(BUFFER_REF_TAG, 5)});
    EXPECT_EQ(buftest::IndexOf(Create(1)), 5);
    int highest = 0, capacity = 0;
    // One buffer was deleted and one created, so the total is back at 33. The highest index in use
    // is 32, from the buffer that forced the growth.
    EXPECT_EQ(CountBuffers(highest, capacity), 33);
    EXPECT_EQ(highest, 32);
    EXPECT_EQ(capacity, 64);
    EXPECT_TRUE(IsInsideBuffer(GetIBuffer(3)->m_pData) == false);  // nothing used yet
}

TEST_F(BufferFunctions, Create_AlignmentRules) {
    EXPECT_EQ(Call("buffer_get_alignment", {Create(8, eBuffer_Format_Fixed, 1024)}).Real(), 1024);
    // An alignment that is not a power of two is rounded up, here from 3 to 4. The limits are
    // inclusive: 1024 is accepted, while 0 and 1025 raise an error.
    EXPECT_EQ(Call("buffer_get_alignment", {Create(8, eBuffer_Format_Fixed, 3)}).Real(), 4);
    EXPECT_EQ(ErrorOf([] { Create(8, eBuffer_Format_Fixed, 0); }), "buffer_create: Illegal alignment size 0");
    EXPECT_EQ(ErrorOf([] { Create(8, eBuffer_Format_Fixed, 1025); }), "buffer_create: Illegal alignment size 1025");
    EXPECT_EQ(ErrorOf([] { Create(-1); }), "buffer_create: Illegal size -1");
    EXPECT_EQ(ErrorOf([] { Create(8, 9); }),
              "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
              "buffer_vbuffer");
    // The two successful creations hold slots 0 and 1, so the failed one with the unknown type
    // would have taken slot 2.
    EXPECT_EQ(GetIBuffer(2), nullptr);  // the slot was given back
    EXPECT_EQ(Call("buffer_get_type", {Create(8, eBuffer_Format_Fast)}).Real(), eBuffer_Format_Fast);

    // With errors suppressed the script carries on after the failure, so the return value matters:
    // a plain number -1, not a reference. Both globals are put back by hand so that the checks
    // after this see normal error handling.
    g_fSuppressErrors = true;
    Value failed = Create(-1);
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
    EXPECT_EQ(failed.Kind(), VALUE_REAL);
    EXPECT_EQ(failed.Real(), -1);
}

TEST_F(BufferFunctions, WriteRead_StatusesAndErrors) {
    Value full = Create(8, eBuffer_Format_Fixed);
    // An F64 takes all 8 bytes, so the first write succeeds with 0 and leaves the position at the
    // end. The second has no room in a fixed buffer and reports this through the status -2 without
    // raising an error.
    EXPECT_EQ(Call("buffer_write", {full, eBuffer_F64, 1.5}).Real(), 0);
    EXPECT_EQ(Call("buffer_write", {full, eBuffer_F64, 1.5}).Real(), -2);
    // The buffer is still full here, yet the type error is raised instead of -2 being returned, so
    // the value is checked before the space.
    EXPECT_EQ(ErrorOf([&] {
                  Call("buffer_write", {full, eBuffer_F64, Value()});
              }),
              "buffer_write: argument 3 incorrect type (undefined) expecting a Number (VXGR)");
    EXPECT_EQ(ErrorOf([&] {
                  Call("buffer_read", {full, eBuffer_U8});
              }),
              "Attempting to read from outside the buffer, returning 0");
    // The position is still 8 after the writes, so it must go back to the start before the stored
    // value can be read.
    Call("buffer_seek", {full, eBuffer_Start, 0});
    EXPECT_EQ(Call("buffer_read", {full, eBuffer_F64}).Real(), 1.5);
    EXPECT_EQ(Call("buffer_tell", {full}).Real(), 8);

    Value fast = Create(1, eBuffer_Format_Fast);
    Call("buffer_write", {fast, eBuffer_U8, 9});
    Value atEnd = Call("buffer_read", {fast, eBuffer_U8});  // no message on a fast buffer
    EXPECT_EQ(atEnd.Kind(), VALUE_REAL);
    EXPECT_EQ(atEnd.Real(), 0);

    // Peeking outside the buffer yields undefined, unlike buffer_read on the fast buffer above,
    // which yields the number 0.
    Value peeked = Call("buffer_peek", {full, 100, eBuffer_U8});
    EXPECT_EQ(peeked.Kind(), VALUE_UNDEFINED);
    Call("buffer_poke", {full, 0, eBuffer_U8, 7});
    // The U8 result is compared through the 32-bit integer member, since peek does not turn small
    // integer types into a real.
    EXPECT_EQ(Call("buffer_peek", {full, 0, eBuffer_U8}).v.v32, 7);
    EXPECT_EQ(Call("buffer_sizeof", {eBuffer_U64}).Real(), 8);
}

TEST_F(BufferFunctions, UsedSize_OnlyRisesAndIsCapped) {
    Value b = Create(16, eBuffer_Format_Fixed);
    // Traced on 16 bytes: 10 is taken, 0 is ignored because it is lower, and 20 is cut to the size
    // of 16. Only a negative value is an error.
    Call("buffer_set_used_size", {b, 10});
    Call("buffer_set_used_size", {b, 0});
    EXPECT_EQ(Call("buffer_get_used_size", {b}).Real(), 10);
    Call("buffer_set_used_size", {b, 20});
    EXPECT_EQ(Call("buffer_get_used_size", {b}).Real(), 16);
    EXPECT_EQ(ErrorOf([&] {
                  Call("buffer_set_used_size", {b, -1});
              }),
              "Illegal size passed to buffer_set_used_size -1");
}

TEST_F(BufferFunctions, HandlesOfDeletedAndForeignValues) {
    Value b = Create(4);
    Value held = Create(4);
    // Set by hand to imitate a pending asynchronous operation. A buffer in use must survive
    // buffer_delete, which raises an error and leaves the slot occupied.
    Of(held)->m_asyncUseCount = 1;
    EXPECT_EQ(ErrorOf([&] { Call("buffer_delete", {held}); }), "Cannot delete buffer, it's in use by 1 others");
    EXPECT_NE(Of(held), nullptr);
    Of(held)->m_asyncUseCount = 0;

    EXPECT_TRUE(Call("buffer_exists", {b}).Real());
    // A plain number, or a string that holds one, is accepted as an index. 0 is the slot of b and
    // "1" that of held.
    EXPECT_TRUE(Call("buffer_exists", {0}).Real());
    EXPECT_TRUE(Call("buffer_exists", {"1"}).Real());
    Call("buffer_delete", {b});
    Call("buffer_delete", {b});  // a free slot is ignored
    Value ptr;
    ptr.v.ptr = nullptr;
    ptr.v.kind = VALUE_PTR;
    struct Case {
        // The cases are a handle to a freed slot, an undefined value, a null pointer, text that is
        // no number, and indexes below and beyond the table. The last one names slot 1, where held
        // is alive, but with another tag, so the tag has to be compared as well as the index.
        Value v;
    } quiet[] = {{b}, {Value()}, {ptr}, {"text"}, {-1}, {100}, {buftest::Ref(0x8000004, 1)}};
    for (const Case& c : quiet) {
        Value r = Call("buffer_exists", {c.v});
        EXPECT_EQ(r.Kind(), VALUE_BOOL);
        EXPECT_FALSE(r.Real());
    }
    EXPECT_EQ(Call("buffer_get_type", {ptr}).Real(), -1);  // no error for other kinds
    // Three failures have three messages: a free slot inside the table, an index past its 32
    // slots, and a value of a kind that cannot name a buffer.
    EXPECT_EQ(ErrorOf([&] { Call("buffer_get_size", {b}); }), "Illegal Buffer Index 0");
    EXPECT_EQ(ErrorOf([&] { Call("buffer_get_size", {100}); }),
              "buffer_get_size argument 1 invalid reference to (buffer) - requested 100 max is 32");
    EXPECT_EQ(ErrorOf([&] { Call("buffer_get_size", {Value()}); }),
              "buffer_get_size argument 1 incorrect type (undefined) expecting a buffer");
    EXPECT_EQ(ErrorOf([&] {
                  Call("buffer_copy", {held, 0, 4, held, 0});
              }),
              "Source and Destination buffers can't be the same");
    // Slot 0 was freed above and slot 7 was not filled in this test, so each call has exactly one
    // bad buffer and the message tells which side it is on.
    EXPECT_EQ(ErrorOf([&] { Call("buffer_copy", {b, 0, 4, held, 0}); }), "Illegal Source Buffer Index 0");
    EXPECT_EQ(ErrorOf([&] { Call("buffer_copy", {held, 0, 4, 7, 0}); }), "Illegal Destination Buffer Index 7");
}

TEST_F(BufferFunctions, SaveAndLoad_Files) {
    Value b = Create(0);
    Call("buffer_write", {b, eBuffer_String, "saved text"});
    EXPECT_EQ(Call("buffer_save", {b, "dir/b.bin"}).Real(), 0);
    Value loaded = Call("buffer_load", {"dir/b.bin"});
    ASSERT_EQ(loaded.Kind(), VALUE_REF);
    // Ten characters plus the terminating zero that eBuffer_String writes make 11 bytes. The
    // position starts at 0, so the string can be read back without a seek.
    EXPECT_EQ(Call("buffer_get_size", {loaded}).Real(), 11);
    EXPECT_EQ(Call("buffer_get_used_size", {loaded}).Real(), 11);
    EXPECT_EQ(Call("buffer_tell", {loaded}).Real(), 0);
    EXPECT_EQ(Call("buffer_read", {loaded, eBuffer_String}).Text(), "saved text");

    // A missing file is not a script error: the call prints to the console and returns the number
    // -1, so callers have to check the result.
    Value missing = Call("buffer_load", {"nothing.bin"});
    EXPECT_EQ(missing.Kind(), VALUE_REAL);
    EXPECT_EQ(missing.Real(), -1);
    EXPECT_EQ(console, "ERROR!!! :: Failed to open file: nothing.bin for buffer_load()\n");

    Value part = Create(4, eBuffer_Format_Fixed);
    // Takes 4 bytes from offset 6 of the file and puts them at offset 0. In "saved text" the word
    // "text" starts at 6.
    Call("buffer_load_partial", {part, "dir/b.bin", 6, 4, 0});
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Of(part)->m_pData), 4), "text");
    // Here the offset and length apply to the buffer: 2 bytes from offset 6 give "te".
    Call("buffer_save_ext", {loaded, "ext.bin", 6, 2});
    EXPECT_EQ(buftest::ReadAll(save + "ext.bin"), "te");
}

TEST_F(BufferFunctions, CopyStride_PacksBlocks) {
    Value src = Create(16, eBuffer_Format_Fixed);
    // Each byte holds its offset plus one, so the expected hex strings show directly where a byte
    // came from.
    for (int i = 0; i < 16; ++i) Call("buffer_poke", {src, i, eBuffer_U8, i + 1});
    Value dest = Create(8, eBuffer_Format_Fixed);
    // Three blocks of 2 bytes are taken every 4 bytes, from offsets 0, 4 and 8. The destination
    // stride equals the block size, so they land side by side in 6 bytes and the last two stay
    // zero. The used size follows the data written, not the capacity.
    Call("buffer_copy_stride", {src, 0, 2, 4, 3, dest, 0, 2});
    EXPECT_EQ(buftest::Hex(Of(dest)->m_pData, 8), "01020506090a0000");
    EXPECT_EQ(Of(dest)->m_usedSize, 6u);

    Value grow = Create(0);
    Call("buffer_copy_stride", {src, -2, 2, 1, 2, grow, 0, 3});  // -2 is 14: 15 16 then 16 stops at the end
    // The second block starts at 3 and is 2 long, so the buffer grows to 5. Byte 2 is the gap
    // between the blocks, and byte 4 is the part the source could not supply; both read as zero.
    EXPECT_EQ(Of(grow)->m_size, 5u);
    EXPECT_EQ(buftest::Hex(Of(grow)->m_pData, 5), "0f10001000");
    // Unlike the source offset, which counts back from the end when negative, a negative size or
    // count is refused.
    EXPECT_EQ(ErrorOf([&] {
                  Call("buffer_copy_stride", {src, 0, -1, 1, 1, dest, 0, 1});
              }),
              "Size cannot be a negative number");
    EXPECT_EQ(ErrorOf([&] {
                  Call("buffer_copy_stride", {src, 0, 1, 1, -1, dest, 0, 1});
              }),
              "Count cannot be a negative number");
}

TEST_F(BufferFunctions, CompressEncodeAndDigest) {
    Value empty = Create(16, eBuffer_Format_Fixed);
    // A size of -1 means up to the used size, which is 0 here despite the 16 bytes allocated. With
    // nothing to compress the result is still a reference, but with index -1, where a failed
    // buffer_create gives a plain number.
    Value none = Call("buffer_compress", {empty, 0, -1});
    EXPECT_EQ(none.Kind(), VALUE_REF);
    EXPECT_EQ(buftest::IndexOf(none), -1);
    EXPECT_FALSE(Call("buffer_exists", {none}).Real());

    Value text = Create(0, eBuffer_Format_Grow, 4);
    // eBuffer_Text writes no terminating zero, so the used size is exactly 300, which the size
    // after decompression confirms.
    Call("buffer_write", {text, eBuffer_Text, std::string(300, 'k')});
    Value packed = Call("buffer_compress", {text, 0, -1});
    ASSERT_NE(Of(packed), nullptr);
    // The packed buffer takes over the alignment of its source; the fast buffer below shows the
    // same for the type.
    EXPECT_EQ(Of(packed)->m_alignment, 4u);
    Value unpacked = Call("buffer_decompress", {packed});
    ASSERT_NE(Of(unpacked), nullptr);
    EXPECT_EQ(Call("buffer_get_size", {unpacked}).Real(), 300);
    EXPECT_EQ(Call("buffer_md5", {unpacked, 0, -1}).Text(), Call("buffer_md5", {text, 0, 300}).Text());

    Value fast = Create(3, eBuffer_Format_Fast);
    for (int i = 0; i < 3; ++i) Call("buffer_write", {fast, eBuffer_U8, 'a'});
    Value fastPacked = Call("buffer_compress", {fast, 0, -1});
    EXPECT_EQ(Call("buffer_get_type", {fastPacked}).Real(), eBuffer_Format_Fast);
    Value fastBack = Call("buffer_decompress", {fastPacked});
    // The built-in leaves out the final inversion of the usual CRC-32. Subtracting from 4294967295
    // flips all 32 bits of zlib's result to match. The expected value is computed by running
    // Python, so the test needs an interpreter.
    EXPECT_EQ(Call("buffer_crc32", {fastBack, 0, -1}).Real(),
              4294967295.0 - std::stod(buftest::Python("import zlib; print(zlib.crc32(b\"aaa\"))")));
    EXPECT_EQ(ErrorOf([] { Call("buffer_decompress", {40}); }), "Error in buffer_decompress(): Illegal Buffer Index");

    Value encoded = Call("buffer_base64_encode", {fastBack, 0, -1});
    EXPECT_EQ(encoded.Text(), "YWFh");
    Value decoded = Call("buffer_base64_decode", {encoded});
    EXPECT_EQ(Call("buffer_get_used_size", {decoded}).Real(), 3);
    EXPECT_EQ(buftest::IndexOf(Call("buffer_base64_decode", {""})), -1);
    // "Yg==" decodes to the single byte "b", which replaces the one at offset 1 and turns "aaa"
    // into "aba".
    Call("buffer_base64_decode_ext", {decoded, "Yg==", 1});
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Of(decoded)->m_pData), 3), "aba");

    Value address = Call("buffer_get_address", {decoded});
    EXPECT_EQ(address.Kind(), VALUE_PTR);
    EXPECT_EQ(address.v.ptr, Of(decoded)->m_pData);
    // The used size is 3, so offset 2 is the last byte that counts as inside. The pointer overload
    // of GetIBuffer then finds the owner from the address alone.
    EXPECT_TRUE(IsInsideBuffer(static_cast<unsigned char*>(address.v.ptr) + 2));
    EXPECT_EQ(GetIBuffer(address.v.ptr), Of(decoded));
}

// ---- vertex buffers and surfaces through a fake graphics back end -----------

struct FakeVertices {
    // Everything is static because the graphics services are plain function pointers with no
    // context argument. The state therefore outlives a single test.
    static inline unsigned char data[4 * 8];  // 4 vertices of 8 bytes
    static inline bool frozen = false;
    // Only vertex buffer 2 exists; false for any other index is what leads to the "doesn't exist"
    // error. The data pointer refers straight to the shared array.
    static bool Get(int index, SBufferVertexBuffer* out) {
        if (index != 2) return false;
        out->data = data;
        out->vertexCount = 4;
        out->frozen = frozen;
        out->formatId = 1;
        return true;
    }
    // Format 1 is the id that Get reports, and its 8 bytes turn vertex numbers into byte offsets.
    static int Stride(int id) { return id == 1 ? 8 : -1; }
};

TEST_F(BufferFunctions, VertexBuffers_CopiesAndErrors) {
    // Every byte holds its own offset, so the first byte copied reveals the starting vertex: 8 for
    // vertex 1, 24 for vertex 3.
    for (int i = 0; i < 32; ++i) FakeVertices::data[i] = uint8_t(i);
    g_BufferGraphics.vertexBufferGet = FakeVertices::Get;
    g_BufferGraphics.vertexFormatStride = FakeVertices::Stride;
    Value vb = buftest::Ref(0x8000002, 2);

    Value whole = Call("buffer_create_from_vertex_buffer", {vb, eBuffer_Format_Fixed, 1});
    ASSERT_NE(Of(whole), nullptr);
    EXPECT_EQ(Of(whole)->m_size, 32u);
    EXPECT_EQ(Of(whole)->m_usedSize, 32u);
    // All 32 bytes count as used, but the position stays at 0, ready for reading from the start.
    EXPECT_EQ(Of(whole)->m_position, 0u);

    // Only one vertex is left from start 3, so the 10 requested shrink to 8 bytes. Too large a
    // count is trimmed, while a start of 4 or a count of 0 raises an error.
    Value part = Call("buffer_create_from_vertex_buffer_ext", {vb, eBuffer_Format_Grow, 1, 3, 10});  // cut to 1
    EXPECT_EQ(Of(part)->m_size, 8u);
    EXPECT_EQ(Of(part)->m_pData[0], 24);
    EXPECT_EQ(ErrorOf([&] {
                  Call("buffer_create_from_vertex_buffer_ext", {vb, 1, 1, 4, 1});
              }),
              "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.");
    EXPECT_EQ(ErrorOf([&] {
                  Call("buffer_create_from_vertex_buffer_ext", {vb, 1, 1, 0, 0});
              }),
              "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.");
    EXPECT_EQ(ErrorOf([&] {
                  Call("buffer_create_from_vertex_buffer", {buftest::Ref(0x8000002, 3), 1, 1});
              }),
              "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.");

    Value dest = Create(0);
    // Two vertices from vertex 1 are 16 bytes, written at offset 4, so the empty buffer grows to
    // 20.
    Call("buffer_copy_from_vertex_buffer", {vb, 1, 2, dest, 4});
    EXPECT_EQ(Of(dest)->m_size, 20u);
    EXPECT_EQ(Of(dest)->m_pData[4], 8);

    FakeVertices::frozen = true;
    EXPECT_EQ(ErrorOf([&] {
                  Call("buffer_create_from_vertex_buffer", {vb, 1, 1});
              }),
              "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.");
    EXPECT_EQ(ErrorOf([&] {
                  Call("buffer_copy_from_vertex_buffer", {vb, 0, 1, dest, 0});
              }),
              "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer.");
    // TearDown does not touch this flag, so it has to be cleared here or later uses of the fake
    // would be refused.
    FakeVertices::frozen = false;

}

TEST_F(BufferFunctions, SurfaceBuiltins_MissingSurface) {
    // No graphics back end surface: the three checked built-ins raise, while
    // buffer_set_surface_depth answers false as the upload would.
    Value dest = Create(64);
    Value missing = buftest::Ref(0x8000004, 1);
    for (const char* name : {"buffer_get_surface", "buffer_get_surface_depth", "buffer_set_surface"}) {
        EXPECT_EQ(ErrorOf([&] { Call(name, {dest, missing, 0}); }), "surface does not exist 1") << name;
    }
    Value depth = Call("buffer_set_surface_depth", {dest, missing, 0});
    EXPECT_EQ(depth.v.kind, VALUE_BOOL);
    EXPECT_EQ(depth.Num(), 0);
    // Both the buffer and the surface are bad in this call. The error names the buffer, so it is
    // checked first, and the quiet false applies only to the surface.
    EXPECT_EQ(ErrorOf([&] { Call("buffer_set_surface_depth", {buftest::Ref(0x8000001, 9), missing, 0}); }),
              "Illegal Buffer Index 9");
}

}  // namespace
