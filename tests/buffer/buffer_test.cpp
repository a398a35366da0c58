// The buffer object: alignment, the five types at their ends, the data types,
// peek and poke, raw access, seek, resize, fill, the copy helpers and 16-bit
// floats.
#include "runtime/buffer/buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "tests/support/buffer_test_support.h"
#include "tests/support/loaded_game.h"

using buftest::Value;

namespace {

// Copies raw bytes into a string so that a comparison covers zero bytes too. Nothing is checked
// here: from + n must stay within m_size.
std::string Bytes(const IBuffer& b, int from, int n) {
    return std::string(reinterpret_cast<const char*>(b.m_pData) + from, size_t(n));
}

// A failed ASSERT in SetUp keeps gtest from running the test body, so no test works on a game that
// did not load. TearDown runs even then.
class Buffer : public testing::Test {
protected:
    // The variable tables and the slot names of a game, as the loader makes them.
    void SetUp() override { ASSERT_TRUE(kvtest::LoadGame()); }
    void TearDown() override {
        kvtest::UnloadGame();
        Code_Variable_Shutdown();
    }
};

TEST_F(Buffer, Construct_AlignsDataAndRoundsAlignment) {
    struct Case {
        // The alignment asked for is rounded up to a power of two and kept between 1 and 1024: 0
        // gives 1, 100 gives 128, and 5000 is cut to 1024.
        int asked, got;
    } cases[] = {{0, 1}, {1, 1}, {3, 4}, {5, 8}, {100, 128}, {513, 1024}, {5000, 1024}};
    for (const Case& c : cases) {
        Buffer_Standard b(10, eBuffer_Format_Fixed, c.asked);
        EXPECT_EQ(b.m_alignment, uint32_t(c.got)) << c.asked;
        // The address itself must be a multiple of the alignment, not just the offsets inside the
        // buffer.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.m_pData) % uint32_t(c.got), 0u) << c.asked;
        EXPECT_EQ(b.m_size, 10u);
        EXPECT_EQ(b.m_usedSize, 0u);
    }
    // A negative size counts as 0, and a buffer of size 0 has no data block.
    Buffer_Standard none(-1, eBuffer_Format_Fixed, 1);
    EXPECT_EQ(none.m_size, 0u);
    EXPECT_EQ(none.m_pData, nullptr);
}

TEST_F(Buffer, Write_FixedRefusesWhatDoesNotFit) {
    Buffer_Standard b(4, eBuffer_Format_Fixed, 4);
    Value byte(7), word(9);
    EXPECT_EQ(b.Write(eBuffer_U8, &byte.v), 0);
    EXPECT_EQ(b.Write(eBuffer_U32, &word.v), BUFFER_NO_ROOM);  // would start at 4, the end
    // The refused write has still moved the marker from 1 to the aligned offset 4, while the used
    // size stays at 1.
    EXPECT_EQ(b.m_position, 4u);
    EXPECT_EQ(b.m_usedSize, 1u);

    Buffer_Standard full(8, eBuffer_Format_Fixed, 1);
    Value d(1.5);
    EXPECT_EQ(full.Write(eBuffer_F64, &d.v), 0);
    EXPECT_EQ(full.Write(eBuffer_F64, &d.v), BUFFER_NO_ROOM);
    Value bad(1);
    // Back at the start there is room again, so the error below can only come from the type.
    full.Seek(eBuffer_Start, 0);
    EXPECT_EQ(full.Write(eBuffer_Type(14), &bad.v), BUFFER_BAD_ARGUMENT);
}

TEST_F(Buffer, Write_GrowBufferDoublesAndKeepsContents) {
    Buffer_Standard empty(0, eBuffer_Format_Grow, 1);
    Value byte(1);
    EXPECT_EQ(empty.Write(eBuffer_U8, &byte.v), 0);
    // Doubling 0 would stay at 0, so the first growth goes to 4 bytes.
    EXPECT_EQ(empty.m_size, 4u);

    Buffer_Standard b(6, eBuffer_Format_Grow, 1);
    // These bytes are put in without raising m_usedSize, so finding them after the growth shows
    // that more than the used bytes is carried over.
    std::memcpy(b.m_pData, "abcd", 4);
    b.Seek(eBuffer_Start, 4);
    Value d(2.25);
    EXPECT_EQ(b.Write(eBuffer_F64, &d.v), 0);
    // Eight bytes from position 4 need 12, which is just twice the old 6.
    EXPECT_EQ(b.m_size, 12u);
    EXPECT_EQ(Bytes(b, 0, 4), "abcd");
    EXPECT_EQ(b.m_usedSize, 12u);
    EXPECT_EQ(b.m_position, 12u);
}

TEST_F(Buffer, Write_WrapKeepsStreamAlignmentAcrossTheEnd) {
    // The size is deliberately not a multiple of the alignment, so that aligned offsets fall on
    // other positions after each turn.
    Buffer_Standard b(10, eBuffer_Format_Wrap, 4);
    for (int v : {0x11111111, 0x22222222, 0x33333333}) {
        Value x(v);
        ASSERT_EQ(b.Write(eBuffer_S32, &x.v), 0);
    }
    // bytes 0-3, 4-7, then 8, 9, 0, 1
    EXPECT_EQ(Bytes(b, 0, 10), std::string("\x33\x33\x11\x11\x22\x22\x22\x22\x33\x33", 10));
    EXPECT_EQ(b.m_position, 2u);
    // The phase is what the completed turns add to the position for alignment: one turn of 10
    // bytes, and 10 mod 4 = 2.
    EXPECT_EQ(b.m_alignPhase, 2u);
    EXPECT_EQ(b.m_usedSize, 10u);
    Value next(0x44444444);
    // Position 2 plus phase 2 is 4, already aligned, so nothing is skipped. Judged by the position
    // alone, the write would have moved on to 4.
    ASSERT_EQ(b.Write(eBuffer_S32, &next.v), 0);  // stream offset 12: position 2
    EXPECT_EQ(Bytes(b, 2, 4), "DDDD");
    EXPECT_EQ(b.m_position, 6u);
}

TEST_F(Buffer, Read_FailuresLeaveTheMarker) {
    Buffer_Standard b(0, eBuffer_Format_Fixed, 1);
    Value v;
    EXPECT_EQ(b.Read(eBuffer_U8, &v.v), BUFFER_BAD_ARGUMENT);
    // A failed read still stores a result, the real -3, so whatever the value held before is lost.
    EXPECT_EQ(v.Kind(), VALUE_REAL);
    EXPECT_EQ(v.Real(), -3.0);

    Buffer_Standard short3(3, eBuffer_Format_Fixed, 1);
    // One byte short of a u32: nothing is read in part, and the marker stays at 0.
    EXPECT_EQ(short3.Read(eBuffer_U32, &v.v), BUFFER_BAD_ARGUMENT);
    EXPECT_EQ(v.Real(), -3.0);
    EXPECT_EQ(short3.m_position, 0u);
}

TEST_F(Buffer, ReadBack_EveryTypeAndItsKind) {
    // Integers too large for their type keep the low bits: 300 - 256 = 44, 200 - 256 = -56, 70000
    // - 65536 = 4464 and 40000 - 65536 = -25536. A u32 comes back as int64 because its upper half
    // does not fit an int32. An f32 loses digits of 0.1, hence the expected double(0.1f).
    struct Case {
        eBuffer_Type type;
        double written;
        uint32_t kind;
        double read;
    } cases[] = {
        {eBuffer_U8, 300, VALUE_INT32, 44},
        {eBuffer_S8, 200, VALUE_INT32, -56},
        {eBuffer_U16, 70000, VALUE_INT32, 4464},
        {eBuffer_S16, 40000, VALUE_INT32, -25536},
        {eBuffer_U32, 4294967295.0, VALUE_INT64, 4294967295.0},
        {eBuffer_S32, -7, VALUE_INT32, -7},
        {eBuffer_F16, 0.5, VALUE_REAL, 0.5},
        {eBuffer_F32, 0.1, VALUE_REAL, double(0.1f)},
        {eBuffer_F64, 0.1, VALUE_REAL, 0.1},
        {eBuffer_Bool, 2, VALUE_INT32, 1},
        {eBuffer_U64, 1e15, VALUE_INT64, 1e15},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(16, eBuffer_Format_Fixed, 1);
        Value in(c.written), out;
        ASSERT_EQ(b.Write(c.type, &in.v), 0) << c.type;
        // With alignment 1 no padding is added, so the marker moves by exactly the size of the
        // type.
        EXPECT_EQ(b.m_position, uint32_t(IBuffer::SizeOf(c.type))) << c.type;
        b.Seek(eBuffer_Start, 0);
        ASSERT_EQ(b.Read(c.type, &out.v), 0) << c.type;
        EXPECT_EQ(out.Kind(), c.kind) << c.type;
        // The kind decides which member of the value is valid, so the number has to be fetched
        // from the matching one.
        double got = out.Kind() == VALUE_INT32 ? out.v.v32 : out.Kind() == VALUE_INT64 ? double(out.v.v64) : out.Real();
        EXPECT_EQ(got, c.read) << c.type;
    }
    // u32 0xFFFFFFFF read as s32 is the int32 -1.
    Buffer_Standard b(4, eBuffer_Format_Fixed, 1);
    std::memset(b.m_pData, 0xFF, 4);
    Value out;
    b.Read(eBuffer_S32, &out.v);
    EXPECT_EQ(out.Kind(), VALUE_INT32);
    EXPECT_EQ(out.v.v32, -1);
}

TEST_F(Buffer, Strings_TerminatorAndTextType) {
    Buffer_Standard b(16, eBuffer_Format_Grow, 1);
    Value hello("hello"), text("ab");
    EXPECT_EQ(b.Write(eBuffer_String, &hello.v), 0);
    EXPECT_EQ(b.Write(eBuffer_Text, &text.v), 0);
    // The string takes 5 characters and a NUL, the text just its 2 characters: 6 + 2 = 8.
    EXPECT_EQ(b.m_position, 8u);
    EXPECT_EQ(Bytes(b, 0, 8), std::string("hello\0ab", 8));
    b.Seek(eBuffer_Start, 0);
    // The read ends at the NUL, so "ab" is not part of it. The caller owns the returned memory and
    // frees it with VXFree.
    char* s = b.ReadString();
    EXPECT_STREQ(s, "hello");
    VXFree(s);
    // The last text has no terminator: the read stops at the end and steps
    // one past it.
    b.Seek(eBuffer_Start, 14);
    std::memcpy(b.m_pData + 14, "xy", 2);
    Value out;
    EXPECT_EQ(b.Read(eBuffer_Text, &out.v), 0);
    EXPECT_EQ(out.Text(), "xy");
    EXPECT_EQ(b.m_position, 17u);

    Buffer_Standard n(4, eBuffer_Format_Fixed, 1);
    // A null pointer is accepted and stored as the single character 0x04 with its NUL. The cast
    // selects the overload that takes a C string.
    EXPECT_EQ(n.Write(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(Bytes(n, 0, 2), std::string("\x04\0", 2));
}

TEST_F(Buffer, PeekPoke_BoundsPerType) {
    Buffer_Standard b(16, eBuffer_Format_Fixed, 1);
    Value d(3.5);
    b.Poke(8, eBuffer_F64, &d.v);
    // A poke raises the used size to the end of what it wrote, 8 + 8 = 16, but leaves the marker
    // alone.
    EXPECT_EQ(b.m_usedSize, 16u);
    EXPECT_EQ(b.m_position, 0u);
    Value keep("untouched");
    // Eight bytes from offset 9 would end at 17, one past the buffer. Out of range, Peek leaves
    // the result as it was, unlike Read, which stores -3.
    b.Peek(16 - 7, eBuffer_F64, &keep.v);
    EXPECT_EQ(keep.Text(), "untouched");
    b.Peek(-1, eBuffer_U8, &keep.v);
    EXPECT_EQ(keep.Text(), "untouched");
    Value got;
    b.Peek(8, eBuffer_F64, &got.v);
    EXPECT_EQ(got.Real(), 3.5);

    Value six("abcde");  // 5 characters and NUL
    Buffer_Standard fixed(10, eBuffer_Format_Fixed, 1);
    // Six bytes are needed and five are left. The poke is refused as a whole: no leading
    // characters are stored and the used size stays 0.
    fixed.Poke(10 - 5, eBuffer_String, &six.v);
    EXPECT_EQ(Bytes(fixed, 0, 10), std::string(10, '\0'));
    EXPECT_EQ(fixed.m_usedSize, 0u);

    Buffer_Standard wrap(10, eBuffer_Format_Wrap, 1);
    // The same poke fits a wrap buffer: the characters go to 5 to 9 and the NUL to 0.
    wrap.Poke(10 - 5, eBuffer_String, &six.v);
    EXPECT_EQ(Bytes(wrap, 5, 5), "abcde");
    EXPECT_EQ(wrap.m_pData[0], 0);
    wrap.m_pData[0] = 'z';
    // 15 mod 10 is 5, and the 3.5 is cut to 3 when stored as a byte.
    wrap.Poke(15, eBuffer_U8, &d.v);  // offset taken modulo the size
    EXPECT_EQ(wrap.m_pData[5], 3);
}

TEST_F(Buffer, Bounds_NeverWrapAround32Bits) {
    // Offsets and positions near 2^31 must not pass a bound check by overflow.
    Buffer_Standard b(16, eBuffer_Format_Fixed, 1);
    Value v(1.0), keep("untouched");
    b.Poke(INT_MAX, eBuffer_F64, &v.v);
    // 2147483644 + 4 is 2^31, just past the largest int: a signed sum would turn negative and slip
    // below the limit.
    b.Poke(INT_MAX - 3, eBuffer_U32, &v.v);
    EXPECT_EQ(b.m_usedSize, 0u);
    b.Peek(INT_MAX, eBuffer_F64, &keep.v);
    EXPECT_EQ(keep.Text(), "untouched");

    b.Seek(eBuffer_Start, INT_MAX);
    b.Seek(eBuffer_Relative, INT_MAX);
    // The marker is unsigned: two steps of 2147483647 reach 4294967294, and the third would go
    // past 2^32.
    b.Seek(eBuffer_Relative, INT_MAX);  // clamps at the top instead of wrapping to 0
    EXPECT_EQ(b.m_position, UINT32_MAX);
    // One more byte from here would give an end offset of 0 in 32 bits. All three ways of writing
    // have to refuse it; the raw one reports 0 bytes instead of an error code.
    EXPECT_EQ(b.Write(eBuffer_U8, &v.v), BUFFER_NO_ROOM);
    EXPECT_EQ(b.WriteArray(eBuffer_U8, reinterpret_cast<const unsigned char*>("x"), 1), BUFFER_NO_ROOM);
    EXPECT_EQ(b.Write("x", 1, 1), 0u);
    EXPECT_EQ(b.m_usedSize, 0u);

    Buffer_Standard grow(4, eBuffer_Format_Grow, 1);
    grow.Seek(eBuffer_Start, INT_MAX - 2);
    // The end, 2147483645 + 8, is beyond what an int can hold, so the buffer neither grows nor
    // writes.
    EXPECT_EQ(grow.Write(eBuffer_F64, &v.v), BUFFER_BAD_ARGUMENT);  // beyond the largest size
    EXPECT_EQ(grow.m_size, 4u);
    EXPECT_EQ(grow.Write("12345678", 1, 8), 0u);
    EXPECT_EQ(grow.m_size, 4u);
}

TEST_F(Buffer, RawAccess_WrapsAndCuts) {
    Buffer_Standard wrap(8, eBuffer_Format_Wrap, 1);
    wrap.Seek(eBuffer_Start, 6);
    // A and B go to 6 and 7, then C, D and E to 0 to 2, which leaves the marker at 3.
    EXPECT_EQ(wrap.Write("ABCDE", 1, 5), 5u);
    EXPECT_EQ(Bytes(wrap, 0, 8), std::string("CDE\0\0\0AB", 8));
    EXPECT_EQ(wrap.m_position, 3u);
    // Once a write has passed the end, the whole buffer counts as used, although just five bytes
    // were written.
    EXPECT_EQ(wrap.m_usedSize, 8u);
    char out[5] = {};
    wrap.Seek(eBuffer_Start, 6);
    EXPECT_EQ(wrap.Read(out, 1, 5), 5u);
    EXPECT_EQ(std::string(out, 5), "ABCDE");

    Buffer_Standard fixed(4, eBuffer_Format_Fixed, 1);
    fixed.Seek(eBuffer_Start, 2);
    // Two elements of two bytes are asked for and two bytes fit. The result counts bytes, not
    // elements.
    EXPECT_EQ(fixed.Write("wxyz", 2, 2), 2u);  // cut to the room left
    EXPECT_EQ(fixed.m_position, 4u);
    fixed.Seek(eBuffer_Start, 1);
    EXPECT_EQ(fixed.Read(out, 1, 5), 3u);

    Buffer_Standard grow(2, eBuffer_Format_Grow, 1);
    EXPECT_EQ(grow.Write("hello", 1, 5), 5u);
    EXPECT_EQ(grow.m_size, 5u);  // raw writes resize exactly

    EXPECT_EQ(fixed.WriteArray(eBuffer_U16, reinterpret_cast<const unsigned char*>("x"), 1), BUFFER_WRONG_TYPE);
    Buffer_Standard arr(3, eBuffer_Format_Grow, 1);
    EXPECT_EQ(arr.WriteArray(eBuffer_U8, reinterpret_cast<const unsigned char*>("abcd"), 4), 0);
    // Four bytes would do, but WriteArray doubles 3 to 6, where a raw Write would have stopped at
    // 4.
    EXPECT_EQ(arr.m_size, 6u);  // twice the size
}

TEST_F(Buffer, Seek_BasesAndWrapPhase) {
    Buffer_Standard grow(16, eBuffer_Format_Grow, 1);
    grow.m_usedSize = 3;
    EXPECT_EQ(grow.Seek(eBuffer_End, 0), 16);  // the capacity, not the used size
    // From the end the offset is subtracted: 16 - 20 lies before the start and becomes 0.
    EXPECT_EQ(grow.Seek(eBuffer_End, 20), 0);
    EXPECT_EQ(grow.Seek(eBuffer_Relative, -100), 0);
    EXPECT_EQ(grow.Seek(eBuffer_Start, -5), 0);
    EXPECT_EQ(grow.Seek(eBuffer_Start, 40), 40);  // no upper clamp
    // An unknown base leaves the marker where it was.
    EXPECT_EQ(grow.Seek(eBuffer_Seek(7), 3), 40);

    Buffer_Standard wrap(10, eBuffer_Format_Wrap, 4);
    wrap.Seek(eBuffer_Start, 8);
    // 8 + 4 = 12 is position 2 after one turn of 10 bytes, and that turn adds 10 mod 4 = 2 to the
    // phase.
    EXPECT_EQ(wrap.Seek(eBuffer_Relative, 4), 2);  // passed the end once
    EXPECT_EQ(wrap.m_alignPhase, 2u);
    EXPECT_EQ(wrap.Seek(eBuffer_Relative, -4), 8);  // and back
    EXPECT_EQ(wrap.m_alignPhase, 0u);
    // 8 - 35 = -27, and three turns of 10 bring it back into range at 3.
    EXPECT_EQ(wrap.Seek(eBuffer_Relative, -35), 3);  // three turns back
    EXPECT_EQ(wrap.m_alignPhase, 2u);                // -30 mod 4
}

TEST_F(Buffer, Resize_KeepsBytesAndResetsAPositionPastTheEnd) {
    Buffer_Standard b(8, eBuffer_Format_Fixed, 8);
    std::memcpy(b.m_pData, "abcdefgh", 8);
    b.m_usedSize = 8;
    b.Seek(eBuffer_Start, 5);
    b.Resize(2);
    // A marker past the new end goes to 0, not to the new end at 2. The used size, however, is cut
    // to the new size.
    EXPECT_EQ(b.m_position, 0u);
    EXPECT_EQ(b.m_usedSize, 2u);
    EXPECT_EQ(Bytes(b, 0, 2), "ab");
    b.Resize(6);
    // The bytes gained by growing are zero; the old "cdefgh" does not reappear.
    EXPECT_EQ(Bytes(b, 0, 6), std::string("ab\0\0\0\0", 6));
    // Resizing must keep the alignment of 8 for the data address as well.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.m_pData) % 8, 0u);
    // A negative size is ignored and the buffer keeps its 6 bytes.
    b.Resize(-1);
    EXPECT_EQ(b.m_size, 6u);
}

TEST_F(Buffer, Fill_ElementsGapsAndStride) {
    Buffer_Standard b(12, eBuffer_Format_Fixed, 4);
    std::memset(b.m_pData, 0xEE, 12);
    Value v(0x0102);
    // The range covers offsets 1 to 8. The first multiple of 4 in it is 4, where 0x0102 is stored
    // low byte first; an element at 8 would need byte 9, outside the range.
    b.Fill(1, 8, eBuffer_U16, &v.v, -1, true);
    // zeroes 1-3, writes 4-5, zeroes 6-7, nothing at 8
    EXPECT_EQ(Bytes(b, 0, 10), std::string("\xEE\0\0\0\x02\x01\0\0\xEE\xEE", 10));
    // Fill works by offset and does not move the marker.
    EXPECT_EQ(b.m_position, 0u);

    Buffer_Standard s(10, eBuffer_Format_Fixed, 1);
    std::memset(s.m_pData, 0xEE, 10);
    Value byte(7);
    // Elements start at 0, 3 and 6. A fourth at 9 would have room for just one byte, so byte 9
    // keeps its old value and the used size ends at 9.
    s.Fill(0, 10, eBuffer_U32, &byte.v, 3, false);  // 3 of 4 bytes every 3
    EXPECT_EQ(Bytes(s, 0, 10), std::string("\x07\0\0\x07\0\0\x07\0\0\xEE", 10));
    EXPECT_EQ(s.m_usedSize, 9u);

    Buffer_Standard w(6, eBuffer_Format_Wrap, 1);
    w.Fill(4, 4, eBuffer_U8, &byte.v, -1, true);  // 4, 5, 0, 1
    EXPECT_EQ(Bytes(w, 0, 6), std::string("\x07\x07\0\0\x07\x07", 6));
    // Passing the end marks the whole buffer as used, as with Write.
    EXPECT_EQ(w.m_usedSize, 6u);
}

TEST_F(Buffer, CopyMemoryToBuffer_EndsAndWraps) {
    const unsigned char src[] = "0123456789";
    Buffer_Standard fixed(4, eBuffer_Format_Fixed, 1);
    // After the destination and the source with its length come the source offset, the size (-1
    // for the rest) and the destination offset. A destination offset at the end gives -1, and so
    // does a source offset at the end in the next call.
    EXPECT_EQ(IBuffer::CopyMemoryToBuffer(&fixed, src, 10, 0, -1, 4, false, false, false), -1);
    EXPECT_EQ(IBuffer::CopyMemoryToBuffer(&fixed, src, 10, 10, -1, 0, false, false, false), -1);
    // The result is the offset after the last byte written: 1 + 3 = 4, with the source cut to the
    // room left.
    EXPECT_EQ(IBuffer::CopyMemoryToBuffer(&fixed, src, 10, 2, -1, 1, false, false, false), 4);
    EXPECT_EQ(Bytes(fixed, 0, 4), std::string("\0"
                                              "234",
                                              4));
    EXPECT_EQ(fixed.m_usedSize, 4u);

    Buffer_Standard wrap(4, eBuffer_Format_Wrap, 1);
    // Six bytes go into four, so the last two, '2' and '3', overwrite the '8' and '9' written
    // first.
    IBuffer::CopyMemoryToBuffer(&wrap, src, 10, 8, 6, 3, false, true, true);  // 8 9 0 1 2 3 from 3
    EXPECT_EQ(Bytes(wrap, 0, 4), "3012");                                     // 3:'8' 0:'9' 1:'0' 2:'1' 3:'2' 0:'3'

    Buffer_Standard grow(0, eBuffer_Format_Grow, 1);
    // Five bytes from offset 2 end at 7, and the buffer grows to exactly that.
    EXPECT_EQ(IBuffer::CopyMemoryToBuffer(&grow, src, 10, 0, 5, 2, true, false, false), 7);
    EXPECT_EQ(grow.m_size, 7u);

    unsigned char dest[4] = {};
    // Here a source offset past the end is moved to the last byte instead of being refused, and
    // the result is the number of bytes copied.
    EXPECT_EQ(IBuffer::CopyMemoryToMemory(dest, 4, src, 10, 50, 2, 0, false, false), 1);  // last byte
    EXPECT_EQ(dest[0], '9');
    EXPECT_EQ(IBuffer::CopyMemoryToMemory(dest, 4, src, 10, 0, 2, 4, false, false), -1);
}

TEST_F(Buffer, Copy_IntoItselfWhileGrowing) {
    Buffer_Standard b(4, eBuffer_Format_Grow, 1);
    std::memcpy(b.m_pData, "abcd", 4);
    b.m_usedSize = 4;
    // Growing may move the data, so a source address taken before it would point to freed memory.
    b.Copy(0, 4, &b, 4, true);  // grows the buffer, whose old bytes are the source
    EXPECT_EQ(b.m_size, 8u);
    EXPECT_EQ(Bytes(b, 0, 8), "abcdabcd");

    Buffer_Standard src(4, eBuffer_Format_Fixed, 1), dest(4, eBuffer_Format_Fixed, 1);
    std::memcpy(src.m_pData, "wxyz", 4);
    src.Copy(0, 4, &dest, 0, true);  // no used bytes: nothing
    EXPECT_EQ(dest.m_usedSize, 0u);
    // Any used byte lets the copy start; with 2 used, -1 still takes all 4 bytes.
    src.m_usedSize = 2;
    src.Copy(0, -1, &dest, 0, true);  // the capacity limits the range, not the used size
    EXPECT_EQ(Bytes(dest, 0, 4), "wxyz");
}

TEST_F(Buffer, Fast_OnlyBytes) {
    Buffer_Fast b(2, eBuffer_Format_Fast, 8);
    Value v(0x1FF), out;
    // Two bytes would fit, so it is the type that is refused.
    EXPECT_EQ(b.Write(eBuffer_U16, &v.v), BUFFER_WRONG_TYPE);
    // 0x1FF is cut to its low byte, 255.
    EXPECT_EQ(b.Write(eBuffer_U8, &v.v), 0);
    EXPECT_EQ(b.Write(eBuffer_U8, &v.v), 0);  // no alignment
    EXPECT_EQ(b.Write(eBuffer_U8, &v.v), BUFFER_NO_ROOM);
    EXPECT_EQ(b.m_usedSize, 2u);
    b.Seek(eBuffer_Start, 0);
    EXPECT_EQ(b.Read(eBuffer_U8, &out.v), 0);
    // A byte read here is a real, whereas Buffer_Standard gives an int32 for the same type.
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_EQ(out.Real(), 255.0);
    b.Seek(eBuffer_Start, 2);
    EXPECT_EQ(b.Read(eBuffer_U8, &out.v), BUFFER_NO_ROOM);
    // A read past the end stores 0, not the -3 of Buffer_Standard.
    EXPECT_EQ(out.Real(), 0.0);
    b.Peek(5, eBuffer_U8, &out.v);
    EXPECT_EQ(out.Real(), 0.0);
}

TEST_F(Buffer, Half_FromFloatCases) {
    // half_from_float takes the bits of a float, not its value; memcpy gets them without a
    // conversion.
    auto half = [](float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return half_from_float(bits);
    };
    EXPECT_EQ(half(1.0f), 0x3C00);
    // 65504 is the largest finite half. 65520 lies midway between it and 65536, the next step, and
    // rounds up to infinity.
    EXPECT_EQ(half(65504.0f), 0x7BFF);
    EXPECT_EQ(half(65520.0f), 0x7C00);
    EXPECT_EQ(half(70000.0f), 0x7C00);
    EXPECT_EQ(half(INFINITY), 0x7C00);
    EXPECT_EQ(half(-0.0f), 0x8000);
    // A NaN stays a NaN and keeps its sign.
    EXPECT_EQ(half(NAN), 0x7E00);
    EXPECT_EQ(half(-NAN), 0xFE00);
    // 2^-24 is the smallest half above zero, a subnormal with only the lowest bit set.
    EXPECT_EQ(half(std::ldexp(1.0f, -24)), 0x0001);
    // -2.5 is -1.25 * 2: sign 0x8000, exponent 15 + 1 = 16 as 0x4000, and fraction 0.25 * 1024 =
    // 0x100.
    EXPECT_EQ(half(-2.5f), 0xC100);
}

TEST_F(Buffer, Half_ToFloatIsExactForEveryPattern) {
    // The counter is wider than 16 bits because a uint16_t would wrap to 0 before reaching the
    // limit and the loop would not end.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        uint32_t bits = half_to_float(uint16_t(h));
        float f;
        std::memcpy(&f, &bits, 4);
        int e = int((h >> 10) & 31), m = int(h & 1023);
        double sign = (h & 0x8000) ? -1.0 : 1.0;
        // Exponent 31 marks infinity when the fraction is 0 and NaN otherwise. These patterns skip
        // the exact comparison, since a NaN equals nothing.
        if (e == 31) {
            EXPECT_TRUE(m ? std::isnan(f) : std::isinf(f)) << h;
            if (m) {
                // The fraction grows from 10 to 23 bits, so the payload of a NaN must move up by
                // 13.
                EXPECT_EQ(bits & 0x7FFFFF, uint32_t(m) << 13) << h;
            }
            continue;
        }
        // With exponent 0 there is no hidden bit, and the value is m * 2^-24. Otherwise the hidden
        // bit adds 1024: for 0x3C00, e is 15 and 1024 * 2^-10 = 1.
        double want = e == 0 ? std::ldexp(m, -24) : std::ldexp(1024 + m, e - 25);
        ASSERT_EQ(double(f), sign * want) << h;
        // The comparison above takes -0.0 and 0.0 as equal, so pattern 0x8000 needs the sign
        // checked separately.
        ASSERT_EQ(std::signbit(f), (h & 0x8000) != 0) << h;
        // Every finite half converts back to itself.
        ASSERT_EQ(half_from_float(bits), h) << h;
    }
}

}  // namespace
