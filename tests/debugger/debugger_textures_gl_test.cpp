// The debugger's texture command on a real context: an uploaded texture and
// a surface come back whole, their pixels as uploaded or written; a texture
// not yet uploaded, a missing id and a missing surface answer -1, and so
// does every texture asked for on the background thread, which has no
// graphics context.
#include <cstring>
#include <vector>

#include "runtime/debug/debugger/debug_interface.h"
#include "runtime/gfx/pixel_transfer.h"
#include "runtime/run/dialogs/dialogs.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/gfx/texture_table.h"
#include "tests/debugger/debugger_test_client.h"
#include "tests/support/gl_pixel_fixture.h"

namespace {

// Takes the place of a network connection, so a packet can be handled by a direct call. Each Write
// replaces the bytes of the one before, so the reply must arrive in a single Write to be seen
// whole.
class Capture final : public DbgSocket {
public:
    void Write(const uint8_t* data, int length) override { bytes.assign(data, data + length); }
    std::vector<uint8_t> bytes;
};

// The -2 defaults differ from the -1 of the reply, so a field that was never read can be told from
// an answered one.
struct Answer {
    int32_t texture = -2, surface = -2;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// Command 18 for (id, kind) pairs: one answer each, in order.
std::vector<Answer> Textures(const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
    std::vector<uint32_t> words = {0xBE11C0DEu, 44, 0, 18, uint32_t(entries.size())};
    for (auto [id, kind] : entries) words.insert(words.end(), {id, kind});
    // The length counts the whole packet, header included, so it is filled in after the pairs: one
    // pair makes 7 words, 28 bytes.
    words[2] = uint32_t(words.size() * 4);
    Capture connection;
    ProcessDebugPacket(&connection, reinterpret_cast<const uint8_t*>(words.data()), int(words.size() * 4));
    const std::vector<uint8_t>& b = connection.bytes;
    size_t at = 0;
    auto word = [&] {
        uint32_t v = 0;
        // Past the end the word reads as 0 but the position still moves on, so a reply that is too
        // short fails the final comparison with its size.
        if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
        at += 4;
        return v;
    };
    EXPECT_EQ(word(), 0xBE11C0DEu);
    EXPECT_EQ(word(), b.size());
    EXPECT_EQ(word(), 18u);
    std::vector<Answer> out(word());
    for (Answer& a : out) {
        a.texture = int32_t(word());
        // An unavailable entry is this one word. Reading on would take the next entry's words for
        // its surface and size.
        if (a.texture == -1) continue;
        a.surface = int32_t(word());
        a.width = word();
        a.height = word();
        const uint32_t bytes = word();
        EXPECT_EQ(bytes, a.width * a.height * 4);
        if (at + bytes <= b.size()) a.pixels.assign(b.begin() + long(at), b.begin() + long(at + bytes));
        at += bytes;
    }
    EXPECT_EQ(at, b.size()) << "the reply is read whole";
    return out;
}

using DebuggerTextures = kvtest::GLPixelFixture;

TEST_F(DebuggerTextures, UploadedTexturesAndSurfacesComeBackWhole) {
    const uint8_t alpha[6] = {0, 40, 80, 120, 160, 255};
    const int index = GR_Texture_Create_Bytes(3, 2, alpha);
    ASSERT_GE(index, 0);
    Texture* texture = GR_Texture_Get_NoLoad(index)->texture;
    ASSERT_NE(texture, nullptr);
    // Creation may or may not upload at once; -1 marks a texture that is not uploaded, and only
    // then is the refusal checked.
    const bool uploadedAtOnce = texture->texture != uint32_t(-1);
    if (!uploadedAtOnce) {
        EXPECT_EQ(Textures({{uint32_t(index), 1}})[0].texture, -1) << "not uploaded yet";
    }
    // The later request expects pixels, so the texture is set once and cleared again to have it
    // uploaded by then.
    Graphics::SetTexture(0, texture);
    Graphics::SetTexture(0, nullptr);

    const int surface = GR_Surface_Create(4, 2, -1, 6);
    ASSERT_GE(surface, 0);
    std::vector<uint32_t> written(8);
    // Every pixel gets its own value, 0xFF000000 for the first, 0xFF010203 for the second and
    // 0xFF070E15 for the last, so swapped rows, columns or channels would show.
    for (size_t i = 0; i < written.size(); ++i) written[i] = 0xFF000000u | uint32_t(i * 0x10203);
    Texture* target = GR_Texture_Get_NoLoad(GR_Surface_Get_Texture(surface))->texture;
    Graphics::Surface_SetRect(written.data(), target, 0, 0, 4, 2);

    const std::vector<Answer> got = Textures({{uint32_t(index), 1}, {uint32_t(surface), 0}, {9999, 1}, {77, 0}});
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].texture, index);
    EXPECT_EQ(got[0].surface, -1);
    EXPECT_EQ(got[0].width, 3u);
    EXPECT_EQ(got[0].height, 2u);
    std::vector<uint8_t> expected;
    // Only alpha was supplied: each byte becomes a white pixel of four bytes, so 40 comes back as
    // 255, 255, 255, 40.
    for (uint8_t a : alpha) expected.insert(expected.end(), {255, 255, 255, a});
    EXPECT_EQ(got[0].pixels, expected);
    EXPECT_EQ(got[1].texture, GR_Surface_Get_Texture(surface));
    EXPECT_EQ(got[1].surface, surface);
    EXPECT_EQ(got[1].width, 4u);
    EXPECT_EQ(got[1].height, 2u);
    std::vector<uint8_t> surfacePixels(written.size() * 4);
    std::memcpy(surfacePixels.data(), written.data(), surfacePixels.size());
    EXPECT_EQ(got[1].pixels, surfacePixels);
    EXPECT_EQ(got[2].texture, -1) << "no such texture";
    EXPECT_EQ(got[3].texture, -1) << "no such surface";
    GR_Surface_Free(surface, true);
}

// The texture asked for by the modal below, its port, and what came back.
int g_index = -1, g_port = 0;
// Starts at 0, and Fields also gives 0 when the request failed, so the final -1 can only come from
// a real reply.
int32_t g_answer = 0;

TEST_F(DebuggerTextures, OnTheBackgroundThreadEveryTextureIsUnavailable) {
    const uint8_t alpha[4] = {1, 2, 3, 4};
    g_index = GR_Texture_Create_Bytes(2, 2, alpha);
    ASSERT_GE(g_index, 0);
    Graphics::SetTexture(0, GR_Texture_Get_NoLoad(g_index)->texture);
    Graphics::SetTexture(0, nullptr);
    g_port = dbgtest::StartListener();
    ASSERT_GT(g_port, 0) << gamedata::g_GameData.loadError;
    // Shows that the texture itself can be read, so the -1 below is due to the thread that
    // answers.
    ASSERT_EQ(Textures({{uint32_t(g_index), 1}})[0].texture, g_index) << "readable on the main thread";
    // The lambda captures nothing and takes the port and index from globals. It runs inside
    // ShowMessage and waits for its reply there, so the main thread cannot be the one that serves
    // it.
    g_DialogPlatform.messageBox = [](const char*) {
        dbgtest::Client client(g_port);
        dbgtest::Fields r(client.Request(18, {1, uint32_t(g_index), 1}));
        EXPECT_EQ(r.Take<uint32_t>(), 1u);
        g_answer = r.Take<int32_t>();
        EXPECT_TRUE(r.Whole());
    };
    ShowMessage("held");
    dbgtest::StopListener();
    EXPECT_EQ(g_answer, -1);
}

}  // namespace
