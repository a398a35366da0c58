// The video player behind the video built-ins, driven through g_VideoPlayer
// as the built-ins drive it, its events delivered by the asynchronous phase.
// Frames are compared with the reader's decoding, which theora_reader_test
// checks against ffmpeg's.
#include "platform/video_playback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/theora_reader.h"
#include "runtime/core/file_support.h"
#include "runtime/io/file_layer.h"
#include "runtime/stdlib/video_functions.h"
#include "tests/support/async_event_support.h"
#include "tests/support/video_fixtures.h"

namespace {

constexpr int kWidth = 50, kHeight = 38;  // video_420.ogv: 12 frames at 10 a second

// Every frame of video_420.ogv as R, G, B, A bytes.
const std::vector<std::vector<uint8_t>>& Frames() {
    static const std::vector<std::vector<uint8_t>> frames = [] {
        std::vector<std::vector<uint8_t>> all;
        kvplatform::TheoraReader reader;
        std::string error;
        if (!reader.OpenFile(videotest::DataPath("video_420.ogv").c_str(), &error)) return all;
        std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
        while (reader.NextFrame(rgba.data())) all.push_back(rgba);
        return all;
    }();
    return frames;
}

class VideoPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        kvplatform::VideoPlayback_Reset();
        kvplatform::InstallVideoPlayback();
        ASSERT_EQ(Frames().size(), 12u);
    }
    void TearDown() override {
        kvplatform::VideoPlayback_Reset();
        asynctest::DeliverAll();
    }

    // Runs the asynchronous phase until `done` holds (false after 10 s).
    static bool PumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            asynctest::DeliverAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    static void PumpFor(int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            asynctest::DeliverAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The "type" of each video event so far (any other event: its subtype).
    std::vector<std::string> Events() const {
        std::vector<std::string> types;
        for (const asynctest::Event& e : m_recorder.events)
            types.push_back(e.subtype == ASYNC_EVENT_SOCIAL ? e.values.Text("type") : std::to_string(e.subtype));
        return types;
    }
    static int Status() { return g_VideoPlayer.status(); }
    static void OpenAndStart() {
        g_VideoPlayer.open(videotest::DataPath("video_420.ogv").c_str());
        ASSERT_TRUE(PumpUntil([] { return Status() == 2; }));
    }
    // Waits until the frame drawn is `frame` of the video.
    static bool Shows(int frame) {
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        return PumpUntil(
            [&] { return g_VideoPlayer.draw(pixels.data(), kWidth, kHeight) == 1 && pixels == Frames()[frame]; });
    }

    asynctest::EventRecorder m_recorder;
};

TEST_F(VideoPlayback, PlaysToTheEndWithStartAndEndEvents) {
    g_VideoPlayer.open(videotest::DataPath("video_420.ogv").c_str());
    EXPECT_EQ(Status(), 1);
    EXPECT_EQ(g_VideoPlayer.ready(), 0);
    int w = -1, h = -1;
    g_VideoPlayer.size(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);

    ASSERT_TRUE(PumpUntil([] { return Status() == 2; }));
    EXPECT_EQ(Events(), std::vector<std::string>{"video_start"});
    g_VideoPlayer.size(&w, &h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    EXPECT_DOUBLE_EQ(g_VideoPlayer.duration(), 1200);
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    EXPECT_TRUE(PumpUntil([&] { return g_VideoPlayer.draw(pixels.data(), kWidth, kHeight) == 1; }));

    ASSERT_TRUE(PumpUntil([] { return Status() == 0; }));
    EXPECT_EQ((Events()), (std::vector<std::string>{"video_start", "video_end"}));
    EXPECT_EQ(g_VideoPlayer.ready(), -2);
    EXPECT_EQ(g_VideoPlayer.draw(pixels.data(), kWidth, kHeight), 0);
    EXPECT_EQ(g_VideoPlayer.position(), 0);
}

// Paused, the clock stands; a seek shows the frame due at the new time.
TEST_F(VideoPlayback, FramesFollowThePlayClock) {
    OpenAndStart();
    g_VideoPlayer.pause();
    EXPECT_EQ(Status(), 3);
    for (const auto& [ms, frame] : {std::pair{0.0, 0}, {550.0, 5}, {1150.0, 11}, {299.0, 2}, {300.0, 3}}) {
        g_VideoPlayer.seekTo(ms);
        EXPECT_DOUBLE_EQ(g_VideoPlayer.position(), ms);
        EXPECT_TRUE(Shows(frame)) << "at " << ms << " ms";
    }
    PumpFor(30);
    EXPECT_DOUBLE_EQ(g_VideoPlayer.position(), 300);
    g_VideoPlayer.seekTo(5000);  // past the end: the end
    EXPECT_DOUBLE_EQ(g_VideoPlayer.position(), 1200);

    g_VideoPlayer.seekTo(700);
    g_VideoPlayer.resume();
    EXPECT_EQ(Status(), 2);
    EXPECT_TRUE(PumpUntil([] { return g_VideoPlayer.position() > 700; }));
    ASSERT_TRUE(PumpUntil([] { return Status() == 0; }));
    EXPECT_EQ((Events()), (std::vector<std::string>{"video_start", "video_end"}));
}

// A seek asked before the video is ready waits for it; past the end it is the end.
TEST_F(VideoPlayback, SeekBeforeReadyPastTheEndEndsAtOnce) {
    g_VideoPlayer.open(videotest::DataPath("video_420.ogv").c_str());
    g_VideoPlayer.seekTo(1e300);
    // The reader may or may not have read the headers by now: before them
    // nothing is known (0), after them the seek is clamped to the end.
    const double position = g_VideoPlayer.position();
    EXPECT_TRUE(position == 0 || position == 1200) << position;
    ASSERT_TRUE(PumpUntil([] { return Status() == 0; }));
    EXPECT_EQ((Events()), (std::vector<std::string>{"video_start", "video_end"}));
}

TEST_F(VideoPlayback, LoopingRestartsWithoutEvents) {
    g_VideoPlayer.enableLoop(true);
    EXPECT_TRUE(g_VideoPlayer.isLooping());
    OpenAndStart();
    g_VideoPlayer.seekTo(1100);
    EXPECT_TRUE(PumpUntil([] { return g_VideoPlayer.position() < 1000; }));
    EXPECT_EQ(Status(), 2);
    EXPECT_EQ(Events(), std::vector<std::string>{"video_start"});

    g_VideoPlayer.enableLoop(false);
    ASSERT_TRUE(PumpUntil([] { return Status() == 0; }));
    EXPECT_EQ((Events()), (std::vector<std::string>{"video_start", "video_end"}));
    EXPECT_FALSE(g_VideoPlayer.isLooping());
}

// Headers and no frame: it starts and ends at once, looping or not.
TEST_F(VideoPlayback, VideoWithoutFramesEndsEvenWhenLooping) {
    const std::vector<uint8_t> bytes = videotest::ReadData("video_420.ogv");
    const std::string path = ::testing::TempDir() + "/headers_only.ogv";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), 3500);  // the headers, no frame
    }
    g_VideoPlayer.enableLoop(true);
    g_VideoPlayer.open(path.c_str());
    ASSERT_TRUE(PumpUntil([this] { return Events().size() == 2; }));
    EXPECT_EQ((Events()), (std::vector<std::string>{"video_start", "video_end"}));
    EXPECT_EQ(Status(), 0);
    std::remove(path.c_str());
}

TEST_F(VideoPlayback, OpenWhileOpenIsRefused) {
    OpenAndStart();
    g_VideoPlayer.open("/nonexistent/other.ogv");
    EXPECT_EQ(Status(), 2);
    EXPECT_DOUBLE_EQ(g_VideoPlayer.duration(), 1200);

    g_VideoPlayer.close();
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(g_VideoPlayer.ready(), -2);
    asynctest::DeliverAll();
    EXPECT_EQ((Events()), (std::vector<std::string>{"video_start", "video_end"}));
    g_VideoPlayer.close();  // nothing open: no event
    asynctest::DeliverAll();
    EXPECT_EQ(Events().size(), 2u);

    OpenAndStart();
    EXPECT_EQ(Events().back(), "video_start");
}

// A file the reader refuses stays opened and never starts, as a player item
// that never becomes ready.
TEST_F(VideoPlayback, UnplayableFileNeverStarts) {
    for (const std::string& path : {std::string("/nonexistent/video.ogv"), videotest::DataPath("video_420.yuv")}) {
        g_VideoPlayer.open(path.c_str());
        PumpFor(100);
        EXPECT_EQ(Status(), 1) << path;
        int w = -1, h = -1;
        g_VideoPlayer.size(&w, &h);
        EXPECT_EQ(w, 0);
        std::vector<uint8_t> pixels(16);
        EXPECT_EQ(g_VideoPlayer.draw(pixels.data(), 2, 2), 0);
        EXPECT_EQ(g_VideoPlayer.duration(), 0);
        g_VideoPlayer.close();
    }
    asynctest::DeliverAll();
    EXPECT_EQ((Events()), (std::vector<std::string>{"video_end", "video_end"}));
}

TEST_F(VideoPlayback, NameIsLookedUpInTheWorkingDirectoryFirst) {
    SetWorkingDirectory((std::string(KV_TEST_DIR) + "/data").c_str());
    g_VideoPlayer.open("video_420.ogv");
    SetWorkingDirectory(nullptr);
    EXPECT_TRUE(PumpUntil([] { return Status() == 2; }));
}

// Before the working folder: the game's folder and its "games" folder.
TEST_F(VideoPlayback, NameIsLookedUpBesideTheGameAndInItsGamesFolder) {
    std::string folder = ::testing::TempDir() + "kvvideogameXXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    ASSERT_TRUE(ForceDirectories((folder + "/games").c_str()));
    const std::string copy = "cp '" + videotest::DataPath("video_420.ogv") + "' '" + folder + "/games/clip.ogv'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    ASSERT_EQ(std::system(("cp '" + folder + "/games/clip.ogv' '" + folder + "/top.ogv'").c_str()), 0);
    sysSetGameFileName((folder + "/game.ios").c_str());
    for (const char* name : {"clip.ogv", "top.ogv"}) {
        g_VideoPlayer.open(name);
        EXPECT_TRUE(PumpUntil([] { return Status() == 2; })) << name;
        g_VideoPlayer.close();
    }
    sysSetGameFileName(nullptr);
    iDeleteDirectory(folder.c_str());
}

TEST_F(VideoPlayback, VolumeAndLoopFlagOutliveVideos) {
    EXPECT_DOUBLE_EQ(g_VideoPlayer.volume(), 1.0);
    g_VideoPlayer.setVolume(0.25);
    g_VideoPlayer.enableLoop(true);
    OpenAndStart();
    g_VideoPlayer.close();
    EXPECT_DOUBLE_EQ(g_VideoPlayer.volume(), 0.25);
    EXPECT_TRUE(g_VideoPlayer.isLooping());
    EXPECT_EQ(g_VideoPlayer.format(), 0);
}

TEST_F(VideoPlayback, PauseStopsTheClockAndResumeRestartsIt) {
    OpenAndStart();
    g_VideoPlayer.pause();
    const double at = g_VideoPlayer.position();
    PumpFor(40);
    EXPECT_DOUBLE_EQ(g_VideoPlayer.position(), at);
    g_VideoPlayer.pause();  // paused already: nothing
    EXPECT_EQ(Status(), 3);
    g_VideoPlayer.resume();
    EXPECT_EQ(Status(), 2);
    EXPECT_TRUE(PumpUntil([&] { return g_VideoPlayer.position() > at; }));
}

// The copy writes only the caller's width x height, whatever the frame's size.
TEST_F(VideoPlayback, DrawStaysWithinTheCallersSize) {
    OpenAndStart();
    g_VideoPlayer.pause();
    g_VideoPlayer.seekTo(0);
    ASSERT_TRUE(Shows(0));
    const std::vector<uint8_t>& frame = Frames()[0];
    const struct { int width, height; } sizes[] = {{20, 10}, {kWidth, 1}, {1, kHeight}, {60, 40}};
    for (const auto& s : sizes) {
        // Exactly the caller's bytes: a write past them fails under ASan.
        std::vector<uint8_t> pixels(size_t(s.width) * size_t(s.height) * 4, 0xab);
        ASSERT_EQ(g_VideoPlayer.draw(pixels.data(), s.width, s.height), 1);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                for (int c = 0; c < 4; ++c) {
                    const uint8_t got = pixels[(size_t(y) * s.width + x) * 4 + c];
                    const uint8_t want = x < kWidth && y < kHeight ? frame[(size_t(y) * kWidth + x) * 4 + c] : 0xab;
                    ASSERT_EQ(got, want) << s.width << " x " << s.height << " at " << x << "," << y;
                }
    }
    uint8_t one[4];
    EXPECT_EQ(kvplatform::CopyFrameClipped(frame.data(), kWidth, kHeight, one, 0, 1), 0);
    EXPECT_EQ(kvplatform::CopyFrameClipped(frame.data(), kWidth, kHeight, one, 1, -1), 0);
    EXPECT_EQ(kvplatform::CopyFrameClipped(nullptr, kWidth, kHeight, one, 1, 1), 0);
}

}  // namespace
