// Game inputs, the bit streams and the delta encoding: bit order, the three
// forms and their index widths, agreement with the Python encoder, long
// runs, stepping over inputs, and streams from outside that must be refused.
#include "runtime/rollback/lib/game_input.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/rollback/lib/rollback_oracle.h"

namespace {

// The byte count becomes the input's size, and init asserts that it lies between 1 and 30.
GameInput Input(std::vector<uint8_t> bytes) {
    GameInput input;
    input.init(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    return input;
}

// The encoding of `input` against `reference` as 0/1 in stream order.
std::string Encoded(const GameInput& input, const GameInput& reference) {
    // The 512 bits are ample: a 30-byte input sent whole takes 1 + 2 + 240 = 243.
    unsigned char buffer[64] = {};
    BitVectorWriter writer(buffer, sizeof buffer * 8);
    GameInputCompressor::EncodeGameInput(input, reference, writer);
    std::string bits;
    // Stream bit i is bit i % 8 of byte i / 8, counted from the least significant, so numbers
    // appear in the string with their lowest bit first.
    for (uint32_t i = 0; i < writer.GetOffset(); ++i) bits += (buffer[i / 8] >> (i % 8)) & 1 ? '1' : '0';
    return bits;
}

TEST(RollbackBitVector, WritesLeastSignificantBitFirstAndReadsBack) {
    // Starts as all ones, so a writer that only sets bits and never clears them would be caught.
    unsigned char buffer[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    BitVectorWriter writer(buffer, 32);
    writer.Write(5, 3);
    EXPECT_EQ(buffer[0] & 7, 0b101);
    writer.Write(0xAB, 8);  // straddles bytes 0 and 1
    // Zero bits wide: nothing is written and the offset stays, which is why the total is 3 + 8 + 0
    // + 1 = 12.
    writer.Write(0, 0);
    writer.Write(1, 1);
    EXPECT_EQ(writer.GetOffset(), 12u);
    BitVectorReader reader(buffer, writer.GetOffset());
    EXPECT_EQ(reader.Read(3), 5);
    EXPECT_EQ(reader.Read(8), 0xAB);
    EXPECT_EQ(reader.Read(0), 0);
    EXPECT_EQ(reader.Read(1), 1);
    EXPECT_FALSE(reader.Failed());
    // The reader's limit is 12 bits, not the buffer's 32. A read beyond it gives 0, so only
    // Failed() tells this from a real 0.
    EXPECT_EQ(reader.Read(1), 0);  // past the end
    EXPECT_TRUE(reader.Failed());
}

TEST(RollbackGameInputEncoding, FormsAndLengthsOfTheEdgeCases) {
    struct Case {
        const char* what;
        std::vector<uint8_t> reference, input;
        size_t bits;
        int form;  // -1: unchanged
    };
    std::vector<uint8_t> big(30, 0x11), bigChanged = big;
    // Three bits change inside one byte. Sent as a byte that costs 1 + 2 + (1 + 8 + 8) + 1 = 21
    // bits, as single bits 1 + 2 + 3 * (1 + 8 + 1) + 1 = 34, and whole 243, so the byte form is
    // expected.
    bigChanged[20] ^= 0x07;
    const std::vector<Case> cases = {
        {"equal", {1, 2}, {1, 2}, 1, -1},
        {"2 bytes, one bit", {0, 0}, {0, 0x10}, 10, 0},
        {"4 bytes, all bits flipped", {0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}, 35, 2},
        {"30 bytes, one byte in three bits", big, bigChanged, 21, 1},
        {"16 bytes use 4-bit byte indexes",
         std::vector<uint8_t>(16, 0),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF},
         1 + 2 + 2 * (1 + 4 + 8) + 1,
         1},
        {"17 bytes use 8-bit byte indexes",
         std::vector<uint8_t>(17, 0),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF},
         1 + 2 + 2 * (1 + 8 + 8) + 1,
         1},
        {"3 bytes use 8-bit positions", {0, 0, 0}, {0, 0, 1}, 1 + 2 + (1 + 8 + 1) + 1, 0},
    };
    // Index widths are 4 or 8 bits. Two bytes have 16 bit positions, which fit in 4 bits; three
    // bytes have 24 and need 8. For byte indexes the change falls between 16 and 17 bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bits = Encoded(Input(c.input), Input(c.reference));
        EXPECT_EQ(bits.size(), c.bits);
        if (c.form >= 0) {
            // The form number follows the flag, lowest bit first: form 1 reads "10" and form 2
            // "01". An unchanged input is the flag alone and has no form to look at.
            EXPECT_EQ(bits.substr(1, 2), c.form == 0 ? "00" : c.form == 1 ? "10" : "01");
        }
    }
    // The bits form's body for the 2-byte case: {1, position 12 in 4 bits, 1}, then 0.
    EXPECT_EQ(Encoded(Input({0, 0x10}), Input({0, 0})),
              "1"
              "00"
              "1"
              "0011"
              "1"
              "0");
}

TEST(RollbackGameInputEncoding, MatchesThePythonEncoderOnRandomInputs) {
    // A fixed seed gives the same inputs on each run, so a mismatch can be repeated.
    std::mt19937 rng(90);
    std::vector<std::string> lines, ours;
    for (int n = 0; n < 3000; ++n) {
        const int size = int(rng() % 30) + 1;
        std::vector<uint8_t> reference(static_cast<size_t>(size));
        std::vector<uint8_t> input;
        for (auto& b : reference) b = uint8_t(rng());
        input = reference;
        const int mode = int(rng() % 4);  // a few bits, a few bytes, everything, nothing
        // The 1000 only has to be above zero, since mode 2 rewrites everything once and breaks
        // out. In mode 0 a bit may be hit twice and flip back, so some inputs end up equal to
        // their reference.
        const int changes = mode == 0 ? int(rng() % 4) + 1 : mode == 1 ? int(rng() % 6) + 1 : mode == 2 ? 1000 : 0;
        for (int k = 0; k < changes; ++k) {
            if (mode == 1) {
                input[rng() % size_t(size)] = uint8_t(rng());
            } else if (mode == 2) {
                for (auto& b : input) b = uint8_t(rng());
                break;
            } else {
                const unsigned p = rng() % unsigned(size * 8);
                input[p / 8] ^= uint8_t(1u << (p % 8));
            }
        }
        // One line per case: size, reference, input. The inputs are gathered first so that one
        // call of the oracle answers them all, in the same order.
        lines.push_back(std::to_string(size) + " " + rbtest::Hex(reference.data(), reference.size()) + " " +
                        rbtest::Hex(input.data(), input.size()));
        ours.push_back(Encoded(Input(input), Input(reference)));
    }
    const std::vector<std::string> theirs = rbtest::RunOracle("encode", lines);
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], theirs[i]) << lines[i];
}

// A run of encodings back to back, each against the one before, longer than
// 2048 bits: decoding in place returns each input in turn; stepping over them
// with apply off consumes the same bits and leaves the record alone.
TEST(RollbackGameInputEncoding, LongRunsDecodeInTurnAndStepOverWithApplyOff) {
    std::mt19937 rng(7);
    // 16 and 17 lie on the two sides of the change in byte index width, 1 and 30 are the smallest
    // and largest sizes.
    for (int size : {1, 2, 9, 16, 17, 30}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> buffer(4096);
        BitVectorWriter writer(buffer.data(), buffer.size() * 8);
        std::vector<GameInput> inputs;
        GameInput previous;
        // The sender starts from an all-zero input, and the receivers below must start from the
        // same one, or the first difference would be applied to the wrong bits.
        previous.init(nullptr, size);
        while (writer.GetOffset() < 2500) {
            GameInput next = previous;
            const int flips = int(rng() % 6);
            for (int k = 0; k < flips; ++k) {
                const unsigned p = rng() % unsigned(size * 8);
                next.bits[p / 8] ^= uint8_t(1u << (p % 8));
            }
            // Now and then the whole input is rewritten, so costly changes are mixed with runs of
            // a few flipped bits.
            if (rng() % 5 == 0)
                for (int i = 0; i < size; ++i) next.bits[i] = uint8_t(rng());
            GameInputCompressor::EncodeGameInput(next, previous, writer);
            inputs.push_back(next);
            previous = next;
        }
        GameInput received;
        received.init(nullptr, size);
        GameInput skipped = received;
        BitVectorReader reader(buffer.data(), writer.GetOffset());
        BitVectorReader skipper(buffer.data(), writer.GetOffset());
        for (const GameInput& expected : inputs) {
            // The record is both reference and result: it holds the previous input on entry and
            // the next one on return, which is what chains the run.
            ASSERT_TRUE(GameInputCompressor::DecodeGameInput(received, reader, true));
            // Compares the whole array, so bytes beyond the input's size must agree too.
            ASSERT_EQ(std::memcmp(received.bits, expected.bits, sizeof received.bits), 0);
            ASSERT_TRUE(GameInputCompressor::DecodeGameInput(skipped, skipper, false));
            // Checked after each input, because a step of the wrong length would make the next
            // input start in the middle of this one.
            ASSERT_EQ(skipper.GetOffset(), reader.GetOffset());
        }
        EXPECT_EQ(reader.GetOffset(), writer.GetOffset());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(skipped.bits), 30), std::string(30, '\0'));
    }
}

// Streams a peer could send that do not fit the receiving input: refused,
// the input left as it was.
TEST(RollbackGameInputEncoding, RefusesStreamsThatDoNotFitTheInput) {
    // The reader points into `bytes`, so the caller owns the storage and must keep it alive while
    // reading. The extra byte gives even an empty stream a buffer, and the limit is the exact
    // number of bits, so padding isn't taken for data.
    auto stream = [](const std::string& bits, std::vector<unsigned char>& bytes) {
        bytes.assign((bits.size() + 7) / 8 + 1, 0);
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits[i] == '1') bytes[i / 8] |= uint8_t(1u << (i % 8));
        return BitVectorReader(bytes.data(), uint32_t(bits.size()));
    };
    struct Case {
        const char* what;
        int size;
        std::string bits;
    };
    // Indexes are written lowest bit first: 00011000 is 8 + 16 = 24, one past the last position of
    // 3 bytes; 1010 is 1 + 4 = 5; 00101000 is 4 + 16 = 20. The cut full form holds 20 of its 24
    // bits.
    const std::vector<Case> cases = {
        {"empty stream", 2, ""},
        {"ends after the flag", 2, "1"},
        {"ends inside the form", 2, "10"},
        {"bit position 24 of a 3-byte input", 3,
         "1"
         "00"
         "1"
         "00011000"
         "1"
         "0"},
        {"byte index 5 of a 4-byte input", 4,
         "1"
         "10"
         "1"
         "1010"
         "11111111"
         "0"},
        {"byte index 20 of a 17-byte input", 17,
         "1"
         "10"
         "1"
         "00101000"
         "11111111"
         "0"},
        {"full form cut short", 3,
         "1"
         "01"
         "11111111"
         "11111111"
         "1111"},
        {"bits form without its end", 2,
         "1"
         "00"
         "1"
         "0011"
         "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes;
        GameInput input;
        std::vector<uint8_t> original(size_t(c.size), 0x5A);
        input.init(reinterpret_cast<const char*>(original.data()), c.size);
        // A frame number other than the default, so that a decoder resetting it on failure would
        // show.
        input.frame = 3;
        const GameInput before = input;
        BitVectorReader reader = stream(c.bits, bytes);
        EXPECT_FALSE(GameInputCompressor::DecodeGameInput(input, reader, true));
        // In the last case position 12 is valid and is read before the stream runs out, so a
        // change already decoded must not remain in the input either.
        EXPECT_EQ(std::memcmp(&input, &before, sizeof input), 0);
    }
}

TEST(RollbackGameInput, DescribesAndComparesInputs) {
    GameInput input = Input({0x01, 0x80});
    input.generation = 3;
    input.frame = 9;
    char text[128];
    const long left = input.desc(text, sizeof text, true);
    // The highest byte is printed first, each from its top bit down, so {0x01, 0x80} reads
    // 10000000 00000001.
    EXPECT_STREQ(text, "(gen: 3, frame: 9, size: 2, bits: 10000000 00000001)");
    const long header = long(std::string("(gen: 3, frame: 9, size: 2, bits:").size());
    // The return value is the room left in the buffer: 128 - 33 for the header - 18 for two bytes
    // of a space and 8 digits - 1 for the bracket = 76.
    EXPECT_EQ(left, long(sizeof text) - header - 18 - 1);
    input.desc(text, sizeof text, false);
    EXPECT_STREQ(text, "(size:2, bits: 10000000 00000001)");

    GameInput other = input;
    EXPECT_TRUE(input.equal(other, false));
    other.frame = 10;
    EXPECT_FALSE(input.equal(other, false));
    // With true only the bits count and the frame number is ignored.
    EXPECT_TRUE(input.equal(other, true));
    other.bits[1] = 0;
    EXPECT_FALSE(input.equal(other, true));
}

TEST(RollbackGameInputDeathTest, InitChecksTheSize) {
    // The threadsafe style runs the test program anew for each death check instead of continuing
    // in a bare fork, which matters if other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GameInput input;
    input.init(nullptr, 30);
    EXPECT_EQ(input.size, 30);
    // The failing init runs in a child process, so `input` here is untouched and the next check
    // still runs.
    EXPECT_DEATH(input.init(nullptr, 0), "Assertion: new_size @ .*game_input\\.cpp:[0-9]+ \\(pid:[0-9]+\\)");
    EXPECT_DEATH(input.init(nullptr, 31),
                 "Assertion: new_size <= GAMEINPUT_MAX_BYTES \\* GAMEINPUT_MAX_PLAYERS @ .*:[0-9]+ \\(pid:[0-9]+\\)");
}

}  // namespace
