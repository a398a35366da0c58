// The context probe over a GL table answering chosen strings, the
// whole-word extension test, viewport and scissor placement, formats and
// scenes.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/ds/ds_map.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/script/value/string.h"
#include "tests/support/gfx_noop_fixture.h"

namespace {

// Kept outside the fixture because the glGetString entry is a plain function pointer and cannot
// capture. A null pointer stands for a context that returns no string.
const char* s_version = nullptr;
const char* s_extensions = nullptr;

class GLContextProbe : public kvtest::GfxNoOpFixture {
protected:
    // The base runs first so that its own set-up cannot replace the glGetString entry put in here.
    void SetUp() override {
        GfxNoOpFixture::SetUp();
        g_GL.glGetString = [](GLenum name) -> const GLubyte* {
            // Every other name gets null, which is why the GLSL version and the renderer come out
            // as missing in the tests below.
            const char* text = name == GL_VERSION ? s_version : name == GL_EXTENSIONS ? s_extensions : nullptr;
            return reinterpret_cast<const GLubyte*>(text);
        };
    }
    // The capabilities as before any probe.
    static void FreshCapabilities() {
        // The probe leaves a value alone when it detects nothing, so one probe's results would
        // otherwise show through in the next. The start value 1.0 is also what an unreadable
        // version string ends up with.
        g_GLVersionMajor = 1, g_GLVersionMinor = 0;
        g_SupportPackedDepthStencil = g_SupportSeparate8bitStencil = g_SupportAniso = false;
        g_MaxLODBias = 4;
        g_SupportHalfFloatSurfs = g_SupportSubFourChannelHalfFloatSurfs = g_HalfFloatSurfsUseSizedFormats = false;
        g_SupportFloatSurfs = g_SupportSubFourChannelFloatSurfs = g_FloatSurfsUseSizedFormats = false;
        g_SupportSubFourChannelIntSurfs = g_IntSurfsUseSizedFormats = false;
        g_SupportTextureStorage = false;
    }
    static void Probe(const char* version, const char* extensions) {
        FreshCapabilities();
        s_version = version;
        s_extensions = extensions;
        GetOpenGLInfo();
    }
};

TEST(GLContextExtensions, WholeWordsOnly) {
    struct Case {
        const char* list;
        bool found;
    };
    // A match has to be followed by a space or the end of the list. When a longer name is hit
    // first, the search must carry on behind it and not give up.
    const Case cases[] = {
        {"GL_A GL_EXT_packed_depth_stencil_more GL_B", false},
        {"GL_A GL_EXT_packed_depth_stencil GL_B", true},
        {"GL_A GL_EXT_packed_depth_stencil", true},
        {"GL_EXT_packed_depth_stencilX GL_EXT_packed_depth_stencil", true},  // the search goes on
        {"xGL_EXT_packed_depth_stencil", true},                                // the character before is not looked at
        {"GL_EXT_packed_depth_stencil2", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HasExtension(c.list, "GL_EXT_packed_depth_stencil"), c.found) << c.list;
    // A context may return no extension string at all; that counts as an empty list.
    EXPECT_FALSE(HasExtension(nullptr, "GL_A"));
}

TEST_F(GLContextProbe, VersionTwoOneWithExtensions) {
    // The list holds the two float extensions but nothing for half floats, so the float flags can
    // be told apart from the half float ones. Format 10 follows the former and 9 the latter.
    Probe("2.1 Mesa 22.3.6", "GL_ARB_color_buffer_float GL_ARB_texture_float GL_EXT_packed_depth_stencil");
    EXPECT_EQ(g_GLVersionMajor, 2);
    EXPECT_EQ(g_GLVersionMinor, 1);
    // These come from the version number alone; none of the listed extensions names them.
    EXPECT_TRUE(g_SupportVBOs && g_SupportNPOT && g_SupportSeparate8bitStencil);
    EXPECT_TRUE(g_SupportPackedDepthStencil);
    EXPECT_EQ(g_MaxLODBias, 16.0f);
    EXPECT_TRUE(g_SupportFloatSurfs && g_SupportSubFourChannelFloatSurfs);
    EXPECT_FALSE(g_SupportHalfFloatSurfs) << "no GL_ARB_half_float_pixel";
    EXPECT_FALSE(g_SupportSubFourChannelIntSurfs);
    EXPECT_TRUE(Graphics::IsTextureFormatSupported(10));
    EXPECT_FALSE(Graphics::IsTextureFormatSupported(9));
    EXPECT_FALSE(Graphics::IsTextureFormatSupported(12));
    EXPECT_NE(m_capture.text.find("OpenGL version - detected 2.1\n"), std::string::npos);

    // Each half lacks one thing: the depth stencil name has a suffix and so is not a whole word,
    // and the colour buffer extension is absent.
    Probe("2.1", "GL_ARB_texture_float GL_EXT_packed_depth_stencil_x");
    EXPECT_FALSE(g_SupportPackedDepthStencil);
    EXPECT_FALSE(g_SupportFloatSurfs) << "needs both float extensions";
}

TEST_F(GLContextProbe, VersionFourOneHasEverything) {
    // With no extension string, whatever is supported here follows from the version.
    Probe("4.1 (Compatibility Profile) Mesa", nullptr);
    EXPECT_EQ(g_GLVersionMajor, 4);
    EXPECT_EQ(g_GLVersionMinor, 1);
    EXPECT_TRUE(g_SupportPackedDepthStencil);
    for (int format : {6, 9, 10, 11, 12, 13, 14, 15}) EXPECT_TRUE(Graphics::IsTextureFormatSupported(format)) << format;
    for (int format : {7, 8, 5, 16, -1}) EXPECT_FALSE(Graphics::IsTextureFormatSupported(format)) << format;
}

TEST_F(GLContextProbe, FixedTextureStorageNeedsTheVersionOrExtensionAndTheEntry) {
    const struct {
        const char* version;
        const char* extensions;
        bool entry, expected;
    } kCases[] = {
        {"4.2 Mesa", nullptr, true, true},
        {"4.1 Mesa", nullptr, true, false},
        {"2.1", "GL_ARB_texture_storage", true, true},
        {"2.1", "GL_EXT_texture_storage", true, true},
        {"2.1", "GL_ARB_texture_storage_multisample", true, false},
        {"4.5", "GL_ARB_texture_storage", false, false},
    };
    // Remembers the fixture's entry so each case can put it in or take it out before probing; the
    // probe looks at the entry as well as the strings.
    const auto entry = g_GL.glTexStorage2D;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.version << " / " << (c.extensions ? c.extensions : "-"));
        // Must come before Probe, since the flag is worked out there. In the last case the version
        // and the extension both allow storage, and the null entry alone turns it off.
        g_GL.glTexStorage2D = c.entry ? entry : nullptr;
        Probe(c.version, c.extensions);
        EXPECT_EQ(g_SupportTextureStorage, c.expected);
    }
    // The flag is global, and left on it would steer textures in other tests to glTexStorage2D.
    g_SupportTextureStorage = false;
}

TEST(GLEntryPoints, AnOptionalEntryMayBeMissingARequiredOneMayNot) {
    static const char* s_absent = nullptr;
    // Hides every name that begins with s_absent, so one prefix covers an entry and its suffixed
    // twins. Other names get the address of a dummy byte, which is good for null checks but must
    // never be called.
    auto lookup = [](const char* name) -> void* {
        static char any;
        return std::strncmp(name, s_absent, std::strlen(s_absent)) == 0 ? nullptr : &any;
    };
    // Starts as text so that the null check below proves a successful load writes null.
    const char* missing = "unset";
    s_absent = "glTexStorage2D";  // and its EXT twin
    EXPECT_TRUE(GL_LoadEntryPoints(lookup, &missing));
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(g_GL.glTexStorage2D, nullptr);
    EXPECT_NE(g_GL.glTexSubImage2D, nullptr);
    s_absent = "glBlitFramebuffer";
    EXPECT_FALSE(GL_LoadEntryPoints(lookup, &missing));
    EXPECT_STREQ(missing, "glBlitFramebuffer");
    // The failed load still filled in the other entries, so a false result does not mean an empty
    // table.
    EXPECT_NE(g_GL.glTexStorage2D, nullptr);
    // The entries point at the dummy byte, so they have to go before anything calls through the
    // table.
    GL_ClearEntryPoints();
}

TEST_F(GLContextProbe, VersionsThatDoNotParse) {
    // Reading major.minor finds the 7 and no second number. The major version is already stored by
    // then, the minor keeps its starting 0, and the version is still reported as not detected.
    Probe("Version 7", nullptr);
    EXPECT_EQ(g_GLVersionMajor, 7) << "a single number sets the major version";
    EXPECT_EQ(g_GLVersionMinor, 0);
    EXPECT_NE(m_capture.text.find("OpenGL version - could not detect\n"), std::string::npos);
    Probe("no numbers", nullptr);
    EXPECT_EQ(g_GLVersionMajor, 1);
    Probe(nullptr, nullptr);
    EXPECT_EQ(g_GLVersionMajor, 1);
    EXPECT_EQ(g_GLSLVersionString, "0");
    EXPECT_NE(m_capture.text.find("Error finding GLSL version, using 0\n"), std::string::npos);
    EXPECT_TRUE(Graphics::IsTextureFormatSupported(6));
    EXPECT_FALSE(Graphics::IsTextureFormatSupported(8));
}

TEST_F(GLContextProbe, ViewportAndScissorFlipOnlyOnTheWindow) {
    const SGraphicsPlatform saved = g_GraphicsPlatform;
    // A fixed height makes the flip easy to check. On the window, y = 600 - 20 - 50 = 530 for the
    // viewport and 600 - 2 - 4 = 594 for the scissor; on a surface, y passes through as given.
    g_GraphicsPlatform.windowHeight = [] { return 600; };
    for (int target : {1, -1}) {
        g_RenderTargetActive = target;
        // A new log for each target, so Last cannot pick up a call made for the other one.
        kvtest::GLCallLog log;
        Graphics::SetViewPort(10, 20, 100, 50);
        const double y = target == 1 ? 530 : 20;
        EXPECT_EQ(log.Last("glViewport"), (std::vector<double>{10, y, 100, 50}));
        EXPECT_EQ(log.Last("glScissor"), (std::vector<double>{10, y, 100, 50}));
        EXPECT_TRUE(log.Saw("glEnable", {GL_SCISSOR_TEST}));
        Graphics::ScissorRect(1, 2, 3, 4);
        EXPECT_EQ(log.Last("glScissor"), (std::vector<double>{1, target == 1 ? 594.0 : 2.0, 3, 4}));
        // The stored rectangle keeps the caller's y for both targets; the flip is applied only to
        // what goes to GL.
        EXPECT_EQ(g_scissorRect[1], 2);
        EXPECT_EQ(old_view_port_y, 20) << "kept in top-left coordinates";
    }
    g_GraphicsPlatform = saved;
}

TEST_F(GLContextProbe, GraphicsInfoGoesIntoAMap) {
    s_version = "4.5 Mesa";
    s_extensions = "GL_A GL_B";
    CDS_Map map;
    AddGraphicsInfo(&map);
    // Map keys are values, so the name is wrapped in a string value for the lookup and freed
    // straight after. The returned entry belongs to the map and does not depend on the key.
    auto find = [&](const char* key) {
        RValue k{};
        VXCreateString(&k, key);
        const MapStore* entry = map.Find(&k);
        FREE_RValue(&k);
        return entry;
    };
    const MapStore* version = find("GL_VERSION");
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(RValueText(&version->m_value), "4.5 Mesa");
    const MapStore* renderer = find("GL_RENDERER");
    ASSERT_NE(renderer, nullptr);
    EXPECT_STREQ(RValueText(&renderer->m_value), "") << "no string from GL: empty";
    const MapStore* size = find("GL_MAX_TEXTURE_SIZE");
    ASSERT_NE(size, nullptr);
    // The no-op table writes no size back, so the map receives the fallback of 1024.
    EXPECT_EQ(size->m_value.val, 1024.0) << "no size from GL";
}

}  // namespace
