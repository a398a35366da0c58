// Decode streams on files made at test time: WAV files from sox and laid
// out chunk by chunk, Ogg Vorbis from oggenc checked bit for bit against
// oggdec, loop sections with their waypoints, seeks, and hostile or cut
// bytes ending in the readers' error texts.
#include <algorithm>
#include <functional>
#include <tuple>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime/audio/compressed_stream.h"
#include "tests/audio/audio_files.h"
#include "tests/audio/audio_test_support.h"
#include "tests/support/python_oracle.h"

namespace {

using kvtest::OfflineAudio;

// Everything a run of reads gave: the bytes of all buffers joined, and one waypoint list per Read
// call, so waypoints[2] belongs to the third buffer while its bytes are not marked off in the
// joined vector.
struct Drained {
    std::vector<uint8_t> bytes;
    std::vector<std::vector<std::pair<int64_t, int64_t>>> waypoints;  // per buffer
};

// Reads a stream through queue-sized buffers until it ends, fails or
// `maxBuffers` were filled.
Drained Drain(CompressedAudioStream& stream, int maxBuffers = 1 << 20) {
    // A stream that is not open when passed in gives an empty result, so callers check its state
    // themselves.
    Drained d;
    std::vector<uint8_t> block(size_t(BufferQueue::BUFFER_SIZE));
    // The state is tested before a read, not after it, so the read that reaches the end or fails
    // still adds its bytes. The cap matters for a looping stream, which does not run out by
    // itself.
    for (int i = 0; i < maxBuffers && stream.GetState() == CompressedAudioStream::kOpen; ++i) {
        // The same block is refilled on each turn, so its bytes and waypoints must be copied out
        // before the next turn.
        DecodingBuffer buffer(block.data(), int64_t(block.size()), 1);
        stream.Read(buffer);
        // Only the used part is copied: the last buffer is usually part full, and the rest of the
        // block still holds bytes of the read before.
        d.bytes.insert(d.bytes.end(), block.begin(), block.begin() + buffer.GetUsedSize());
        d.waypoints.push_back(buffer.GetWaypoints());
    }
    return d;
}

// Offsets are in bytes and half open, so callers multiply frames by the frame size first. There is
// no range check: from <= to <= v.size() must hold.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t to) {
    return std::vector<uint8_t>(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(to));
}

// A sox file's samples as Python's wave module reads them.
std::vector<uint8_t> WaveFrames(const std::string& path) {
    const std::string out = path + ".frames";
    // The frames travel through a binary file, not through printed text, so no byte is changed on
    // the way to the comparison.
    kvtest::Python("import sys, wave\nw = wave.open(sys.argv[1])\nopen(sys.argv[2], 'wb').write(w.readframes(w.getnframes()))\n",
                   "", {path, out});
    return kvtest::ReadBytes(out);
}

TEST_F(OfflineAudio, WavStreamReadsWhatWaveReads) {
    // The two cases differ in rate, channel count and sample width together. The rate is part of
    // the file name, which keeps their files apart.
    for (const auto& [rate, channels, bits] : std::vector<std::tuple<int, int, int>>{{44100, 2, 16}, {22050, 1, 8}}) {
        const std::string path = kvtest::SoxTone("tone" + std::to_string(rate) + ".wav", rate, channels, bits, 0.5);
        WavFileStream stream(path);
        stream.Open();
        ASSERT_EQ(stream.GetState(), CompressedAudioStream::kOpen) << stream.GetError();
        EXPECT_EQ(stream.GetMetadata().sampleRate, rate);
        EXPECT_EQ(stream.GetMetadata().channels, channels);
        // Half a second is a whole number of frames at both rates (22050 and 11025), so the
        // tolerance only has to cover rounding in the duration.
        EXPECT_NEAR(stream.GetMetadata().duration, 0.5, 1e-3);
        const Drained d = Drain(stream);
        // Drain also stops on a failure, so the end state is checked apart from the bytes.
        EXPECT_EQ(stream.GetState(), CompressedAudioStream::kAtEnd);
        EXPECT_EQ(d.bytes, WaveFrames(path));
        AssetMetadata peeked;
        WavFileStream::PeekMetadata(path.c_str(), &peeked);
        EXPECT_EQ(peeked.sampleRate, rate);
    }
}

// Chunk layouts: what opens, how many bytes it plays, and every error text.
TEST_F(OfflineAudio, WavChunkLayoutsAndErrors) {
    using kvtest::FormatBody;
    using kvtest::WavChunk;
    // 400 bytes at 4 bytes per frame (two 16-bit channels) are the 100 frames expected below. The
    // value 7 differs from the 1s in the trailing chunk, so bytes played from that chunk would
    // show.
    const std::vector<uint8_t> samples(400, 7);
    const WavChunk fmt{"fmt ", FormatBody(1, 2, 44100, 16)};
    const WavChunk data{"data", samples};
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string error;  // empty: it opens
        // Compared only when the file opens; the error cases carry 0.
        int64_t frames;
    };
    // A well-formed image, used only as the base for the next one.
    std::vector<uint8_t> noRiff = kvtest::RiffFile({fmt, data});
    std::vector<uint8_t> smallRiff = noRiff;
    // Bytes 4 to 7 are the little-endian RIFF size. All four are set, which makes it exactly 2,
    // less than the 4-byte form type that has to follow.
    smallRiff[4] = 2;
    smallRiff[5] = smallRiff[6] = smallRiff[7] = 0;
    // The size cases work against 2 channels of 16 bits at 44100 Hz: the right block align is 4,
    // not 3, and the right byte rate is 176400, not 5. The overlong data chunk declares 100000
    // bytes but plays the 400 that are there.
    const std::vector<Case> cases = {
        {"plain", kvtest::RiffFile({fmt, data}), "", 100},
        {"trailing chunk", kvtest::RiffFile({fmt, data, {"LIST", std::vector<uint8_t>(30, 1)}}), "", 100},
        {"18-byte format", kvtest::RiffFile({{"fmt ", FormatBody(1, 2, 44100, 16, 2)}, data}), "", 100},
        {"data first", kvtest::RiffFile({data, {"junk", {1, 2, 3, 4}}, fmt}), "", 100},
        {"data longer than the file", kvtest::RiffFile({fmt, {"data", samples, 100000}}), "", 100},
        {"short", {'R', 'I', 'F', 'F'}, "Failed to read RIFF header\n", 0},
        {"not riff", kvtest::RiffFile({fmt, data}, "WAVE", "RIFX"), "File is not of RIFF format\n", 0},
        {"riff size", smallRiff, "RIFF chunk size is invalid\n", 0},
        {"not wave", kvtest::RiffFile({fmt, data}, "AVI "), "File is not of WAV format\n", 0},
        {"no format", kvtest::RiffFile({data}), "Failed to find 'fmt' subchunk\n", 0},
        {"no data", kvtest::RiffFile({fmt}), "Failed to find 'data' subchunk\n", 0},
        {"short format", kvtest::RiffFile({{"fmt ", std::vector<uint8_t>(10, 1)}, data}), "Failed to read 'fmt' subchunk\n", 0},
        {"float", kvtest::RiffFile({{"fmt ", FormatBody(3, 2, 44100, 32)}, data}),
         "Invalid 'fmt' subchunk: Format is not uncompressed PCM\n", 0},
        {"three channels", kvtest::RiffFile({{"fmt ", FormatBody(1, 3, 44100, 16)}, data}),
         "Invalid 'fmt' subchunk: Number of channels is not supported\n", 0},
        {"8000 Hz", kvtest::RiffFile({{"fmt ", FormatBody(1, 1, 8000, 16)}, data}),
         "Invalid 'fmt' subchunk: Sample rate is not supported\n", 0},
        {"24-bit", kvtest::RiffFile({{"fmt ", FormatBody(1, 2, 44100, 24)}, data}),
         "Invalid 'fmt' subchunk: Bit depth is not supported\n", 0},
        {"byte rate", kvtest::RiffFile({{"fmt ", FormatBody(1, 2, 44100, 16, 0, 5)}, data}),
         "Invalid 'fmt' subchunk: Byte rate is invalid\n", 0},
        {"block align", kvtest::RiffFile({{"fmt ", FormatBody(1, 2, 44100, 16, 0, -1, 3)}, data}),
         "Invalid 'fmt' subchunk: Block align is invalid\n", 0},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same scratch file; the stream is local to the loop body, so it
        // is gone before the next write.
        const std::string path = kvtest::ScratchPath("layout.wav");
        kvtest::WriteBytes(path, c.file);
        WavFileStream stream(path);
        stream.Open();
        if (c.error.empty()) {
            ASSERT_EQ(stream.GetState(), CompressedAudioStream::kOpen) << c.name << ": " << stream.GetError();
            EXPECT_EQ(stream.GetTotalFrames(), c.frames) << c.name;
            EXPECT_EQ(Drain(stream).bytes, samples) << c.name;
        } else {
            EXPECT_EQ(stream.GetState(), CompressedAudioStream::kFailed) << c.name;
            EXPECT_EQ(stream.GetError(), c.error) << c.name;
        }
    }
    WavFileStream missing(kvtest::ScratchPath("no such file.wav"));
    missing.Open();
    EXPECT_EQ(missing.GetError(), "Failed to open file stream\n");
}

// Whole-sound decoding and streaming, from memory and from the file, give
// oggdec's samples bit for bit.
TEST_F(OfflineAudio, VorbisDecodesLikeOggdec) {
    const std::string ogg = kvtest::OggOf(kvtest::SoxTone("v.wav", 44100, 2, 16, 1.0, "sine 300:900"), "v.ogg");
    const std::vector<uint8_t> reference = kvtest::OggDecoded(ogg);
    // One second of this format is about 176400 bytes. The floor stops an empty or tiny reference
    // from making the comparisons below pass without testing anything.
    ASSERT_GT(reference.size(), 100000u);
    const std::vector<uint8_t> encoded = kvtest::ReadBytes(ogg);

    DecodingBuffer* whole = VorbisMemoryStream::DecodeStream(encoded.data(), int64_t(encoded.size()));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(whole->GetData(), whole->GetData() + whole->GetUsedSize()), reference);
    // The caller owns both parts of the result. The samples go first, because their pointer is
    // read from the object that is deleted next.
    vxal::free(whole->GetData());
    delete whole;

    VorbisMemoryStream memory(encoded.data(), int64_t(encoded.size()));
    memory.Open();
    ASSERT_TRUE(memory.IsOpen());
    // A stereo 16-bit frame takes 4 bytes.
    EXPECT_EQ(memory.GetTotalFrames(), int64_t(reference.size() / 4));
    EXPECT_EQ(Drain(memory).bytes, reference);

    VorbisFileStream file(ogg);
    file.Open();
    ASSERT_TRUE(file.IsOpen()) << file.GetError();
    EXPECT_EQ(Drain(file).bytes, reference);
    AssetMetadata peeked;
    VorbisFileStream::PeekMetadata(ogg.c_str(), &peeked);
    EXPECT_EQ(peeked.sampleRate, 44100);
    EXPECT_EQ(peeked.channels, 2);
}

// A loop section plays to its end, then from its start again; each jump
// records a waypoint (frame in the buffer, stream position). Seeks land on
// the frame asked for.
TEST_F(OfflineAudio, LoopsAndSeeksInBothFormats) {
    const std::string wav = kvtest::SoxTone("l.wav", 44100, 1, 16, 1.0, "sine 500");
    const std::string ogg = kvtest::OggOf(wav, "l.ogg");
    // Vorbis is lossy, so the Ogg stream is held against its own decoded samples and not against
    // the WAV it was made from.
    const std::vector<uint8_t> oggSamples = kvtest::OggDecoded(ogg);
    const std::vector<uint8_t> wavSamples = WaveFrames(wav);
    const std::vector<uint8_t> encoded = kvtest::ReadBytes(ogg);
    // One format under test: a maker, so that the same steps run on a fresh stream of either
    // class, and the samples it should give.
    struct Kind {
        const char* name;
        std::function<std::unique_ptr<CompressedAudioStream>()> make;
        const std::vector<uint8_t>* samples;
    };
    // The lambdas hold references to the locals above, which must outlive this list.
    const std::vector<Kind> kinds = {
        {"wav", [&] { return std::make_unique<WavFileStream>(wav); }, &wavSamples},
        {"ogg", [&] { return std::make_unique<VorbisMemoryStream>(encoded.data(), int64_t(encoded.size())); },
         &oggSamples},
    };
    for (const Kind& kind : kinds) {
        const std::vector<uint8_t>& s = *kind.samples;
        auto stream = kind.make();
        stream->Open();
        ASSERT_TRUE(stream->IsOpen()) << kind.name;
        // Seconds become frames at 44100 Hz: 0.25 is frame 11025 and 0.5 is frame 22050, the two
        // constants below.
        stream->SetLoopStart(0.25);
        stream->SetLoopEnd(0.5);
        stream->SetLoopState(true);
        const int64_t start = 11025, end = 22050;
        const Drained d = Drain(*stream, 6);  // 6 x 8192 frames
        // The first pass runs from frame 0 to the loop end, then the section repeats. Six buffers
        // are 49152 frames, so three repeats are added (22050 + 3 x 11025 = 55125) and the surplus
        // is trimmed. The factor 2 is the size of a mono 16-bit frame.
        std::vector<uint8_t> expected = Slice(s, 0, size_t(end) * 2);
        while (expected.size() < d.bytes.size()) {
            const std::vector<uint8_t> again = Slice(s, size_t(start) * 2, size_t(end) * 2);
            expected.insert(expected.end(), again.begin(), again.end());
        }
        expected.resize(d.bytes.size());
        EXPECT_EQ(d.bytes, expected) << kind.name;
        // Buffer 2 (frames 16384..24575) holds the first jump, at loop end 22050.
        ASSERT_GE(d.waypoints.size(), 3u);
        // The first waypoint gives the stream position at the buffer's start; the jump follows at
        // frame 5666 of the buffer and leads back to 11025.
        EXPECT_EQ(d.waypoints[2], (std::vector<std::pair<int64_t, int64_t>>{{0, 16384}, {22050 - 16384, start}}))
            << kind.name;

        // A seek, then reading on from there without the loop.
        stream->SetLoopState(false);
        // 0.75 s is frame 33075, beyond the old loop end, so the loop is switched off first.
        stream->TimeSeek(0.75);
        EXPECT_EQ(stream->GetPosition(), 33075) << kind.name;
        std::vector<uint8_t> block(1000);
        DecodingBuffer buffer(block.data(), int64_t(block.size()), 1);
        stream->Read(buffer);
        // The whole block is compared, so the read must also fill all 1000 bytes; 500 frames from
        // 33075 still lie inside the sound.
        EXPECT_EQ(block, Slice(s, 33075 * 2, 33075 * 2 + 1000)) << kind.name;
        // Loop setters keep their section inside the sound.
        stream->SetLoopEnd(0);
        // An end of 0 stands for the end of the sound, while a negative end is clipped to frame 1.
        EXPECT_EQ(stream->GetLoopEnd(), stream->GetTotalFrames());
        stream->SetLoopEnd(-1);
        EXPECT_EQ(stream->GetLoopEnd(), 1);
        // The end goes back to the full length, so that the next start is clipped by the sound's
        // length and not by a short section.
        stream->SetLoopEnd(0);
        stream->SetLoopStart(99);
        EXPECT_EQ(stream->GetLoopStart(), stream->GetTotalFrames() - 1);
        stream->SetLoopStart(0);
        stream->SetLoopEnd(0.1);
        stream->SetLoopStart(0.2);
        // The end at 0.1 s is frame 4410. A start at 0.2 s would be frame 8820, so it is held one
        // frame before the end.
        EXPECT_EQ(stream->GetLoopStart(), 4410 - 1);
    }
}

// Bytes that are not Ogg, and Ogg cut short (a single stream, or a chain
// whose second stream is cut in its headers), end in the decoder's texts.
TEST_F(OfflineAudio, HostileVorbisBytesEndInErrorTexts) {
    const std::string notOgg = "definitely not an ogg vorbis stream, just words";
    VorbisMemoryStream words(notOgg.data(), int64_t(notOgg.size()));
    words.Open();
    EXPECT_EQ(words.GetState(), CompressedAudioStream::kFailed);
    EXPECT_EQ(words.GetError(), "Bitstream/page/packet is not Vorbis data.\n");
    // A failed decode returns null, which leaves nothing to free.
    EXPECT_EQ(VorbisMemoryStream::DecodeStream(notOgg.data(), int64_t(notOgg.size())), nullptr);

    const std::string ogg = kvtest::OggOf(kvtest::SoxTone("c.wav", 22050, 1, 16, 0.5), "c.ogg");
    const std::vector<uint8_t> encoded = kvtest::ReadBytes(ogg);
    // The allowed texts are taken from TranslateCode itself, so rewording one needs no change
    // here. The test proves that an error is one of these, not which one.
    std::set<std::string> known;
    for (int code : {-138, -137, -136, -135, -134, -133, -132, -131, -130, -129, -128, -3, -2, -1, 5})
        known.insert(VorbisStream::TranslateCode(code));
    known.insert("Decoded stream contained no data\n");
    known.insert("Failed to read the length of the decoded stream\n");
    std::vector<std::vector<uint8_t>> damaged;
    // The cuts run from the first bytes to 7 bytes short of a whole file, so damage falls in the
    // headers, in the audio and at the very end.
    for (size_t cut : {size_t(10), size_t(60), size_t(200), encoded.size() / 3, encoded.size() - 7})
        damaged.emplace_back(encoded.begin(), encoded.begin() + cut);
    // A second stream of its own serial number after the first, cut after
    // its first page and inside its setup header.
    const std::vector<uint8_t> second =
        kvtest::ReadBytes(kvtest::OggOf(kvtest::SoxTone("d.wav", 22050, 1, 16, 0.5, "sine 500"), "d.ogg"));
    for (size_t cut : {size_t(60), size_t(200), second.size() / 2}) {
        // The first stream stays whole; only the part appended to it is cut.
        damaged.push_back(encoded);
        damaged.back().insert(damaged.back().end(), second.begin(), second.begin() + cut);
    }
    // Must equal the number of cuts in the loop above, since the chained files are found as the
    // last entries of the list.
    const size_t chains = 3;
    // Here the variable is an index into the list, not a byte count, and the failure messages
    // print that index.
    for (size_t cut = 0; cut < damaged.size(); ++cut) {
        VorbisMemoryStream stream(damaged[cut].data(), int64_t(damaged[cut].size()));
        stream.Open();
        // A chain whose second stream has no whole headers does not open.
        if (cut >= damaged.size() - chains) {
            EXPECT_EQ(stream.GetState(), CompressedAudioStream::kFailed) << cut;
        }
        // A cut single stream may open or fail, and both are accepted as long as a failure carries
        // a known text.
        if (stream.GetState() == CompressedAudioStream::kFailed) {
            EXPECT_TRUE(known.count(stream.GetError())) << cut << ": " << stream.GetError();
            continue;
        }
        const Drained d = Drain(stream);
        // Mono 16-bit gives 2 bytes per frame, with 16384 bytes, one queue buffer, allowed on top.
        EXPECT_LE(d.bytes.size(), size_t(stream.GetTotalFrames()) * 2 + 16384) << cut;
        // A stream that opened may still fail while it is being read, and the same set of texts
        // applies.
        if (stream.GetState() == CompressedAudioStream::kFailed) {
            EXPECT_TRUE(known.count(stream.GetError())) << cut << ": " << stream.GetError();
        }
    }
}

}  // namespace
