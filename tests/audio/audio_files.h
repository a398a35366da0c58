#pragma once
// Sound files made at test time: tones and speech from sox, oggenc and
// espeak-ng, decoded references from oggdec and Python's wave module, and
// WAV files laid out chunk by chunk for the reader's edge cases.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kvtest {

// A scratch folder of the test run (under TEST_TMPDIR when set), made once
// and removed when the program ends.
inline const std::string& AudioScratch() {
    struct Folder {
        std::string path;
        ~Folder() {
            if (path.find("/kvaudio") != std::string::npos) std::filesystem::remove_all(path);
        }
    };
    static const Folder dir{[] {
        const char* base = std::getenv("TEST_TMPDIR");
        std::string tmpl = std::string(base != nullptr ? base : "/tmp") + "/kvaudioXXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        const char* made = mkdtemp(buf.data());
        return std::string(made != nullptr ? made : "/tmp");
    }()};
    return dir.path;
}

inline std::string ScratchPath(const std::string& name) { return AudioScratch() + "/" + name; }

// Runs a command line (no input of the test's user in it); true on exit 0.
inline bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A sox tone: `spec` is sox's synth arguments after the length.
inline std::string SoxTone(const std::string& name, int rate, int channels, int bits, double seconds,
                           const std::string& spec = "sine 440") {
    const std::string path = ScratchPath(name);
    EXPECT_TRUE(Shell("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b " +
                      std::to_string(bits) + (bits == 8 ? " -e unsigned-integer" : " -e signed-integer") + " -t wavpcm '" + path + "' synth " + std::to_string(seconds) +
                      " " + spec))
        << name;
    return path;
}

// A spoken clip (espeak-ng) as raw signed 16-bit mono at 48 kHz, the input
// SDL's disk driver records from; SDL is pointed at it (and its output at a
// scratch file).
inline std::string SpeechInput(const std::string& text) {
    const std::string clip = ScratchPath("speech.wav");
    EXPECT_TRUE(Shell("espeak-ng -w '" + clip + "' '" + text + "'"));
    const std::string input = ScratchPath("speech48k.raw");
    EXPECT_TRUE(Shell("sox '" + clip + "' -r 48000 -c 1 -b 16 -e signed-integer -t raw '" + input + "'"));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", ScratchPath("unused.raw").c_str(), 1);
    setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
    return input;
}

// An Ogg Vorbis file of a WAV file, and its decoded samples as oggdec gives
// them (signed 16-bit little-endian, interleaved).
inline std::string OggOf(const std::string& wav, const std::string& name, int quality = 3) {
    const std::string path = ScratchPath(name);
    EXPECT_TRUE(Shell("oggenc -Q -q " + std::to_string(quality) + " -o '" + path + "' '" + wav + "'")) << name;
    return path;
}

inline std::vector<uint8_t> OggDecoded(const std::string& ogg) {
    const std::string raw = ogg + ".raw";
    EXPECT_TRUE(Shell("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + raw + "' '" + ogg + "'"));
    return ReadBytes(raw);
}

// A WAV file chunk by chunk.
struct WavChunk {
    std::string id;
    std::vector<uint8_t> body;
    int64_t claimedSize = -1;  // the size field when it lies
};

inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline std::vector<uint8_t> FormatBody(int format, int channels, uint32_t rate, int bits, int extra = 0,
                                       int64_t byteRate = -1, int64_t blockAlign = -1) {
    std::vector<uint8_t> b;
    PutU16(b, uint16_t(format));
    PutU16(b, uint16_t(channels));
    PutU32(b, rate);
    PutU32(b, byteRate >= 0 ? uint32_t(byteRate) : rate * uint32_t(channels * bits / 8));
    PutU16(b, uint16_t(blockAlign >= 0 ? blockAlign : channels * bits / 8));
    PutU16(b, uint16_t(bits));
    for (int i = 0; i < extra; ++i) b.push_back(0);
    return b;
}

inline std::vector<uint8_t> RiffFile(const std::vector<WavChunk>& chunks, const char* form = "WAVE",
                                     const char* riff = "RIFF") {
    std::vector<uint8_t> body(form, form + 4);
    for (const WavChunk& c : chunks) {
        body.insert(body.end(), c.id.begin(), c.id.end());
        PutU32(body, c.claimedSize >= 0 ? uint32_t(c.claimedSize) : uint32_t(c.body.size()));
        body.insert(body.end(), c.body.begin(), c.body.end());
    }
    std::vector<uint8_t> out(riff, riff + 4);
    PutU32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace kvtest
