// Script values serialised into buffers and read back.
#include "runtime/buffer/buffer_serial.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/buffer_test_support.h"
#include "tests/support/loaded_game.h"

using buftest::Value;

namespace {

class BufferSerial : public testing::Test {
protected:
    // The variable tables and the slot names of a game, as the loader makes them.
    void SetUp() override { ASSERT_TRUE(kvtest::LoadGame()); }
    void TearDown() override {
        kvtest::UnloadGame();
        Code_Variable_Shutdown();
    }
};

TEST_F(BufferSerial, Int32_KindThenValue) {
    Buffer_Standard b(0, eBuffer_Format_Grow, 1);
    BufferSerialStream out(&b);
    RValue seven;
    seven.v64 = 0;
    seven.v32 = 7;
    seven.flags = 0;
    seven.kind = VALUE_INT32;
    ASSERT_TRUE(seven.Serialise(&out));
    EXPECT_EQ(b.m_usedSize, 8u);
    EXPECT_EQ(buftest::Hex(b.m_pData, 8), "0700000007000000");

    b.Seek(eBuffer_Start, 0);
    BufferSerialStream in(&b);
    Value back;
    ASSERT_TRUE(back.v.DeSerialise(&in));
    EXPECT_EQ(back.Kind(), VALUE_INT32);
    EXPECT_EQ(back.v.v32, 7);
}

TEST_F(BufferSerial, AlignmentPlacesEachItem) {
    Buffer_Standard b(0, eBuffer_Format_Grow, 8);
    BufferSerialStream out(&b);
    Value text("hi"), real(2.5);
    ASSERT_TRUE(text.v.Serialise(&out));
    ASSERT_TRUE(real.v.Serialise(&out));
    // kind 1 at 0, "hi\0" at 8, kind 0 at 16, the double at 24
    EXPECT_EQ(b.m_usedSize, 32u);
    EXPECT_EQ(std::memcmp(b.m_pData + 8, "hi", 3), 0);

    b.Seek(eBuffer_Start, 0);
    BufferSerialStream in(&b);
    Value t, r;
    ASSERT_TRUE(t.v.DeSerialise(&in));
    ASSERT_TRUE(r.v.DeSerialise(&in));
    EXPECT_EQ(t.Text(), "hi");
    EXPECT_EQ(r.Real(), 2.5);
    EXPECT_EQ(in.BytesRemaining(), 0u);
    Value past;
    EXPECT_FALSE(past.v.DeSerialise(&in));
}

TEST_F(BufferSerial, TruncatedTextIsRefused) {
    Buffer_Standard b(8, eBuffer_Format_Fixed, 1);
    std::memcpy(b.m_pData, "\x01\0\0\0abcd", 8);  // a string kind whose text has no end
    BufferSerialStream in(&b);
    Value v;
    EXPECT_FALSE(v.v.DeSerialise(&in));
    EXPECT_EQ(v.Kind(), VALUE_UNDEFINED);
}

}  // namespace
