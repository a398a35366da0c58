// The Ogg Theora reader against ffmpeg's decoding of the same files
// (tests/platform/data: video_*.ogv and ffmpeg's raw planes video_*.yuv; the
// 4:2:0 file carries a Vorbis track too and has key frames every 4 frames).
#include "platform/theora_reader.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/video_fixtures.h"

namespace {

using kvplatform::TheoraReader;
using videotest::Fixture;
using videotest::kFixtures;
using videotest::ReadData;

// Whether the reader's last frame is frame `index` of ffmpeg's planes.
bool PlanesAre(const TheoraReader& reader, const std::vector<uint8_t>& reference, const Fixture& f, int index) {
    std::vector<uint8_t> planes;
    const size_t at = size_t(index) * f.FrameBytes();
    // The size test against the reference has to come first: std::equal reads planes.size() bytes
    // from reference without a bound of its own, so an index past the last frame gives false here
    // instead of an overrun.
    return reader.CopyPlanes(&planes) && planes.size() == f.FrameBytes() && at + planes.size() <= reference.size() &&
           std::equal(planes.begin(), planes.end(), reference.begin() + ptrdiff_t(at));
}

// Each fixture opened, with ffmpeg's planes of it.
class TheoraReaderFixtures : public ::testing::TestWithParam<Fixture> {
protected:
    void SetUp() override {
        m_reference = ReadData(std::string(GetParam().name) + ".yuv");
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so the tests use m_reader
        // without checking again that it opened.
        ASSERT_TRUE(m_reader.OpenFile(videotest::DataPath(std::string(GetParam().name) + ".ogv").c_str(), &error))
            << error;
    }
    // Each test gets its own fixture object, so the reader starts at frame 0 however far another
    // test has played.
    TheoraReader m_reader;
    std::vector<uint8_t> m_reference;
};

TEST_P(TheoraReaderFixtures, FramesMatchFfmpegPlanes) {
    const Fixture& f = GetParam();
    const TheoraReader::Info& info = m_reader.info();
    EXPECT_EQ(info.width, f.width);
    EXPECT_EQ(info.height, f.height);
    EXPECT_EQ(info.chromaShiftX, f.shiftX);
    EXPECT_EQ(info.chromaShiftY, f.shiftY);
    EXPECT_DOUBLE_EQ(info.framesPerSecond, f.fps);
    EXPECT_EQ(info.frameCount, f.frames);
    // Fatal, unlike the checks above, because the frame loop finds its planes by multiplying the
    // index by FrameBytes(); with a reference of another length each comparison would fail for the
    // same reason.
    ASSERT_EQ(size_t(f.frames) * f.FrameBytes(), m_reference.size());
    EXPECT_DOUBLE_EQ(m_reader.DurationSeconds(), f.frames / f.fps);

    std::vector<uint8_t> rgba(size_t(f.width) * f.height * 4);
    for (int i = 0; i < info.frameCount; ++i) {
        // Asked before the decode: the index is that of the frame the next call gives, while
        // PlanesAre below looks at the frame just given.
        EXPECT_EQ(m_reader.NextFrameIndex(), i);
        ASSERT_TRUE(m_reader.NextFrame(rgba.data())) << "frame " << i;
        EXPECT_TRUE(PlanesAre(m_reader, m_reference, f, i)) << f.name << " frame " << i;
    }
    // Past the last frame the reader reports the end; it neither repeats a frame nor wraps to the
    // start.
    EXPECT_FALSE(m_reader.NextFrame(rgba.data()));
}

// Every frame reached by a seek is the frame of a plain decode (the 4:2:0
// file's frames 5-7 and 9-11 need their key frame and the frames after it).
TEST_P(TheoraReaderFixtures, SeekGivesTheSameFrames) {
    const int frames = GetParam().frames;
    // The order mixes jumps back and forth, so a seek can't lean on the position the last one
    // left. With 12 frames the targets are 11, 0, 7, 2, 52 and -3, and the last two clamp to 11
    // and 0.
    for (int target : {frames - 1, 0, frames / 2 + 1, 2, frames + 40, -3}) {
        ASSERT_TRUE(m_reader.SeekToFrame(target));
        const int expected = std::clamp(target, 0, frames - 1);
        EXPECT_EQ(m_reader.NextFrameIndex(), expected);
        // With no RGBA buffer the frame is still decoded, and its planes can be copied out
        // afterwards.
        ASSERT_TRUE(m_reader.NextFrame(nullptr));
        EXPECT_TRUE(PlanesAre(m_reader, m_reference, GetParam(), expected)) << "seek to " << target;
    }
}

// Cuts the six characters of "video_" from the name, so video_420 runs as
// Formats/...SeekGivesTheSameFrames/420.
INSTANTIATE_TEST_SUITE_P(Formats, TheoraReaderFixtures, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) { return std::string(info.param.name).substr(6); });

// BT.601 video range: within rounding and chroma placement of ffmpeg's own
// conversion of the first frame.
TEST(TheoraReader, RgbaMatchesFfmpegConversion) {
    const std::vector<uint8_t> reference = ReadData("video_420_frame0.rgba");
    TheoraReader reader;
    std::string error;
    ASSERT_TRUE(reader.OpenFile(videotest::DataPath("video_420.ogv").c_str(), &error)) << error;
    std::vector<uint8_t> rgba(50 * 38 * 4);
    // Both must be 50 x 38 x 4 = 7600 bytes, since the loop below indexes the two with one
    // counter.
    ASSERT_EQ(rgba.size(), reference.size());
    ASSERT_TRUE(reader.NextFrame(rgba.data()));
    double total = 0;
    int worst = 0;
    for (size_t i = 0; i < rgba.size(); ++i) {
        const int d = std::abs(int(rgba[i]) - int(reference[i]));
        // Every fourth byte is alpha, which must be exactly opaque; no tolerance applies to it.
        if (i % 4 == 3) {
            EXPECT_EQ(rgba[i], 255);
        }
        total += d;
        worst = std::max(worst, d);
    }
    // The mean catches a small shift over the whole picture, the maximum a few badly wrong pixels
    // that the mean would hide.
    EXPECT_LT(total / double(rgba.size()), videotest::kRgbaMeanTolerance);
    EXPECT_LE(worst, videotest::kRgbaMaxTolerance);
}

// ---- made-up streams --------------------------------------------------------------------

// Bits written most significant first.
class BitWriter {
public:
    // A zero byte is added only when the last one is full, so bits not yet written stay 0. Put(32,
    // 6) and then Put(6, 5) give 100000 00110, stored as 0x80 0xC0. Fields need not end on a byte,
    // and only the low `bits` bits of value are used.
    void Put(uint32_t value, int bits) {
        for (int b = bits - 1; b >= 0; --b) {
            if (m_bit == 0) m_bytes.push_back(0);
            if ((value >> b) & 1) m_bytes.back() |= uint8_t(0x80 >> m_bit);
            m_bit = (m_bit + 1) & 7;
        }
    }
    std::vector<uint8_t> m_bytes;

private:
    // Next free bit of the last byte, counted from its top; 0 means that a new byte must be
    // started.
    int m_bit = 0;
};

// A Theora identification header for a frame of mbw x mbh macroblocks, the
// picture the whole frame.
std::vector<uint8_t> IdentHeader(uint32_t mbw, uint32_t mbh) {
    BitWriter w;
    // The packet type byte 0x80 and the codec name are what mark a packet as Theora's first
    // header.
    for (char c : std::string("\x80theora")) w.Put(uint8_t(c), 8);
    w.Put(3, 8), w.Put(2, 8), w.Put(1, 8);
    w.Put(mbw, 16), w.Put(mbh, 16);
    // Picture size in pixels, 16 to a macroblock, with both offsets 0. 1025 macroblocks give 16400
    // pixels, 1024 give 16384.
    w.Put(mbw * 16, 24), w.Put(mbh * 16, 24), w.Put(0, 8), w.Put(0, 8);
    w.Put(25, 32), w.Put(1, 32);
    w.Put(1, 24), w.Put(1, 24);
    w.Put(0, 8), w.Put(0, 24);
    // These four fields make 16 bits, so the header ends on a whole byte, 42 in all.
    w.Put(32, 6), w.Put(6, 5), w.Put(0, 2), w.Put(0, 3);
    return w.m_bytes;
}

// One logical stream holding the packets, each page flushed.
std::vector<uint8_t> OggOf(const std::vector<std::vector<uint8_t>>& packets) {
    ogg_stream_state stream;
    ogg_stream_init(&stream, 7);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < packets.size(); ++i) {
        ogg_packet p{};
        // libogg's packet field isn't const, but ogg_stream_packetin copies the bytes and leaves
        // the source alone.
        p.packet = const_cast<unsigned char*>(packets[i].data());
        p.bytes = long(packets[i].size());
        // The first packet opens the stream and the last closes it; a lone packet does both.
        p.b_o_s = i == 0;
        p.e_o_s = i + 1 == packets.size();
        p.packetno = ogg_int64_t(i);
        ogg_stream_packetin(&stream, &p);
        ogg_page page;
        // Flushing forces a page out even when it is far from full; ogg_stream_pageout could hold
        // back a packet this short. The page points into the stream's own storage, so it is copied
        // before the next call.
        while (ogg_stream_flush(&stream, &page)) {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
    }
    ogg_stream_clear(&stream);
    return out;
}

TEST(TheoraReader, RefusesWhatIsNotAPlayableStream) {
    const std::vector<uint8_t> fixture = ReadData("video_420.ogv");
    const std::vector<uint8_t> vorbisOnly = OggOf({{0x01, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0}});
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int maxSide;
        const char* error;
    } cases[] = {
        {"empty", {}, kvplatform::kTheoraMaxSide, "no Theora stream"},
        {"not Ogg", std::vector<uint8_t>(5000, 0x5a), kvplatform::kTheoraMaxSide, "no Theora stream"},
        {"no video track", vorbisOnly, kvplatform::kTheoraMaxSide, "no Theora stream"},
        {"one side past 16384", OggOf({IdentHeader(1025, 1)}), kvplatform::kTheoraMaxSide, "unsupported"},
        {"16384 a side, headers missing", OggOf({IdentHeader(1024, 1024)}), kvplatform::kTheoraMaxSide,
         "incomplete"},
        {"past the reader's limit", fixture, 32, "unsupported"},
        {"headers cut", std::vector<uint8_t>(fixture.begin(), fixture.begin() + 200), kvplatform::kTheoraMaxSide,
         "incomplete"},
    };
    // The size cases sit on both sides of the limit: 16400 pixels is refused for its size, while
    // 16384 passes that check and fails only for want of the other headers. The fixture, 50 x 38,
    // is fine by default and refused with a limit of 32.
    for (const auto& c : cases) {
        TheoraReader reader(c.maxSide);
        std::string error;
        EXPECT_FALSE(reader.OpenMemory(c.bytes.data(), c.bytes.size(), &error)) << c.what;
        // Looks for a part of the message only, so its wording may change around the key words.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
    TheoraReader reader;
    std::string error;
    EXPECT_FALSE(reader.OpenFile("/nonexistent/video.ogv", &error));
    EXPECT_FALSE(error.empty());
}

// A file cut short plays the frames it still holds, each as ffmpeg decodes it.
TEST(TheoraReader, CutFileGivesItsWholeFrames) {
    const std::vector<uint8_t> fixture = ReadData("video_420.ogv");
    const std::vector<uint8_t> reference = ReadData("video_420.yuv");
    const std::vector<uint8_t> cut(fixture.begin(), fixture.begin() + 8000);  // 4 whole frames
    TheoraReader reader;
    std::string error;
    ASSERT_TRUE(reader.OpenMemory(cut.data(), cut.size(), &error)) << error;
    const int frames = reader.info().frameCount;
    // Without this a count of 0 would skip the loop and the test would pass having compared
    // nothing.
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 12);
    for (int i = 0; i < frames; ++i) {
        ASSERT_TRUE(reader.NextFrame(nullptr));
        // The reference belongs to video_420, so that fixture has to stay first in kFixtures.
        EXPECT_TRUE(PlanesAre(reader, reference, kFixtures[0], i)) << "frame " << i;
    }
    // The frame the cut runs through must not come out as a damaged one.
    EXPECT_FALSE(reader.NextFrame(nullptr));
}

}  // namespace
