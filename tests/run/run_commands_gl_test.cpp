// The screen shot command on a real context: the window's region of the
// running room is written as a 32-bit PNG in the save area, read back by
// Pillow as an independent reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/draw/scene/window_region.h"
#include "runtime/gfx/primitives.h"
#include "runtime/run/run_commands.h"
#include "tests/support/python_oracle.h"
#include "tests/support/run_room_gl_fixture.h"
#include "tests/support/save_and_game_folders.h"

namespace {

constexpr const char* kScreenShotGame = R"({
  "code_names": [],
  "objects": [],
  "rooms": [{"name": "rm", "width": 64, "height": 64, "instances": []}],
  "room_order": ["rm"]
})";

class ScreenShotCommand : public runtest::RunRoomGL {
protected:
    void SetUp() override {
        RunRoomGL::SetUp();
        ASSERT_TRUE(m_folders.CreateFolders("screenshotcommand"));
        StartRoom(kScreenShotGame, {});
        // The context's 64 x 64 pixels stand for the window: its region is theirs.
        m_platform = g_WindowPlatform;
        g_WindowPlatform.regionWidth = [] { return int(GlContext::kWidth); };
        g_WindowPlatform.regionHeight = [] { return int(GlContext::kHeight); };
    }
    void TearDown() override {
        g_WindowPlatform = m_platform;
        RunRoomGL::TearDown();
        m_folders.RemoveFolders();
    }
    // Mode, size and the first pixel (hex RGBA) as Pillow reads the file.
    static std::string ReadShot(const std::string& path) {
        std::string out = kvtest::Python(
            "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
            "print(im.mode, im.size[0], im.size[1], im.convert('RGBA').tobytes()[:4].hex())\n",
            "", {path});
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }

    kvtest::SaveAndGameFolders m_folders;
    SWindowPlatform m_platform;
};

}  // namespace

TEST_F(ScreenShotCommand, TheWindowsRegionIsWrittenAsA32BitPngInTheSaveArea) {
    if (HasFatalFailure()) return;
    ASSERT_EQ(GR_Window_Get_Region_Width(), 64);
    ASSERT_EQ(GR_Window_Get_Region_Height(), 64);
    GR_Draw_Clear(0xFF0000FFu);  // opaque red (0xAABBGGRR)
    ASSERT_TRUE(Command_ScreenShot("shots/screen.png"));
    const std::string path = m_folders.save + "shots/screen.png";
    EXPECT_EQ(std::system(("pngcheck -q '" + path + "' > /dev/null").c_str()), 0) << path;
    EXPECT_EQ(ReadShot(path), "RGBA 64 64 ff0000ff");
}
