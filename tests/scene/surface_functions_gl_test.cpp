// The surface built-ins through the registry on a real context: creation and
// its refusals, resizing (the application surface's at the frame's end),
// freeing a target, the stack of 17, stage limits, copies that replace
// alpha, pixels of every format the platform makes (inside and outside the
// surface), and PNG saves of surfaces and the screen checked by pngcheck and
// Pillow (parts clipped to what exists). Also draw_getpixel on the window.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "runtime/buffer/buffer_table.h"
#include "runtime/core/gui_space.h"
#include "runtime/draw/scene/surface_functions.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/run/run_commands.h"
#include "tests/support/gl_pixel_fixture.h"
#include "tests/support/loaded_game.h"
#include "tests/support/python_oracle.h"
#include "tests/support/save_and_game_folders.h"
#include "tests/support/scene_builtin_support.h"

namespace {

using kvtest::kBlack;
using scenetest::Call;
using scenetest::ErrorOf;
using scenetest::Numbers;
using scenetest::Undefined;
using scenetest::V;

// Runs the surface built-ins by name on a live GL context and checks returned values, error texts,
// pixels read back and saved PNG files. The fixture joins the pixel-reading GL base with the
// built-in caller, and sets the surface globals to known values before each test because they
// outlive a single test. Tests make surfaces with NewSurface and paint them with Fill, which
// pushes and pops the target stack in balance. They then read pixels through the built-ins or pass
// a saved file to Pillow. Code that sets a target or Run_Room itself has to undo that before later
// drawing or saving.
class SurfaceBuiltins : public kvtest::GLPixelFixture, public scenetest::SceneBuiltins {
protected:
    // The context comes first, since the rest needs it. A fatal assertion in the base SetUp only
    // returns from that function, so HasFatalFailure has to be asked before going on. The globals
    // are set after Start, so the values given here are the ones each test begins with.
    void SetUp() override {
        GLPixelFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(m_folders.CreateFolders("surfacebuiltins"));
        Start();
        g_currSurfID = 0;
        g_GuiSpace.applicationSurface = kNoApplicationSurface;
        g_CoordFixScaleX = g_CoordFixScaleY = 0;
        g_GLCoordFixScaleY = -1;
    }
    // Runs in the reverse order of SetUp, with the context going last. The resize test leaves
    // g_NewApplicationSize true, so it is cleared here, and the coordinate scales go to 1 rather
    // than to the values SetUp gave them.
    void TearDown() override {
        Stop();
        g_NewApplicationSize = false;
        g_CoordFixScaleX = g_CoordFixScaleY = g_GLCoordFixScaleY = 1;
        m_folders.RemoveFolders();
        GLPixelFixture::TearDown();
    }
    // No separator is added, so the save folder string has to end with one.
    std::string Saved(const std::string& name) const { return m_folders.save + name; }
    // True for anything stat can find, a folder included.
    static bool Exists(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    // Width, height and RGBA bytes (hex) as Pillow reads the file; pngcheck must pass.
    static std::string Pillow(const std::string& path) {
        // The path stands in single quotes for the shell, so it must not contain one itself. A
        // missing pngcheck also gives a non-zero status and fails here. The check is not fatal, so
        // Pillow still reads the file and both results are reported.
        EXPECT_EQ(std::system(("pngcheck -q '" + path + "' > /dev/null").c_str()), 0) << path;
        // The mode is printed before the conversion, so "RGBA" in an expected string says that the
        // file itself stores alpha. Only the bytes come from the converted picture.
        std::string out = kvtest::Python(
            "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
            "print(im.mode, im.size[0], im.size[1], im.convert('RGBA').tobytes().hex())\n",
            "", {path});
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }
    // Builds the expected dump of a one-coloured picture: Repeat("ff00007f", 2) gives
    // "ff00007fff00007f", two pixels of eight hex digits.
    static std::string Repeat(const std::string& pixel, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += pixel;
        return out;
    }
    // A surface reference keeps its tag in the upper 32 bits and its index in the lower 32.
    // surface_get_target and the application surface global deal in the bare index, so comparisons
    // with them go through here.
    static int RefIndexOf(const V& v) { return int(uint32_t(v.v.v64)); }
    static V NewSurface(int w, int h, int format = 6) { return Call("surface_create", {w, h, format}); }
    // Colours have red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue. If the target
    // can't be set, the assertion leaves this function before the clear and the reset, so nothing
    // is painted on another target and no unmatched pop follows.
    static void Fill(const V& surface, int colour, double alpha) {
        ASSERT_EQ(Call("surface_set_target", {surface}).Real(), 1);
        Call("draw_clear_alpha", {colour, alpha});
        Call("surface_reset_target");
    }

    // Created in SetUp and removed in TearDown, so files saved by one test are gone before the
    // next.
    kvtest::SaveAndGameFolders m_folders;
};

TEST_F(SurfaceBuiltins, CreationAndItsRefusals) {
    const V s = NewSurface(8, 4);
    EXPECT_EQ(s.Kind(), uint32_t(VALUE_REF));
    EXPECT_EQ(uint64_t(s.v.v64) >> 32, uint64_t(kSurfaceRefTag));
    EXPECT_EQ(Call("surface_get_width", {s}).Real(), 8);
    EXPECT_EQ(Call("surface_get_height", {s}).Real(), 4);
    EXPECT_EQ(Call("surface_get_format", {s}).Real(), 6);
    EXPECT_EQ(Call("surface_has_depth", {s}).Kind(), uint32_t(VALUE_BOOL));
    EXPECT_EQ(Call("surface_get_texture", {s}).Kind(), uint32_t(VALUE_INT64));
    // For an index with no surface the width getter answers -1, while surface_has_depth raises an
    // error for the same index further down.
    EXPECT_EQ(Call("surface_get_width", {99}).Real(), -1);

    const struct {
        std::vector<V> args;
        const char* error;
    } refused[] = {
        {{0, 10}, "Can't create a surface with either a width or height with a value less than or equal to zero"},
        {{10, -1}, "Can't create a surface with either a width or height with a value less than or equal to zero"},
        {{10, 10, 7}, "Surface can't be created with format 7\n"},
    };
    for (const auto& r : refused) {
        std::vector<V> args = r.args;
        EXPECT_EQ(ErrorOf([&] { Call("surface_create", args); }), r.error);
    }
    EXPECT_EQ(ErrorOf([] { Call("surface_create_ext", {"x", 1, 1}); }), "surface_create_ext() not supported");
    EXPECT_EQ(ErrorOf([] { Call("surface_has_depth", {99}); }), "surface_has_depth() - surface does not exist!");
    // The one surface counted is s, made at the top, so the three refused surface_create calls
    // left no entry behind.
    EXPECT_EQ(GR_Surface_Count(), 1) << "nothing made by a refused call";
    EXPECT_EQ(Call("surface_format_is_supported", {7}).Real(), 0);
    EXPECT_EQ(Call("surface_format_is_supported", {6}).Real(), 1);

    EXPECT_EQ(Call("surface_exists", {Undefined()}).Real(), 0);
    EXPECT_EQ(Call("surface_exists", {-1}).Real(), 0);
    EXPECT_EQ(Call("surface_exists", {s}).Real(), 1);
    // A reference of another kind is refused; surface_exists refuses it quietly.
    const V buffer = gfxtest::Ref(int(BUFFER_REF_TAG), 0);
    // Only the fact that an error is raised is checked here, not its wording.
    EXPECT_NE(ErrorOf([&] { Call("surface_get_width", {buffer}); }), "");
    EXPECT_EQ(Call("surface_exists", {buffer}).Real(), 0);
    // The switch acts on surfaces made after it, which is why the depth check below makes a new
    // one instead of asking s.
    Call("surface_depth_disable", {true});
    EXPECT_EQ(Call("surface_get_depth_disable").Real(), 1);
    EXPECT_FALSE(Call("surface_has_depth", {NewSurface(2, 2)}).v.val);
}

TEST_F(SurfaceBuiltins, ResizeLimitsTargetsInUseAndTheApplicationSurface) {
    Call("surface_depth_disable", {true});
    const V s = NewSurface(8, 8);
    // The limit is inclusive: 8193 is refused, and 8192 on the next line is accepted.
    EXPECT_EQ(ErrorOf([&] { Call("surface_resize", {s, 8193, 10}); }), "Invalid surface dimensions");
    EXPECT_EQ(Call("surface_resize", {s, 8192, 2}).Real(), 1);
    EXPECT_EQ(Call("surface_get_width", {s}).Real(), 8192);
    EXPECT_EQ(ErrorOf([] { Call("surface_resize", {42, 8, 8}); }), "Surface does not exist");

    // Fatal on failure, because the refusals below only mean something while s is on the target
    // stack.
    ASSERT_EQ(Call("surface_set_target", {s}).Real(), 1);
    EXPECT_EQ(Call("surface_get_target").Real(), RefIndexOf(s));
    EXPECT_EQ(ErrorOf([&] { Call("surface_free", {s}); }),
              "Surface in use via surface_set_target(). It can not be freed until it has been removed from the "
              "surface stack.");
    // A surface in use can't be resized either. The next line shows that it outlived both refused
    // calls, and after the reset the same surface_free succeeds.
    EXPECT_NE(ErrorOf([&] { Call("surface_resize", {s, 4, 4}); }), "");
    EXPECT_EQ(Call("surface_exists", {s}).Real(), 1);
    EXPECT_EQ(Call("surface_reset_target").Real(), 1);
    Call("surface_free", {Undefined()});
    Call("surface_free", {s});
    EXPECT_EQ(Call("surface_exists", {s}).Real(), 0);

    // The application surface only records the size for the frame's end.
    const V app = NewSurface(16, 16);
    // Naming the surface by its index here is what makes surface_resize and surface_free treat it
    // differently from s.
    g_GuiSpace.applicationSurface = RefIndexOf(app);
    g_GuiSpace.applicationWidth = g_GuiSpace.applicationHeight = 16;
    EXPECT_EQ(Call("surface_resize", {app, 100, 50}).Real(), 1);
    // The call reported success, yet the surface is still 16 wide: 100 x 50 sits in the
    // g_NewApplication globals and the flag says that it is waiting.
    EXPECT_EQ(Call("surface_get_width", {app}).Real(), 16);
    EXPECT_TRUE(g_NewApplicationSize);
    EXPECT_EQ(g_NewApplicationWidth, 100);
    EXPECT_EQ(g_NewApplicationHeight, 50);
    Call("surface_free", {app});
    EXPECT_EQ(Call("surface_exists", {app}).Real(), 1) << "never freed by surface_free";
}

TEST_F(SurfaceBuiltins, SeventeenNestedTargetsAndStages) {
    Call("surface_depth_disable", {true});
    const V s = NewSurface(4, 4);
    // Stage 4 is out of range. The call answers 0 instead of raising an error, and must leave the
    // stack pointer where it was.
    EXPECT_EQ(Call("surface_set_target_ext", {4, s}).Real(), 0);
    EXPECT_EQ(StackSP, 0);
    EXPECT_EQ(Call("surface_get_target_ext", {4}).Real(), -1);
    // The same surface may be pushed again and again; the stack counts pushes, not different
    // surfaces.
    for (int i = 0; i < 17; ++i) ASSERT_EQ(Call("surface_set_target", {s}).Real(), 1) << i;
    EXPECT_EQ(ErrorOf([&] { Call("surface_set_target", {s}); }),
              "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    // Exactly seventeen pops succeed after the refused eighteenth push, so that push took no slot.
    // The stack is then empty, the target reads -1 and one more pop is an error.
    for (int i = 0; i < 17; ++i) ASSERT_EQ(Call("surface_reset_target").Real(), 1) << i;
    EXPECT_EQ(Call("surface_get_target").Real(), -1);
    EXPECT_EQ(ErrorOf([] { Call("surface_reset_target"); }),
              "Unbalanced surface stack. you are trying to pop a surface that has not been set.");
    EXPECT_EQ(ErrorOf([] { Call("draw_surface", {77, 0, 0}); }), "Trying to use non-existing surface.");
    EXPECT_EQ(ErrorOf([] {
                  Call("draw_surface_part", {77, 0, 0, 1, 1, 0, 0});
              }),
              "Trying to use non-existing surface.");
}

TEST_F(SurfaceBuiltins, CopiesReplaceThePixelsAlphaIncluded) {
    const V dest = NewSurface(8, 8), source = NewSurface(4, 4);
    // Opaque red below and fully transparent blue above tell a copy from a blend: alpha blending
    // would leave the red as it was, while a copy gives 0x00FF0000, blue with alpha 0 in the top
    // byte.
    Fill(dest, 0x0000FF, 1);
    Fill(source, 0xFF0000, 0);
    // The 2 x 2 part lands on pixels 2 to 3 both ways, so (4, 4) is the first pixel past its
    // corner and must still be red.
    Call("surface_copy_part", {dest, 2, 2, source, 0, 0, 2, 2});
    EXPECT_EQ(Call("surface_getpixel_ext", {dest, 2, 2}).Real(), double(0x00FF0000u));
    EXPECT_EQ(Call("surface_getpixel_ext", {dest, 4, 4}).Real(), double(0xFF0000FFu)) << "outside the part";
    // The whole 4 x 4 source placed at (4, 4) reaches the last pixel of the destination, (7, 7).
    Call("surface_copy", {dest, 4, 4, source});
    EXPECT_EQ(Call("surface_getpixel_ext", {dest, 7, 7}).Real(), double(0x00FF0000u));
    EXPECT_EQ(ErrorOf([&] { Call("surface_copy", {dest, 0, 0, 99}); }), "Trying to use non-existing surface.");
    // Copies, the refused one included, leave the target stack empty.
    EXPECT_EQ(StackSP, 0);
}

// Each draw form reads its own arguments: positions, sizes, parts, scales and
// blend colours land where they say; tiling needs a running room.
TEST_F(SurfaceBuiltins, DrawFormsPutThePictureWhereTheyAreTold) {
    const V s = NewSurface(4, 4);
    // White, so that a blend colour comes out unchanged when it is multiplied in.
    Fill(s, 0xFFFFFF, 1);
    Call("draw_surface", {s, 10, 10});
    Call("draw_surface_stretched", {s, 20, 0, 8, 2});
    Call("draw_surface_stretched", {s, 40, 0, 0, 5});  // nothing for a side <= 0
    Call("draw_surface_part", {s, 0, 0, 2, 2, 0, 30});
    Call("draw_surface_ext", {s, 40, 40, 2, 1, 0, 0x00FF00, 1});
    Call("draw_surface_tiled", {s, 0, 0});  // no running room: nothing
    kvtest::SImage expected(kWidth, kHeight, kBlack);
    // Right and bottom edges are exclusive: a 4 x 4 picture at 10 ends at 14. The scaled form
    // below is 4 * 2 = 8 wide and 4 high, hence 40 to 48 by 40 to 44.
    expected.FillRect(10, 10, 14, 14, kvtest::kWhite);
    expected.FillRect(20, 0, 28, 2, kvtest::kWhite);
    expected.FillRect(0, 30, 2, 32, kvtest::kWhite);
    expected.FillRect(40, 40, 48, 44, kvtest::kGreen);
    ExpectImage(expected);

    auto room = std::make_unique<rooms::CRoom>();
    room->m_width = 12, room->m_height = 6;
    // Run_Room only borrows the room, which the unique_ptr frees at the end of the test, so it is
    // set back to null straight after the tiled draw.
    rooms::Run_Room = room.get();
    Call("draw_clear", {0});
    Call("draw_surface_tiled_ext", {s, 2, 0, 1, 1, 0x0000FF, 1});
    rooms::Run_Room = nullptr;
    kvtest::SImage tiled(kWidth, kHeight, kBlack);
    // Whole tiles, from x = 2 - 4 on, until the room's 12 x 6 is covered.
    tiled.FillRect(0, 0, 14, 8, kvtest::kRed);
    ExpectImage(tiled);
}

// One pixel of every surface format the platform makes, read back exact
// where the format can hold the colour (0x88 is 8/15 in four bits).
TEST_F(SurfaceBuiltins, PixelsOfEveryFormatInsideAndOutside) {
    // The green of the fill colour 0x0088FF as a fraction, about 0.533, for the formats whose
    // pixels come back as arrays.
    const double g = double(0x88) / 255;
    const struct {
        int format;
        double ext;                 // the real, or -1 for an array
        std::vector<double> array;  // getpixel_ext's array
    } formats[] = {
        {6, double(0xFF0088FFu), {}}, {11, double(0xFF0088FFu), {}}, {12, 255, {}},          {13, double(0x88FF), {}},
        {9, -1, {1, 0, 0, 0}},        {10, -1, {1, 0, 0, 0}},        {14, -1, {1, g, 0, 1}}, {15, -1, {1, g, 0, 1}},
    };
    // Counts the formats really tested. Unsupported ones are skipped, so without the check after
    // the loop the test could pass having read nothing.
    int tried = 0;
    for (const auto& f : formats) {
        if (Call("surface_format_is_supported", {f.format}).Real() == 0) continue;
        ++tried;
        const V s = NewSurface(4, 4, f.format);
        Fill(s, 0x0088FF, 1);
        const V ext = Call("surface_getpixel_ext", {s, 1, 1});
        const V plain = Call("surface_getpixel", {s, 1, 1});
        // The -1 in the table picks the array branch, as a packed colour can't be negative.
        if (f.ext >= 0) {
            EXPECT_EQ(ext.Real(), f.ext) << f.format;
            // The plain form drops the top byte: 0xFF0088FF becomes 0x0088FF, while 0x88FF has
            // nothing there to lose.
            EXPECT_EQ(plain.Real(), double(uint32_t(f.ext) & 0xFFFFFF)) << f.format;
        } else {
            const std::vector<double> got = Numbers(ext);
            // Fatal, because the loop below indexes four elements. The plain form gives three,
            // without alpha.
            ASSERT_EQ(got.size(), 4u) << f.format;
            for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], f.array[i], 2e-3) << f.format << " " << i;
            EXPECT_EQ(Numbers(plain).size(), 3u) << f.format;
        }
        // Outside the surface: nothing is read.
        for (const auto& at : {std::pair{-1, 0}, std::pair{4, 0}, std::pair{0, 1 << 30}})
            EXPECT_EQ(Call("surface_getpixel", {s, at.first, at.second}).Real(), 0) << f.format;
    }
    EXPECT_GE(tried, 2);
    EXPECT_EQ(ErrorOf([] { Call("surface_getpixel", {55, 0, 0}); }), "Trying to use non-existing surface.");
}

// A new surface is clear (0, 0, 0, 0) in every pixel, small or large and
// of every format the platform makes, also where it takes the place of a
// painted one just freed.
TEST_F(SurfaceBuiltins, NewSurfacesStartClear) {
    Call("surface_depth_disable", {true});
    // Takes both shapes a pixel can have: a packed number must be 0, and an array must hold 0 in
    // every channel.
    const auto clear = [](const V& pixel) {
        if (pixel.Kind() != uint32_t(VALUE_ARRAY)) return pixel.Real() == 0;
        for (double channel : Numbers(pixel))
            if (channel != 0) return false;
        return true;
    };
    for (const auto& [format, size] : {std::pair{6, 4}, std::pair{6, 300}, std::pair{11, 4}, std::pair{12, 4},
                                       std::pair{13, 4}, std::pair{9, 4}, std::pair{10, 4}, std::pair{14, 4},
                                       std::pair{15, 4}}) {
        if (Call("surface_format_is_supported", {format}).Real() == 0) continue;
        // The first round paints and frees its surface, so the second asks for the same size and
        // format just after painted storage was given up. Old pixels showing through would fail in
        // round 1.
        for (int round = 0; round < 2; ++round) {
            const V s = NewSurface(size, size, format);
            // First, inner and last pixel: (0, 0), (2, 1) and (3, 3) at size 4, and (0, 0), (150,
            // 100) and (299, 299) at size 300.
            for (const auto& at : {std::pair{0, 0}, std::pair{size / 2, size / 3}, std::pair{size - 1, size - 1}})
                EXPECT_TRUE(clear(Call("surface_getpixel_ext", {s, at.first, at.second})))
                    << "format " << format << " size " << size << " round " << round << " at " << at.first << ","
                    << at.second;
            Fill(s, 0x0088FF, 1);
            Call("surface_free", {s});
        }
    }
}

TEST_F(SurfaceBuiltins, SavesAreWholePngsAndPartsAreClipped) {
    const V s = NewSurface(4, 2);
    // Half alpha is 127.5 of 255 and is stored as 127, the 7f in the expected bytes.
    Fill(s, 0x0000FF, 0.5);  // alpha is saved as stored
    Call("surface_save", {s, "whole.png"});
    EXPECT_EQ(Pillow(Saved("whole.png")), "RGBA 4 2 " + Repeat("ff00007f", 8));
    // Columns -2 to 1 keep only 0 and 1, and rows 1 to 5 keep only row 1 of the two, so the file
    // is 2 x 1. The origin is clipped along with the size; it is not moved to 0 with the width
    // kept.
    Call("surface_save_part", {s, "part.png", -2, 1, 4, 5});
    EXPECT_EQ(Pillow(Saved("part.png")), "RGBA 2 1 " + Repeat("ff00007f", 2));
    // Nothing inside: right of the surface, a negative width, left of it.
    const int empty[][4] = {{4, 0, 2, 2}, {0, 0, -3, 2}, {-9, 0, 5, 2}};
    // The three cases share one file name, so a file wrongly written by an earlier case would also
    // fail the later ones.
    for (const auto& r : empty) {
        Call("surface_save_part", {s, "none.png", r[0], r[1], r[2], r[3]});
        EXPECT_FALSE(Exists(Saved("none.png"))) << r[0] << ", " << r[2];
    }
    // Into a buffer at its position: the same PNG, no file.
    const int buffer = CreateBuffer(16, eBuffer_Format_Grow, 1);
    V bufferRef;
    VXSetRef(&bufferRef.v, int(BUFFER_REF_TAG), buffer);
    Call("surface_save_part", {s, bufferRef, 0, 0, 1, 1});
    // Looked up after the save, so that the data pointer and size are those of the grown buffer.
    const IBuffer* written = GetIBuffer(buffer);
    // Fatal, because the next line reads eight bytes, the PNG signature, straight from the data.
    ASSERT_GT(written->m_usedSize, 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written->m_pData), 8), "\x89PNG\r\n\x1a\n");
    FreeIBuffer(buffer);

    // Only where the float format exists can its refusal be tested; the error names both the
    // format found and the one needed.
    if (Call("surface_format_is_supported", {14}).Real() != 0) {
        const V f = NewSurface(2, 2, 14);
        EXPECT_EQ(ErrorOf([&] {
                      Call("surface_save", {f, "f.png"});
                  }),
                  "F_SurfaceSave: surface format is surface_rgba16float but must be surface_rgba8unorm");
    }
    EXPECT_EQ(ErrorOf([] { Call("surface_save", {31, "x.png"}); }), "Trying to use non-existing surface.");
}

TEST_F(SurfaceBuiltins, ScreenSavesAreOpaqueAndClippedToTheWindow) {
    Call("draw_clear_alpha", {0x00FF00, 0.25});
    // 0.25 * 255 is 63.75, stored as 63, which is the 3F in the top byte. draw_getpixel leaves
    // that byte out.
    EXPECT_EQ(Call("draw_getpixel_ext", {5, 5}).Real(), double(0x3F00FF00u));
    EXPECT_EQ(Call("draw_getpixel", {5, 5}).Real(), double(0x00FF00));
    // Columns -10 to 1 keep two, and three rows make six pixels. They are saved with alpha ff
    // although the window holds 3f.
    Call("screen_save_part", {"part.png", -10, 0, 12, 3});
    EXPECT_EQ(Pillow(Saved("part.png")), "RGBA 2 3 " + Repeat("00ff00ff", 6));
    // Starts at the first column past the window, so nothing is left after clipping and no file is
    // made.
    Call("screen_save_part", {"outside.png", kWidth, 0, 10, 10});
    EXPECT_FALSE(Exists(Saved("outside.png")));
    // A float target reads back as an array: three elements for the colour.
    if (Call("surface_format_is_supported", {14}).Real() != 0) {
        const V f = NewSurface(4, 4, 14);
        // While this target is set, draw_getpixel reads from it and not from the window.
        ASSERT_EQ(Call("surface_set_target", {f}).Real(), 1);
        Call("draw_clear", {0x0000FF});
        const std::vector<double> colour = Numbers(Call("draw_getpixel", {1, 1}));
        const std::vector<double> ext = Numbers(Call("draw_getpixel_ext", {1, 1}));
        // Reset before the checks, so that screen_save below finds the window as the target again.
        Call("surface_reset_target");
        EXPECT_EQ(colour, (std::vector<double>{1, 0, 0}));
        EXPECT_EQ(ext, (std::vector<double>{1, 0, 0, 1}));
    }
    Call("screen_save", {"screen.png"});
    // The first ten characters are just the mode and size; the pixels are not compared here.
    EXPECT_EQ(Pillow(Saved("screen.png")).substr(0, 10), "RGBA 64 64");
}

}  // namespace
