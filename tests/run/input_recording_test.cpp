// Input recording and playback: the recorder's file (read back by Python's
// zlib), what each flag records, typed text, the checks a recording passes
// before it plays (version, header, size), a frame cut short, the
// recorder's refusals, and the raw step dump of -record / -playback.
#include "runtime/run/input/input_recording.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/random.h"
#include "tests/support/async_event_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/input_event_fixture.h"
#include "tests/support/python_oracle.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes are copied in the host's own order, so the layout matches the little-endian fields of
// a recording on a little-endian host.
void Put(Bytes& out, int32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}

// A recording's inside: header with these values, the name "\x04", then `rest`.
Bytes Recording(int32_t version, int32_t frames, int32_t flags, const Bytes& rest = {}) {
    Bytes out;
    Put(out, version);
    // The seed and the state words below are recognisable values: the announced-count test looks
    // for 1234 and 100 in the random state after a load.
    Put(out, 1234);  // seed
    Put(out, 5);     // index
    for (int i = 0; i < 16; ++i) Put(out, 100 + i);
    // This word sits at byte 4 * 19 = 76. The frame count follows at 80, the flags at 84 and the
    // name at 88, so the frames start at byte 90.
    Put(out, 0);
    Put(out, frames);
    Put(out, flags);
    // The name is one character and its terminating zero, so it takes two bytes and leaves the
    // frames off a four-byte boundary.
    out.push_back(4);
    out.push_back(0);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// Takes its argument by value, so the caller's bytes stay whole. With an n above the size it would
// pad with zeros instead of cutting.
Bytes Cut(Bytes bytes, size_t n) {
    bytes.resize(n);
    return bytes;
}

Bytes Deflate(const Bytes& in) {
    // compressBound gives the worst-case size, so compress has room for any input. It then
    // overwrites length with the size really used, and the vector is trimmed to that.
    uLongf length = compressBound(uLong(in.size()));
    Bytes out(length);
    EXPECT_EQ(compress(out.data(), &length, in.data(), uLong(in.size())), Z_OK);
    out.resize(length);
    return out;
}

Bytes Inflate(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes packed((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The packed file does not tell its unpacked size, so 16 MiB is set aside. A recording that
    // unpacks to more than that fails the Z_OK check below.
    Bytes out(1 << 24);
    uLongf length = out.size();
    EXPECT_EQ(uncompress(out.data(), &length, packed.data(), uLong(packed.size())), Z_OK) << path;
    out.resize(length);
    return out;
}

// The 22 values are version, seed, index, 16 state words, the zero word, frame count and flags: 3
// + 16 + 3. That makes 88 bytes, and 90 with the name.
constexpr size_t kHeader = 4 * 22 + 2;  // 22 values and the absent name

// Swaps the global console for a capturing one during each test, so the recorder's messages can be
// compared as text.
class Recorder : public inputtest::InputEvents {
protected:
    void SetUp() override {
        InputEvents::SetUp();
        m_saved = dbg_csol;
        dbg_csol = &m_console;
    }
    void TearDown() override {
        // Delivered while the capturing console is still installed and before the base fixture
        // takes its own state down, so no event of this test reaches the next one.
        asynctest::DeliverAll();  // stop events left by a test
        dbg_csol = m_saved;
        InputEvents::TearDown();
    }
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before a test loads the file.
    void WriteSaveFile(const std::string& name, const Bytes& bytes) {
        std::ofstream(save + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Records `steps` steps with `flags` into the save-area file `name`.
    void RecordSteps(int32_t flags, int steps, const std::string& name) {
        // Saving also gives up the record buffer. That is what lets a test call this helper
        // several times in a row without the "already set" refusal.
        g_pInputSink->StartRecording(flags);
        for (int i = 0; i < steps; ++i) IO_Start_Step();
        g_pInputSink->SaveRecording(name.c_str());
    }
    // Returns a copy, so a snapshot taken before a load or a new InitRandom keeps its old values
    // for the comparison.
    static RndState Random() {
        RndState s;
        GetRndState(s);
        return s;
    }
    kvtest::CaptureConsole m_console;
    tagIConsole* m_saved = nullptr;
};

// A mouse takes 21 words and all ten take 210; flags 3 gives the same size as 2, so the first
// mouse is not stored twice. The keyboard part is 4 words, 256 keys with 3 flags each, and 3
// closing words. Flags 5 holds both: 84 + 3100 = 3184 bytes a frame, so three frames and the
// header come to 9642 bytes.
TEST_F(Recorder, EachFlagRecordsItsPart) {
    struct Case {
        int32_t flags;
        size_t frameBytes;
    } cases[] = {{1, 21 * 4}, {3, 210 * 4}, {2, 210 * 4}, {4, (4 + 768 + 3) * 4}, {5, (21 + 4 + 768 + 3) * 4}};
    for (const Case& c : cases) {
        RecordSteps(c.flags, 3, "rec.dat");
        const Bytes inside = Inflate(save + "rec.dat");
        EXPECT_EQ(inside.size(), kHeader + 3 * c.frameBytes) << "flags " << c.flags;
        int32_t frames = 0;
        // Byte 80 is the frame count, after the 20 words for version, seed, index, state and the
        // zero word.
        std::memcpy(&frames, &inside[4 * 20], 4);
        EXPECT_EQ(frames, 3);
    }
}

TEST_F(Recorder, PythonsZlibReadsTheFileAndTheTypedText) {
    InitRandom(77);
    // Taken before recording starts, since the header must carry the random state of that moment.
    const RndState start = Random();
    g_pInputSink->StartRecording(INPUT_RECORD_MOUSE | INPUT_RECORD_KEYBOARD);
    g_MouseX = 31;
    g_MouseY = 41;
    // Bit 0x2 is the right button. The script finds it twice in the mouse block: as button number
    // 2 in word 3 and as a held flag of 1 in word 7.
    g_DoMouseButton = 2;
    IO_PlatformAppendChar('a');
    IO_PlatformAppendChar('b');
    IO_Start_Step();  // the transfer brings "ab": n = 2
    // Three deletes meet only two characters, and the third has no effect on the empty text. With
    // 'c' the length goes from 2 to 1, so n is the net change of -1. A frame carries characters
    // only for a positive n, which is why 'c' is not in the file.
    for (int i = 0; i < 3; ++i) IO_PlatformAppendChar(127);
    IO_PlatformAppendChar('c');
    IO_Start_Step();  // "ab" gone, "c" typed: n = -1, no characters
    g_pInputSink->SaveRecording("typed.dat");
    const std::string out = kvtest::Python(R"(
import struct, sys, zlib
d = zlib.decompress(open(sys.argv[1], 'rb').read())
version, seed, index = struct.unpack_from('<iII', d, 0)
state = struct.unpack_from('<16I', d, 12)
reserved, frames, flags = struct.unpack_from('<iii', d, 76)
at = 90
assert d[88:90] == b'\x04\x00'
mouse = struct.unpack_from('<21i', d, at); at += 84
last_key, cur_key, last_char, n = struct.unpack_from('<iiIi', d, at); at += 16
chars = struct.unpack_from('<%dI' % max(n, 0), d, at); at += 4 * max(n, 0)
at += 771 * 4
mouse2 = struct.unpack_from('<21i', d, at); at += 84
n2 = struct.unpack_from('<i', d, at + 12)[0]
print(version, seed, index, state[0], frames, flags, mouse[0], mouse[1], mouse[3], mouse[7], n, ''.join(map(chr, chars)), n2, len(d))
)",
                                           "", {save + "typed.dat"});
    char expected[256];
    // Two frames of 84 + 16 + 3084 bytes, the header's 90 and 8 bytes for the two typed characters
    // at four bytes each give 6466.
    std::snprintf(expected, sizeof expected, "20833 %u %d %u 2 5 31 41 2 1 2 ab -1 %zu", uint32_t(start.seed),
                  start.index, start.state[0], kHeader + 2 * (84 + 16 + 771 * 4) + 8);
    EXPECT_EQ(out, expected) << "x, y, current button 2, right held; n = 2 then -1";
}

TEST_F(Recorder, PlaybackRestoresRandomStateAndTypedText) {
    // Text that is there before recording starts must not count as typed: the first frame holds n
    // = 1 for the '!', not 4.
    IO_String_Set("xyz");
    InitRandom(5);
    const RndState start = Random();
    g_pInputSink->StartRecording(INPUT_RECORD_KEYBOARD);
    IO_PlatformAppendChar('!');
    IO_Start_Step();
    // The recorded text shrinks from "xyz!" to one character, so this frame holds n = -3. Played
    // over "hello!" it removes three characters and leaves "hel".
    for (int i = 0; i < 3; ++i) IO_PlatformAppendChar(127);
    IO_Start_Step();
    g_pInputSink->SaveRecording("text.dat");
    // Random state and text are changed to something else, so that a match afterwards can only
    // come from the recording.
    InitRandom(99);
    IO_String_Set("hello");
    g_pInputSink->LoadPlaybackBuffer("text.dat");
    // Read before StartPlayback: loading alone already restores the random state.
    const RndState played = Random();
    EXPECT_EQ(std::memcmp(played.state, start.state, sizeof start.state), 0);
    EXPECT_EQ(played.index, start.index);
    EXPECT_NE(m_console.text.find("Found input playback of 2 frames \n"), std::string::npos);
    g_pInputSink->StartPlayback();
    IO_Start_Step();
    EXPECT_EQ(g_IO_String_Curr, 6) << "the recorded '!' appended";
    IO_Start_Step();
    IO_Start_Step();  // the runtime copy follows a step later
    EXPECT_STREQ(IO_String_Get(), "hel");
}

// Steps until playback stops (at most `limit`); the stop events delivered.
std::vector<asynctest::Event> PlayUntilStopped(int limit) {
    // Must exist before the events are delivered below, because it collects them as they arrive.
    asynctest::EventRecorder events;
    // The limit keeps a playback that does not stop from looping forever; the check after the loop
    // then fails instead.
    for (int i = 0; i < limit && g_pInputSink->m_playing; ++i) IO_Start_Step();
    EXPECT_FALSE(g_pInputSink->m_playing);
    asynctest::DeliverAll();
    return events.events;
}

TEST_F(Recorder, UnplayableRecordingsChangeNothingAndEndAtTheFirstStep) {
    // One complete mouse frame, so the version and zlib cases are refused for their header or
    // packing and not for lack of frame data.
    Bytes oneFrame;
    for (int i = 0; i < 21; ++i) Put(oneFrame, 0);
    struct Case {
        const char* what;
        Bytes file;
        const char* message;
    } cases[] = {
        {"version", Deflate(Recording(20832, 0, 1, oneFrame)), "Version mismatch in input playback 20832 to 20833 \n"},
        {"not zlib", Recording(20833, 1, 1, oneFrame), "Unable to decompress input playback\n"},
        {"wrong start", Deflate(Bytes(40, 0x51)), "Version mismatch"},
        {"header cut", Deflate(Cut(Recording(20833, 0, 1), 30)), "Input playback header cut short\n"},
    };
    // The cases also fix the order of the checks. Forty bytes of 0x51 are too short for a header,
    // yet the message is about the version, so the version is compared first. The 30-byte header
    // has the right version and therefore gets as far as the length check.
    for (const Case& c : cases) {
        InitRandom(3);
        const RndState before = Random();
        m_console.text.clear();
        WriteSaveFile("bad.dat", c.file);
        g_pInputSink->LoadPlaybackBuffer("bad.dat");
        EXPECT_NE(m_console.text.find(c.message), std::string::npos) << c.what << ": " << m_console.text;
        // A refused recording must not have touched the random state, not even with the part of
        // its header that could be read.
        EXPECT_EQ(std::memcmp(Random().state, before.state, sizeof before.state), 0) << c.what;
        // Playback can be started even after a refused load. It then ends within one step and
        // sends a single stop event, so a game waiting for that event is not left hanging.
        g_pInputSink->StartPlayback();
        const auto events = PlayUntilStopped(1);
        ASSERT_EQ(events.size(), 1u) << c.what;
        EXPECT_EQ(events[0].subtype, 75);
        EXPECT_EQ(events[0].values.Text("event_type"), "debug_input_playback_stopped");
    }
}

// The header's frame count is only told: a recording that announces more
// frames (or fewer) than it holds restores the random state and plays the
// frames that are there.
TEST_F(Recorder, TheAnnouncedFrameCountIsToldNotChecked) {
    Bytes oneFrame;
    Put(oneFrame, 17);  // mouse x
    Put(oneFrame, 23);  // mouse y
    for (int i = 2; i < 21; ++i) Put(oneFrame, 0);
    // The file holds one frame. A count of 2 promises too many, and -1 would stop a loop that
    // trusted it before the first frame.
    for (int32_t announced : {2, -1}) {
        InitRandom(3);
        m_console.text.clear();
        WriteSaveFile("told.dat", Deflate(Recording(20833, announced, INPUT_RECORD_MOUSE, oneFrame)));
        g_pInputSink->LoadPlaybackBuffer("told.dat");
        const std::string found = "Found input playback of " + std::to_string(announced) + " frames \n";
        EXPECT_NE(m_console.text.find(found), std::string::npos) << m_console.text;
        EXPECT_EQ(Random().seed, 1234) << announced;
        EXPECT_EQ(Random().state[0], 100u) << announced;
        g_pInputSink->StartPlayback();
        IO_Start_Step();
        // Playing the last frame does not end playback. The end is noticed on the next step, when
        // no bytes are left, hence the one further step below.
        EXPECT_TRUE(g_pInputSink->m_playing) << announced;
        EXPECT_EQ(g_MousePosX[0], 17) << announced;
        EXPECT_EQ(g_MousePosY[0], 23) << announced;
        EXPECT_EQ(PlayUntilStopped(1).size(), 1u) << "the end of the bytes ends it";
    }
}

TEST_F(Recorder, AFrameCutShortEndsPlaybackWithoutApplyingIt) {
    // Frame 1 whole (key 65 held), frame 2 claims 1000 typed characters.
    Bytes frames;
    for (int frame = 0; frame < 2; ++frame) {
        Put(frames, 65);
        Put(frames, 65);
        Put(frames, 'a');
        // The typed characters stand between this count and the key flags, so a false count would
        // shift everything read after it.
        Put(frames, frame == 0 ? 0 : 1000);
        for (int key = 0; key < 256; ++key)
            for (int flag = 0; flag < 3; ++flag) Put(frames, key == 65 && flag == 0 ? 1 : 0);
        for (int i = 0; i < 3; ++i) Put(frames, 0);
    }
    // After frame 1 there are 3100 + 64 = 3164 bytes left, while four words and 1000 characters
    // need 4016. The count has to be checked against the bytes left before any character is taken.
    frames.resize(frames.size() + 64);  // past the slack, short of 1000 characters
    WriteSaveFile("cut.dat", Deflate(Recording(20833, 2, INPUT_RECORD_KEYBOARD, frames)));
    g_pInputSink->LoadPlaybackBuffer("cut.dat");
    g_pInputSink->StartPlayback();
    IO_Start_Step();
    EXPECT_EQ(IO_Key_Down(65), 1);
    const auto events = PlayUntilStopped(2);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_NE(m_console.text.find("is cut short"), std::string::npos);
    EXPECT_EQ(g_IO_String_Curr, 0) << "nothing of the cut frame applied";
    EXPECT_EQ(IO_Key_Down(65), 0) << "the live input of that step stands";
}

TEST_F(Recorder, ADecompressedSizeBeyondTheCapIsRefused) {
    // 256 MiB and one more of zeros, deflated in pieces.
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    const Bytes zeros(1 << 20, 0);
    Bytes packed(1 << 20);
    size_t used = 0;
    // Feeds 256 blocks of 1 MiB and then a single byte, so the unpacked size passes the cap by
    // exactly one. Only that last byte is sent with Z_FINISH, which closes the stream.
    for (uint64_t fed = 0; fed <= INPUT_RECORDING_MAX_BYTES;) {
        const size_t n = fed == INPUT_RECORDING_MAX_BYTES ? 1 : zeros.size();
        fed += n;
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = uInt(n);
        const int flush = fed > INPUT_RECORDING_MAX_BYTES ? Z_FINISH : Z_NO_FLUSH;
        // Repeats until the input is used up and, on the last round, until deflate leaves output
        // space unused, which shows that nothing is pending.
        do {
            // Growing may move the vector, so the output pointer is worked out again from used on
            // each pass.
            if (packed.size() - used < 65536) packed.resize(packed.size() * 2);
            z.next_out = packed.data() + used;
            z.avail_out = uInt(packed.size() - used);
            deflate(&z, flush);
            used = packed.size() - z.avail_out;
        } while (z.avail_in > 0 || (flush == Z_FINISH && z.avail_out == 0));
    }
    deflateEnd(&z);
    packed.resize(used);
    EXPECT_FALSE(g_pInputSink->LoadPlaybackFromMemory(packed.data(), packed.size()));
    EXPECT_NE(m_console.text.find("Unable to decompress input playback"), std::string::npos);
}

// Follows one recorder through its states. A second start and a playback are refused while
// recording runs. Stopping keeps the buffer, so a new start is refused for another reason. The
// first save succeeds silently and drops the buffer, so the second one finds none.
TEST_F(Recorder, RefusalsAndMessages) {
    g_pInputSink->RecordFrame();
    g_pInputSink->StartRecording(1);
    g_pInputSink->StartRecording(1);
    g_pInputSink->StartPlayback();
    g_pInputSink->StopRecording();
    g_pInputSink->StartRecording(1);
    g_pInputSink->SaveRecording("one.dat");
    g_pInputSink->SaveRecording("one.dat");
    g_pInputSink->LoadPlaybackBuffer("missing.dat");
    EXPECT_EQ(m_console.text,
              "Not recording, can't record frame\n"
              "Input already recording, can't record\n"
              "Input already recording, can't playback\n"
              "Record buffer already set, can't record\n"
              "Unable to find RecordBuffer, can't save recording\n"
              "Unable to load file unable to playback input missing.dat\n");
}

TEST_F(Recorder, RecordingStopsBeforeItsSizeLimit) {
    g_pInputSink->StartRecording(INPUT_RECORD_ALL_MICE | INPUT_RECORD_KEYBOARD);
    IO_Start_Step();
    IBuffer* buffer = GetIBuffer(g_pInputSink->m_recordBuffer);
    const uint32_t end = buffer->m_position;
    // As if hours had been recorded (the position may lie past the bytes).
    buffer->Seek(eBuffer_Start, int(INPUT_RECORDING_MAX_BYTES - 100));
    IO_Start_Step();
    EXPECT_FALSE(g_pInputSink->m_recording);
    EXPECT_EQ(g_pInputSink->m_frameCount, 1);
    EXPECT_NE(m_console.text.find("Recording stopped at its size limit"), std::string::npos);
    // Undoes the artificial jump. The file must then hold the header and the one real frame, and
    // nothing of the refused one.
    buffer->Seek(eBuffer_Start, int(end));
    g_pInputSink->SaveRecording("limited.dat");
    EXPECT_EQ(Inflate(save + "limited.dat").size(), end) << "the frames before the limit are kept";
}

// The frame count must start again at zero with each recording; carried over from the first, it
// would read 6 here.
TEST_F(Recorder, ASecondRecordingAnnouncesOnlyItsOwnFrames) {
    RecordSteps(1, 4, "first.dat");
    RecordSteps(1, 2, "second.dat");
    int32_t frames = 0;
    std::memcpy(&frames, &Inflate(save + "second.dat")[80], 4);
    EXPECT_EQ(frames, 2);
}

TEST_F(Recorder, RawStepDumpReplaysTheTablesAndPlaybackWins) {
    // The global keeps a plain pointer into this string, so the string has to outlive both IO_Init
    // calls.
    const std::string path = save + "steps.raw";
    g_pIO_RecordFileName = path.c_str();
    g_IO_Record = true;
    // The flags and the file name are set first because IO_Init is what opens the file.
    IO_Init();
    g_MouseX = 7;
    g_DoMouseButton = 1;
    FakeKeyDown(66);
    IO_PlatformAppendChar('q');
    IO_Start_Step();
    g_DoMouseButton = 0;
    FakeKeyUp(66);
    IO_Start_Step();
    // Closes the dump, so its size on disk is final when it is measured below.
    IO_Quit();
    std::ifstream size(path, std::ios::binary | std::ios::ate);
    EXPECT_EQ(size.tellg(), 2 * IO_RAW_STEP_BYTES);

    // Clears what the recorded steps left behind, so the values checked later can only come from
    // the file.
    inputtest::ResetInputTables();
    g_pIO_RecordFileName = path.c_str();
    g_IO_Record = g_IO_Playback = true;
    IO_Init();
    EXPECT_FALSE(g_IO_Record) << "playback wins";
    g_DoMouseButton = 4;  // live input is not read
    IO_Start_Step();
    EXPECT_EQ(IO_Button_Pressed(1, 0), 1);
    EXPECT_EQ(IO_Key_Pressed(66), 1);
    EXPECT_EQ(g_MouseX, 7);
    EXPECT_STREQ(IO_String_Get(), "q");
    IO_Start_Step();
    EXPECT_EQ(IO_Button_Released(1, 0), 1);
    EXPECT_EQ(IO_Key_Released(66), 1);
    IO_Start_Step();  // past the end: cleared edges, held state kept
    EXPECT_EQ(IO_Key_Released(66), 0);
    EXPECT_EQ(g_IO_CurrentButton[0], 0);
    g_IO_Playback = false;
}

// 1 - INT32_MIN is 2147483649, which wraps to INT32_MIN + 1. In the other direction -2 - INT32_MAX
// is -2147483649 and wraps to INT32_MAX. Plain signed subtraction would be undefined for both.
TEST_F(Recorder, PointerPositionsAtTheIntLimitsGiveAWrappedDelta) {
    // As a raw step leaves them: the next live step's delta must not overflow.
    g_MouseLastX = INT32_MIN;
    g_MouseX = 1;
    g_MouseLastY = INT32_MAX;
    g_MouseY = -2;
    IO_Start_Step();
    EXPECT_EQ(g_MouseDeltaX, INT32_MIN + 1);
    EXPECT_EQ(g_MouseDeltaY, INT32_MAX);
}

TEST_F(Recorder, ARawStepReadShortAppliesNothing) {
    const std::string path = save + "short.raw";
    // One byte less than a step, all ones, so any table filled from the partial read would show a
    // value other than 0.
    Bytes step(IO_RAW_STEP_BYTES - 1, 1);
    WriteSaveFile("short.raw", step);
    g_pIO_RecordFileName = path.c_str();
    g_IO_Playback = true;
    IO_Init();
    IO_Start_Step();
    EXPECT_EQ(IO_Key_Down(10), 0);
    EXPECT_EQ(g_IO_LastChar, 0);
    g_IO_Playback = false;
}

}  // namespace
