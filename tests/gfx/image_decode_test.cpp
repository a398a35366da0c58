// The image readers against independent makers and decoders: Pillow writes
// the PNG, JPEG and GIF inputs and decodes them itself (PNG and GIF exact,
// JPEG within 1; ImageMagick interlaces one PNG), a Python encoder built from
// the op table writes the engine format (bzip2 for the wrapped form), and a
// GIF with a frame on a larger screen and the DDS headers are laid out by hand.
#include "runtime/gfx/image_decode.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/job_manager.h"
#include "runtime/core/memory_manager.h"
#include "runtime/gfx/image_dds.h"
#include "runtime/gfx/image_gif.h"
#include "runtime/gfx/image_jpeg.h"
#include "runtime/gfx/image_png.h"
#include "runtime/gfx/image_qoif.h"
#include "runtime/gfx/texture.h"
#include "runtime/script/call/error.h"
#include "tests/support/capture_console.h"
#include "tests/support/gfx_noop_fixture.h"
#include "tests/support/python_oracle.h"

namespace {

using Bytes = std::string;

// Files the Python maker writes: <name> (the input) and, where there is one,
// <name>.rgba (what Pillow or the maker decodes it to).
const char* kMaker = R"PY(
import bz2, io, os, random, struct, sys, zlib
from PIL import Image
out = sys.argv[1]
def put(name, data, rgba=None):
    open(os.path.join(out, name), 'wb').write(data)
    if rgba is not None:
        open(os.path.join(out, name + '.rgba'), 'wb').write(rgba)
def save(img, fmt, **kw):
    b = io.BytesIO(); img.save(b, fmt, **kw); return b.getvalue()
def decoded(data):
    return Image.open(io.BytesIO(data)).convert('RGBA').tobytes()
random.seed(7)
W, H = 13, 7
grey = Image.new('L', (W, H)); grey.putdata([(x * 19 + y * 7) % 256 for y in range(H) for x in range(W)])
rgb = Image.new('RGB', (W, H)); rgb.putdata([(x * 20, y * 30, 255 - x * 9) for y in range(H) for x in range(W)])
pal = Image.new('P', (W, H)); pal.putpalette([v for i in range(16) for v in (i * 16, 255 - i * 16, i * 8)])
pal.putdata([(x + y) % 16 for y in range(H) for x in range(W)])
for name, img, kw in (('grey.png', grey, {}), ('rgb.png', rgb, {}),
                      ('palette_trns.png', pal, {'transparency': bytes([0, 128, 255, 64] * 4)})):
    data = save(img, 'PNG', **kw); put(name, data, decoded(data))
# 16-bit RGBA by hand (Pillow writes no 16-bit colour PNG); each channel reads as its high byte.
raw, px = b'', []
for y in range(H):
    raw += b'\0'
    for x in range(W):
        c = [x * 5000 + 255, y * 9000 + 17, 65535 - x * 3000, 40000 + y * 3000]
        raw += struct.pack('>4H', *c); px += [v >> 8 for v in c]
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
png16 = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 16, 6, 0, 0, 0)) +
         chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
put('rgba16.png', png16, bytes(px))
import subprocess
rgb.save(os.path.join(out, 'plain.png'))
subprocess.run(['convert', os.path.join(out, 'plain.png'), '-interlace', 'PNG', os.path.join(out, 'adam7.png')], check=True)
os.remove(os.path.join(out, 'plain.png'))
adam7 = open(os.path.join(out, 'adam7.png'), 'rb').read()
assert adam7[28] == 1, 'not interlaced'
put('adam7.png', adam7, decoded(adam7))
put('big.png', save(Image.new('RGB', (256, 128), (10, 20, 30)), 'PNG'))
put('wide3.png', save(Image.new('RGB', (3, 1), (10, 20, 30)), 'PNG'))
put('other.png', save(Image.new('RGB', (2, 2), (1, 2, 3)), 'PNG'))
put('red.png', save(Image.new('RGB', (2, 1), (255, 0, 0)), 'PNG'), bytes([255, 0, 0, 255] * 2))
put('blue.png', save(Image.new('RGB', (2, 1), (0, 0, 255)), 'PNG'), bytes([0, 0, 255, 255] * 2))
photo = Image.new('RGB', (32, 24)); photo.putdata([(x * 8, y * 10, (x * y) % 256) for y in range(24) for x in range(32)])
for name, img in (('grey.jpg', grey), ('colour.jpg', photo), ('red.jpg', Image.new('RGB', (8, 8), (255, 0, 0))),
                  ('blue.jpg', Image.new('RGB', (8, 8), (0, 0, 255)))):
    data = save(img, 'JPEG', quality=95); put(name, data, decoded(data))
gif = Image.new('P', (W, H)); gif.putpalette([v for i in range(8) for v in (i * 30, 200 - i * 20, 50 + i * 25)])
gif.putdata([(x * 3 + y) % 8 for y in range(H) for x in range(W)])
data = save(gif, 'GIF', transparency=5); put('trns5.gif', data, decoded(data))
# The engine format, encoded from the op table.
def fioq(px, w, h):
    out = bytearray(b'fioq' + struct.pack('<HHI', w, h, 0))
    table = [(0, 0, 0, 0)] * 64; cur = (0, 0, 0, 255); i = 0
    while i < len(px):
        p = px[i]
        if p == cur:
            run = 1
            while i + run < len(px) and px[i + run] == cur and run < 8224: run += 1
            if run <= 32: out.append(0x40 | (run - 1))
            else: v = run - 33; out += bytes([0x60 | (v >> 8), v & 255])
            i += run; continue
        k = (p[0] ^ p[1] ^ p[2] ^ p[3]) & 63
        if table[k] == p:
            out.append(k); cur = p; i += 1; continue
        d = [(p[c] - cur[c] + 128) % 256 - 128 for c in range(4)]
        if d[3] == 0 and all(-2 <= v <= 1 for v in d[:3]):
            out.append(0x80 | (d[0] & 3) << 4 | (d[1] & 3) << 2 | (d[2] & 3))
        elif d[3] == 0 and -16 <= d[0] <= 15 and -8 <= d[1] <= 7 and -8 <= d[2] <= 7:
            out += bytes([0xC0 | (d[0] & 31), (d[1] & 15) << 4 | (d[2] & 15)])
        elif all(-16 <= v <= 15 for v in d):
            r, g, b, a = [v & 31 for v in d]
            out += bytes([0xE0 | r >> 1, (r & 1) << 7 | g << 2 | b >> 3, (b & 7) << 5 | a])
        else:
            flags = [c for c in range(4) if p[c] != cur[c]]
            out.append(0xF0 | sum(8 >> c for c in flags)); out += bytes(p[c] for c in flags)
        cur = p; table[k] = p; i += 1
    return bytes(out)
QW, QH = 61, 47
qpx = []
for y in range(QH):
    for x in range(QW):
        if y < 10: qpx.append((40, 80, 120, 255))                          # long runs
        elif y < 20: qpx.append(((x * 3) % 256, (y * 2) % 256, x % 256, 255))  # small and medium steps
        elif y < 30: qpx.append(random.choice([(1, 2, 3, 255), (200, 10, 10, 128), (9, 9, 9, 9)]))  # index hits
        else: qpx.append(tuple(random.randrange(256) for _ in range(4)))    # large steps and set ops
plain = fioq(qpx, QW, QH)
expect = bytes(v for p in qpx for v in p)
put('image.fioq', plain, expect)
put('image.2zoq', b'2zoq' + struct.pack('<HHI', QW, QH, len(plain)) + bz2.compress(plain), expect)
put('short_declared.2zoq', b'2zoq' + struct.pack('<HHI', QW, QH, len(plain) - 1) + bz2.compress(plain))
other = fioq(qpx[:QW * (QH - 1)], QW, QH - 1)
put('inner_disagrees.2zoq', b'2zoq' + struct.pack('<HHI', QW, QH, len(other)) + bz2.compress(other))
put('truncated.fioq', plain[:-3])
)PY";

// The map lives in a function-local static, so it is built on first use and shared by every test
// of the suite. SetUpTestSuite fills it through this reference, and the tests read it through
// File.
std::map<std::string, Bytes>& Files() {
    static std::map<std::string, Bytes> files;
    return files;
}

// Reads in binary so that image bytes come through unchanged. A path that cannot be opened gives
// an empty string, not an error.
Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Looks up one made file. A missing name records a test failure but still returns a reference, to
// a static empty string, so the caller carries on with zero bytes and does not dereference the end
// iterator. EXPECT is used because ASSERT needs a function that returns void. The reference stays
// valid, as map entries do not move when others are added.
const Bytes& File(const std::string& name) {
    auto it = Files().find(name);
    EXPECT_NE(it, Files().end()) << name << " was not made";
    static const Bytes none;
    return it == Files().end() ? none : it->second;
}

// Pixels as bytes (for readable comparisons).
Bytes Pixels(const void* pixels, int width, int height) {
    // A null pointer gives an empty string before the size is worked out. That matters for failed
    // decodes, where width and height are -1 and the product would be a huge size_t.
    return pixels ? Bytes(static_cast<const char*>(pixels), size_t(width) * size_t(height) * 4) : Bytes();
}

// The input files are made once for the suite and kept in memory. The console pointer and the
// decoder globals are put back after each test, because many tests change them.
class ImageDecode : public testing::Test {
protected:
    // Runs the maker script in a fresh temporary directory, loads what it wrote into Files(), and
    // deletes it again, so no test touches the disk. The list below has to name every file the
    // script leaves behind: a name left out is not loaded, and its file keeps the directory from
    // being removed.
    static void SetUpTestSuite() {
        char dir[] = "/tmp/kvimagesXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        const kvtest::PythonResult r = kvtest::RunPython(kMaker, "", {dir}, true);
        ASSERT_EQ(r.status, 0) << r.out;
        for (const char* name : {"grey.png",
                                 "rgb.png",
                                 "palette_trns.png",
                                 "rgba16.png",
                                 "adam7.png",
                                 "big.png",
                                 "wide3.png",
                                 "other.png",
                                 "red.png",
                                 "blue.png",
                                 "grey.jpg",
                                 "colour.jpg",
                                 "red.jpg",
                                 "blue.jpg",
                                 "trns5.gif",
                                 "image.fioq",
                                 "image.2zoq",
                                 "short_declared.2zoq",
                                 "inner_disagrees.2zoq",
                                 "truncated.fioq"}) {
            // Each name is tried twice, as the input and as its expected pixels: "red.png" and
            // then "red.png.rgba". Inputs without expected pixels, such as big.png, have no second
            // file, so the access check skips it quietly. A missing input is skipped here too and
            // shows up when a test asks File for it.
            for (const std::string& file : {std::string(name), std::string(name) + ".rgba"}) {
                const std::string path = std::string(dir) + "/" + file;
                if (access(path.c_str(), R_OK) == 0) Files()[file] = ReadFile(path);
                // Removed right after reading, since rmdir below deletes an empty directory only.
                // For a path that does not exist the call just fails, and its result is ignored.
                std::remove(path.c_str());
            }
        }
        rmdir(dir);
    }

    // Points the global debug console at this test's own capture object, so the messages the
    // readers print can be searched in m_console.text.
    void SetUp() override {
        m_savedConsole = dbg_csol;
        dbg_csol = &m_console;
    }
    // Undoes what a test may have changed, also when an ASSERT ended it early. The shared PNG slot
    // has to be emptied as well: ReadPNGFile hands back an image still held there, so a leftover
    // would become the next test's result.
    void TearDown() override {
        dbg_csol = m_savedConsole;
        MAX_TEXTURE_SIZE = 2048;
        g_TextureScale = 1;
        FreePNGFile();
    }

    kvtest::CaptureConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
};

// ---- PNG ----------------------------------------------------------------------------

TEST_F(ImageDecode, PngColourTypesMatchPillow) {
    // The names cover grey, true colour, a palette with per-entry alpha, 16-bit channels and an
    // interlaced file. The plain red and blue images make a swap of the red and blue channels show
    // at once.
    for (const char* name :
         {"grey.png", "rgb.png", "palette_trns.png", "rgba16.png", "adam7.png", "red.png", "blue.png"}) {
        SCOPED_TRACE(name);
        const Bytes& file = File(name);
        int w = 0, h = 0;
        uint8_t* pixels = DecodePNG(file.data(), int(file.size()), &w, &h, false);
        ASSERT_NE(pixels, nullptr);
        // The size is checked along with the content: Pixels takes w * h * 4 bytes, 364 for a 13 x
        // 7 image, so a decode reporting a smaller size gives a string of another length.
        EXPECT_EQ(Pixels(pixels, w, h), File(std::string(name) + ".rgba"));
        KV_FREE(pixels);
    }
    // Grey reads as equal red, green and blue; the palette keeps its per-entry alpha.
    const Bytes& grey = File("grey.png.rgba");
    // Bytes 4 to 7 are the second pixel, whose grey value is 1 * 19 + 0 * 7 = 19. The cast is
    // needed because char may be signed, and then 255 would compare as -1.
    EXPECT_TRUE(grey[4] == grey[5] && grey[5] == grey[6] && uint8_t(grey[7]) == 255);
    // Byte 7 is the alpha of pixel (1, 0). Its palette index is (1 + 0) % 16 = 1, and entry 1 of
    // the transparency table is 128.
    EXPECT_EQ(uint8_t(File("palette_trns.png.rgba")[7]), 128);
}

TEST_F(ImageDecode, SharedSlotKeepsItsImageUntilFreed) {
    const Bytes& first = File("wide3.png");
    const Bytes& second = File("other.png");
    int w = 0, h = 0;
    uint8_t* a = ReadPNGFile(first.data(), int(first.size()), &w, &h, false);
    ASSERT_NE(a, nullptr);
    // The slot is still occupied, so the second file is not decoded: the call returns the first
    // image's pointer and writes its size, 3 x 1, where other.png is 2 x 2.
    uint8_t* b = ReadPNGFile(second.data(), int(second.size()), &w, &h, false);
    EXPECT_EQ(a, b);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 1);
    FreePNGFile();
    b = ReadPNGFile(second.data(), int(second.size()), &w, &h, false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(w, 2);
}

TEST_F(ImageDecode, CallersRecordsAndDestinations) {
    const Bytes& small = File("other.png");
    const Bytes& larger = File("rgb.png");
    int w = 0, h = 0;
    // A record used again for a larger image: the earlier, smaller pixels are
    // released, not written past.
    vxPNGFile record;
    // The first image needs 2 * 2 * 4 = 16 bytes and the second 13 * 7 * 4 = 364. Unlike the
    // shared slot, a caller's record decodes anew on each call, so the old buffer cannot be kept.
    ASSERT_NE(ReadPNGFileCustomContext(&record, small.data(), int(small.size()), &w, &h, false), nullptr);
    uint8_t* pixels = ReadPNGFileCustomContext(&record, larger.data(), int(larger.size()), &w, &h, false);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(Pixels(pixels, w, h), File("rgb.png.rgba"));
    FreePNG(&record, true);
    // Without a record there is nowhere to keep the image, so the call gives null.
    EXPECT_EQ(ReadPNGFileCustomContext(nullptr, small.data(), int(small.size()), &w, &h, false), nullptr);
    // The caller's destination is filled and stays the caller's.
    std::vector<uint8_t> destination(13 * 7 * 4);
    ASSERT_EQ(ReadPNGFilePreallocated(larger.data(), int(larger.size()), &w, &h, destination.data(), false),
              destination.data());
    // Freed before the comparison on purpose: the destination must still hold the image after the
    // shared slot has let go of it.
    FreePNGFile();
    EXPECT_EQ(Pixels(destination.data(), 13, 7), File("rgb.png.rgba"));
}

// Scale 4 asks for two halvings, so 256 x 128 becomes 128 x 64 and then 64 x 32. The 3 x 1 image
// is too small to halve and keeps its size. FreePNGFile between the reads is required, or the slot
// would return the previous image.
TEST_F(ImageDecode, TextureScaleHalvesWhileBothSidesAllow) {
    g_TextureScale = 4;
    int w = 0, h = 0;
    const Bytes& big = File("big.png");
    uint8_t* pixels = ReadPNGFile(big.data(), int(big.size()), &w, &h, true);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    // The source has the single colour (10, 20, 30), so averaging leaves it as it was: 0a 14 1e
    // with alpha ff.
    EXPECT_EQ(Pixels(pixels, 1, 1), Bytes("\x0a\x14\x1e\xff", 4));
    FreePNGFile();
    const Bytes& thin = File("wide3.png");
    ASSERT_NE(ReadPNGFile(thin.data(), int(thin.size()), &w, &h, true), nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 1);
    // Without the halve flag the scale is not applied.
    FreePNGFile();
    ASSERT_NE(ReadPNGFile(big.data(), int(big.size()), &w, &h, false), nullptr);
    EXPECT_EQ(w, 256);
}

TEST_F(ImageDecode, HalfTextureAveragesBlocksInPlace) {
    uint8_t rgba[2 * 2 * 4] = {0, 4, 8, 255, 4, 8, 12, 255, 8, 12, 16, 255, 12, 16, 20, 251};
    // Source and destination are the same buffer, so the halving must not overwrite pixels it has
    // yet to read. Red is (0 + 4 + 8 + 12) / 4 = 6, green 10 and blue 14, and alpha is (255 * 3 +
    // 251) / 4 = 254.
    HalfTextureRGBA(1, 1, rgba, 2, 2, rgba);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(rgba), 4), Bytes("\x06\x0a\x0e\xfe", 4));
    uint8_t rgb[3 * 3] = {3, 6, 9, 5, 10, 15, 7, 14, 21};  // 3 x 1: the odd column is read, never past the row
    // The expected pixel is the mean of the first two: (3 + 5) / 2 = 4, (6 + 10) / 2 = 8, (9 + 15)
    // / 2 = 12. The third pixel, 7, 14, 21, does not enter the result. With a height of 1 there is
    // no second row to average.
    HalfTextureRGB(1, 1, rgb, 3, 1, rgb);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(rgb), 3), Bytes("\x04\x08\x0c", 3));
}

TEST_F(ImageDecode, PngFailuresGiveNullAndMinusOne) {
    const Bytes& rgb = File("rgb.png");
    struct Case {
        const char* what;
        Bytes data;
        int limit;
        // Whether the header-only reader still succeeds. It does for the file cut by 20 bytes,
        // because the size stands at the front. Those 20 bytes are the 12-byte end chunk, the
        // 4-byte checksum of the pixel data and the last 4 data bytes, so only the full decode
        // fails. The limit of 12 refuses the 13-pixel-wide image in both readers.
        bool headerReads;
    } cases[] = {
        {"not a PNG", "GIF89a and more bytes", 2048, false},
        {"signature only", rgb.substr(0, 8), 2048, false},
        {"cut inside the pixels", rgb.substr(0, rgb.size() - 20), 2048, true},
        {"wider than the texture limit", rgb, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MAX_TEXTURE_SIZE = c.limit;
        int w = 0, h = 0;
        EXPECT_EQ(ReadPNGFile(c.data.data(), int(c.data.size()), &w, &h, false), nullptr);
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
        // A failed read must leave the shared slot empty, otherwise the next case would be handed
        // its contents instead of being decoded.
        EXPECT_EQ(g_pPNGFile, nullptr);
        EXPECT_EQ(ReadPNGFileHeader(c.data.data(), int(c.data.size()), &w, &h), c.headerReads);
    }
    // The console text is not cleared inside the loop, so these searches cover the messages of all
    // four cases together.
    EXPECT_NE(m_console.text.find("Not a PNG\n"), std::string::npos);
    EXPECT_NE(m_console.text.find("ReadPNG :: a PNG error occured\n"), std::string::npos);
    // The last case left the limit at 12, which would refuse this 13-pixel-wide header as well.
    MAX_TEXTURE_SIZE = 2048;
    int w = 0, h = 0;
    EXPECT_TRUE(ReadPNGFileHeader(rgb.data(), int(rgb.size()), &w, &h));
    EXPECT_EQ(w, 13);
    EXPECT_EQ(h, 7);
}

TEST_F(ImageDecode, PngWarningsGoToTheLibrarysOwnHandler) {
    // A text chunk with a wrong checksum after the header: the library warns
    // and skips it, and the image reads.
    const Bytes& rgb = File("rgb.png");
    // A complete chunk of 16 bytes: length 4, type tEXt, data "abcd", and a checksum of zero that
    // does not match. The explicit length keeps the zero bytes, at which a plain C string would
    // end.
    const Bytes text("\x00\x00\x00\x04tEXtabcd\x00\x00\x00\x00", 16);
    // Offset 33 is the first byte after the 8-byte signature and the 25-byte header chunk (length
    // 4, type 4, data 13, checksum 4), so the new chunk falls on a chunk boundary.
    const Bytes file = rgb.substr(0, 33) + text + rgb.substr(33);
    // libpng's default warning handler writes to stderr, not to the engine console, so stderr is
    // what gets captured around the decode.
    testing::internal::CaptureStderr();
    int w = 0, h = 0;
    uint8_t* pixels = DecodePNG(file.data(), int(file.size()), &w, &h, false);
    const std::string warned = testing::internal::GetCapturedStderr();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(Pixels(pixels, w, h), File("rgb.png.rgba"));
    KV_FREE(pixels);
    EXPECT_NE(warned.find("libpng warning: tEXt: CRC error"), std::string::npos) << warned;
}

// Level uploads of a texture record's PNG (level, width, height, format),
// and the bytes of level 0.
struct SLevels {
    // One entry for each glTexImage2D call, in call order: level, width, height, format.
    std::vector<std::vector<int>> levels;
    Bytes base;
};
// Global because the GL replacements below are plain function pointers. A lambda converts to one
// only when it captures nothing, so the recorded uploads need a place outside the test.
SLevels s_levels;

TEST_F(ImageDecode, TextureRecordsReadTheirPngHeaderOrUploadItWithItsLevels) {
    kvtest::GfxNoOp gl;
    gl.Start();
    s_levels = SLevels{};
    // Hands out the recognisable name 77, so the test can see that loadTexture both returns it and
    // stores it in the record.
    g_GL.glGenTextures = [](GLsizei, GLuint* names) { *names = 77; };
    g_GL.glTexImage2D = [](GLenum, GLint level, GLint, GLsizei w, GLsizei h, GLint, GLenum format, GLenum type,
                           const void* p) {
        EXPECT_EQ(type, GLenum(GL_UNSIGNED_BYTE));
        s_levels.levels.push_back({level, w, h, int(format)});
        // The pixels are copied during the call, since the buffer behind p belongs to the loader.
        // Level 0 is enough to compare with the expected image.
        if (level == 0) s_levels.base = Pixels(p, w, h);
    };
    // The header alone: size and format 6, nothing uploaded.
    const Bytes& rgb = File("rgb.png");
    Texture texture;
    // Starts at a value other than the expected 6, so the check below proves that getTextureInfo
    // writes the field.
    texture.format = 9;
    texture.source = reinterpret_cast<const uint8_t*>(rgb.data());
    texture.sourceLength = uint32_t(rgb.size());
    ASSERT_TRUE(getTextureInfo(&texture));
    EXPECT_EQ(texture.width, 13);
    EXPECT_EQ(texture.height, 7);
    EXPECT_EQ(texture.format, 6);
    EXPECT_TRUE(s_levels.levels.empty());
    // The whole image with its levels, as 8-bit RGBA whatever the file's
    // depth: 16-bit channels upload as their high bytes.
    const Bytes& deep = File("rgba16.png");
    texture = Texture{};
    texture.source = reinterpret_cast<const uint8_t*>(deep.data());
    texture.sourceLength = uint32_t(deep.size());
    EXPECT_EQ(loadTexture(&texture), 77);
    EXPECT_EQ(texture.texture, 77u);
    EXPECT_EQ(texture.width, 13);
    EXPECT_EQ(texture.format, 6);
    // Each side is halved and rounded down: 13 x 7 gives 6 x 3. The height 3 is below 4, so the
    // chain ends there and no 3 x 1 level is uploaded.
    EXPECT_EQ(s_levels.levels, (std::vector<std::vector<int>>{{0, 13, 7, GL_RGBA}, {1, 6, 3, GL_RGBA}}))
        << "levels until one has a side below 4";
    EXPECT_EQ(s_levels.base, File("rgba16.png.rgba"));
    // The logged layout is the converted one: 13 pixels of 4 bytes make a stride of 52, at 8 bits
    // a channel, although the file stores 16.
    EXPECT_NE(gl.capture.text.find("width=13, height=7, stride=52 bit_depth=8, color_type=6"), std::string::npos)
        << gl.capture.text;
    // Failures: the message of each, no upload.
    s_levels = SLevels{};
    // The signature and header chunk take 33 bytes, so a cut at 40 leaves 7 bytes of the next
    // chunk, one short of its length and type. Even getTextureInfo, which needs no pixels, fails
    // on that.
    const Bytes cut = rgb.substr(0, 40);
    texture = Texture{};
    texture.source = reinterpret_cast<const uint8_t*>(cut.data());
    texture.sourceLength = uint32_t(cut.size());
    EXPECT_FALSE(getTextureInfo(&texture));
    EXPECT_EQ(loadTexture(&texture), -1);
    EXPECT_EQ(texture.texture, uint32_t(-1));
    EXPECT_TRUE(s_levels.levels.empty());
    EXPECT_NE(gl.capture.text.find("getTextureInfo :: a PNG error occured\n"), std::string::npos);
    // The leading newline ties the match to loadTexture's own message. Without it the search would
    // also find the end of the getTextureInfo line, where a space comes before the same words.
    EXPECT_NE(gl.capture.text.find("\na PNG error occured\n"), std::string::npos) << gl.capture.text;
    gl.Stop();
}

// ---- JPEG ----------------------------------------------------------------------------

TEST_F(ImageDecode, JpegWithinOneOfPillow) {
    for (const char* name : {"grey.jpg", "colour.jpg", "red.jpg", "blue.jpg"}) {
        SCOPED_TRACE(name);
        const Bytes& file = File(name);
        int w = 0, h = 0;
        ASSERT_TRUE(ReadJPEGFileHeader(file.data(), int(file.size()), &w, &h));
        void* pixels = ReadJPEGFile(file.data(), int(file.size()), &w, &h);
        ASSERT_NE(pixels, nullptr);
        const Bytes got = Pixels(pixels, w, h), want = File(std::string(name) + ".rgba");
        // Fatal on a mismatch, because the loop below indexes both strings by the length of one.
        ASSERT_EQ(got.size(), want.size());
        int worst = 0;
        // Both bytes are made unsigned before subtracting. As signed chars, 127 and 128 would look
        // 255 apart instead of 1.
        for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(uint8_t(got[i]) - uint8_t(want[i])));
        EXPECT_LE(worst, 1);
        FreeJPEGFile(pixels);
    }
}

TEST_F(ImageDecode, JpegErrorsGiveNoPixelsAndRaiseOnlyOnTheMainThreadPath) {
    const Bytes& file = File("colour.jpg");
    // Half the file keeps the header, so decoding starts and then runs out of compressed data. The
    // failure therefore comes from the decoder and not from the size check.
    const Bytes cut = file.substr(0, file.size() / 2);
    char error[200] = "";
    int w = 0, h = 0;
    EXPECT_EQ(DecodeJPEG(cut.data(), int(cut.size()), &w, &h, error, sizeof error), nullptr);
    EXPECT_EQ(w, -1);
    EXPECT_STRNE(error, "");
    // A header whose marker stream ends: the source reports the end instead of
    // skipping for ever.
    const Bytes headerOnly = file.substr(0, 30);
    EXPECT_FALSE(ReadJPEGFileHeader(headerOnly.data(), int(headerOnly.size()), &w, &h));
    // The main-thread reader raises the library's text as a script error.
    const bool saved = g_fSuppressErrors;
    // With errors suppressed, a raised script error shows up as the Code_Error_Occured flag and
    // the call still returns null. The flag is cleared first so that it can only come from this
    // read, and cleared again afterwards so that later tests do not see it.
    g_fSuppressErrors = true;
    Code_Error_Occured = false;
    EXPECT_EQ(ReadJPEGFile(cut.data(), int(cut.size()), &w, &h), nullptr);
    EXPECT_TRUE(Code_Error_Occured);
    g_fSuppressErrors = saved;
    Code_Error_Occured = false;
    // Larger than the texture limit: refused before decoding.
    MAX_TEXTURE_SIZE = 16;
    // The image is 32 x 24 against a limit of 16. This call also passes no error buffer, with size
    // 0.
    EXPECT_EQ(DecodeJPEG(file.data(), int(file.size()), &w, &h, nullptr, 0), nullptr);
}

// ---- GIF -----------------------------------------------------------------------------

TEST_F(ImageDecode, GifTransparentIndexAndFill) {
    const Bytes& file = File("trns5.gif");
    int w = 0, h = 0;
    void* pixels = ReadGIFFile(file.data(), int(file.size()), &w, &h);
    ASSERT_NE(pixels, nullptr);
    const Bytes got = Pixels(pixels, w, h), want = File("trns5.gif.rgba");
    ASSERT_EQ(got.size(), want.size());
    int transparent = 0;
    for (size_t i = 0; i < got.size(); i += 4) {
        EXPECT_EQ(got[i + 3], want[i + 3]) << "pixel " << i / 4;
        // For a transparent pixel the comparison stops at alpha, because the colour beneath it may
        // differ from Pillow's. The counter makes sure such pixels occur at all, so the test
        // cannot pass without meeting one.
        if (want[i + 3] == 0) {
            ++transparent;
            continue;
        }
        EXPECT_EQ(got.substr(i, 3), want.substr(i, 3)) << "pixel " << i / 4;
    }
    EXPECT_GT(transparent, 0);
    FreeGIFFile(pixels);

    // With fill, a transparent pixel takes the mean of its opaque neighbours.
    auto* filled = static_cast<uint8_t*>(ReadGIFFile(file.data(), int(file.size()), &w, &h, false, true));
    ASSERT_NE(filled, nullptr);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = filled + (y * w + x) * 4;
            // Filling changes the colour and leaves alpha at 0, so alpha still tells which pixels
            // were filled.
            if (p[3] != 0) continue;
            int sum[3] = {0, 0, 0}, n = 0;
            // The window is 3 x 3, clipped at the borders. The pixel itself lies inside it but is
            // skipped, as its alpha is 0. Sums come from Pillow's pixels and not from the filled
            // ones, so a filled neighbour must not count. Example: pixel (7, 0) has index 21 % 8 =
            // 5. Its five neighbours have indices 2, 0, 3, 6 and 1, so red is (2 + 0 + 3 + 6 + 1)
            // * 30 / 5 = 72.
            for (int ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1); ++ny)
                for (int nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1); ++nx) {
                    const uint8_t* q = reinterpret_cast<const uint8_t*>(want.data()) + (ny * w + nx) * 4;
                    if (q[3] == 0) continue;
                    for (int c = 0; c < 3; ++c) sum[c] += q[c];
                    ++n;
                }
            // Guards the division below, and is fatal because n would be zero there.
            ASSERT_GT(n, 0);
            for (int c = 0; c < 3; ++c) EXPECT_EQ(p[c], sum[c] / n) << x << "," << y;
        }
    }
    FreeGIFFile(filled);
}

// A GIF frame written byte by byte: a w x h image at (left, top) without a
// local map, whose LZW stream (code size 2) holds `indices`, which may be
// fewer than the frame's pixels. A clear code before every two pixels keeps
// the codes 3 bits wide.
Bytes GifFrame(int left, int top, int w, int h, const std::vector<int>& indices) {
    Bytes out = ",";
    // GIF stores 16-bit numbers low byte first.
    auto u16 = [&](int v) {
        out += char(v & 255);
        out += char(v >> 8);
    };
    u16(left);
    u16(top);
    u16(w);
    u16(h);
    out += Bytes("\x00\x02", 2);  // no local map; LZW code size 2
    std::vector<int> codes;
    for (size_t i = 0; i < indices.size(); i += 2) {
        // With code size 2 the literals are 0 to 3, the clear code is 4 and the end code 5.
        // Indices {0, 1, 2} thus become 4, 0, 1, 4, 2 and then 5. An odd count ends in a group of
        // one pixel.
        codes.insert(codes.end(), {4, indices[i]});
        if (i + 1 < indices.size()) codes.push_back(indices[i + 1]);
    }
    codes.push_back(5);
    Bytes data;
    uint32_t bits = 0;
    int count = 0;
    for (int code : codes) {
        // Codes are packed from the lowest bit up. For 4, 0, 1 the sum is 4 + (0 << 3) + (1 << 6)
        // = 0x44, nine bits: byte 44 goes out and one zero bit stays for the next code.
        bits |= uint32_t(code) << count;
        count += 3;
        for (; count >= 8; count -= 8, bits >>= 8) data += char(bits & 255);
    }
    // The last, partly filled byte goes out with its upper bits zero.
    if (count > 0) data += char(bits & 255);
    // All the data goes into one sub-block, whose length is a single byte, so a frame may hold at
    // most 255 bytes of codes. Six indices make ten codes, 30 bits, 4 bytes. The zero byte that
    // follows ends the image data.
    out += char(data.size());
    out += data;
    out += '\0';
    return out;
}

// A 6 x 5 screen with a two-entry global map (red, blue), then `frames` and
// the trailer.
Bytes GifFile(const Bytes& frames) {
    // The 19 bytes are the 6-byte signature, the 7-byte screen descriptor and two map entries of 3
    // bytes. 0x80 announces a global map of two entries. The length is given because the bytes
    // contain zeros.
    return Bytes("GIF89a\x06\x00\x05\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff", 19) + frames + ";";
}

// One 3 x 2 frame at (2, 1) holding indices 0, 1, 2 / 3, 0, 1.
Bytes OffsetGif() { return GifFile(GifFrame(2, 1, 3, 2, {0, 1, 2, 3, 0, 1})); }

TEST_F(ImageDecode, GifFrameSitsAtItsOffsetOnTheScreen) {
    const Bytes gif = OffsetGif();
    int w = 0, h = 0;
    auto* pixels = static_cast<uint8_t*>(ReadGIFFile(gif.data(), int(gif.size()), &w, &h));
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(w, 6);
    ASSERT_EQ(h, 5);
    auto at = [&](int x, int y) { return Pixels(pixels + (y * w + x) * 4, 1, 1); };
    const Bytes none(4, '\0'), red("\xff\x00\x00\xff", 4), blue("\x00\x00\xff\xff", 4);
    EXPECT_EQ(at(0, 0), none);  // uncovered: transparent
    EXPECT_EQ(at(2, 1), red);
    EXPECT_EQ(at(3, 1), blue);
    EXPECT_EQ(at(4, 1), none);  // indices 2 and 3: past the colour map
    EXPECT_EQ(at(2, 2), none);
    EXPECT_EQ(at(3, 2), red);
    EXPECT_EQ(at(4, 2), blue);
    EXPECT_EQ(at(5, 4), none);
    FreeGIFFile(pixels);
    // The header reports the screen; a screen beyond the texture limit is refused.
    EXPECT_TRUE(ReadGIFFileHeader(gif.data(), int(gif.size()), &w, &h));
    // The frame is only 3 pixels wide, but the limit applies to the screen, which is 6.
    MAX_TEXTURE_SIZE = 5;
    EXPECT_EQ(ReadGIFFile(gif.data(), int(gif.size()), &w, &h), nullptr);
    EXPECT_EQ(w, -1);
    // Cut inside the frame: an error, no pixels.
    MAX_TEXTURE_SIZE = 2048;
    // Six bytes from the end are the trailer, the closing zero block and the 4 code bytes, so the
    // sub-block announces data that does not follow.
    EXPECT_EQ(ReadGIFFile(gif.data(), int(gif.size()) - 6, &w, &h), nullptr);
    EXPECT_NE(m_console.text.find("ReadGIF :: a GIF error occured\n"), std::string::npos);
}

TEST_F(ImageDecode, GifIsReadWholeSoADamagedLaterFrameFailsIt) {
    const Bytes first = GifFrame(2, 1, 3, 2, {0, 1, 2, 3, 0, 1});
    const Bytes second = GifFrame(0, 0, 2, 2, {1, 1, 0, 0});
    const Bytes good = GifFile(first + second);
    int w = 0, h = 0;
    auto* pixels = static_cast<uint8_t*>(ReadGIFFile(good.data(), int(good.size()), &w, &h));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(Pixels(pixels + (1 * w + 2) * 4, 1, 1), Bytes("\xff\x00\x00\xff", 4)) << "the first frame";
    // The second frame puts index 1, blue, at (0, 0). A transparent pixel here shows that the
    // frame is read but not drawn.
    EXPECT_EQ(Pixels(pixels, 1, 1), Bytes(4, '\0')) << "not the second";
    FreeGIFFile(pixels);
    // The first case sends the end code after three of four pixels. The second keeps the 19-byte
    // file head, the whole first frame and 12 bytes of the next, which ends just after its
    // sub-block length. In each case the first frame is intact, and the read must fail all the
    // same.
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"second frame's pixels end early", GifFile(first + GifFrame(0, 0, 2, 2, {1, 1, 0}))},
        {"cut inside the second frame", good.substr(0, first.size() + 19 + 12)},
        {"no trailer after the second frame", good.substr(0, good.size() - 1)},
        {"second frame of no width", GifFile(first + GifFrame(0, 0, 0, 2, {}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that the message found below belongs to this read and not to
        // an earlier one.
        m_console.text.clear();
        EXPECT_EQ(ReadGIFFile(c.file.data(), int(c.file.size()), &w, &h), nullptr);
        EXPECT_EQ(w, -1);
        EXPECT_NE(m_console.text.find("ReadGIF :: a GIF error occured\n"), std::string::npos);
    }
}

// ---- DDS -----------------------------------------------------------------------------

Bytes DdsHeader(uint32_t width, uint32_t height, uint32_t mips, uint32_t flags, const char* code, size_t payload) {
    // 128 bytes are the 4-byte magic and the 124-byte header. Fields that are not set stay zero.
    Bytes file(128, '\0');
    auto put = [&](size_t offset, uint32_t v) { std::memcpy(&file[offset], &v, 4); };
    std::memcpy(&file[0], "DDS ", 4);
    put(4, 124);
    // In a DDS header the height comes before the width.
    put(12, height);
    put(16, width);
    put(28, mips);
    // These two reserved words are handed back by the header reader for the code FFFFFFFF. Their
    // sum, 0x33333333, is checked in the test below.
    put(32, 0x11111111);
    put(36, 0x22222222);
    put(76, 32);
    put(80, flags);
    std::memcpy(&file[84], code, 4);
    // The DX10 code announces a further 20-byte header, so the payload starts at 148 instead of
    // 128. Its first word is the DXGI format, where 98 is BC7.
    if (std::strcmp(code, "DX10") == 0) {
        file.resize(148, '\0');
        put(128, 98);
    }
    file.append(payload, '\x5a');
    return file;
}

TEST_F(ImageDecode, DdsHeadersAndLevelsInsideThePayload) {
    // 256 x 256 DXT5 with 9 levels: 65536 + 16384 + ... + 16 bytes.
    const size_t levels = 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 16 + 16;
    // DXT5 stores each 4 x 4 block in 16 bytes, so 256 x 256 takes 64 * 64 * 16 = 65536. Levels of
    // 4, 2 and 1 pixels still take a whole block each, which is why the sum ends in three times
    // 16. By the same rule the 8 x 8 case needs 64 bytes. The 4096 x 4 case carries its full
    // payload, so the texture limit is what refuses it.
    struct Case {
        const char* what;
        Bytes file;
        bool accepted;
        int format;
    } cases[] = {
        {"DXT5, every level present", DdsHeader(256, 256, 9, 4, "DXT5", levels), true, 5},
        {"DXT5, last level cut", DdsHeader(256, 256, 9, 4, "DXT5", levels - 1), false, -1},
        {"DXT5, mip count 0 is one level", DdsHeader(8, 8, 0, 4, "DXT5", 64), true, 5},
        {"pixel-format flags 5", DdsHeader(256, 256, 9, 5, "DXT5", levels), false, -1},
        {"BC7 in DX10", DdsHeader(4, 4, 1, 4, "DX10", 16), true, 16},
        {"code FFFFFFFF", DdsHeader(4, 4, 1, 4, "\xff\xff\xff\xff", 0), true, 17},
        {"unknown code", DdsHeader(4, 4, 1, 4, "DXT1", 16), false, -1},
        {"beyond the texture limit", DdsHeader(4096, 4, 1, 4, "DXT5", 4096 * 4), false, -1},
        {"header cut", DdsHeader(4, 4, 1, 4, "DXT5", 16).substr(0, 100), false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int w = 0, h = 0, mips = 0, format = -1;
        uint32_t r1 = 0, r2 = 0;
        EXPECT_EQ(ReadDDSFileHeader(c.file.data(), int(c.file.size()), &w, &h, &mips, &format, false, &r1, &r2),
                  c.accepted);
        // For a refused file the outputs are not examined, so the -1 in the table is a filler.
        if (!c.accepted) continue;
        EXPECT_EQ(format, c.format);
        if (c.format == 17) {
            EXPECT_EQ(r1 + r2, 0x33333333u);
        }
    }
    int w = 0, h = 0, mips = 0, format = -1;
    const Bytes dxt5 = DdsHeader(256, 256, 9, 4, "DXT5", levels);
    ASSERT_TRUE(ReadDDSFileHeader(dxt5.data(), int(dxt5.size()), &w, &h, &mips, &format));
    EXPECT_EQ(w, 256);
    EXPECT_EQ(mips, 9);
    void* payload = ReadDDSFile(dxt5.data(), int(dxt5.size()));
    ASSERT_NE(payload, nullptr);
    // ReadDDSFile returns no length, so the comparison takes it from the level sizes computed
    // above.
    EXPECT_EQ(Bytes(static_cast<char*>(payload), levels), dxt5.substr(128));
    FreeDDSFile(payload);
    const Bytes bc7 = DdsHeader(4, 4, 1, 4, "DX10", 16);
    payload = ReadDDSFile(bc7.data(), int(bc7.size()));
    EXPECT_EQ(Bytes(static_cast<char*>(payload), 16), bc7.substr(148));
    FreeDDSFile(payload);
    // Exactly the two headers and no payload byte: nothing to return, so null.
    EXPECT_EQ(ReadDDSFile(bc7.data(), 148), nullptr);
}

// ---- The engine format -----------------------------------------------------------------

Bytes Fioq(int width, int height, const Bytes& ops) {
    // Writes the 12-byte header: magic, width and height low byte first, and a 4-byte field left
    // at zero, as the Python encoder does for the unwrapped form.
    Bytes file = "fioq";
    file += char(width & 255);
    file += char(width >> 8);
    file += char(height & 255);
    file += char(height >> 8);
    file += Bytes(4, '\0');
    return file + ops;
}

TEST_F(ImageDecode, EngineFormatOps) {
    // The 8224-pixel case is also tried one pixel wider. With a lower limit that file would be
    // refused for its width, and the test would not show that the stream ended early.
    MAX_TEXTURE_SIZE = 8225;  // the longest run in one row
    struct Case {
        const char* what;
        int pixels;  // width (height 1)
        // A short run keeps its length minus 1 in the low 5 bits: 5f is 31 + 1 = 32. A long run
        // keeps its length minus 33 in 13 bits: 7f ff is 8191 + 33 = 8224, and 60 00 is 33.
        Bytes ops;
        // Decoding starts from (0, 0, 0, 255), and differences wrap at 256. In the medium case df
        // holds red 11111 = -1, giving ff, and 7f holds green 0111 = 7 and blue 1111 = -1, giving
        // 07 and ff. The large case takes 1 from all four channels, so alpha becomes fe. In f9 the
        // low bits 1001 select red and alpha, whose new values follow.
        Bytes last;         // the last pixel
        bool exact = true;  // the ops write exactly `pixels`: one more is too many
    } cases[] = {
        {"set nothing", 1, "\xf0", Bytes("\x00\x00\x00\xff", 4)},
        {"short run of 1", 1, "\x40", Bytes("\x00\x00\x00\xff", 4)},
        {"short run of 32", 32, "\x5f", Bytes("\x00\x00\x00\xff", 4)},
        {"long run of 33", 33, Bytes("\x60\x00", 2), Bytes("\x00\x00\x00\xff", 4)},
        {"long run of 8224", 8224, "\x7f\xff", Bytes("\x00\x00\x00\xff", 4)},
        {"small difference all -1", 1, "\xbf", Bytes("\xff\xff\xff\xff", 4)},
        {"stored at (0^0^0^255)&63, repeated by index 63", 2, "\x80\x3f", Bytes("\x00\x00\x00\xff", 4)},
        {"medium difference", 1, "\xdf\x7f", Bytes("\xff\x07\xff\xff", 4)},
        {"large difference", 1, "\xef\xff\xff", Bytes("\xff\xff\xff\xfe", 4)},
        {"set red and alpha", 1, "\xf9\x12\x34", Bytes("\x12\x00\x00\x34", 4)},
        {"a run stops at the last pixel", 3, "\x5f", Bytes("\x00\x00\x00\xff", 4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = Fioq(c.pixels, 1, c.ops);
        int w = 0, h = 0;
        void* pixels = ReadQOIFFile(file.data(), int(file.size()), &w, &h);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(w, c.pixels);
        EXPECT_EQ(Pixels(static_cast<uint8_t*>(pixels) + (c.pixels - 1) * 4, 1, 1), c.last);
        FreeQOIFFile(pixels);
        // One pixel more than the ops write: the stream ends first.
        const Bytes longer = Fioq(c.pixels + 1, 1, c.ops);
        // The last case is left out: its run of 32 is clipped at 3 pixels, and it would fill 4
        // just as well.
        if (c.exact) {
            EXPECT_EQ(ReadQOIFFile(longer.data(), int(longer.size()), &w, &h), nullptr);
            EXPECT_EQ(w, -1);
        }
    }
}

TEST_F(ImageDecode, EngineFormatFilesFromThePythonEncoder) {
    for (const char* name : {"image.fioq", "image.2zoq"}) {
        SCOPED_TRACE(name);
        const Bytes& file = File(name);
        int w = 0, h = 0;
        void* pixels = ReadQOIFFile(file.data(), int(file.size()), &w, &h);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(w, 61);
        EXPECT_EQ(h, 47);
        // Both forms hold the same image, so the bzip2-wrapped file is compared with the plain
        // file's pixels.
        EXPECT_EQ(Pixels(pixels, w, h), File("image.fioq.rgba"));
        FreeQOIFFile(pixels);
        EXPECT_TRUE(ReadQOIFFileHeader(file.data(), int(file.size()), &w, &h));
    }
    const Bytes plain = File("image.fioq");
    Bytes reversed = plain;
    std::memcpy(&reversed[0], "qoif", 4);
    // Each file breaks one rule. 11 bytes are one short of the header. One wrapped file declares a
    // byte less than it unpacks to, and another says 47 rows outside and 46 inside. The truncated
    // one lacks its last 3 bytes.
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"11 bytes", plain.substr(0, 11)},
        {"magic reversed", reversed},
        {"unpacks to more than declared", File("short_declared.2zoq")},
        {"inner header of another size", File("inner_disagrees.2zoq")},
        {"ops cut short", File("truncated.fioq")},
        {"zero width", Fioq(0, 1, "\x40")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int w = 0, h = 0;
        EXPECT_EQ(ReadQOIFFile(c.file.data(), int(c.file.size()), &w, &h), nullptr);
        EXPECT_EQ(w, -1);
    }
    int w = 0, h = 0;
    MAX_TEXTURE_SIZE = 60;  // the file is 61 wide: refused before any allocation
    EXPECT_EQ(ReadQOIFFile(plain.data(), int(plain.size()), &w, &h), nullptr);
    EXPECT_EQ(ReadQOIFFilePreallocated(plain.data(), int(plain.size()), &w, &h, nullptr), nullptr);
}

// ---- The entry point and the jobs ---------------------------------------------------------

TEST_F(ImageDecode, EntryPointChoosesTheReaderByTheFirstBytes) {
    for (const char* name : {"rgb.png", "trns5.gif", "image.2zoq"}) {
        SCOPED_TRACE(name);
        const Bytes& file = File(name);
        int w = 0, h = 0;
        uint8_t* pixels = DecodeImageRGBA(file.data(), int64_t(file.size()), &w, &h);
        ASSERT_NE(pixels, nullptr);
        EXPECT_GT(w, 0);
        FreeDecodedImage(pixels);
    }
    const Bytes& jpeg = File("grey.jpg");
    EXPECT_EQ(ImageKindOf(jpeg.data(), int64_t(jpeg.size())), EImageKind::JPEG);
    const Bytes dds = DdsHeader(4, 4, 1, 4, "DXT5", 16);
    EXPECT_EQ(ImageKindOf(dds.data(), int64_t(dds.size())), EImageKind::DDS);
    int w = 0, h = 0;
    // A DDS file is recognised by its first bytes, but the RGBA entry point gives no pixels for
    // it.
    EXPECT_EQ(DecodeImageRGBA(dds.data(), int64_t(dds.size()), &w, &h), nullptr);
    EXPECT_EQ(ImageKindOf("BM", 2), EImageKind::None);
}

// Shared by the waiting test thread and the worker that calls OnDecoded. The fields from calls on
// are written under the lock, and calls is the condition the test waits for.
struct JobResult {
    std::mutex lock;
    std::condition_variable done;
    int calls = 0;
    Bytes pixels;
    int width = 0, height = 0;
    int64_t user = 0;
};

// The user value carries the address of the JobResult. The callback owns the pixels it gets, so it
// copies them before freeing. A failed decode arrives here too, with width -1 and no pixels, which
// Pixels turns into an empty string. The notification is sent with the lock held, so the waiting
// thread cannot see the new count and move on while the condition variable is still in use.
void OnDecoded(void* pixels, int width, int height, int64_t user) {
    auto* r = reinterpret_cast<JobResult*>(user);
    std::lock_guard<std::mutex> hold(r->lock);
    r->pixels = Pixels(pixels, width, height);
    r->width = width;
    r->height = height;
    r->user = user;
    ++r->calls;
    FreeDecodedImage(pixels);
    r->done.notify_all();
}

TEST_F(ImageDecode, JobsDecodeOnWorkersAndCallBack) {
    // The test runs its own job manager and puts the earlier one back at the end, after Terminate
    // and delete.
    JobManager* saved = g_pJobMan;
    g_pJobMan = new JobManager();
    g_pJobMan->Init(4);
    g_TextureScale = 2;
    const Bytes& png = File("big.png");
    const Bytes& gif = File("trns5.gif");
    // A correct signature followed by text, so the job is accepted and the failure happens in the
    // decode on the worker.
    const Bytes broken = "\x89PNG\r\n\x1a\n broken";
    JobResult results[4];
    EXPECT_TRUE(ReadPNGFileAsync(png.data(), int(png.size()), OnDecoded, int64_t(&results[0]), -1, true));
    EXPECT_TRUE(ReadGIFFileAsync(gif.data(), int(gif.size()), OnDecoded, int64_t(&results[1]), -1));
    EXPECT_TRUE(ReadQOIFFileAsync(File("image.fioq").data(), int(File("image.fioq").size()), OnDecoded,
                                  int64_t(&results[2]), -1));
    EXPECT_TRUE(ReadPNGFileAsync(broken.data(), int(broken.size()), OnDecoded, int64_t(&results[3]), -1, false));
    // A missing callback and an empty input are refused at the call: it returns false, and there
    // is no result to wait for.
    EXPECT_FALSE(ReadJPEGFileAsync(png.data(), int(png.size()), nullptr, 0, -1));
    EXPECT_FALSE(ReadJPEGFileAsync(png.data(), 0, OnDecoded, 0, -1));
    for (JobResult& r : results) {
        std::unique_lock<std::mutex> hold(r.lock);
        // The predicate also covers a callback that ran before the wait began. The time limit
        // turns a lost callback into a failure instead of a hang.
        ASSERT_TRUE(r.done.wait_for(hold, std::chrono::seconds(20), [&] { return r.calls == 1; }));
    }
    EXPECT_EQ(results[0].width, 128);  // halved once at scale 2
    EXPECT_EQ(results[0].height, 64);
    EXPECT_EQ(results[1].width, 13);
    EXPECT_EQ(results[2].pixels, File("image.fioq.rgba"));
    // A failed decode still calls back, so a caller that counts its callbacks is not left waiting.
    EXPECT_EQ(results[3].width, -1);
    EXPECT_TRUE(results[3].pixels.empty());
    g_pJobMan->Terminate();
    delete g_pJobMan;
    g_pJobMan = saved;
}

TEST_F(ImageDecode, EachDecodeIsAJobOfItsOwn) {
    // Both workers held by jobs of their own: three decodes without a token
    // are three jobs waiting, and each calls back once they are let go.
    JobManager* saved = g_pJobMan;
    g_pJobMan = new JobManager();
    g_pJobMan->Init(4);
    // The test rests on this count: exactly two blocking jobs are needed to keep every worker
    // busy.
    ASSERT_EQ(g_pJobMan->GetNumWorkers(), 2);
    // Static, because the job is a lambda without captures. Both are reset below, since statics
    // keep their values when the test is repeated in one process.
    static std::atomic<int> held;
    static std::atomic<bool> release;
    held = 0, release = false;
    for (int i = 0; i < 2; ++i)
        g_pJobMan->AddNewJob(
            [](int64_t) {
                // Counts the workers that have really started their blocking job. The test goes on
                // once both have, so from then on nothing queued can be picked up before release
                // is set.
                ++held;
                while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            nullptr, 0, -1);
    while (held < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const Bytes& png = File("other.png");
    JobResult results[3];
    for (JobResult& r : results)
        EXPECT_TRUE(ReadPNGFileAsync(png.data(), int(png.size()), OnDecoded, int64_t(&r), -1, false));
    // The two running jobs are not in this count. The sum is checked, and not each worker's share,
    // because how the three are spread does not matter; decodes merged into one job would give
    // less than 3.
    EXPECT_EQ(g_pJobMan->GetWorker(0)->GetNumTasks() + g_pJobMan->GetWorker(1)->GetNumTasks(), 3);
    // Lets both workers finish their blocking jobs and take up the waiting decodes. Without it the
    // waits below would time out.
    release = true;
    for (JobResult& r : results) {
        std::unique_lock<std::mutex> hold(r.lock);
        EXPECT_TRUE(r.done.wait_for(hold, std::chrono::seconds(20), [&] { return r.calls == 1; }));
        EXPECT_EQ(r.width, 2);
    }
    g_pJobMan->Terminate();
    delete g_pJobMan;
    g_pJobMan = saved;
}

}  // namespace
