// The texture object without a context: what reaches OpenGL (call log) when
// textures are bound, re-uploaded by "mipenable", flushed and freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "runtime/core/image_store.h"
#include "runtime/core/memory_manager.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/image_decode.h"
#include "runtime/gfx/image_write.h"
#include "runtime/gfx/pixel_transfer.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/vertex_batch.h"
#include "tests/support/capture_console.h"
#include "tests/support/gfx_noop_fixture.h"

namespace {

using kvtest::GLCallLog;

// The replacement for glTexImage2D in GeneratedLevelsAverageTheirBlocks is a lambda without
// captures, so it passes the texel it receives back to the test through this static.
uint8_t s_level[4];

// A "RAW " source of w x h RGBA8 pixels of one colour.
std::vector<uint8_t> RawSource(int w, int h, uint32_t colour) {
    // Sixteen header bytes, then four per pixel: 5 x 3 gives 16 + 60 = 76 bytes. Width and height
    // are widened to size_t before they are multiplied, so the product is not formed in int.
    std::vector<uint8_t> bytes(16 + size_t(w) * size_t(h) * 4);
    // The words are copied in host byte order. On a little-endian machine the first one lands in
    // memory as the letters R, A, W and a space.
    const uint32_t header[4] = {0x20574152u /* "RAW " */, uint32_t(w), uint32_t(h), 0};
    std::memcpy(bytes.data(), header, 16);
    // Copied the same way, 0xFF0000FF becomes the bytes FF 00 00 FF on a little-endian machine,
    // which is opaque red in RGBA order.
    for (size_t i = 16; i < bytes.size(); i += 4) std::memcpy(&bytes[i], &colour, 4);
    return bytes;
}

// Tests push the textures they create into m_made and leave the freeing to TearDown. A test may
// change sampler states, device flags or GL entry points, all of which are global, so the tests
// that alter device flags put the old values back themselves.
class TextureTest : public kvtest::GfxNoOpFixture {
protected:
    // The base fixture has to be up before the texture resources are made. Binding null here gets
    // the upload of the blank texture out of the way, so later null binds do not add a
    // glTexImage2D call to the counts in a test's log.
    void SetUp() override {
        GfxNoOpFixture::SetUp();
        InitTextureResources();
        Graphics::SetTexture(0, nullptr);  // the blank texture uploaded once
    }
    // Runs in the reverse order of SetUp: the test's textures go first, then the shared texture
    // resources, then the base fixture.
    void TearDown() override {
        for (Texture* t : m_made) Graphics::FreeTexture(t);
        FreeTextureResources();
        GfxNoOpFixture::TearDown();
    }
    // Several tests pass a temporary vector that is destroyed once the call statement ends, while
    // decoding waits for a later SetTexture. The texture therefore must not depend on the caller's
    // vector after this returns.
    Texture* FromFile(const std::vector<uint8_t>& bytes) {
        SImageInfo info;
        Texture* t = Graphics::CreateTextureFromFile(bytes.data(), uint32_t(bytes.size()), &info, 6, true);
        m_made.push_back(t);
        return t;
    }
    // Sets the mode on stage 0 through the state manager; the Flush makes it take effect before
    // the next bind. The tests use 0 for level 0 alone, 1 for a full chain, and 2 for a chain on
    // textures that carry kTextureFlagGroupMips.
    static void SetMipEnable(int value) {
        g_States.SetSamplerState(0, eSamp_MipEnable, uint32_t(value));
        g_States.Flush();
    }
    // Levels uploaded with glTexImage2D since the log was cleared: (level, w, h).
    static std::vector<std::vector<int>> Levels(const GLCallLog& log) {
        // The arguments are logged in the order of the GL signature (target, level, internal
        // format, width, height, ...), so indices 1, 3 and 4 are the level and its size.
        std::vector<std::vector<int>> levels;
        for (const auto& call : log.Of("glTexImage2D"))
            levels.push_back({int(call.args[1]), int(call.args[3]), int(call.args[4])});
        return levels;
    }
    // Textures to be freed in TearDown. One that a test frees itself must stay out of this list,
    // or it would be freed twice.
    std::vector<Texture*> m_made;
};

// A store entry becomes a texture over the store's own bytes (never
// copied); an index outside the store gives one without bytes.
TEST_F(TextureTest, StoreEntriesBecomeTexturesOverTheStoresBytes) {
    RomDisk::Init(g_RomDisk);
    Texture* shape = RomDisk::LoadTexture(1);
    Texture* none = RomDisk::LoadTexture(kRomDiskEntries);
    m_made.push_back(shape);
    m_made.push_back(none);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(static_cast<const void*>(shape->source), RomDisk::Load(1));
    EXPECT_EQ(shape->sourceLength, uint32_t(RomDisk::Size(1)));
    EXPECT_EQ(shape->width, 64);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->source, nullptr);
    EXPECT_EQ(none->sourceLength, 0u);
}

TEST_F(TextureTest, FileSourcesUploadOnFirstBindWithLevelsByMipEnable) {
    const std::vector<uint8_t> source = RawSource(5, 3, 0xFF0000FFu);
    Texture* t = FromFile(source);
    EXPECT_EQ(t->width, 5) << "size from the header, nothing decoded";
    EXPECT_EQ(t->texture, uint32_t(-1));
    SetMipEnable(1);
    GLCallLog log;
    Graphics::SetTexture(0, t);
    // Sides are halved with truncation and held at 1 or more: 5 x 3 becomes 2 x 1, and then 1 x 1,
    // where the chain ends.
    EXPECT_EQ(Levels(log), (std::vector<std::vector<int>>{{0, 5, 3}, {1, 2, 1}, {2, 1, 1}}));
    EXPECT_TRUE(t->flags & kTextureFlagMipsGenerated);
    EXPECT_TRUE(t->flags & kTextureFlagResident);

    // Bound again unchanged: nothing.
    log.Clear();
    // Binding null in between makes the following bind a real change of the stage, so the missing
    // upload shows that the texture is resident, not merely that the stage already held it.
    Graphics::SetTexture(0, nullptr);
    Graphics::SetTexture(0, t);
    EXPECT_EQ(log.Count("glTexImage2D"), 0);

    // Off: the mip-mapped texture is thrown away and uploaded plain.
    SetMipEnable(0);
    // Cleared after the mode change, so the deletion and the upload expected below belong to the
    // binds. A texture uploaded under the old mode is rebuilt when it is next bound.
    log.Clear();
    Graphics::SetTexture(0, nullptr);
    Graphics::SetTexture(0, t);
    EXPECT_EQ(log.Count("glDeleteTextures"), 1);
    EXPECT_EQ(Levels(log), (std::vector<std::vector<int>>{{0, 5, 3}}));
    EXPECT_FALSE(t->flags & kTextureFlagMipsGenerated);
}

TEST_F(TextureTest, PerGroupMipsFollowTheGroupFlag) {
    Texture* plain = FromFile(RawSource(4, 4, 0xFFFFFFFFu));
    Texture* grouped = FromFile(RawSource(4, 4, 0xFFFFFFFFu));
    // Set before the first bind, because the levels are decided at upload time.
    grouped->flags |= kTextureFlagGroupMips;
    SetMipEnable(2);
    GLCallLog log;
    Graphics::SetTexture(0, plain);
    // In mode 2 a texture without the group flag gets level 0 alone, although its 4 x 4 size would
    // allow three levels.
    EXPECT_EQ(log.Count("glTexImage2D"), 1);
    log.Clear();
    Graphics::SetTexture(0, grouped);
    EXPECT_EQ(log.Count("glTexImage2D"), 3) << "4x4, 2x2, 1x1";
}

TEST_F(TextureTest, GeneratedLevelsAverageTheirBlocks) {
    // 2 x 2: one level of one texel, the truncated mean of the four.
    const uint8_t pixels[16] = {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 41, 0, 0, 255};
    g_GL.glTexImage2D = [](GLenum, GLint lvl, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void* p) {
        // Level 1 of a 2 x 2 picture is a single RGBA8 texel, so four bytes are the whole level.
        if (lvl == 1) std::memcpy(s_level, p, 4);
    };
    GenerateMips(nullptr, 2, 2, pixels);
    // The red values add up to 101, and 101 / 4 is 25.25, so the stored byte is 25. The four
    // alphas add up to 1020 and give 255 again.
    EXPECT_EQ(s_level[0], (10 + 20 + 30 + 41) / 4);
    EXPECT_EQ(s_level[3], 255);
}

TEST_F(TextureTest, SamplerParametersAreSentOnlyWhenTheyChange) {
    Texture* t = FromFile(RawSource(4, 4, 0xFFFFFFFFu));
    GLCallLog log;
    Graphics::SetTexture(0, t);
    const int first = log.Count("glTexParameteri");
    EXPECT_EQ(first, 4) << "mag, min, wrap s, wrap t on the first bind";
    // Rebinding with no sampler change sends nothing.
    log.Clear();
    Graphics::SetTexture(0, nullptr);
    Graphics::SetTexture(0, t, true);
    EXPECT_EQ(log.Count("glTexParameteri"), 0);
    // One change: only that parameter.
    log.Clear();
    // Picks the opposite of the current mode so that the call is a real change: if stage 0 holds
    // 1, the test sets 0 and expects GL_REPEAT, otherwise it sets 1 and expects GL_CLAMP_TO_EDGE.
    const bool clamped = g_SamplerValues.addressU[0] == 1;
    Graphics::SetSamplerState(0, eSamp_AddressU, clamped ? 0 : 1);
    ASSERT_EQ(log.Count("glTexParameteri"), 1);
    EXPECT_TRUE(
        log.Saw("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, double(clamped ? GL_REPEAT : GL_CLAMP_TO_EDGE)}));
    // The same value again: nothing.
    log.Clear();
    Graphics::SetSamplerState(0, eSamp_AddressU, clamped ? 0 : 1);
    EXPECT_EQ(log.Count("glTexParameteri"), 0);
}

TEST_F(TextureTest, FlushKeepsTheSourceAndTheNextBindUploadsAgain) {
    Texture* t = FromFile(RawSource(2, 2, 0xFF00FF00u));
    Texture* target = Graphics::CreateTexture(4, 4, 0, kTextureFlagRenderTarget, 6);
    Texture* depth = Graphics::CreateTexture(4, 4, 0, kTextureFlagDepth, 8);
    m_made.push_back(target);
    m_made.push_back(depth);
    // The names are noted before the flush, so the checks below can tell a surface that was kept
    // from one that was deleted and made anew.
    const uint32_t depthTexture = depth->texture, depthRenderbuffer = depth->depthRenderbuffer;
    Graphics::SetTexture(0, t);
    GLCallLog log;
    Graphics::TextureFlush(false);
    EXPECT_EQ(t->texture, uint32_t(-1));
    EXPECT_FALSE(t->flags & kTextureFlagResident);
    EXPECT_NE(target->framebuffer, -1) << "render targets stay unless surfaces are forced";
    // So do depth textures: nothing could upload them again.
    EXPECT_EQ(depth->texture, depthTexture);
    EXPECT_EQ(depth->depthRenderbuffer, depthRenderbuffer);
    // The flush also clears the record of what the stage holds. If t were still recorded there,
    // the bind below could pass for a repeat and skip the upload.
    EXPECT_EQ(_pLastTexture[0], nullptr);
    Graphics::SetTexture(0, t);
    // The one upload comes from the source bytes, which the flush left in place.
    EXPECT_EQ(log.Count("glTexImage2D"), 1);
    EXPECT_NE(t->texture, uint32_t(-1));
}

TEST_F(TextureTest, OnlyAWholeFlushDropsATextureExemptFromPartialOnes) {
    Texture* exempt = FromFile(RawSource(2, 2, 0xFF00FF00u));
    Graphics::SetTexture(0, exempt);
    ASSERT_NE(exempt->texture, uint32_t(-1));
    // Set once the texture is resident, so the partial flush below has something it could drop.
    // The argument of TextureFlush tells the two kinds apart: false is the partial flush, true the
    // whole one.
    exempt->flags |= kTextureFlagNoPartialFlush;
    Graphics::TextureFlush(false);
    EXPECT_NE(exempt->texture, uint32_t(-1));
    EXPECT_TRUE(exempt->flags & kTextureFlagResident);
    Graphics::TextureFlush(true);
    EXPECT_EQ(exempt->texture, uint32_t(-1));
}

TEST_F(TextureTest, StagesOutsideZeroToSevenDoNothing) {
    Texture* t = FromFile(RawSource(2, 2, 0xFFFFFFFFu));
    for (int stage : {-1, 8, 100}) {
        GLCallLog log;
        Graphics::SetTexture(stage, t);
        EXPECT_TRUE(log.Calls().empty()) << stage;
    }
    // The upload that a first bind would bring did not happen for a stage out of range either, so
    // the texture still has no GL name.
    EXPECT_EQ(t->texture, uint32_t(-1));
}

TEST_F(TextureTest, DDSLevelsUploadCompressedByTheirSizes) {
    // 16 x 16 DXT5 with three levels: 256, 64 and 16 bytes of payload.
    std::vector<uint8_t> dds(128 + 256 + 64 + 16);
    // Offsets count from the start of the data, tag included, so each lies four bytes beyond the
    // field's place in the DDS header structure.
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&dds[at], &v, 4); };
    std::memcpy(dds.data(), "DDS ", 4);
    // Header size, the flags for the fields that are filled in, height, width, and at 28 the
    // number of levels. The flag 0x20000 declares that the level count is valid.
    put(4, 124), put(8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000), put(12, 16), put(16, 16), put(28, 3);
    // The pixel format block: its size of 32, the flag 4 saying that a four-character code
    // follows, and the code itself.
    put(76, 32), put(80, 4), std::memcpy(&dds[84], "DXT5", 4);
    Texture* t = FromFile(dds);
    ASSERT_EQ(t->format, 5);
    ASSERT_EQ(t->mipLevels, 3);
    EXPECT_TRUE(t->flags & kTextureFlagOwnMips);
    GLCallLog log;
    Graphics::SetTexture(0, t);
    std::vector<int> sizes;
    // Argument 6 of glCompressedTexImage2D is the byte size of the level's data.
    for (const auto& call : log.Of("glCompressedTexImage2D")) sizes.push_back(int(call.args[6]));
    EXPECT_EQ(sizes, (std::vector<int>{256, 64, 16}));

    // A level count the payload cannot hold (a format whose levels the header
    // reader does not check): only the levels inside the payload go up.
    put(28, 0x60000000u);
    std::memset(&dds[84], 0xFF, 4);
    Texture* bogus = FromFile(dds);
    log.Clear();
    Graphics::SetTexture(1, bogus);
    sizes.clear();
    for (const auto& call : log.Of("glCompressedTexImage2D")) sizes.push_back(int(call.args[6]));
    // 256 + 64 + 16 uses up the 336 bytes of payload, so a fourth level would begin at the very
    // end of the data. Uploading stops there and the message checked below is printed.
    EXPECT_EQ(sizes, (std::vector<int>{256, 64, 16}));
    EXPECT_NE(m_capture.text.find("LoadTextureFromDDS: error occurred reading from DDS data"), std::string::npos);
}

TEST_F(TextureTest, UnreadableSourcesPrintAndStayWithoutATexture) {
    // Starts like a PNG, so the PNG decoder is chosen and then fails on the rest. The second
    // source matches no known format and takes the other path.
    const std::vector<uint8_t> broken = {0x89, 'P', 'N', 'G', 1, 2, 3, 4};
    const std::vector<uint8_t> unknown = {'A', 'B', 'C', 'D', 0, 0, 0, 0};
    FromFile(broken);
    FromFile(unknown);
    Graphics::SetTexture(0, m_made[0]);
    Graphics::SetTexture(1, m_made[1]);
    EXPECT_NE(m_capture.text.find("LoadTextureFromPNG :: a PNG error occured"), std::string::npos);
    // The message shows the first four bytes as one little-endian hexadecimal word: A, B, C, D are
    // 41, 42, 43, 44 in memory and read as 44434241.
    EXPECT_NE(m_capture.text.find("FAILED: Unknown texture format. 44434241"), std::string::npos);
    EXPECT_EQ(m_made[0]->texture, uint32_t(-1));
    EXPECT_EQ(_pLastTexture[0], g_pBlankTexture) << "the stage samples the blank texture meanwhile";
}

// Each kind of source bytes that fails to decode prints its own message,
// without a line break, and leaves the texture without a GL texture.
TEST_F(TextureTest, UndecodableSourcesPrintTheirKindsMessage) {
    // The leading bytes choose the decoder and the bytes after them are junk, so each source is
    // recognised first and fails afterwards. The QOIF tag is stored reversed, as "fioq".
    const struct {
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {{0x89, 'P', 'N', 'G', 1, 2, 3, 4}, "LoadTextureFromPNG :: a PNG error occured"},
        {{'G', 'I', 'F', '8', 1, 2, 3, 4}, "LoadTextureFromGIF :: a GIF error occured"},
        {{'f', 'i', 'o', 'q', 1, 2, 3, 4}, "LoadTextureFromQOIF :: a QOIF error occured"},
        {{0xFF, 0xD8, 0xFF, 1, 2, 3, 4, 5}, "LoadTextureFromJPEG :: a JPEG error occured"},
        {{'D', 'D', 'S', ' ', 1, 2, 3, 4}, "LoadTextureFromDDS: error occurred reading from DDS data"},
    };
    for (const auto& c : cases) {
        Texture* t = FromFile(c.bytes);
        // Cleared after creation, so the message found below was printed by the bind, where the
        // decoding takes place.
        m_capture.text.clear();
        Graphics::SetTexture(2, t);
        const size_t at = m_capture.text.find(c.message);
        ASSERT_NE(at, std::string::npos) << c.message << ": " << m_capture.text;
        const size_t end = at + std::strlen(c.message);
        // The message may be the last thing printed or be followed by other text, but not directly
        // by a line break. The size is tested first so that the index stays inside the string.
        EXPECT_TRUE(end == m_capture.text.size() || m_capture.text[end] != '\n') << c.message;
        EXPECT_EQ(t->texture, uint32_t(-1)) << c.message;
    }
}

TEST_F(TextureTest, PngSourcesDecodeOnBind) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "kv_texture_test.png";
    // Two rows of red, green and blue. On a little-endian machine 0xFFFF0000 is stored as 00 00 FF
    // FF, so a swap of red and blue in the writer or the decoder would show in the comparison.
    const uint32_t pixels[6] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    ASSERT_TRUE(WritePNGFile(path.c_str(), pixels, 3, 2));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as the
    // declaration of a function.
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    Texture* t = FromFile(png);
    EXPECT_EQ(t->width, 3);
    EXPECT_EQ(t->height, 2);
    GLCallLog log;
    Graphics::SetTexture(0, t);
    EXPECT_EQ(Levels(log), (std::vector<std::vector<int>>{{0, 3, 2}}));
    bool decoded = false;
    // The flag reports that the pixels were decoded into a buffer of their own. The caller owns
    // that buffer and has to release it with FreeDecodedImage.
    const uint8_t* back = _GetCPUSideTextureData(t, &decoded);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(decoded);
    EXPECT_EQ(std::memcmp(back, pixels, sizeof pixels), 0) << "red stays red, blue stays blue";
    FreeDecodedImage(const_cast<uint8_t*>(back));
}

// A decoded PNG handed over whole gets its levels down to the first with a
// side below 4 (16 x 16: 8, 4, 2), RGB data as RGB; small images only level 0.
TEST_F(TextureTest, PngUploadBuildsLevelsUntilASideIsBelowFour) {
    struct Case {
        int colourType, width, height;
        std::vector<std::vector<int>> levels;
    };
    // In the second case 8 x 4 still has both sides at 4 or more and is halved to 4 x 2, where the
    // side of 2 ends the chain. In the third, 5 x 3 starts with a side below 4, so nothing follows
    // level 0.
    const Case cases[] = {
        {6, 16, 16, {{0, 16, 16}, {1, 8, 8}, {2, 4, 4}, {3, 2, 2}}},
        {2, 8, 4, {{0, 8, 4}, {1, 4, 2}}},
        {6, 5, 3, {{0, 5, 3}}},
    };
    for (const Case& c : cases) {
        // PNG colour type 2 is RGB with three bytes per pixel, and type 6 is RGBA with four.
        const std::vector<uint8_t> pixels(size_t(c.width) * size_t(c.height) * (c.colourType == 2 ? 3 : 4), 0x80);
        Texture* t = Graphics::CreateTexture(0, 0, 0, 0, 6);
        m_made.push_back(t);
        GLCallLog log;
        _PNG_setTexture(t, c.colourType, c.width, c.height, c.width * 4, 8, pixels.data());
        EXPECT_EQ(Levels(log), c.levels) << c.width << " x " << c.height;
        // Argument 6 is the format of the pixels handed over; it has to match the colour type on
        // the generated levels as well as on level 0.
        for (const auto& call : log.Of("glTexImage2D")) EXPECT_EQ(call.args[6], c.colourType == 2 ? GL_RGB : GL_RGBA);
        EXPECT_NE(t->texture, uint32_t(-1));
    }
}

TEST_F(TextureTest, TheBlankTextureIsSixteenSquareOpaqueWhite) {
    // SetUp has already made a blank texture. It is released first so that the one examined here
    // comes from the SetupBlankTexture call below.
    FreeTextureResources();
    SetupBlankTexture();
    ASSERT_NE(g_pBlankTexture, nullptr);
    EXPECT_EQ(g_pBlankTexture->width, 16);
    EXPECT_EQ(g_pBlankTexture->height, 16);
    EXPECT_EQ(g_pBlankTexture->format, 6);
    // 16 x 16 pixels of four bytes make 1024 bytes, and 255 in all of them is opaque white.
    EXPECT_EQ(g_pBlankTexture->pixels, std::vector<uint8_t>(1024, 255));
    EXPECT_EQ(LoadTextureFromASTC(g_pBlankTexture), -1);
}

// A depth texture has its storage from the moment it is made, in the
// packed form where the device has it, without automatic mip-maps, and
// leaves the unit unbound.
TEST_F(TextureTest, DepthTexturesHaveTheirStorageWhenMade) {
    const bool packed = g_SupportPackedDepthStencil, depthTextures = g_SupportDepthTexture;
    struct SCase {
        bool packed;
        double internal, format, type;
    };
    // The expected glTexImage2D arguments for the two kinds of device: with packed support, depth
    // and stencil share one texture; without it, the texture has depth alone.
    for (const SCase& c : {SCase{true, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
                           SCase{false, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT}}) {
        SCOPED_TRACE(c.packed ? "packed depth-stencil" : "depth textures");
        g_SupportPackedDepthStencil = c.packed;
        g_SupportDepthTexture = true;
        GLCallLog log;
        Texture* depth = Graphics::CreateTexture(12, 5, 0, kTextureFlagDepth, 8);
        m_made.push_back(depth);
        // The whole flags word is compared: a texture asked for with kTextureFlagDepth ends up
        // with kTextureFlagDepthBuffer and no other flag.
        EXPECT_EQ(depth->flags, kTextureFlagDepthBuffer);
        EXPECT_TRUE(log.Saw("glTexParameterf", {GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE}));
        EXPECT_EQ(log.Of("glTexImage2D").size(), 1u);
        // The last argument is a null pixel pointer: GL reserves the storage and receives no data.
        // 12 x 5 also shows that the size is passed on as it is, not rounded to a power of two.
        EXPECT_EQ(log.Last("glTexImage2D"),
                  (std::vector<double>{GL_TEXTURE_2D, 0, c.internal, 12, 5, 0, c.format, c.type, 0}));
        EXPECT_EQ(log.Last("glBindTexture"), (std::vector<double>{GL_TEXTURE_2D, 0}));
    }
    g_SupportPackedDepthStencil = packed;
    g_SupportDepthTexture = depthTextures;
}

// A device without depth textures keeps depth and stencil in renderbuffers
// of their own, attached each at its own point.
TEST_F(TextureTest, DepthAndStencilRenderbuffersAttachAtTheirOwnPoints) {
    const bool packed = g_SupportPackedDepthStencil, depthTextures = g_SupportDepthTexture,
               stencil = g_SupportSeparate8bitStencil;
    const auto gen = g_GL.glGenRenderbuffers;
    g_SupportPackedDepthStencil = g_SupportDepthTexture = false;
    g_SupportSeparate8bitStencil = true;
    // Hands out a new name on each call, starting at 41, so the depth and the stencil renderbuffer
    // can be told apart below. It writes a single name and so relies on being asked for one at a
    // time.
    g_GL.glGenRenderbuffers = [](GLsizei, GLuint* names) {
        static GLuint next = 40;
        *names = ++next;
    };
    Texture* target = Graphics::CreateTexture(8, 8, 1, kTextureFlagRenderTarget, 6);
    Texture* depth = Graphics::CreateTexture(8, 8, 1, kTextureFlagDepth, 7);
    m_made.push_back(target);
    m_made.push_back(depth);
    ASSERT_NE(depth->depthRenderbuffer, uint32_t(-1));
    ASSERT_NE(depth->stencilRenderbuffer, uint32_t(-1));
    GLCallLog log;
    ASSERT_TRUE(Graphics::SetRenderTarget(0, target, depth));
    std::vector<std::vector<double>> attached;
    // Arguments 1 and 3 of glFramebufferRenderbuffer are the attachment point and the
    // renderbuffer's name.
    for (const auto& call : log.Of("glFramebufferRenderbuffer")) attached.push_back({call.args[1], call.args[3]});
    EXPECT_EQ(attached,
              (std::vector<std::vector<double>>{{GL_DEPTH_ATTACHMENT, double(depth->depthRenderbuffer)},
                                                {GL_STENCIL_ATTACHMENT, double(depth->stencilRenderbuffer)}}));
    g_GL.glGenRenderbuffers = gen;
    g_SupportPackedDepthStencil = packed;
    g_SupportDepthTexture = depthTextures;
    g_SupportSeparate8bitStencil = stencil;
}

// A scene starts with the blank texture recorded on the active stage, so
// that the first bind of the frame reaches GL whatever was bound before.
TEST_F(TextureTest, ASceneStartsWithTheBlankTextureOnTheActiveStage) {
    Texture* t = FromFile(RawSource(4, 4, 0xFF00FF00u));
    Graphics::SetTexture(0, t);
    ASSERT_EQ(_pLastTexture[0], t);
    Graphics::SceneBegin();
    EXPECT_EQ(_pLastTexture[g_CurrActiveTexture], g_pBlankTexture);
    Graphics::SceneEnd();
}

// A surface read fails on either error flag left after the read: the
// read's own, then the one of binding the current target back.
TEST_F(TextureTest, SurfaceReadsFailOnASecondErrorAfterTheRead) {
    Texture* surface = Graphics::CreateTexture(4, 2, 1, kTextureFlagRenderTarget, 6);
    m_made.push_back(surface);
    ASSERT_NE(surface->framebuffer, -1);
    const auto read = g_GL.glReadPixels;
    const auto error = g_GL.glGetError;
    // Number of error checks since the last glReadPixels, or -1 while no read has happened in this
    // round. The replaced entry points are lambdas without captures, so the counter and the check
    // that is to fail are static.
    static int s_checksAfterRead;
    static int s_failingCheck;
    g_GL.glReadPixels = [](GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) { s_checksAfterRead = 0; };
    g_GL.glGetError = []() -> GLenum {
        if (s_checksAfterRead < 0) return GL_NO_ERROR;
        // The counter is compared before it goes up: with s_failingCheck at 0 the first check
        // after the read fails, with 1 the second. With -1 none does, since the count starts from
        // 0.
        return s_checksAfterRead++ == s_failingCheck ? GL_INVALID_OPERATION : GL_NO_ERROR;
    };
    for (int failing : {-1, 0, 1}) {
        // Back to -1 in each round, so the checks made before the read report no error and cannot
        // use up the failing one.
        s_checksAfterRead = -1;
        s_failingCheck = failing;
        m_capture.text.clear();
        uint8_t* block = Graphics::Surface_GrabRect(surface, 0, 0, 4, 2);
        EXPECT_EQ(block == nullptr, failing >= 0) << failing;
        // The caller owns the returned block. In the two failing rounds it is null when it gets
        // here.
        KV_FREE(block);
        const char* message = failing == 0   ? "OpenGL Error: glReadPixels: 0x0502"
                              : failing == 1 ? "OpenGL Error: glBindFramebufferOES(2): 0x0502"
                                             : nullptr;
        if (message != nullptr) {
            EXPECT_NE(m_capture.text.find(message), std::string::npos) << m_capture.text;
        }
    }
    g_GL.glReadPixels = read;
    g_GL.glGetError = error;
}

TEST_F(TextureTest, CopySurfaceAndUpdateRegion) {
    Texture* t = Graphics::CreateTexture(16, 4, 0, 0, 6);
    m_made.push_back(t);
    // A pattern that is neither zero nor part of the source, so bytes that were cleared can be
    // told from bytes that were left alone.
    std::fill(t->pixels.begin(), t->pixels.end(), 0xAB);
    const std::vector<uint32_t> source(4 * 2, 0xFF0000FFu);
    GLCallLog log;
    ASSERT_TRUE(Graphics::CopySurface(t, 0, 4, 2, source.data(), source.size() * 4, 6));
    EXPECT_EQ(t->pixels[0], 0xFF);
    // Byte 16 is the first byte of column 4 in row 0, just right of the four columns that were
    // copied.
    EXPECT_EQ(t->pixels[4 * 4], 0) << "beyond the copied columns: zeroed";
    EXPECT_EQ(log.Count("glTexImage2D"), 1) << "uploaded at once";
    EXPECT_FALSE(Graphics::CopySurface(t, 0, 4, 2, source.data(), source.size() * 4, 11)) << "format mismatch";
    // 4 x 2 pixels of four bytes need 32 bytes, and 4 are offered.
    EXPECT_FALSE(Graphics::CopySurface(t, 0, 4, 2, source.data(), 4, 6)) << "too short";

    log.Clear();
    // The region runs from column -10 to column 10. Cutting off the part left of the texture moves
    // x to 0 and shrinks the width from 20 to 10.
    ASSERT_TRUE(Graphics::UpdateRegion(t, -10, 0, 20, 4));
    const std::vector<double> call = log.Last("glTexSubImage2D");
    ASSERT_FALSE(call.empty());
    EXPECT_EQ(call[2], 0);   // x
    EXPECT_EQ(call[4], 10);  // columns 0..9
    EXPECT_EQ(call[5], 4);
}

// A flush of several sampler states sets them one by one in index order:
// the same OpenGL calls, texture parameters, sampler values and counts as
// those settings made by hand: two stages sharing a texture (the later
// wins), the filter pair of a texture with levels (each state refreshing
// the stage's texture), a texture whose parameters are all due again,
// every state.
TEST_F(TextureTest, AFlushOfSamplerStatesLeavesWhatSettingThemOneByOneLeaves) {
    struct SChange {
        int stage;
        uint32_t state, value;
    };
    // Sampler values travel as uint32_t, so the float-valued states carry the bit pattern of the
    // float instead of a converted number.
    auto bits = [](float f) { return __builtin_bit_cast(uint32_t, f); };
    std::vector<SChange> everything;
    // The states from eSamp_MinMip to eSamp_MipMapLODBias take floats, and the comparison relies
    // on their indices being adjacent. Their value differs by stage (2.5 on stage 0, 5.5 on stage
    // 3), so a value that reaches the wrong stage shows up.
    for (int stage = 0; stage < kMaxTextureStages; ++stage)
        for (uint32_t state = 0; state < eSamp_MAX; ++state)
            everything.push_back({stage, state,
                                  state >= eSamp_MinMip && state <= eSamp_MipMapLODBias
                                      ? bits(2.5f + float(stage))
                                      : (state == eSamp_MaxAniso ? 4u : 0u)});
    const struct {
        const char* what;
        std::vector<SChange> changes;
        bool forceLevels;  // the texture with levels sends every parameter again
    } cases[] = {
        {"one state", {{0, eSamp_AddressU, 0}}, false},
        {"a shared texture set differently on two stages",
         {{0, eSamp_AddressU, 0}, {0, eSamp_MagFilter, 0}, {2, eSamp_AddressV, 0}},
         false},
        {"the filters of a texture with levels",
         {{1, eSamp_MinFilter, 0}, {1, eSamp_MipFilter, 2}, {1, eSamp_MaxAniso, 8}, {1, eSamp_MinMip, bits(1.0f)}},
         false},
        {"a texture with every parameter due", {{5, eSamp_MaxMip, bits(3.0f)}, {5, eSamp_AddressV, 0}}, true},
        {"every state of every stage", everything, true},
    };
    const bool savedBias = g_SupportLODBias, savedAniso = g_SupportAniso, savedLod = g_SupportMinMaxLOD;
    const int savedMaxAniso = g_MaxAniso;
    // With these switched on, the LOD and anisotropy states are exercised too, whatever the device
    // flags were before.
    g_SupportLODBias = g_SupportAniso = g_SupportMinMaxLOD = true;
    g_MaxAniso = 16;
    Texture* shared = FromFile(RawSource(4, 4, 0xFFFFFFFFu));
    Texture* levels = FromFile(RawSource(4, 4, 0xFF00FF00u));
    for (int stage : {0, 2}) Graphics::SetTexture(stage, shared);
    for (int stage : {1, 5}) Graphics::SetTexture(stage, levels);
    levels->flags |= kTextureFlagMipsGenerated;
    // The defaulted comparison takes in all members, so a member added here is compared without
    // further code.
    struct SOutcome {
        std::vector<std::vector<double>> textures;
        std::vector<int> samplerInts;
        std::vector<float> samplerFloats;
        uint32_t counted;
        int activeStage;
        bool operator==(const SOutcome&) const = default;
    };
    // settingsCounter runs on through the whole test, so the increase since counterBefore is
    // recorded instead of its value. For the same reason a texture's samplerCounter is reduced to
    // whether it equals the current count.
    auto outcome = [&](uint32_t counterBefore) {
        SOutcome o;
        for (const Texture* t : {shared, levels, g_pBlankTexture})
            o.textures.push_back({double(t->magFilter), double(t->minFilter), double(t->mipFilter), double(t->addressU),
                                  double(t->addressV), t->minLod, t->maxLod, t->lodBias, double(t->aniso),
                                  double(t->forceSettings),
                                  double(t->samplerCounter == int(g_SamplerValues.settingsCounter))});
        const SSamplerValues& v = g_SamplerValues;
        for (const int* a : {v.magFilter, v.minFilter, v.mipFilter, v.addressU, v.addressV, v.maxAniso})
            o.samplerInts.insert(o.samplerInts.end(), a, a + 8);
        for (const float* a : {v.minMip, v.maxMip, v.mipBias}) o.samplerFloats.insert(o.samplerFloats.end(), a, a + 8);
        o.counted = v.settingsCounter - counterBefore;
        o.activeStage = g_CurrActiveTexture;
        return o;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> before;
        // A value equal to the current one would be no change for the flush, and the two routes
        // would then be doing different work.
        for (const SChange& ch : c.changes)
            ASSERT_NE(g_States.GetSamplerState(ch.stage, ch.state), ch.value) << "a change, as the flush sees it";
        // Kept in the order of c.changes, not of the sorted copy, because both restore loops index
        // the two together.
        for (const SChange& ch : c.changes) before.push_back(g_States.GetSamplerState(ch.stage, ch.state));
        // One by one in index order.
        std::vector<SChange> ordered = c.changes;
        // The key numbers the states stage by stage: all states of stage 0 come before the first
        // of stage 1. This is the order in which the flush is expected to apply them.
        std::stable_sort(ordered.begin(), ordered.end(), [](const SChange& a, const SChange& b) {
            return a.stage * int(eSamp_MAX) + int(a.state) < b.stage * int(eSamp_MAX) + int(b.state);
        });
        // Twice: the second starts from the texture parameters a restore
        // leaves, as the flush below does.
        SOutcome oneByOne;
        std::vector<kvtest::SGLCall> oneByOneCalls;
        uint32_t counter = 0;
        for (int round = 0; round < 2; ++round) {
            if (c.forceLevels) levels->forceSettings = true;
            counter = g_SamplerValues.settingsCounter;
            Graphics::UpdateCurrentTextureSettings(kMaxTextureStages - 1);  // both ways from the same active stage
            GLCallLog log;
            for (const SChange& ch : ordered) Graphics::SetSamplerState(ch.stage, ch.state, ch.value);
            // Taken before the restore below, which would otherwise overwrite the parameters and
            // raise the counter.
            oneByOne = outcome(counter);
            oneByOneCalls = log.Calls();
            // Restored through Graphics, not the state manager, which was not told of these
            // changes. It still holds the old values, so the settings recorded further down count
            // as changes.
            for (size_t i = 0; i < c.changes.size(); ++i)
                Graphics::SetSamplerState(c.changes[i].stage, c.changes[i].state, before[i]);
        }
        // Through the state manager's flush.
        if (c.forceLevels) levels->forceSettings = true;
        counter = g_SamplerValues.settingsCounter;
        // Recorded in the order the case lists them, which need not be index order; the flush has
        // to bring them into it. The log is opened after this, so it holds the flush alone.
        for (const SChange& ch : c.changes) g_States.SetSamplerState(ch.stage, ch.state, ch.value);
        Graphics::UpdateCurrentTextureSettings(kMaxTextureStages - 1);
        GLCallLog log;
        g_States.Flush();
        EXPECT_EQ(outcome(counter), oneByOne);
        // An ASSERT, because the loop below indexes both lists by the same position.
        ASSERT_EQ(log.Calls().size(), oneByOneCalls.size());
        for (size_t i = 0; i < oneByOneCalls.size(); ++i) {
            EXPECT_EQ(log.Calls()[i].name, oneByOneCalls[i].name) << "call " << i;
            EXPECT_EQ(log.Calls()[i].args, oneByOneCalls[i].args) << "call " << i;
        }
        // This time the restore goes through the state manager, so its record and the applied
        // values agree again when the next case starts.
        for (size_t i = 0; i < c.changes.size(); ++i)
            g_States.SetSamplerState(c.changes[i].stage, c.changes[i].state, before[i]);
        g_States.Flush();
    }
    g_SupportLODBias = savedBias;
    g_SupportAniso = savedAniso;
    g_SupportMinMaxLOD = savedLod;
    g_MaxAniso = savedMaxAniso;
}

// Freeing a texture that the list of all textures does not hold is a
// caller's fault: the assertion hook reports it, and the record still goes.
TEST_F(TextureTest, FreeingATextureOutsideTheListGoesThroughTheAssertionHook) {
    Texture* t = Graphics::CreateTexture(4, 4, 1, 0, 6);
    ASSERT_EQ(Texture::ms_pFirst, t) << "the newest first";
    // Since t is the head of the list, moving the head to its successor is enough to take it out.
    // It is not in m_made either, because the test frees it itself.
    Texture::ms_pFirst = t->next;
    kvtest::CaptureConsole capture;
    tagIConsole* saved = dbg_csol;
    dbg_csol = &capture;
    Graphics::FreeTexture(t);
    // The old console is put back before the check, as capture is a local object and the global
    // pointer must not outlive it.
    dbg_csol = saved;
    // rfind with position 0 can match at the very start alone, so this asks whether the text
    // begins with the message. What follows the opening parenthesis is left uncompared.
    EXPECT_EQ(
        capture.text.rfind("Assertion failed: (pCurr != NULL) && \"Should have found the texture in this list\" (", 0),
        0u)
        << capture.text;
}

}  // namespace
